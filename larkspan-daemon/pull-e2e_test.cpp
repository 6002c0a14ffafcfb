// Server changes end to end: the real engine program, linked by engine-ctl
// as the GUI, keeps a two-way task folder under the build tree in step
// with the real stand-in NAS program, which nas-client changes as another
// computer would. The pull chain brings the changes page by page, the long
// poll wakes it, and the stand-in's counters show what was downloaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

constexpr uint64_t kTask = 41;
constexpr char kRemote[] = "/backup";

class PullE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  void StartNas(const std::vector<std::string>& faults = {}) {
    ASSERT_TRUE(e2e_.StartNas(faults)) << e2e_.engine().Read("../nas.err");
  }
  // Starts the engine (again: the notifications of the last run are
  // skipped first) and links it.
  void StartEngine() {
    while (!e2e_.engine().NextNotification(100).empty()) {
    }
    // The syncer's and the workers' lines down to DEBUG are logged.
    const std::string levels = dir_.path("levels.debug");
    WriteFileBytes(levels, "syncer_debug=7\nworker_debug=7\nclient_debug=7\n");
    ASSERT_TRUE(e2e_.StartEngine("log_level_file_path=" + levels + "\n")) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  // nas-client signed in as the stand-in's account, the way another
  // computer changes the NAS; its output.
  std::string NasClient(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {larkspan::testing::EngineHarness::Program("nas-client"), "--host", "127.0.0.1",
                                     "--port", std::to_string(e2e_.nas_port()), "--user", EngineE2E::kUser, "--ca",
                                     e2e_.nas_data() + "/cert.pem"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProgramResult r;
    EXPECT_EQ(platform::RunProgram(argv, e2e_.password() + "\n", &r), 0);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    return r.out;
  }
  // Uploads `contents` to `remote` (below the task's server folder).
  void Put(const std::string& remote, const std::string& contents) {
    const std::string staged = dir_.path("staged-" + std::to_string(staged_++));
    WriteFileBytes(staged, contents);
    (void)NasClient({"upload", staged, std::string(kRemote) + remote});
  }

  // Adds task kTask as a two-way task of folder `name` on kRemote (made on
  // the stand-in when missing) and resumes it. The lists admit every file.
  void AddTwoWayTask(const std::string& name) {
    fs::create_directories(e2e_.Local(name));
    fs::create_directories(e2e_.Config(name) + "/conf");
    WriteFileBytes(e2e_.Config(name) + "/conf/blacklist.filter", "");
    WriteFileBytes(e2e_.Config(name) + "/conf/whitelist.filter", "[File]\nwhite_ext = \"*\"\n");
    WriteFileBytes(e2e_.Config(name) + "/conf/force-hash-check-list.filter", "");
    const PObject added = e2e_.Send(
        "{\"action\":\"add_session\",\"session_id\":" + std::to_string(kTask) + ",\"connection_id\":1,\"view_id\":" +
        std::to_string(EngineE2E::kHomeView) + ",\"config_path\":\"" + e2e_.Config(name) + "\",\"sync_folder\":\"" +
        e2e_.Local(name) + "\",\"sync_direction\":0,\"remote_path\":\"" + kRemote + "\"}");
    ASSERT_FALSE(added.isNull());
    ASSERT_EQ(EngineE2E::Error(added), "");
    ASSERT_EQ(e2e_.Resume(kTask), "");
  }
  // The stand-in, the engine and a new two-way task of folder `name` on a
  // server folder that holds `files` (path, contents), idle after its
  // first merge.
  void StartTwoWay(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files = {},
                   const std::vector<std::string>& faults = {}) {
    StartNas(faults);
    StartEngine();
    (void)NasClient({"mkdir", kRemote});
    for (const auto& [path, contents] : files) Put(path, contents);
    AddTwoWayTask(name);
    ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount("mark three-way merge done.") >= 1; }, 60000));
    ASSERT_TRUE(e2e_.WaitIdle(kTask));
  }

  // `diff -r` of the task folder against the export of kRemote: "" when
  // they are the same.
  std::string Diff(const std::string& name) {
    const std::string out = e2e_.root() + "/export-" + name;
    if (std::string failed = e2e_.Export(out); !failed.empty()) return failed;
    fs::create_directories(out + kRemote);
    platform::ProgramResult r;
    (void)platform::RunProgram(
        {"diff", "-r", "-x", ".QuillmarWorkingDirectory", e2e_.Local(name), out + kRemote}, "", &r);
    return r.exit_code == 0 ? std::string() : r.out + r.err + "(diff exit " + std::to_string(r.exit_code) + ")";
  }

  std::string Sql(const std::string& name, const std::string& sql) {
    platform::ProgramResult r;
    (void)platform::RunProgram({"sqlite3", e2e_.Config(name) + "/db/event-db.sqlite", sql}, "", &r);
    return r.out + r.err;
  }
  uint64_t StoredSyncId(const std::string& name) {
    return std::strtoull(Sql(name, "SELECT value FROM config_table WHERE key = 'sync_id';").c_str(), nullptr, 10);
  }

  // The engine's whole log: the rotated files and the current one.
  std::string FullLog() {
    std::string text;
    const std::string log = e2e_.engine().log_path();
    for (int i = 0; i < 50; ++i) {
      const std::string rotated = log + "_" + std::to_string(i);
      if (fs::exists(rotated)) text += larkspan::testing::EngineHarness::ReadUtf16File(rotated);
    }
    return text + e2e_.Log();
  }
  size_t LogCount(const std::string& text) { return Count(FullLog(), text); }
  static size_t Count(const std::string& log, const std::string& text) {
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Download requests the engine logged for the server path `path`.
  size_t DownloadRequestsLogged(const std::string& log, const std::string& path) {
    size_t count = 0;
    for (size_t at = log.find("Download send request: "); at != std::string::npos;
         at = log.find("Download send request: ", at + 1)) {
      const size_t end = log.find('\n', at);
      if (log.substr(at, end == std::string::npos ? std::string::npos : end - at).find("\"" + path + "\"") !=
          std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  // Files downloaded: whole or resumed.
  uint64_t Downloads() { return e2e_.Counter("requests.download") + e2e_.Counter("requests.resume_download"); }

  // The file's bytes, or "<missing>".
  std::string Contents(const std::string& path) {
    return fs::exists(path) ? ReadFileBytes(path) : std::string("<missing>");
  }

  larkspan::testing::TempDir dir_{"pull-e2e"};
  EngineE2E e2e_{dir_.path()};
  int staged_ = 0;
};

// A tree uploaded while the engine is stopped comes in pages. The engine
// is killed in the middle of the second page: its stored sync id still
// names the start of that page, which is pulled again after the restart;
// what the first run had placed is not downloaded again.
TEST_F(PullE2ETest, KilledMidPageThePageIsPulledAgainAndNothingIsDownloadedTwice) {
  constexpr int kFiles = 80;
  constexpr int kPage = 30;
  StartTwoWay("paged", {}, {"pull_page_size=" + std::to_string(kPage)});
  // Ended while idle; what it had to record is recorded.
  ASSERT_TRUE(e2e_.engine().SignalEngine(SIGKILL));
  (void)e2e_.engine().WaitEngineExit();

  const std::string tree = dir_.path("tree");
  fs::create_directories(tree);
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.txt", i);
    WriteFileBytes(tree + name, "contents of file " + std::to_string(i) + "\n");
  }
  (void)NasClient({"upload", tree, kRemote});
  const uint64_t start_id = StoredSyncId("paged");

  // Slow answers keep the second page under way long enough to be cut.
  e2e_.Faults("delay_ms=80\n");
  StartEngine();
  AddTwoWayTask("paged");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Downloads() >= kPage + 5; }, 90000))
      << ReadFileBytes(e2e_.nas_data() + "/stats.conf");
  const uint64_t page_id = StoredSyncId("paged");
  ASSERT_TRUE(e2e_.engine().SignalEngine(SIGKILL));
  (void)e2e_.engine().WaitEngineExit();
  const uint64_t downloads_at_kill = Downloads();
  ASSERT_LT(downloads_at_kill, static_cast<uint64_t>(2 * kPage)) << "cut before the second page was over";
  EXPECT_GT(page_id, start_id) << "the first page's end was stored when the second page began";
  // Files the first run has put in place, whole, and what it logged.
  std::vector<std::string> placed;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.txt", i);
    if (Contents(e2e_.Local("paged") + name) == ReadFileBytes(tree + name)) placed.push_back(name);
  }
  EXPECT_GE(placed.size(), static_cast<size_t>(kPage));
  EXPECT_LE(placed.size(), downloads_at_kill);
  EXPECT_EQ(StoredSyncId("paged"), page_id);
  const std::string first_log = FullLog();
  const size_t first_pulls = Count(first_log, "PullEvent response: ");

  e2e_.Faults("");
  StartEngine();
  AddTwoWayTask("paged");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Diff("paged").empty(); }, 90000)) << Diff("paged");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(Diff("paged"), "");
  // Only what was missing travelled again, each file once: the engine's
  // requests by path, and the stand-in's count (which may still have been
  // counting the requests under way at the kill, at most one per worker).
  const std::string log = FullLog();
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(DownloadRequestsLogged(first_log, std::string(kRemote) + placed.front()), 1u) << "logged as asked";
  size_t asked_again = 0;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%03d.txt", i);
    const std::string path = std::string(kRemote) + name;
    const size_t before = DownloadRequestsLogged(first_log, path);
    const size_t after = DownloadRequestsLogged(log, path) - before;
    EXPECT_LE(after, 1u) << name << " was asked for more than once after the restart";
    if (std::find(placed.begin(), placed.end(), name) != placed.end()) {
      EXPECT_EQ(after, 0u) << name << " was placed before the kill and asked for again";
    }
    asked_again += after;
  }
  EXPECT_EQ(asked_again, kFiles - placed.size());
  EXPECT_LE(Downloads(), static_cast<uint64_t>(kFiles) + 2);
  EXPECT_GT(Count(log, "PullEvent response: "), first_pulls) << "pulled again after the restart";
  EXPECT_GE(Count(log, "is already up-to-date (server echo, event sync id: "), 1u)
      << "the records the first run applied are dropped when the page comes again";
  EXPECT_GT(StoredSyncId("paged"), page_id);
}

