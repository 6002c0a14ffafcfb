// Removals and renames end to end: the real engine program, linked by
// engine-ctl as the GUI, keeps a task folder under the build tree backed
// up to the real stand-in NAS program while a user removes and moves
// things in it; after each step the stand-in's export is compared with the
// folder by `diff -r`, and its counters show which requests travelled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;

constexpr uint64_t kTask = 11;

class RemovalE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { LARKSPAN_REQUIRE_PROGRAM("diff"); }

  // A failed case shows the end of the engine's log.
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  // The stand-in with `faults`, the engine and task kTask for folder
  // `name`, resumed over the tree `script` makes, backed up.
  void Start(const std::string& name, const std::string& script, const std::vector<std::string>& faults = {}) {
    ASSERT_TRUE(e2e_.StartNas(faults)) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    ASSERT_EQ(e2e_.AddTask(kTask, 1, name), "");
    ASSERT_EQ(e2e_.Resume(kTask), "");
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
    Step(name, script);
  }

  // Runs `script` in the task folder, waits until the NAS holds the
  // folder's tree and the engine is idle, and compares the two again. On a
  // loaded machine the engine may hear of a change later than the idle
  // check's quiet time, so idleness alone does not end a step.
  void Step(const std::string& name, const std::string& script) {
    SCOPED_TRACE(script);
    const platform::ProgramResult r = e2e_.Shell(name, script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport(name).empty(); }))
        << e2e_.DiffWithExport(name);
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
    EXPECT_EQ(e2e_.DiffWithExport(name), "");
  }

  // Requests of each action the stand-in counted.
  struct Sent {
    uint64_t rename, remove, upload;
  };
  Sent Requests() {
    return {e2e_.Counter("requests.rename"), e2e_.Counter("requests.remove"), e2e_.Counter("requests.upload")};
  }

  // Step() sends no "rename", one removal and one upload.
  void StepIsARemovalAndAnUpload(const std::string& name, const std::string& script) {
    const Sent before = Requests();
    Step(name, script);
    const Sent after = Requests();
    EXPECT_EQ(after.rename, before.rename);
    EXPECT_EQ(after.remove, before.remove + 1);
    EXPECT_EQ(after.upload, before.upload + 1);
  }

  larkspan::testing::TempDir dir_{"removal-e2e"};
  EngineE2E e2e_{dir_.path()};
};

TEST_F(RemovalE2ETest, ARemovingAndMovingSessionReachesTheNasStepByStep) {
  Start("work",
        "mkdir -p a/b/c d/e && printf one > a/one.txt && printf two > a/b/two.txt && printf three > "
        "a/b/c/three.txt && printf four > d/e/four.txt && printf five > d/five.txt && printf six > six.txt && "
        "printf keep > a/keep.txt");
  Step("work", "rm a/one.txt");
  Step("work", "rm -rf a/b/c");
  const Sent before_file = Requests();
  Step("work", "mv six.txt a/seven.txt");
  const Sent after_file = Requests();
  EXPECT_EQ(after_file.rename, before_file.rename + 1);
  EXPECT_EQ(after_file.upload, before_file.upload);
  Step("work", "mv d a/moved");
  const Sent after_folder = Requests();
  EXPECT_EQ(after_folder.rename, after_file.rename + 1) << "the folder goes in one request";
  EXPECT_EQ(after_folder.remove, after_file.remove);
  EXPECT_EQ(after_folder.upload, after_file.upload);
  // Onto a file the NAS holds: the stand-in refuses the rename, which
  // falls back to a removal and an upload.
  Step("work", "printf replaced > a/over.txt && mv a/over.txt a/seven.txt");
  Step("work", "mv a/moved ../outside && mv a/keep.txt ../kept.txt");
  EXPECT_TRUE(fs::exists(e2e_.root() + "/work/outside/e/four.txt"));
}

