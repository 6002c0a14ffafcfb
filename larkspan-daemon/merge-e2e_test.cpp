// Three-way merges end to end: the real engine program, linked by
// engine-ctl as the GUI, against the real stand-in NAS program. A new task
// starts with the merge of "/" that its event database records; the
// merge backs up what the folder already holds, one folder per event.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

class MergeE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  // The engine's configuration: the merge handler's INFO lines are logged.
  std::string EngineConfig() {
    const std::string levels = dir_.path("levels.debug");
    larkspan::testing::WriteFileBytes(levels, "syncer_debug=6\nworker_debug=6\n");
    return "log_level_file_path=" + levels + "\n";
  }
  void Start(const std::vector<std::string>& faults = {}) {
    ASSERT_TRUE(e2e_.StartNas(faults)) << e2e_.engine().Read("../nas.err");
    StartEngine();
  }
  void StartEngine() {
    ASSERT_TRUE(e2e_.StartEngine(EngineConfig())) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  std::string Sql(const std::string& name, const std::string& sql) {
    platform::ProgramResult r;
    (void)platform::RunProgram({"sqlite3", e2e_.Config(name) + "/db/event-db.sqlite", sql}, "", &r);
    return r.out + r.err;
  }

  size_t LogCount(const std::string& text) {
    const std::string log = e2e_.Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  // A tree of three levels whose names hold blanks, non-ASCII and ' % _.
  void WriteTree(const std::string& name) {
    std::filesystem::create_directories(e2e_.Local(name));
    ASSERT_EQ(e2e_.Shell(name, "mkdir -p \"a b/ç d/it's 50%_\" 'x_%y' && printf top > 'top file.txt' && "
                               "printf one > 'a b/one é.txt' && printf two > \"a b/ç d/l'an_%.txt\" && "
                               "printf three > \"a b/ç d/it's 50%_/deep file\" && printf x > 'x_%y/plain' && "
                               "head -c 300000 /dev/urandom > 'a b/big.bin'")
                  .exit_code,
              0);
  }
  // Folders below the task folder, the folder itself included.
  size_t FolderCount(const std::string& name) {
    size_t count = 1;
    for (const auto& item : std::filesystem::recursive_directory_iterator(e2e_.Local(name))) {
      if (item.is_directory() && item.path().string().find(".QuillmarWorkingDirectory") == std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  larkspan::testing::TempDir dir_{"merge-e2e"};
  EngineE2E e2e_{dir_.path()};
};

TEST_F(MergeE2ETest, ExistingTreeIsBackedUpByTheFirstMergeOneFolderPerEvent) {
  Start();
  const std::string name = "tree";
  WriteTree(name);
  const size_t folders = FolderCount(name);
  ASSERT_EQ(e2e_.AddTask(31, 1, name), "");
  ASSERT_EQ(e2e_.Resume(31), "");
  ASSERT_TRUE(e2e_.WaitIdle(31));
  EXPECT_TRUE(EngineE2E::Eventually([&] { return LogCount("mark three-way merge done.") == 1; }, 20000));
  ASSERT_TRUE(e2e_.WaitIdle(31));

  EXPECT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_FALSE(std::filesystem::exists(e2e_.root() + "/export-" + name + "/.QuillmarWorkingDirectory"));
  EXPECT_EQ(LogCount("start three-way merge."), 1u) << "one first event";
  EXPECT_EQ(LogCount("mark three-way merge done."), 1u) << "one final event";
  // Every event logs its path: the first, one between event per folder,
  // and the final, once more each time it found the server events of the
  // merge still pending and waited for them.
  const size_t root_lines = LogCount("Three-Way-Merge Handler on path '/'.");
  EXPECT_GE(root_lines, 3u);
  EXPECT_EQ(LogCount("Three-Way-Merge Handler on path '") - root_lines, folders - 1);
  EXPECT_EQ(LogCount("Three-Way-Merge Handler on path '/a b/ç d/it's 50%_'."), 1u);
  EXPECT_EQ(Sql(name, "SELECT count(*) FROM scan_path_table;"), "0\n");
}

TEST_F(MergeE2ETest, TwoWayTaskOnAnEmptyServerFolderStoresTheMaxSyncIdOfTheMergeStart) {
  Start();
  // Ids on the server before the task: a file elsewhere, then the task's
  // empty folder, whose id is the highest at or below it.
  const std::string seed = dir_.path("seed.txt");
  larkspan::testing::WriteFileBytes(seed, "seed");
  auto nas_client = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = {larkspan::testing::EngineHarness::Program("nas-client"), "--host", "127.0.0.1",
                                     "--port", std::to_string(e2e_.nas_port()), "--user", EngineE2E::kUser, "--ca",
                                     e2e_.nas_data() + "/cert.pem"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram(argv, e2e_.password() + "\n", &r), 0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.out;
  };
  (void)nas_client({"upload", seed, "/other/seed.txt"});
  const std::string made = nas_client({"mkdir", "/backup"});
  const size_t id_at = made.find("node id ");
  ASSERT_NE(id_at, std::string::npos) << made;
  const uint64_t backup_id = std::strtoull(made.c_str() + id_at + 8, nullptr, 10);
  ASSERT_GT(backup_id, 0u);

  const std::string name = "two-way";
  WriteTree(name);
  // AddTask makes the folders and lists of a one-way task; this one is
  // added two-way by the same command with its own members.
  std::filesystem::create_directories(e2e_.Config(name) + "/conf");
  larkspan::testing::WriteFileBytes(e2e_.Config(name) + "/conf/blacklist.filter", "");
  larkspan::testing::WriteFileBytes(e2e_.Config(name) + "/conf/whitelist.filter", "[File]\nwhite_ext = \"*\"\n");
  larkspan::testing::WriteFileBytes(e2e_.Config(name) + "/conf/force-hash-check-list.filter", "");
  const PObject added = e2e_.Send(
      "{\"action\":\"add_session\",\"session_id\":32,\"connection_id\":1,\"view_id\":" +
      std::to_string(EngineE2E::kHomeView) + ",\"config_path\":\"" + e2e_.Config(name) + "\",\"sync_folder\":\"" +
      e2e_.Local(name) + "\",\"sync_direction\":0,\"remote_path\":\"/backup\"}");
  ASSERT_FALSE(added.isNull());
  ASSERT_EQ(EngineE2E::Error(added), "");
  ASSERT_EQ(e2e_.Resume(32), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount("mark three-way merge done.") == 1; }, 60000));
  ASSERT_TRUE(e2e_.WaitIdle(32));

  // The merge stores the folder's max sync id read at its start; the pulls
  // that follow it on a two-way task only ever raise the stored value.
  const uint64_t stored =
      std::strtoull(Sql(name, "SELECT value FROM config_table WHERE key = 'sync_id';").c_str(), nullptr, 10);
  EXPECT_GE(stored, backup_id);
  EXPECT_EQ(e2e_.Counter("requests.get_max_sync_id"), 1u);
  const std::string out = e2e_.root() + "/export-two-way";
  ASSERT_EQ(e2e_.Export(out), "");
  platform::ProgramResult diff;
  (void)platform::RunProgram({"diff", "-r", "-x", ".QuillmarWorkingDirectory", e2e_.Local(name), out + "/backup"}, "",
                             &diff);
  EXPECT_EQ(diff.exit_code, 0) << diff.out << diff.err;
  EXPECT_EQ(Sql(name, "SELECT count(*) FROM scan_path_table;"), "0\n");
}

TEST_F(MergeE2ETest, ServerBelowBuild4000SkipsTheMergeAndFreesItsScanPath) {
  Start({"build=3999"});
  const std::string name = "old";
  std::filesystem::create_directories(e2e_.Local(name));
  ASSERT_EQ(e2e_.Shell(name, "printf a > a.txt").exit_code, 0);
  ASSERT_EQ(e2e_.AddTask(33, 1, name), "");
  ASSERT_EQ(e2e_.Resume(33), "");
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Server doesn't support three way merge. ignore it.") == 1; }, 60000));
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Sql(name, "SELECT count(*) FROM scan_path_table;") == "0\n"; },
                                    20000));
  ASSERT_TRUE(e2e_.WaitIdle(33));
  EXPECT_EQ(LogCount("start three-way merge."), 0u);
  EXPECT_EQ(LogCount("Three-Way-Merge Handler on path '"), 1u);
}