// A change and a removal made on the stand-in while the task runs reach
// the folder through the long poll; the removed file is kept in the
// task's recycle bin, not deleted.
TEST_F(PullE2ETest, ServerChangeAndRemovalReachTheFolderThroughTheLongPoll) {
  StartTwoWay("poll", {{"/keep.txt", "first"}, {"/gone.txt", "to be removed"}});
  const std::string local = e2e_.Local("poll");
  ASSERT_EQ(Contents(local + "/keep.txt"), "first");
  ASSERT_EQ(Contents(local + "/gone.txt"), "to be removed");
  const uint64_t pulls = e2e_.Counter("requests.pull_event");

  Put("/keep.txt", "second version");
  (void)NasClient({"rm", std::string(kRemote) + "/gone.txt"});
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return Contents(local + "/keep.txt") == "second version" && !fs::exists(local + "/gone.txt"); },
      60000))
      << Contents(local + "/keep.txt");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_GT(e2e_.Counter("requests.pull_event"), pulls);
  EXPECT_GE(e2e_.Counter("requests.long_poll"), 1u);
  // The recycle bin holds the removed file's bytes.
  const std::string recycle = local + "/.QuillmarWorkingDirectory/#QuilRecycle";
  bool recycled = false;
  if (fs::exists(recycle)) {
    for (const auto& item : fs::recursive_directory_iterator(recycle)) {
      if (item.is_regular_file() && ReadFileBytes(item.path().string()) == "to be removed") recycled = true;
    }
  }
  EXPECT_TRUE(recycled) << "no copy below " << recycle;
  EXPECT_EQ(Diff("poll"), "");
}