// A server without "rename" (build 3399), and a new name the NAS does not
// keep (a trailing space: the engine gives the file a conflict name), each
// get one removal and one upload.
TEST_F(RemovalE2ETest, WithoutRenameOnTheServerAFileMoveIsARemovalAndAnUpload) {
  Start("old", "printf text > old.txt", {"build=3399"});
  StepIsARemovalAndAnUpload("old", "mv old.txt new.txt");
}

TEST_F(RemovalE2ETest, AMoveToANameEndingInASpaceIsARemovalAndAnUpload) {
  Start("space", "printf text > old.txt");
  StepIsARemovalAndAnUpload("space", "mv old.txt 'new.txt '");
  EXPECT_FALSE(fs::exists(e2e_.Local("space") + "/new.txt "));
}

// A file's removal or rename and its folder's rename, in either order and
// close together or apart, while earlier changes still queue: the NAS ends
// equal to the folder, whichever the watcher reported first. Each gap's
// rows run at once, each in a folder of its own, so a failed row shows in
// the diff by its folder's name.
TEST_F(RemovalE2ETest, AFileChangeAndItsFolderRenameInAnyOrderEndWithTheNasEqualToTheFolder) {
  struct Order {
    const char* name;
    const char* script;  // in the row's folder, with $G the gap in seconds
  };
  const Order kOrders[] = {
      {"remove-then-folder-rename", "rm d/f && sleep $G && mv d e"},
      {"rename-inside-then-folder-rename", "mv d/f d/g && sleep $G && mv d e"},
      {"rename-out-then-folder-rename", "mv d/f out && sleep $G && mv d e"},
      {"rename-in-then-folder-rename", "mv in d/f2 && sleep $G && mv d e"},
      {"folder-rename-then-remove", "mv d e && sleep $G && rm e/f"},
      {"folder-rename-then-rename-inside", "mv d e && sleep $G && mv e/f e/g"},
      {"remove-then-two-folder-renames", "rm d/sub/f && sleep $G && mv d/sub d/sub2 && sleep $G && mv d e"},
      {"folder-rename-then-folder-removal", "mv d e && sleep $G && rm -r e/sub"},
      // A chain whose second rename takes the place the first emptied.
      {"rename-chain-onto-the-emptied-folder", "mv m/x q && sleep $G && mv -T q/p m"},
  };
  // The gaps between the two changes; the last row's changes are made
  // while the task is paused, so that they all wait in its queue, as
  // behind a long upload.
  struct Gap {
    const char* seconds;
    bool paused;
  };
  const Gap kGaps[] = {{"0", false}, {"0.2", false}, {"1", false}, {"2", false}, {"0", true}};
  std::string make;
  for (size_t g = 0; g < std::size(kGaps); ++g) {
    for (const Order& order : kOrders) {
      const std::string row = "gap" + std::to_string(g) + "-" + order.name;
      make += "mkdir -p " + row + "/d/sub && printf f > " + row + "/d/f && printf keep > " + row +
              "/d/keep && printf sub > " + row + "/d/sub/f && printf in > " + row + "/in && mkdir -p " + row +
              "/m/x/p && printf p > " + row + "/m/x/p/f && printf x > " + row + "/m/x/g && ";
    }
  }
  Start("orders", make + "true");
  // Every request waits a while, so that changes queue behind the ones the
  // workers hold, as on a busy machine.
  e2e_.Faults("delay_ms=300\n");
  for (size_t g = 0; g < std::size(kGaps); ++g) {
    SCOPED_TRACE(g);
    std::string changes = "export G=" + std::string(kGaps[g].seconds) + " && ";
    for (const Order& order : kOrders) {
      changes += "(cd gap" + std::to_string(g) + "-" + order.name + " && " + order.script + ") & ";
    }
    changes += "wait";
    if (!kGaps[g].paused) {
      Step("orders", changes);
      continue;
    }
    ASSERT_EQ(e2e_.Pause(kTask), "");
    const platform::ProgramResult r = e2e_.Shell("orders", changes);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(e2e_.Resume(kTask), "");
    Step("orders", "true");
  }
  e2e_.Faults("");
  // A restart rescans the folder: it finds nothing more to change.
  const uint64_t removals = e2e_.Counter("requests.remove");
  ASSERT_EQ(e2e_.StopEngine(), 0);
  ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
  ASSERT_EQ(e2e_.LinkConnection(1), "");
  ASSERT_EQ(e2e_.AddTask(kTask, 1, "orders"), "");
  ASSERT_EQ(e2e_.Resume(kTask), "");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport("orders"), "");
  EXPECT_EQ(e2e_.Counter("requests.remove"), removals);
}

