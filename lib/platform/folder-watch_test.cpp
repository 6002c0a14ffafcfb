/*
 * Exercises a FolderWatch against real folders made in temporary directories. The fixture opens
 * the watch and adds a small tree as root 1, so a test starts with the tree watched and nothing
 * queued. Tests then change the file system, drain the queued records through Read(), and compare
 * them as one line of text. What is not drained turns up in the next comparison, which is why some
 * tests call Read() and drop the result after preparing files. Two tests open a second watch on
 * the same root, to see how a start meets a folder it may not enter.
 */
#include "lib/platform/folder-watch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using platform::FolderChange;
using platform::FolderWatch;

// "A a/b" style text of a record list, for readable comparisons.
std::string Text(const std::vector<FolderChange>& changes) {
  // A record for root 1 that adds folder "a/b" becomes "1:A a/b/"; records are joined with ", ".
  // With an empty path and is_dir set, the slash stands alone, as in "1:GONE /".
  std::string out;
  for (const FolderChange& c : changes) {
    // Stays "?" for a value outside the cases, so such a record fails the comparison instead of
    // passing as something else.
    const char* action = "?";
    switch (c.action) {
      case FolderChange::kAdded: action = "A"; break;
      case FolderChange::kRemoved: action = "R"; break;
      case FolderChange::kModified: action = "M"; break;
      case FolderChange::kRenamedOldName: action = "O"; break;
      case FolderChange::kRenamedNewName: action = "N"; break;
      case FolderChange::kOverflow: action = "OVERFLOW"; break;
      case FolderChange::kWatchFailed: action = "FAILED"; break;
      case FolderChange::kRootGone: action = "GONE"; break;
    }
    if (!out.empty()) out += ", ";
    out += std::to_string(c.root_id) + ":" + action + " " + c.path + (c.is_dir ? "/" : "");
  }
  return out;
}

// The stream is flushed and closed on return, so the events of the write are queued before the
// caller reads. For a new name that is an addition followed by one modification.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Members are public because the scripted steps reach P() through a FolderWatchTest pointer, which
// protected access would not allow from the derived test class.
class FolderWatchTest : public ::testing::Test {
 public:
  // The subfolders exist before AddRoot, so they belong to the starting state and must not be
  // reported as additions.
  void SetUp() override {
    ASSERT_EQ(watch_.Open(), 0);
    fs::create_directories(root_ + "/sub/deep");
    ASSERT_EQ(watch_.AddRoot(1, root_), 0);
    ASSERT_EQ(Read(), "");  // nothing before the first change
  }
  // Uses EXPECT, as the fatal ASSERT forms cannot be used in a function that returns a value. A
  // failed read still returns whatever text was collected.
  std::string Read() {
    std::vector<FolderChange> changes;
    EXPECT_GE(watch_.ReadChanges(&changes), 0);
    return Text(changes);
  }
  std::string P(const std::string& rel) const { return root_ + "/" + rel; }

  // Declaration order matters: root_ is built from dir_, and watch_, declared last, is destroyed
  // before the folders it watches.
  larkspan::testing::TempDir dir_{"folder-watch"};
  larkspan::testing::TempDir outside_{"folder-watch-out"};
  std::string root_ = dir_.path("root");
  FolderWatch watch_;
};