// A local file another program keeps locked cannot take the server's new
// version; the engine keeps trying it, but the changes of other files that
// come after it still arrive.
TEST_F(PullE2ETest, ALockedLocalFileDoesNotHoldLaterServerChangesBack) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  StartTwoWay("locked", {{"/held.txt", "held v1"}});
  const std::string local = e2e_.Local("locked");
  ASSERT_EQ(Contents(local + "/held.txt"), "held v1");

  platform::testing::ChildProcess holder;
  ASSERT_TRUE(holder.Start("python3 -c 'import fcntl, sys, time\n"
                           "f = open(sys.argv[1], \"r+b\")\n"
                           "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                           "print(\"locked\", flush=True)\n"
                           "time.sleep(600)' '" +
                           local + "/held.txt'"));
  std::string line;
  ASSERT_TRUE(holder.WaitForLine("locked", &line));
  Put("/held.txt", "held v2 from the server");
  // The held file's new version has been tried and refused before the
  // later changes are made, so they come with a later pull.
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Unable to handle locked/no permission file '" + local + "/held.txt'.") >= 1; }, 60000));
  const uint64_t pulls = e2e_.Counter("requests.pull_event");
  Put("/later.txt", "later");
  Put("/sub/other.txt", "other");
  EXPECT_TRUE(EngineE2E::Eventually(
      [&] { return Contents(local + "/later.txt") == "later" && Contents(local + "/sub/other.txt") == "other"; },
      90000));
  EXPECT_GT(e2e_.Counter("requests.pull_event"), pulls);
  EXPECT_EQ(LogCount("Server event '/held.txt' failed 10 times"), 1u);
  // The GUI heard of the file it could not take.
  bool reported = false;
  for (std::string n = e2e_.engine().NextNotification(2000); !n.empty() && !reported;
       n = e2e_.engine().NextNotification(2000)) {
    reported = n.find("\"locked_file\"") != std::string::npos && n.find("/held.txt") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_EQ(Contents(local + "/held.txt"), "held v1") << "the locked file was not replaced under its holder";

  ASSERT_TRUE(holder.Signal(SIGKILL));
  (void)holder.Wait();
  EXPECT_TRUE(EngineE2E::Eventually([&] { return Contents(local + "/held.txt") == "held v2 from the server"; },
                                    90000));
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(Diff("locked"), "");
}

// Both sides change a running two-way task, different files and the same
// folder: the folder and the stand-in end up the same.
TEST_F(PullE2ETest, ChangesOnBothSidesOfARunningTwoWayTaskConverge) {
  StartTwoWay("both");
  const std::string local = e2e_.Local("both");
  Put("/shared/server-first.txt", "from the server");
  ASSERT_EQ(e2e_.Shell("both", "mkdir -p shared local-only && printf local > shared/local-first.txt && "
                               "head -c 50000 /dev/urandom > local-only/blob.bin")
                .exit_code,
            0);
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Diff("both").empty(); }, 60000)) << Diff("both");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));

  // Next round: each side changes what the other made, and adds and
  // removes.
  Put("/shared/local-first.txt", "changed on the server");
  (void)NasClient({"rm", std::string(kRemote) + "/local-only/blob.bin"});
  ASSERT_EQ(e2e_.Shell("both", "printf 'changed here' > shared/server-first.txt && printf new > new.txt").exit_code,
            0);
  Put("/server-new.txt", "server new");
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] {
        return Contents(local + "/shared/local-first.txt") == "changed on the server" &&
               Contents(local + "/server-new.txt") == "server new" && !fs::exists(local + "/local-only/blob.bin");
      },
      60000));
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Diff("both").empty(); }, 60000)) << Diff("both");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(Diff("both"), "");
  EXPECT_EQ(Contents(local + "/shared/server-first.txt"), "changed here");
}

}  // namespace