// "add_event" "remove" for a folder the engine cannot list: the expansion
// fails and the NAS keeps the folder. As root, the engine runs without the
// capabilities that pass permission bits.
TEST_F(RemovalE2ETest, RemovalOfAFolderTheEngineCannotListRemovesNothing) {
  const std::string prefix = platform::testing::WithoutFileAccessOverride();
  if (!prefix.empty()) LARKSPAN_REQUIRE_PROGRAM("setpriv");
  e2e_.engine().SetEnginePrefix(prefix);
  Start("locked", "mkdir -p shut/in && printf a > shut/a.txt && printf b > shut/in/b.txt");
  const std::string shut = e2e_.Local("locked") + "/shut";
  ASSERT_EQ(chmod(shut.c_str(), 0), 0);
  const Sent before = Requests();
  const size_t log_before = e2e_.Log().size();
  const PObject reply = e2e_.Send(R"({"action":"add_event","session_id":11,"type":"remove","path":"/shut",)"
                                  R"("file_type":"dir"})");
  EXPECT_EQ(EngineE2E::Error(reply), "");
  // The folder still exists, so its removal is expanded, which lists it.
  EXPECT_TRUE(EngineE2E::Eventually(
      [&] {
        return e2e_.Log().find("Failed to list '" + shut + "'. (errno: 13)", log_before) != std::string::npos;
      },
      30000));
  (void)e2e_.WaitIdle(kTask, 5000);
  EXPECT_EQ(Requests().remove, before.remove);
  ASSERT_EQ(chmod(shut.c_str(), 0755), 0);
  EXPECT_EQ(e2e_.DiffWithExport("locked"), "");
}

// The backed-up part of a folder: every regular file (with its bytes) and
// folder below it, by relative path; links, FIFOs, sockets and the engine's
// working folder left out, and no link followed.
std::map<std::string, std::string> BackedUpPart(const std::string& root) {
  std::map<std::string, std::string> part;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (relative.rfind(".QuillmarWorkingDirectory", 0) == 0) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = it->symlink_status();
    if (fs::is_directory(status)) {
      part[relative] = "(folder)";
    } else if (fs::is_regular_file(status)) {
      part[relative] = larkspan::testing::ReadFileBytes(it->path().string());
    }
  }
  return part;
}

// The names of `part`, one a line, to show in a failure.
std::string Names(const std::map<std::string, std::string>& part) {
  std::string text;
  for (const auto& [name, bytes] : part) text += name + "\n";
  return text;
}

// What never is backed up (a link, a FIFO, a socket) in place of a file or
// a folder that was: that item is gone, and goes from the NAS's newest tree
// as a removal does, whether the engine sees the change happen or finds it
// at its next start; every other item stays.
class LinkInPlaceE2ETest : public RemovalE2ETest {
 protected:
  struct Case {
    const char* name;
    const char* replace;  // run in the task folder
    const char* gone;     // the item that goes from the NAS
  };
  static constexpr Case kCases[] = {
      {"a file replaced by a link", "rm a.txt && ln -s b.txt a.txt", "a.txt"},
      {"a link put over a file", "ln -sf b.txt c.txt", "c.txt"},
      {"a file replaced by a FIFO", "rm f.txt && mkfifo f.txt", "f.txt"},
      {"a file replaced by a socket",
       "rm s.txt && python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind(\"s.txt\")'", "s.txt"},
      {"a folder replaced by a link to a folder", "rm -r d && ln -s e d", "d"},
  };
  static constexpr const char* kTree =
      "printf a > a.txt && printf b > b.txt && printf c > c.txt && printf f > f.txt && printf s > s.txt && "
      "mkdir -p d/in e && printf x > d/x.txt && printf y > d/in/y.txt && printf z > e/z.txt";