// The steps form one script: each works on the tree the previous ones left, so they cannot be
// reordered. The first file, for instance, goes from f to sub/g, out of the root, and back in as
// h.
TEST_F(FolderWatchTest, ScriptedChangesGiveTheFiveActions) {
  struct Step {
    const char* name;
    std::function<void(FolderWatchTest*)> act;
    const char* want;
  };
  const std::string out = outside_.path();
  const std::vector<Step> steps = {
      {"create and write", [](auto* t) { WriteFile(t->P("f"), "x"); }, "1:A f, 1:M f"},
      {"append twice is one modification",
       [](auto* t) {
         // Two flushes make two separate writes, yet a single M is expected because nothing is
         // read between them.
         std::ofstream o(t->P("f"), std::ios::app);
         o << "a" << std::flush << "b" << std::flush;
       },
       "1:M f"},
      {"touch is a modification", [](auto* t) { ASSERT_EQ(utimensat(AT_FDCWD, t->P("f").c_str(), nullptr, 0), 0); },
       "1:M f"},
      {"chmod of a folder is a folder's modification", [](auto* t) { ASSERT_EQ(chmod(t->P("sub").c_str(), 0750), 0); },
       "1:M sub/"},
      {"rename inside is a pair", [](auto* t) { fs::rename(t->P("f"), t->P("sub/g")); }, "1:O f, 1:N sub/g"},
      {"move out is a removal", [out](auto* t) { fs::rename(t->P("sub/g"), out + "/g"); }, "1:R sub/g"},
      {"move in is an addition", [out](auto* t) { fs::rename(out + "/g", t->P("h")); }, "1:A h"},
      {"mkdir -p with a file is seen whole",
       [](auto* t) {
         fs::create_directories(t->P("a/b"));
         WriteFile(t->P("a/b/f"), "x");
       },
       nullptr},  // checked below: the order of listing and events varies
      {"rm -rf", [](auto* t) { fs::remove_all(t->P("a")); }, "1:R a/b/f, 1:R a/b/, 1:R a/"},
      {"renamed folder, then a change inside it",
       [](auto* t) {
         // The folder deep was first watched as sub/deep, so the expected sub2/deep/x shows that a
         // rename also updates the paths of watches below the renamed folder.
         fs::rename(t->P("sub"), t->P("sub2"));
         WriteFile(t->P("sub2/deep/x"), "1");
       },
       "1:O sub/, 1:N sub2/, 1:A sub2/deep/x, 1:M sub2/deep/x"},
      {"folder moved out reports nothing more",
       [out](auto* t) {
         // The write after the move checks that watches below a folder that left the root are
         // dropped as well, not just the folder's own.
         fs::rename(t->P("sub2"), out + "/sub2");
         WriteFile(out + "/sub2/deep/y", "1");
       },
       "1:R sub2/"},
      // What it holds is the expand event's to list.
      {"folder moved in is one addition", [out](auto* t) { fs::rename(out + "/sub2", t->P("back")); }, "1:A back/"},
      {"and is watched below", [](auto* t) { WriteFile(t->P("back/deep/z"), "1"); }, "1:A back/deep/z, 1:M back/deep/z"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(this);
    const std::string got = Read();
    if (step.want != nullptr) {
      EXPECT_EQ(got, step.want);
    } else {
      // The listing of a new folder and the events of its new watch may
      // both see an entry; every item appears, the folders first.
      EXPECT_EQ(got.rfind("1:A a/", 0), 0u) << got;
      EXPECT_NE(got.find("1:A a/b/"), std::string::npos) << got;
      EXPECT_NE(got.find("1:A a/b/f"), std::string::npos) << got;
    }
  }
  EXPECT_EQ(watch_.WatchedFolderCount(1), 3u);  // root, back, back/deep
}

TEST_F(FolderWatchTest, RemovedRootReportsNothingQueued) {
  // The event is already waiting when the root is removed, so RemoveRoot has to silence queued
  // changes as well as future ones.
  WriteFile(P("queued"), "x");
  watch_.RemoveRoot(1);
  EXPECT_EQ(Read(), "");
  WriteFile(P("later"), "x");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(watch_.WatchedFolderCount(1), 0u);
  // The same folder may be watched again, under a fresh id.
  ASSERT_EQ(watch_.AddRoot(2, root_), 0);
  WriteFile(P("again"), "x");
  EXPECT_EQ(Read(), "2:A again, 2:M again");
}

TEST_F(FolderWatchTest, MovesBetweenRootsAndOverlappingRoots) {
  const std::string other = outside_.path();
  ASSERT_EQ(watch_.AddRoot(2, other), 0);
  WriteFile(P("f"), "x");
  Read();
  fs::rename(P("f"), other + "/f");
  // A rename across two roots is no O and N pair: the source root hears a removal and the target
  // root an addition.
  EXPECT_EQ(Read(), "1:R f, 2:A f");
  fs::rename(P("sub"), other + "/sub");
  WriteFile(other + "/sub/deep/n", "x");
  EXPECT_EQ(Read(), "1:R sub/, 2:A sub/, 2:A sub/deep/n, 2:M sub/deep/n");
  // Root 1 has lost sub and sub/deep and keeps only itself; root 2 now counts itself, sub and
  // sub/deep.
  EXPECT_EQ(watch_.WatchedFolderCount(1), 1u);
  EXPECT_EQ(watch_.WatchedFolderCount(2), 3u);

  // A root inside another one: both hear a change under their own names,
  // and removing one leaves the other's watch in place.
  ASSERT_EQ(watch_.AddRoot(3, other + "/sub"), 0);
  WriteFile(other + "/sub/deep/m", "x");
  EXPECT_EQ(Read(), "2:A sub/deep/m, 3:A deep/m, 2:M sub/deep/m, 3:M deep/m");
  watch_.RemoveRoot(2);
  WriteFile(other + "/sub/deep/k", "x");
  EXPECT_EQ(Read(), "3:A deep/k, 3:M deep/k");
}

TEST_F(FolderWatchTest, RemovedOrMovedRootEndsItsWatches) {
  fs::rename(root_, dir_.path("moved"));
  EXPECT_EQ(Read(), "1:GONE /");
  // The folder still exists under its new name, so silence here shows the watches were ended and
  // not merely left without events.
  WriteFile(dir_.path("moved/after"), "x");
  EXPECT_EQ(Read(), "");
  EXPECT_EQ(watch_.WatchedFolderCount(1), 0u);
}

TEST_F(FolderWatchTest, OverflowIsOneRecordPerRootAndNewFoldersGetWatched) {
  // The kernel keeps max_queued_events (16384 unless changed) and then
  // queues one overflow event. Nothing is read while the files are made.
  for (int i = 0; i < 17000; ++i) {
    const int fd = open(P("n" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  // Made while the queue is already full, so the events for these folders are lost. The write into
  // late/inner is heard below only if handling the overflow looks through the tree again.
  fs::create_directories(P("late/inner"));
  EXPECT_EQ(Read(), "1:OVERFLOW /");
  WriteFile(P("late/inner/f"), "x");
  EXPECT_EQ(Read(), "1:A late/inner/f, 1:M late/inner/f");
}

TEST_F(FolderWatchTest, AddRootRefusesWhatIsNoFolder) {
  WriteFile(P("file"), "x");
  EXPECT_EQ(watch_.AddRoot(7, P("file")), -ENOTDIR);
  EXPECT_EQ(watch_.AddRoot(7, P("missing")), -ENOENT);
  // The folder is a valid one; it is the id 1, already in use, that is refused.
  EXPECT_EQ(watch_.AddRoot(1, P("sub")), -EEXIST);
  fs::create_directory_symlink(P("sub"), P("link"));
  EXPECT_EQ(watch_.AddRoot(7, P("link")), -ENOTDIR);
}

TEST_F(FolderWatchTest, SymbolicLinksAreNotFollowedAndUnreadableFoldersAreReported) {
  // A process with root's override passes permission checks even at mode 0, so the refusal
  // expected below needs that override gone.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  fs::create_directories(outside_.path("target"));
  fs::create_directory_symlink(outside_.path("target"), P("link"));
  EXPECT_EQ(Read(), "1:A link");
  WriteFile(outside_.path("target/t"), "x");  // nothing in the link's target is heard
  EXPECT_EQ(Read(), "");

  fs::create_directories(P("closed/inner"));
  Read();
  ASSERT_EQ(chmod(P("closed").c_str(), 0), 0);
  // The fixture's watch took in closed while it was still open, so a new watch is needed to meet
  // the folder at mode 0.
  FolderWatch second;
  ASSERT_EQ(second.Open(), 0);
  ASSERT_EQ(second.AddRoot(5, root_), 0);
  std::vector<FolderChange> changes;
  ASSERT_GE(second.ReadChanges(&changes), 0);
  // Reopened before the records are checked, so that a failed check does not leave a folder that
  // cannot be cleared away.
  ASSERT_EQ(chmod(P("closed").c_str(), 0700), 0);
  ASSERT_EQ(changes.size(), 1u) << Text(changes);
  EXPECT_EQ(changes[0].action, FolderChange::kWatchFailed);
  EXPECT_EQ(changes[0].path, "closed");
  EXPECT_EQ(changes[0].error, -EACCES);
}

// A folder that refused its watch is watched once a chmod lets the watch
// in: what it held is reported as added then, later changes in it as any.
TEST_F(FolderWatchTest, AFolderClosedToItsWatchIsWatchedOnceAChmodOpensIt) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  fs::create_directories(P("closed/inner"));
  WriteFile(P("closed/f"), "x");
  Read();
  ASSERT_EQ(chmod(P("closed").c_str(), 0), 0);
  FolderWatch second;
  ASSERT_EQ(second.Open(), 0);
  ASSERT_EQ(second.AddRoot(5, root_), 0);
  const auto read = [&] {
    std::vector<FolderChange> changes;
    EXPECT_GE(second.ReadChanges(&changes), 0);
    return Text(changes);
  };
  EXPECT_EQ(read(), "5:FAILED closed/");
  // The owner is judged by the owner bits alone, so the group's rwx does not help. The record is a
  // plain M, and the failure is not reported a second time.
  ASSERT_EQ(chmod(P("closed").c_str(), 0070), 0);  // still closed to its owner
  EXPECT_EQ(read(), "5:M closed/");
  ASSERT_EQ(chmod(P("closed").c_str(), 0700), 0);
  const std::string opened = read();
  // Both orders are accepted because a folder listing has no fixed order; the chmod's own record
  // comes first either way.
  EXPECT_TRUE(opened == "5:M closed/, 5:A closed/f, 5:A closed/inner/" ||
              opened == "5:M closed/, 5:A closed/inner/, 5:A closed/f")
      << opened;
  // Shows that inner, found only when closed was opened, got its own watch too.
  WriteFile(P("closed/inner/g"), "y");
  EXPECT_EQ(read(), "5:A closed/inner/g, 5:M closed/inner/g");
}

}  // namespace