namespace {

// The engine's own upload reaches the stand-in's change log and comes back
// in the next pull, which drops it: nothing is downloaded and the file
// stays as it is.
TEST_F(PullE2ETest, TheEnginesOwnUploadComesBackAsAnEchoAndIsDropped) {
  StartTwoWay("echo");
  const uint64_t downloads = Downloads();
  ASSERT_EQ(e2e_.Shell("echo", "printf mine > mine.txt && mkdir -p d && printf deeper > d/deep.txt").exit_code, 0);
  ASSERT_TRUE(EngineE2E::Eventually([&] { return Diff("echo").empty(); }, 60000)) << Diff("echo");
  const uint64_t pulls = e2e_.Counter("requests.pull_event");
  // The long poll sees the new versions and the task pulls them.
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("File [/mine.txt] is already up-to-date (server echo") +
                       LogCount("server echo event, path = '/mine.txt'") >= 1; },
      60000))
      << "pulls before: " << pulls << ", now: " << e2e_.Counter("requests.pull_event");
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(Downloads(), downloads);
  EXPECT_EQ(Contents(e2e_.Local("echo") + "/mine.txt"), "mine");
  EXPECT_EQ(Contents(e2e_.Local("echo") + "/d/deep.txt"), "deeper");
  EXPECT_EQ(Diff("echo"), "") << "no conflict copy, nothing changed";
}