  // Stops the engine, makes every case's replacement and a plain removal
  // of g.txt, and starts it again as larkspan-ui does: "link", the
  // connection, the task (with `sync_mode` as the GUI's option gives it),
  // resumed.
  void ReplaceWhileStopped(const std::string& name, bool sync_mode) {
    ASSERT_EQ(e2e_.StopEngine(), 0);
    for (const Case& c : kCases) {
      const platform::ProgramResult r = e2e_.Shell(name, c.replace);
      ASSERT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    }
    ASSERT_EQ(e2e_.Shell(name, "rm g.txt").exit_code, 0);
    e2e_.engine().SkipNotifications();
    ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
    ASSERT_EQ(e2e_.AddTask(kTask, 1, name, sync_mode ? ",\"sync_mode\":true" : ",\"sync_mode\":false"), "");
    ASSERT_EQ(e2e_.Resume(kTask), "");
  }

  // The NAS's newest tree holds the folder's backed-up part, and not `gone`.
  void ExpectTheNasHoldsTheBackedUpPart(const std::string& name, const std::string& gone) {
    const std::string out = e2e_.root() + "/export-" + name;
    std::map<std::string, std::string> held;
    const bool same = EngineE2E::Eventually([&] {
      if (!e2e_.Export(out).empty()) return false;
      held = BackedUpPart(out);
      return held == BackedUpPart(e2e_.Local(name));
    });
    EXPECT_TRUE(same) << "the NAS holds:\n" << Names(held) << "the folder's backed-up part:\n"
                      << Names(BackedUpPart(e2e_.Local(name)));
    EXPECT_FALSE(held.count(gone)) << gone << " stays on the NAS";
  }
};

TEST_F(LinkInPlaceE2ETest, WhileTheEngineWatches) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  Start("watched", kTree);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const platform::ProgramResult r = e2e_.Shell("watched", c.replace);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ExpectTheNasHoldsTheBackedUpPart("watched", c.gone);
    if (HasFailure()) return;  // the later cases stand on this one
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
  }
}

// Made while the engine is stopped, beside a plain removal of g.txt, and
// found by the first scan of its next start: with the GUI's "sync_mode"
// set, that scan takes what is gone locally for removals, and each item
// goes from the NAS as g.txt does.
TEST_F(LinkInPlaceE2ETest, FoundAtTheNextStartAsRemovals) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  Start("restarted", std::string(kTree) + " && printf g > g.txt");
  ReplaceWhileStopped("restarted", /*sync_mode=*/true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ExpectTheNasHoldsTheBackedUpPart("restarted", c.gone);
  }
  ExpectTheNasHoldsTheBackedUpPart("restarted", "g.txt");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
}

// Without "sync_mode" the first scan of a start merges, and a merge takes
// nothing away from the NAS that is gone locally: the replaced items stay
// there, as the plainly removed g.txt does, and nothing else changes.
TEST_F(LinkInPlaceE2ETest, FoundAtTheNextStartOfAMergeAsRemovalsAreKept) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  Start("merged", std::string(kTree) + " && printf g > g.txt");
  const std::string before = e2e_.root() + "/export-before";
  ASSERT_EQ(e2e_.Export(before), "");
  const std::map<std::string, std::string> held_before = BackedUpPart(before);
  ReplaceWhileStopped("merged", /*sync_mode=*/false);
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  const std::string after = e2e_.root() + "/export-after";
  ASSERT_EQ(e2e_.Export(after), "");
  EXPECT_EQ(Names(BackedUpPart(after)), Names(held_before));
  EXPECT_TRUE(BackedUpPart(after) == held_before);
}

}  // namespace