TEST_F(MergeE2ETest, MergeKilledHalfWayRunsAgainAfterARestart) {
  Start();
  const std::string name = "killed";
  WriteTree(name);
  // Slow answers keep the merge under way long enough to be cut: once the
  // first event's root entry has been asked for, the listing of "/" is
  // on its way and nothing has been uploaded.
  e2e_.Faults("delay_ms=1500\n");
  ASSERT_EQ(e2e_.AddTask(34, 1, name), "");
  ASSERT_EQ(e2e_.Resume(34), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Counter("requests.query_node") >= 1; }, 60000))
      << larkspan::testing::ReadFileBytes(e2e_.nas_data() + "/stats.conf");
  ASSERT_EQ(Sql(name, "SELECT path, ref_cnt FROM scan_path_table;"), "/|1\n") << "the merge is not over yet";
  ASSERT_TRUE(e2e_.engine().SignalEngine(SIGKILL));
  (void)e2e_.engine().WaitEngineExit();
  EXPECT_EQ(e2e_.Counter("requests.upload"), 0u) << "cut before the folder's content travelled";
  e2e_.Faults("");
  while (!e2e_.engine().NextNotification(100).empty()) {
  }

  StartEngine();
  ASSERT_EQ(e2e_.AddTask(34, 1, name), "");
  ASSERT_EQ(e2e_.Resume(34), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount("mark three-way merge done.") == 1; }, 60000));
  ASSERT_TRUE(e2e_.WaitIdle(34));
  EXPECT_GE(LogCount("start three-way merge."), 2u) << "the merge ran again";
  EXPECT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_EQ(Sql(name, "SELECT count(*) FROM scan_path_table;"), "0\n");
}

}  // namespace