// A patch that does not rebuild the new version (the stand-in flips one
// of its bytes) fails on the unchanged local file again and again; the
// event is given up after its tries, the GUI gets the error, and the
// local file keeps its contents.
TEST_F(PullE2ETest, ADownloadThatKeepsFailingIsGivenUpAndTheGuiHearsOfIt) {
  LARKSPAN_REQUIRE_PROGRAM("rdiff");
  std::string old_bytes;
  for (int i = 0; i < 4000; ++i) old_bytes += "line " + std::to_string(i * 7919 % 10007) + " of the old version\n";
  StartTwoWay("patch", {{"/big.txt", old_bytes}});
  const std::string local = e2e_.Local("patch") + "/big.txt";
  ASSERT_EQ(Contents(local), old_bytes);
  while (!e2e_.engine().NextNotification(100).empty()) {
  }

  e2e_.Faults("download_delta=corrupt\n");
  std::string new_bytes = old_bytes;
  new_bytes.insert(new_bytes.size() / 2, "a new paragraph in the middle, long enough to travel as literal data\n");
  Put("/big.txt", new_bytes);
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return LogCount("Give up '" + local + "' after 4 failed attempts to build it.") == 1; }, 60000))
      << "failed builds: " << LogCount("(incorrect patch file)");
  EXPECT_EQ(LogCount("(incorrect patch file)"), 4u);
  bool told = false;
  EXPECT_TRUE(EngineE2E::Eventually(
      [&] {
        const std::string line = e2e_.engine().NextNotification(500);
        PObject record;
        std::string error;
        if (!line.empty() && ParseJsonToPObject(line, &record, &error) == 0 &&
            record["notify"].asString() == ustring("error") && record["session_id"].asUInt64() == kTask &&
            record["error_type"].asUInt64() == static_cast<uint64_t>(int64_t{-3})) {
          told = true;
        }
        return told;
      },
      30000));
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(Contents(local), old_bytes) << "the local file is untouched";
  size_t items = 0;
  for (const auto& item : fs::directory_iterator(e2e_.Local("patch"))) {
    if (item.path().filename() != ".QuillmarWorkingDirectory") ++items;
  }
  EXPECT_EQ(items, 1u) << "no conflict copy";
  // Given up, it is tried no more.
  const size_t failures = LogCount("(incorrect patch file)");
  EXPECT_FALSE(EngineE2E::Eventually([&] { return LogCount("(incorrect patch file)") > failures; }, 7000));
}

class ReleasedFilterE2ETest : public PullE2ETest {};

// Files a black-listed extension kept out of a one-way backup are backed
// up once the extension is dropped from the task's list and the task is
// reloaded with its filters.
TEST_F(ReleasedFilterE2ETest, FilesAnExclusionKeptOutAreBackedUpOnceItIsRemoved) {
  StartNas();
  StartEngine();
  const std::string name = "filtered";
  fs::create_directories(e2e_.Config(name) + "/conf");
  WriteFileBytes(e2e_.Config(name) + "/conf/blacklist.filter", "[File]\nblack_ext = \"tmp\"\n");
  fs::create_directories(e2e_.Local(name) + "/sub");
  ASSERT_EQ(e2e_.Shell(name, "printf keep > keep.txt && printf x > x.tmp && printf y > sub/y.tmp && "
                             "printf z > sub/z.txt")
                .exit_code,
            0);
  ASSERT_EQ(e2e_.AddTask(kTask, 1, name), "");
  ASSERT_EQ(e2e_.Resume(kTask), "");
  // The first merge backs up what passes and records the rest as filtered.
  ASSERT_TRUE(EngineE2E::Eventually([&] { return LogCount("mark three-way merge done.") >= 1; }, 60000));
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  const std::string out = e2e_.root() + "/export-before";
  ASSERT_EQ(e2e_.Export(out), "");
  EXPECT_TRUE(fs::exists(out + "/keep.txt"));
  EXPECT_TRUE(fs::exists(out + "/sub/z.txt"));
  EXPECT_FALSE(fs::exists(out + "/x.tmp"));
  EXPECT_FALSE(fs::exists(out + "/sub/y.tmp"));
  // The merge's listing skips what the filters refuse, unrecorded; a file
  // made later is refused by the upload handler, which records it.
  EXPECT_EQ(Sql(name, "SELECT count(*) FROM local_filter_table;"), "0\n");
  ASSERT_EQ(e2e_.Shell(name, "printf late > sub/late.tmp").exit_code, 0);
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return Sql(name, "SELECT count(*) FROM local_filter_table;") == "1\n"; }, 60000));
  ASSERT_TRUE(e2e_.WaitIdle(kTask));

  WriteFileBytes(e2e_.Config(name) + "/conf/blacklist.filter", "");
  const PObject reply = e2e_.Send("{\"action\":\"reload_session\",\"session_id\":" + std::to_string(kTask) +
                                  ",\"do_reload_filter\":true}");
  ASSERT_FALSE(reply.isNull());
  ASSERT_EQ(EngineE2E::Error(reply), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport(name).empty(); }, 60000))
      << e2e_.DiffWithExport(name);
  ASSERT_TRUE(e2e_.WaitIdle(kTask));
  EXPECT_EQ(e2e_.DiffWithExport(name), "");
  EXPECT_EQ(ReadFileBytes(e2e_.root() + "/export-" + name + "/sub/y.tmp"), "y");
  EXPECT_EQ(ReadFileBytes(e2e_.root() + "/export-" + name + "/sub/late.tmp"), "late");
}

}  // namespace
