// Rescans and expands end to end: the real engine program, linked by
// engine-ctl as the GUI, against the real stand-in NAS program. The tasks
// start after their first merge (the recorded merge of "/" is taken off
// their event database while the engine is stopped), so that a rescan of
// "/" does their first backup; the stand-in's counters show what
// travelled, its export is compared with the folder by `diff -r`, and
// engine-ctl listen shows the errors the GUI gets.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

class RescanE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  }
  // The engine's configuration: the handlers' INFO lines are logged.
  std::string EngineConfig() {
    const std::string levels = dir_.path("levels.debug");
    larkspan::testing::WriteFileBytes(levels, "client_debug=7\nworker_debug=6\n");
    return "log_level_file_path=" + levels + "\n";
  }
  void Start() {
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine(EngineConfig())) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  std::string Sql(const std::string& name, const std::string& sql) {
    platform::ProgramResult r;
    (void)platform::RunProgram({"sqlite3", e2e_.Config(name) + "/db/event-db.sqlite", sql}, "", &r);
    return r.out + r.err;
  }

  struct Task {
    uint64_t sess;
    std::string name;
    std::string extra;  // members added to "add_session"
  };

  // Adds the tasks, takes the recorded first merge off their databases
  // with the engine stopped, starts the engine again (which forgets its
  // tasks, as a restart does until the GUI adds them), adds them once more
  // and resumes them.
  void AddTasksAfterTheirMerge(const std::vector<Task>& tasks) {
    for (const Task& t : tasks) ASSERT_EQ(e2e_.AddTask(t.sess, 1, t.name, t.extra), "");
    Restart([&] {
      for (const Task& t : tasks) EXPECT_EQ(Sql(t.name, "DELETE FROM scan_path_table;"), "");
    });
    for (const Task& t : tasks) {
      ASSERT_EQ(e2e_.AddTask(t.sess, 1, t.name, t.extra), "");
      ASSERT_EQ(e2e_.Resume(t.sess), "");
      // Wait for the work its init issues.
      ASSERT_TRUE(EngineE2E::Eventually(
          [&] { return LogCount("Start rescan for session '" + std::to_string(t.sess) + "'") >= 1; }, 30000));
    }
  }
  void AddTaskAfterItsMerge(uint64_t sess, const std::string& name, const std::string& extra = "") {
    AddTasksAfterTheirMerge({{sess, name, extra}});
  }

  // Stops the engine, runs `while_stopped`, starts it and links again.
  template <typename Body>
  void Restart(Body while_stopped) {
    ASSERT_EQ(e2e_.StopEngine(), 0);
    // The new engine's first record to the GUI must be the next one read.
    while (!e2e_.engine().NextNotification(100).empty()) {
    }
    while_stopped();
    ASSERT_TRUE(e2e_.StartEngine(EngineConfig())) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  // Asks for a rescan of "/" as the GUI's control action does (merge mode
  // is the negation of the task's sync mode).
  void Rescan(uint64_t sess) {
    EXPECT_EQ(EngineE2E::Error(e2e_.Send("{\"action\":\"add_event\",\"session_id\":" + std::to_string(sess) +
                                         ",\"type\":\"rescan\",\"path\":\"/\",\"file_type\":\"dir\"}")),
              "");
  }

  // The GUI's records so far (every run of the engine) of kind `notify`,
  // for `path` when it is not empty.
  size_t RecordCount(const std::string& notify, const std::string& path = "") {
    size_t count = 0;
    std::istringstream in(e2e_.engine().Read("gui.out"));
    for (std::string line; std::getline(in, line);) {
      PObject record;
      std::string error;
      if (ParseJsonToPObject(line, &record, &error) != 0) continue;
      if (record["notify"].asString() != ustring(notify)) continue;
      if (path.empty() || record["path"].asString() == ustring(path)) ++count;
    }
    return count;
  }

  // Lines of the engine's log that hold `text`.
  size_t LogCount(const std::string& text) {
    const std::string log = e2e_.Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  larkspan::testing::TempDir dir_{"rescan-e2e"};
  EngineE2E e2e_{dir_.path()};
};

TEST_F(RescanE2ETest, RescanOfAnUnchangedTreeUploadsNothingAndAMovedInTreeIsExpanded) {
  Start();
  const std::string name = "tree";
  std::filesystem::create_directories(e2e_.Local(name));
  ASSERT_EQ(e2e_.Shell(name, "mkdir -p 'a b/ç d' && printf 1 > 'a b/one' && printf 2 > \"a b/ç d/it's 50%_\" && "
                             "printf 3 > top.txt")
                .exit_code,
            0);
  AddTaskAfterItsMerge(21, name, ",\"sync_mode\":true");
  Rescan(21);
  ASSERT_TRUE(e2e_.WaitIdle(21));
  ASSERT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_FALSE(std::filesystem::exists(e2e_.root() + "/export-" + name + "/.QuillmarWorkingDirectory"))
      << "the engine's working folder is not backed up";
  const uint64_t uploads = e2e_.Counter("requests.upload");
  EXPECT_GE(uploads, 3u);

  Rescan(21);
  ASSERT_TRUE(e2e_.WaitIdle(21));
  EXPECT_TRUE(EngineE2E::Eventually([&] { return LogCount("Rescan directory '/a b/ç d'") >= 2; }, 20000));
  ASSERT_TRUE(e2e_.WaitIdle(21));
  EXPECT_EQ(e2e_.Counter("requests.upload"), uploads) << "an unchanged tree uploads nothing";

  ASSERT_EQ(e2e_.Shell(name, "mkdir -p ../outside/m/n && printf x > ../outside/m/x && printf y > ../outside/m/n/y && "
                             "mv ../outside/m moved")
                .exit_code,
            0);
  ASSERT_TRUE(e2e_.WaitIdle(21));
  EXPECT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_GE(e2e_.Counter("requests.upload"), uploads + 2) << "x and y travelled";
  EXPECT_GE(LogCount("Expand directory '/moved'"), 1u);
}

TEST_F(RescanE2ETest, ChangesWhileStoppedRescanRemovesAndUploadsWithoutMergeAndRemovesNothingWithIt) {
  Start();
  struct Case {
    const char* name;
    uint64_t sess;
    const char* extra;  // sync mode true: rescans without merge
    bool merge;
  };
  const Case kCases[] = {
      {"plain", 31, ",\"sync_mode\":true", false},
      {"merged", 32, "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(e2e_.Local(c.name));
    ASSERT_EQ(e2e_.Shell(c.name, "printf gone > gone.txt && printf old > changed.txt && printf same > same.txt")
                  .exit_code,
              0);
    AddTaskAfterItsMerge(c.sess, c.name, c.extra);
    Rescan(c.sess);
    ASSERT_TRUE(e2e_.WaitIdle(c.sess));
    ASSERT_EQ(e2e_.DiffWithExport(c.name), "");

    Restart([&] {
      ASSERT_EQ(e2e_.Shell(c.name, "rm gone.txt && printf 'new and longer' > changed.txt").exit_code, 0);
    });
    const uint64_t removes = e2e_.Counter("requests.remove");
    const uint64_t uploads = e2e_.Counter("requests.upload");
    ASSERT_EQ(e2e_.AddTask(c.sess, 1, c.name, c.extra), "");
    ASSERT_EQ(e2e_.Resume(c.sess), "");
    // The task's init issues a rescan of "/" of its own; the one asked for
    // below follows it once it is done.
    ASSERT_TRUE(EngineE2E::Eventually(
        [&] { return LogCount("Start rescan for session '" + std::to_string(c.sess) + "'") >= 2; }, 30000));
    ASSERT_TRUE(e2e_.WaitIdle(c.sess));
    Rescan(c.sess);
    ASSERT_TRUE(e2e_.WaitIdle(c.sess));
    EXPECT_EQ(e2e_.Counter("requests.upload"), uploads + 1) << "changed.txt only";
    if (!c.merge) {
      EXPECT_EQ(e2e_.Counter("requests.remove"), removes + 1) << "gone.txt removed on the server";
      EXPECT_EQ(e2e_.DiffWithExport(c.name), "");
    } else {
      EXPECT_EQ(e2e_.Counter("requests.remove"), removes) << "a merge removes nothing";
      const std::string out = e2e_.root() + "/export-check";
      ASSERT_EQ(e2e_.Export(out), "");
      EXPECT_TRUE(std::filesystem::exists(out + "/" + c.name + "/gone.txt") ||
                  std::filesystem::exists(out + "/gone.txt"));
    }
  }
}

// A restart (a stop, then a kill -9) rescans the folder; the GUI hears
// only of what changed while the engine was down, not again of the files
// already backed up (links, empty files and folders, deep paths, odd
// names, times far in the past and the future), nor again of the paths
// it leaves out and reported before (a name the server refuses, one that
// is not UTF-8).
TEST_F(RescanE2ETest, ARestartAnnouncesToTheGuiOnlyWhatChanged) {
  Start();
  const std::string name = "announce";
  std::filesystem::create_directories(e2e_.Local(name));
  ASSERT_EQ(e2e_.Shell(name, "mkdir -p sub && for i in $(seq 1 20); do printf $i > f$i; printf $i > sub/s$i; done && "
                             "ln -s f1 link1 && ln -s sub linkdir && ln -s /nonexistent dangling && : > empty && "
                             "mkdir -p emptydir 'odd name é' && printf x > 'odd name é/50%_ x' && "
                             "touch -d '2035-01-01' future && touch -d '1975-01-01' past && "
                             "mkdir -p d1/d2/d3/d4/d5/d6/d7/d8 && printf deep > d1/d2/d3/d4/d5/d6/d7/d8/deep && "
                             "ln f2 hardlink2 && printf back > 'back\\slash' && "
                             "printf x > \"$(printf 'bad\\377name')\"")
                .exit_code,
            0);
  ASSERT_EQ(e2e_.AddTask(41, 1, name), "");
  ASSERT_EQ(e2e_.Resume(41), "");
  ASSERT_TRUE(e2e_.WaitIdle(41));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::string changed = "f" + std::to_string(round + 1);
    const std::string added = "new" + std::to_string(round);
    const auto change = [&] {
      ASSERT_EQ(e2e_.Shell(name, "printf changed-here > " + changed + " && printf new > sub/" + added).exit_code,
                0);
    };
    if (round == 0) {
      Restart(change);
    } else {
      ASSERT_TRUE(e2e_.engine().SignalEngine(SIGKILL));
      (void)e2e_.engine().WaitEngineExit();
      e2e_.engine().SkipNotifications();
      change();
      ASSERT_TRUE(e2e_.StartEngine(EngineConfig())) << e2e_.engine().Read("engine.err");
      ASSERT_EQ(e2e_.LinkConnection(1), "");
    }
    ASSERT_EQ(e2e_.AddTask(41, 1, name), "");
    ASSERT_EQ(e2e_.Resume(41), "");
    ASSERT_TRUE(e2e_.WaitIdle(41));
    std::set<std::string> announced;
    for (std::string line = e2e_.engine().NextNotification(2000); !line.empty();
         line = e2e_.engine().NextNotification(2000)) {
      PObject record;
      std::string error;
      if (ParseJsonToPObject(line, &record, &error) != 0 || !record.hasMember("notify")) continue;
      announced.insert(record["path"].asString().str());
    }
    announced.erase("/");
    announced.erase("");
    // A hard link of the changed file changed with it.
    std::set<std::string> want{"/" + changed, "/sub/" + added};
    if (changed == "f2") want.insert("/hardlink2");
    EXPECT_EQ(announced, want);
  }
}

// A folder of a task that the engine may not list (mode 000, the engine
// without the capabilities that pass permission bits): the GUI hears of
// its path once as no access, however many passes and rescans meet it,
// and no task error; what the NAS holds of it stays. Made readable again
// it is backed up on that change, also when it was already unreadable
// when the engine started (no watch inside it); made unreadable again, it
// is reported again, once.
TEST_F(RescanE2ETest, AFolderTheEngineMayNotListIsReportedOnceRemovesNothingAndIsBackedUpOnceReadable) {
  const std::string prefix = platform::testing::WithoutFileAccessOverride();
  if (!prefix.empty()) LARKSPAN_REQUIRE_PROGRAM("setpriv");
  e2e_.engine().SetEnginePrefix(prefix);
  Start();
  const std::string name = "sealed";
  std::filesystem::create_directories(e2e_.Local(name));
  ASSERT_EQ(e2e_.Shell(name, "mkdir box && printf a > box/a.txt && printf top > top.txt").exit_code, 0);
  const std::string box = e2e_.Local(name) + "/box";
  struct Readable {
    std::string path;
    ~Readable() { (void)chmod(path.c_str(), 0755); }
  } readable_at_the_end{box};
  const auto exported = [&](const std::string& file) {
    const std::string out = e2e_.root() + "/export-check";
    return e2e_.Export(out).empty() && std::filesystem::exists(out + "/" + file);
  };

  ASSERT_EQ(e2e_.AddTask(51, 1, name, ",\"sync_mode\":true"), "");
  ASSERT_EQ(e2e_.Resume(51), "");
  ASSERT_TRUE(e2e_.WaitIdle(51));
  ASSERT_EQ(e2e_.DiffWithExport(name), "");
  const uint64_t removes = e2e_.Counter("requests.remove");

  // Unreadable, met by two rescans.
  ASSERT_EQ(chmod(box.c_str(), 0), 0);
  for (int round = 0; round < 2; ++round) {
    Rescan(51);
    ASSERT_TRUE(EngineE2E::Eventually([&] { return RecordCount("no_perm_file", "/box") >= 1; }, 30000));
    ASSERT_TRUE(e2e_.WaitIdle(51));
  }
  ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount("No permission to list '/box'") >= 2; }, 30000));
  EXPECT_EQ(RecordCount("no_perm_file", "/box"), 1u);
  EXPECT_EQ(RecordCount("error"), 0u);
  EXPECT_EQ(e2e_.Counter("requests.remove"), removes);
  EXPECT_TRUE(exported("box/a.txt"));

  // Readable again: the change backs up what it holds.
  ASSERT_EQ(chmod(box.c_str(), 0755), 0);
  ASSERT_EQ(e2e_.Shell(name, "printf b > box/b.txt").exit_code, 0);
  EXPECT_TRUE(EngineE2E::Eventually([&] { return exported("box/b.txt"); }, 30000));

  // Unreadable when the engine starts, then readable: no rescan asked for.
  Restart([&] {
    ASSERT_EQ(e2e_.Shell(name, "printf c > box/c.txt").exit_code, 0);
    ASSERT_EQ(chmod(box.c_str(), 0), 0);
  });
  ASSERT_EQ(e2e_.AddTask(51, 1, name, ",\"sync_mode\":true"), "");
  ASSERT_EQ(e2e_.Resume(51), "");
  ASSERT_TRUE(e2e_.WaitIdle(51));
  EXPECT_EQ(RecordCount("no_perm_file", "/box"), 2u) << "the folder changed since its report";
  EXPECT_FALSE(exported("box/c.txt"));
  ASSERT_EQ(chmod(box.c_str(), 0755), 0);
  EXPECT_TRUE(EngineE2E::Eventually([&] { return exported("box/c.txt"); }, 30000));
  ASSERT_TRUE(e2e_.WaitIdle(51));
  EXPECT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_EQ(e2e_.Counter("requests.remove"), removes);
  EXPECT_EQ(RecordCount("error"), 0u);
}

// The root made unlistable two ways while the engine runs: a volume
// unmounted under it (the task folder lies inside the image) and mode 000
// on the task folder, with the engine started without the capabilities
// that let root read any folder.
TEST_F(RescanE2ETest, UnmountedOrUnreadableRootRemovesNothingAndTheGuiGetsTheError) {
  if (geteuid() == 0) {
    // Children of this thread (nas-server, the engine, engine-ctl) can no
    // longer gain the two capabilities; this test process keeps them.
    LARKSPAN_REQUIRE_PEER(prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) == 0 &&
                              prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) == 0,
                          "cannot drop CAP_DAC_OVERRIDE from the bounding set");
  }
  LARKSPAN_REQUIRE_PROGRAM("mkfs.ext4");
  platform::testing::LoopVolume volume;
  const std::string mount_point = dir_.path("vol");
  const bool mounted = geteuid() == 0 && volume.Mount(dir_.path("vol.img"), mount_point);
  LARKSPAN_REQUIRE_PEER(mounted, "no loop-mounted ext4 volume (needs root, loop devices, a private namespace)");
  Start();

  struct Case {
    const char* name;
    uint64_t sess;
  };
  const Case kCases[] = {{"vol", 41}, {"locked", 42}};
  std::vector<Task> tasks;
  for (const Case& c : kCases) {
    std::filesystem::create_directories(e2e_.Local(c.name));
    ASSERT_EQ(e2e_.Shell(c.name, "mkdir -p sub && printf 1 > one.txt && printf 2 > sub/two.txt").exit_code, 0);
    tasks.push_back({c.sess, c.name, ",\"sync_mode\":true"});
  }
  AddTasksAfterTheirMerge(tasks);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rescan(c.sess);
    ASSERT_TRUE(e2e_.WaitIdle(c.sess));
    ASSERT_EQ(e2e_.DiffWithExport(c.name), "");
  }
  const uint64_t removes = e2e_.Counter("requests.remove");

  // Drain the GUI records so far.
  while (!e2e_.engine().NextNotification(200).empty()) {
  }
  // Lazily: the task's database inside the image stays open in the engine,
  // while every path below the mount point is gone.
  ASSERT_EQ(umount2(mount_point.c_str(), MNT_DETACH), 0);
  ASSERT_FALSE(std::filesystem::exists(e2e_.Local("vol")));
  ASSERT_EQ(chmod(e2e_.Local("locked").c_str(), 0), 0);
  Rescan(41);
  Rescan(42);
  bool saw_missing_vol = false;
  bool saw_locked = false;
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] {
        const std::string line = e2e_.engine().NextNotification(500);
        PObject record;
        std::string error;
        if (line.empty() || ParseJsonToPObject(line, &record, &error) != 0) return saw_missing_vol && saw_locked;
        if (record["notify"].asString() == ustring("error") &&
            record["error_type"].asUInt64() == static_cast<uint64_t>(static_cast<int64_t>(ERR_SYNCFOLDER_MISS))) {
          if (record["session_id"].asUInt64() == 41) saw_missing_vol = true;
          if (record["session_id"].asUInt64() == 42) saw_locked = true;
        }
        return saw_missing_vol && saw_locked;
      },
      30000));
  // The unreadable folder is given up after its tries, the missing one is
  // still retried; neither removed anything.
  EXPECT_TRUE(EngineE2E::Eventually([&] { return LogCount("Cannot list '/' after 3 tries") >= 1; }, 30000));
  EXPECT_EQ(e2e_.Counter("requests.remove"), removes);
  ASSERT_EQ(chmod(e2e_.Local("locked").c_str(), 0755), 0);
}

}  // namespace
