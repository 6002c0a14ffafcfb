// The backup-task commands of the real engine program, driven with
// engine-ctl as the GUI would, against the stand-in NAS over TLS on
// loopback, with engine-ctl listening as the GUI. Task folders lie under
// the build tree.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/testing/standin-fixture.h"
#include "client/testing/engine-harness.h"
#include "lib/platform/child-process.h"
#include "lib/testing/peers.h"
#include "tools/engine-ctl/pobject-json.h"

namespace fs = std::filesystem;

namespace {

using larkspan::testing::EngineHarness;

// Each test gets its own folder tree, GUI listener and engine process, so no task or connection
// outlives its test. A test builds task folders on disk, sends JSON commands through Send, and
// judges the outcome by the reply, by the statuses in "get_status", by the engine log from a
// marked byte on, or by a listing of the folders. The engine works in its own process, so effects
// that may come later than the reply are waited for with Eventually. A task needs its connection
// linked first and its folders made before "add_session".
class SessionCommandsTest : public enginetest::StandinTest {
 protected:
  void SetUp() override {
    StandinTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // code below would go on with a fixture that is half built.
    if (HasFatalFailure()) return;
    // canonical needs a folder that exists and returns it absolute and free of symlinks; every
    // path the tests build starts from this form.
    root_ = fs::canonical(dir_.path()).string();
    fs::create_directories(root_ + "/engine");
    engine_ = std::make_unique<EngineHarness>(root_ + "/engine");
    ASSERT_GT(engine_->StartGui(), 0);
    // Opening the temporary stream creates the file and its destruction closes it, so an empty
    // filter file is on disk before the engine starts.
    std::ofstream(root_ + "/engine/system.filter").flush();
    std::ofstream(root_ + "/engine/system.filter-v4150").flush();
    // The databases lie under this test's own root, so stored filters and file states cannot carry
    // over from one test to the next.
    engine_->WriteConfig("cert_path=" + server_->cert_path() + "\n" +
                         "filter_db_path=" + root_ + "/engine/filter.sqlite\n" +
                         "fstat_db_path=" + root_ + "/engine/file-status.sqlite\n" +
                         "system_filter_path=" + root_ + "/engine/system.filter\n" + "worker_count=2\n");
    // The dump of an event tree is logged at INFO under its own component.
    std::ofstream(engine_->Path("daemon.debug"), std::ios::trunc) << "client_debug=7\nevent_tree_debug=6\nworker_debug=6\n";
    // The configuration and the debug levels are written before this start, and the daemon port is
    // awaited before the first command is sent.
    ASSERT_TRUE(engine_->StartEngine());
    ASSERT_GT(engine_->WaitForDaemonPort(), 0);
    ASSERT_FALSE(Send(R"({"action":"link","device_uuid":"8d0f3c1e-5b7a-4c2e-9f10-3a6b2d4e5f60"})")
                     .hasMember("error"));
  }

  void TearDown() override {
    // GoogleTest calls TearDown even after SetUp failed, and engine_ is still null if that
    // happened before the harness was made.
    if (engine_ != nullptr) {
      (void)engine_->Command(R"({"action":"stop"})");
      (void)engine_->WaitEngineExit();
      // The listener outlasts the engine, which is told to stop and waited for first; the base
      // fixture, whose server the engine talks to, comes down last.
      engine_->StopGui();
      engine_.reset();
    }
    StandinTest::TearDown();
  }

  // The reply of one command, parsed; a null object when engine-ctl failed.
  PObject Send(const std::string& json) {
    // Each command is one run of engine-ctl whose standard output is the JSON reply; it is parsed
    // only if the exit code is 0, and the parser reports success as 0.
    const platform::ProgramResult result = engine_->Command(json);
    PObject reply;
    std::string error;
    if (result.exit_code != 0 || ParseJsonToPObject(result.out, &reply, &error) != 0) return PObject();
    return reply;
  }

  // The text is "" for a reply that carries no error, which lets the table of injected events name
  // accepted and refused requests in one column.
  static std::string Error(const PObject& reply) { return reply["error"].asString().c_str_utf8(); }

  // Links connection `id` to the stand-in, reporting server build `build`.
  void LinkConnection(uint64_t id, int build) {
    // The same build number goes into the connection's description and into "package_version", so
    // the two agree. The JSON is joined by hand with no escaping, so no value put into it may hold
    // a quote or a backslash.
    const ConnectionInfo info = DirectConnection(id, build);
    const std::string json = "{\"action\":\"link_connection\",\"connection_id\":" + std::to_string(id) +
                             ",\"server_name\":\"127.0.0.1\",\"server_ip\":\"127.0.0.1\",\"server_port\":" +
                             std::to_string(info.server_port) + ",\"connection_mode\":" +
                             std::to_string(info.c_mode) + ",\"bh_id\":\"" + info.bh_id.c_str_utf8() +
                             "\",\"find_connection\":false,\"use_ssl\":true,\"session\":\"" + session_ +
                             "\",\"username\":\"alice\",\"package_major\":4,\"package_minor\":2," +
                             "\"package_version\":" + std::to_string(build) + "}";
    // In a helper this ASSERT ends only the helper; the test is marked as failed but its body goes
    // on with the next statement.
    ASSERT_FALSE(Send(json).hasMember("error")) << json;
  }

  // A task's folders: "<name>/local" with its content, "<name>/config"
  // with the three filter files.
  std::string MakeTaskFolders(const std::string& name, bool with_whitelist = true) {
    // A second call for the same name is allowed: folders that exist are kept, while the filter
    // files are opened for writing and so become empty again. Leaving out the white list does not
    // delete one that is already there.
    const std::string base = root_ + "/" + name;
    fs::create_directories(base + "/local");
    fs::create_directories(base + "/config/conf");
    for (const char* file : {"blacklist.filter", "whitelist.filter", "force-hash-check-list.filter"}) {
      // The name is compared as a std::string, because == between two char pointers would compare
      // addresses and not text.
      if (!with_whitelist && std::string(file) == "whitelist.filter") continue;
      std::ofstream(base + "/config/conf/" + file).flush();
    }
    return base;
  }

  // The view is fixed at 7; tests that need another one replace that piece of the returned text,
  // so its exact spelling, with the comma after it, matters to them.
  std::string AddSessionJson(uint64_t sess, uint64_t conn, const std::string& base, const std::string& extra = "") {
    return "{\"action\":\"add_session\",\"session_id\":" + std::to_string(sess) +
           ",\"connection_id\":" + std::to_string(conn) + ",\"view_id\":7,\"config_path\":\"" + base +
           "/config\",\"sync_folder\":\"" + base + "/local\"" + extra + "}";
  }

  // The "status" of task `sess` and of connection `conn` in "get_status";
  // "" when it is not listed.
  std::string SessionStatus(uint64_t sess) { return StatusIn("session_list", "session_id", sess); }
  std::string ConnectionStatus(uint64_t conn) { return StatusIn("connection_list", "connection_id", conn); }
  // Each call asks the engine anew, so two calls in one condition may see different moments. A
  // list that is absent or not an array gives "" just as an unknown id does, which is what the
  // tests compare with after a removal.
  std::string StatusIn(const char* list, const char* key, uint64_t id) {
    const PObject status = Send(R"({"action":"get_status"})");
    if (!status[list].isArray()) return "";
    for (const PObject& item : status[list].asArray()) {
      if (item[key].asUInt64() == id) return item["status"].asString().c_str_utf8();
    }
    return "";
  }

  // Polls until `done` holds, within the harness's ceiling.
  template <typename Done>
  bool Eventually(Done done) {
    // The steady clock keeps the ceiling right if the system time is set during the wait. The
    // ceiling limits when a new try may begin, not how long `done` itself takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineHarness::kCeilingMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last try after the deadline catches a condition that came true during the final sleep.
    // `done` may therefore run many times, and must bear being repeated.
    return done();
  }

  // The log from byte `from` on.
  std::string LogFrom(size_t from) {
    const std::string text = engine_->LogText();
    // The comparison comes first because substr throws when the start lies beyond the end. Callers
    // take the log's size as a mark, act, and then read from it, so older lines cannot satisfy a
    // search.
    return from < text.size() ? text.substr(from) : std::string();
  }

  // Every path below `folder`, as `find` lists them, sorted; the event
  // database's write-ahead files, which come and go with its connection,
  // left out.
  // Every name below `folder` but the files that live only while a task
  // runs: SQLite's log and index, and the task's run marker.
  static std::string Find(const std::string& folder) {
    // After the script, "find" becomes $0 and the folder $1; quoted there, a path with spaces
    // stays one argument. LC_ALL=C sorts by bytes, so two listings of an unchanged tree are equal
    // as strings. The folder itself is the first line.
    platform::ProgramResult result;
    (void)platform::RunProgram(
        {"sh", "-c", "find \"$1\" ! -name '*-wal' ! -name '*-shm' ! -name engine-run | LC_ALL=C sort", "find",
         folder},
        "", &result);
    return result.out;
  }

  std::string root_;
  // Null until SetUp makes it and again once TearDown has stopped the engine.
  std::unique_ptr<EngineHarness> engine_;
};

// The working folder is seeded with stale content and with a link to a folder outside the task, to
// show that emptying it does not follow links. The task is then watched through its event queue: a
// file written while paused must appear there, and must leave it after the resume.
TEST_F(SessionCommandsTest, NewTaskWaitsPausedAndRunsAfterResume) {
  LinkConnection(1, 4421);
  const std::string base = MakeTaskFolders("task");
  fs::create_directories(base + "/local/.QuillmarWorkingDirectory/old");
  std::ofstream(base + "/local/.QuillmarWorkingDirectory/old/left.bin") << "stale";
  fs::create_directories(root_ + "/outside");
  std::ofstream(root_ + "/outside/keep.txt") << "keep";
  fs::create_directory_symlink(root_ + "/outside", base + "/local/.QuillmarWorkingDirectory/link");

  // On alice's home, so that its start can end: "uptodate" comes only
  // then.
  std::string add = AddSessionJson(11, 1, base);
  const std::string other_view = "\"view_id\":7,";
  // The view is swapped in the finished text. Were the searched piece missing, find would return
  // npos and replace would throw, so a changed AddSessionJson cannot go unnoticed here.
  add.replace(add.find(other_view), other_view.size(), "\"view_id\":1,");
  ASSERT_FALSE(Send(add).hasMember("error"));
  EXPECT_EQ(SessionStatus(11), "pause");
  // The working folder was emptied; the link in it went as a link.
  EXPECT_FALSE(fs::exists(base + "/local/.QuillmarWorkingDirectory/old"));
  EXPECT_TRUE(fs::exists(root_ + "/outside/keep.txt"));
  EXPECT_TRUE(fs::is_directory(base + "/local/.QuillmarWorkingDirectory/#QuilRecycle"));
  EXPECT_TRUE(fs::is_directory(base + "/config/db/profiles"));
  EXPECT_TRUE(fs::is_directory(base + "/config/db/on-write-profile"));
  EXPECT_TRUE(fs::is_directory(base + "/config/db/sign"));
  // A working folder that is a link is replaced by a folder of its own;
  // nothing is written or deleted where it pointed.
  const std::string linked = MakeTaskFolders("linked-working-folder");
  fs::create_directory_symlink(root_ + "/outside", linked + "/local/.QuillmarWorkingDirectory");
  ASSERT_FALSE(Send(AddSessionJson(12, 1, linked)).hasMember("error"));
  EXPECT_FALSE(fs::is_symlink(linked + "/local/.QuillmarWorkingDirectory"));
  EXPECT_TRUE(fs::is_directory(linked + "/local/.QuillmarWorkingDirectory/#QuilRecycle"));
  // Exactly two lines are expected, the folder and keep.txt: a recycle folder made through the
  // link, or a file deleted through it, would change the listing.
  EXPECT_EQ(Find(root_ + "/outside"), root_ + "/outside\n" + root_ + "/outside/keep.txt\n");

  std::ofstream(base + "/local/written-while-paused.txt") << "hello";
  // The file may be noticed some time after it is written, so each try asks for a new dump and
  // searches only the log written since that try began.
  EXPECT_TRUE(Eventually([&] {
    const size_t mark = engine_->LogText().size();
    (void)Send(R"({"action":"dump_event","session_id":11})");
    return LogFrom(mark).find("written-while-paused.txt") != std::string::npos;
  }));
  EXPECT_EQ(SessionStatus(11), "pause");

  ASSERT_FALSE(Send(R"({"action":"resume","session_id":11})").hasMember("error"));
  EXPECT_TRUE(Eventually([&] { return ConnectionStatus(1) == "connected"; }));
  // The new mark in each try is essential here: earlier dumps in the log hold the file's name, so
  // a search from a fixed older mark would find it for ever and the wait could not succeed.
  EXPECT_TRUE(Eventually([&] {
    const size_t mark = engine_->LogText().size();
    (void)Send(R"({"action":"dump_event","session_id":11})");
    return LogFrom(mark).find("written-while-paused.txt") == std::string::npos;
  }));
  EXPECT_TRUE(Eventually([&] { return SessionStatus(11) == "uptodate"; }));
}

// Each retry uses the session id of the failed request, so anything a failed creation left
// registered under that id would show up as an error in the second round.
TEST_F(SessionCommandsTest, FailedCreationsAreFollowedByCleanRetries) {
  LinkConnection(1, 4421);
  struct Case {
    const char* name;
    std::string request;
    std::string error;
    std::string mend;  // what the retry changes
  };
  const std::string a = MakeTaskFolders("missing-key");
  // Only the path is named here; the folder must not exist until the first round is over.
  const std::string b = root_ + "/missing-folder";
  const std::string c = MakeTaskFolders("missing-whitelist", /*with_whitelist=*/false);
  const std::string d = MakeTaskFolders("unknown-connection");
  // Cases 21 and 24 are mended in the request, by the added "sync_folder" and by connection 1 in
  // place of 9. Cases 22 and 23 send the same request twice, as their cure lies on disk.
  std::vector<Case> cases = {
      {"a required key is missing",
       "{\"action\":\"add_session\",\"session_id\":21,\"connection_id\":1,\"view_id\":7,\"config_path\":\"" + a +
           "/config\"}",
       "Invalid parameters.", AddSessionJson(21, 1, a)},
      {"the folder is missing", AddSessionJson(22, 1, b), "Syncfolder Miss", AddSessionJson(22, 1, b)},
      {"whitelist.filter is missing", AddSessionJson(23, 1, c), "Failed to create registry entry.",
       AddSessionJson(23, 1, c)},
      {"the connection is unknown", AddSessionJson(24, 9, d), "Failed to create registry entry.",
       AddSessionJson(24, 1, d)},
  };
  // All four failures are provoked before anything is mended, since the folder and the white list
  // made below would let cases 22 and 23 succeed.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Error(Send(k.request)), k.error);
  }
  // Mended: the folder made, the white list written.
  (void)MakeTaskFolders("missing-folder");
  std::ofstream(c + "/config/conf/whitelist.filter").flush();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string("retry: ") + k.name);
    EXPECT_FALSE(Send(k.mend).hasMember("error"));
  }
  // A retried task must be a full one: listed as paused, removable, and gone from the status
  // afterwards.
  for (uint64_t id : {21, 22, 23, 24}) {
    EXPECT_EQ(SessionStatus(id), "pause") << id;
    EXPECT_FALSE(Send("{\"action\":\"remove_session\",\"session_id\":" + std::to_string(id) + "}")
                     .hasMember("error"));
    EXPECT_EQ(SessionStatus(id), "") << id;
  }
  // Task 21 was removed in the loop, so a second removal is refused as an unknown session.
  EXPECT_EQ(Error(Send(R"({"action":"remove_session","session_id":21})")), "Invalid session.");
}

TEST_F(SessionCommandsTest, ReloadForcesTheConflictPolicyByServerBuild) {
  struct Case {
    uint64_t conn;
    int build;
    // The policy text expected in the log, or null when the line about the build number must be
    // absent.
    const char* forced;
  };
  // 3999 and 4000 sit on either side of the limit: the first still has its policy forced, the
  // second does not. 3500 is a value well below it.
  const Case kCases[] = {{1, 3500, "overwrite_client, rename_conflict = true"},
                         {2, 3999, "overwrite_client, rename_conflict = true"},
                         {3, 4000, nullptr}};
  for (const Case& c : kCases) LinkConnection(c.conn, c.build);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.build);
    // Connections 1, 2 and 3 give sessions 31, 32 and 33, so each build has a task of its own.
    const uint64_t sess = 30 + c.conn;
    const std::string base = MakeTaskFolders("reload-" + std::to_string(c.build));
    ASSERT_FALSE(Send(AddSessionJson(sess, c.conn, base)).hasMember("error"));
    // Marked after the task was added, so that only lines written from the reload on are searched.
    const size_t mark = engine_->LogText().size();
    ASSERT_FALSE(Send("{\"action\":\"reload_session\",\"session_id\":" + std::to_string(sess) +
                      ",\"sync_direction\":1,\"conflict_policy\":\"compare_mtime\"}")
                     .hasMember("error"));
    const std::string log = LogFrom(mark);
    // This line is expected for all three builds, as it follows from "sync_direction":1 and not
    // from the server's build.
    EXPECT_NE(log.find("is ONE_WAY_UPLOAD, force update conflict_policy to overwrite_server"), std::string::npos);
    // The line is split before the policy so that the null case can search for the common part:
    // for 4000, any forced policy would be found, whatever its name.
    const std::string build_line = "connection build number is " + std::to_string(c.build) +
                                   ", force update conflict_policy to ";
    if (c.forced != nullptr) {
      EXPECT_NE(log.find(build_line + c.forced), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find(build_line), std::string::npos) << log;
    }
    // A reload leaves a paused task paused, and pause/resume still work.
    EXPECT_EQ(SessionStatus(sess), "pause");
    (void)Send("{\"action\":\"resume\",\"session_id\":" + std::to_string(sess) + "}");
    // The second reload below is sent while the task is resumed, the first one while it was
    // paused; a pause must still take effect after it.
    EXPECT_NE(SessionStatus(sess), "pause");
    (void)Send("{\"action\":\"reload_session\",\"session_id\":" + std::to_string(sess) + "}");
    (void)Send("{\"action\":\"pause\",\"session_id\":" + std::to_string(sess) + "}");
    EXPECT_EQ(SessionStatus(sess), "pause");
  }
  // A missing id and an unknown id are told apart by their errors.
  EXPECT_EQ(Error(Send(R"({"action":"reload_session"})")), "Invalid parameter");
  EXPECT_EQ(Error(Send(R"({"action":"reload_session","session_id":99})")), "Invalid session.");
}

TEST_F(SessionCommandsTest, ReloadSessionReappliesTheFiltersThroughTheReloadHandler) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LinkConnection(1, 4421);
  const std::string base = MakeTaskFolders("refilter");
  // The task is on alice's home, so its start-up (init, first merge) ends
  // and the reload runs after it.
  std::string add = AddSessionJson(61, 1, base);
  const std::string other_view = "\"view_id\":7,";
  add.replace(add.find(other_view), other_view.size(), "\"view_id\":1,");  // alice's home
  ASSERT_FALSE(Send(add).hasMember("error"));
  ASSERT_FALSE(Send(R"({"action":"resume","session_id":61})").hasMember("error"));
  // The start-up reloads the filters once itself, before its first scan:
  // the reload asked for below must not be mistaken for that one.
  ASSERT_TRUE(Eventually([&] { return SessionStatus(61) == "uptodate"; })) << SessionStatus(61);
  // The user adds an exclusion; the GUI has the task reload its filters.
  std::ofstream(base + "/config/conf/blacklist.filter", std::ios::trunc)
      << "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"tmp\"\n";
  // Taken after the start-up has ended and before the request, so the start-up's own reload lies
  // before the mark.
  const size_t mark = engine_->LogText().size();
  ASSERT_FALSE(Send(R"({"action":"reload_session","session_id":61,"do_reload_filter":true})").hasMember("error"));
  // The first reload that starts after the request, and its end.
  const auto reload_done = [&] {
    const std::string log = LogFrom(mark);
    // The end is searched for from the position of the start, so a "Finish" line that stands
    // before it does not count as the end of this reload.
    const size_t start = log.find("Start reload filter for session 61");
    return start != std::string::npos && log.find("Finish reload filter for session 61", start) != std::string::npos;
  };
  ASSERT_TRUE(Eventually(reload_done)) << LogFrom(mark);
  const std::string log = LogFrom(mark);
  EXPECT_EQ(log.find("Failed to reload filter for session 61"), std::string::npos) << log;
  // ReplaceFilter stored the task's filters in force.
  platform::ProgramResult rows;
  // The engine's filter database is read from outside by the sqlite3 program, which shows that the
  // new filter reached the disk and not just the engine's memory.
  ASSERT_EQ(platform::RunProgram({"sqlite3", root_ + "/engine/filter.sqlite",
                                  "SELECT filter_desc FROM filter_table WHERE sess_id = 61;"},
                                 "", &rows),
            0);
  // The extension "tmp" was written to blacklist.filter just before the reload; the filter files
  // were empty until then.
  EXPECT_NE(rows.out.find("tmp"), std::string::npos) << rows.out << rows.err;
}

TEST_F(SessionCommandsTest, PauseAndResumeSelectByIdsAndConnections) {
  LinkConnection(1, 4421);
  LinkConnection(2, 4421);
  // Tasks 41, 42 on connection 1; 43 on connection 2.
  for (uint64_t id : {41, 42, 43}) {
    const std::string base = MakeTaskFolders("sel-" + std::to_string(id));
    ASSERT_FALSE(Send(AddSessionJson(id, id == 43 ? 2 : 1, base)).hasMember("error"));
  }
  struct Step {
    const char* request;
    // "run" stands for any status other than "pause", since a resumed task may pass through
    // several.
    std::vector<std::string> statuses;  // of 41, 42, 43: "pause" or "run"
  };
  // The steps build on each other, so their order matters. Naming no task, or connection 0,
  // resumes nothing. Selectors in one request add up: pausing session 41 with the list [43] leaves
  // only 42 running, and in the last step connection 2 brings 43 while session 42 is named itself.
  const Step kSteps[] = {
      {R"({"action":"resume"})", {"pause", "pause", "pause"}},
      {R"({"action":"resume","connection_id":0})", {"pause", "pause", "pause"}},
      {R"({"action":"resume","connection_id":1})", {"run", "run", "pause"}},
      {R"({"action":"pause","session_id":41,"session_id_list":[43]})", {"pause", "run", "pause"}},
      {R"({"action":"resume","session_id_list":[41,43]})", {"run", "run", "run"}},
      {R"({"action":"pause","connection_id_list":[1,2]})", {"pause", "pause", "pause"}},
      {R"({"action":"resume","connection_id":2,"session_id":42})", {"pause", "run", "run"}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.request);
    EXPECT_FALSE(Send(step.request).hasMember("error"));
    for (size_t i = 0; i < 3; ++i) {
      const std::string got = SessionStatus(41 + i);
      // The status is reduced to the two words of the table; the index 0, 1, 2 stands for task 41,
      // 42, 43.
      EXPECT_EQ(got == "pause" ? "pause" : "run", step.statuses[i]) << 41 + i << ": " << got;
    }
  }
}

TEST_F(SessionCommandsTest, TurningRecursionOffDeletesNoFile) {
  LinkConnection(1, 4421);
  const std::string base = MakeTaskFolders("recursive");
  fs::create_directories(base + "/local/photos/2024");
  std::ofstream(base + "/local/top.txt") << "top";
  std::ofstream(base + "/local/photos/a.jpg") << "a";
  std::ofstream(base + "/local/photos/2024/b.jpg") << "b";
  ASSERT_FALSE(Send(AddSessionJson(51, 1, base)).hasMember("error"));
  // Listed after the task was added, because adding it creates the working folder inside "local",
  // which would otherwise look like a change.
  const std::string before = Find(base + "/local");
  // Makes sure the nested file is in the listing, without which the comparisons below would prove
  // little.
  ASSERT_NE(before.find("2024/b.jpg"), std::string::npos);
  ASSERT_FALSE(Send(R"({"action":"reload_session","session_id":51,"recursive":false})").hasMember("error"));
  EXPECT_EQ(Find(base + "/local"), before);
  ASSERT_FALSE(Send(R"({"action":"resume","session_id":51})").hasMember("error"));
  // A fixed wait, because the expected result is that nothing changes and there is no event to
  // poll for; it gives the resumed task time to act on the new setting.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Find(base + "/local"), before);
}

TEST_F(SessionCommandsTest, BadInjectedEventsAreRefusedAndTheEngineGoesOn) {
  LinkConnection(1, 4421);
  const std::string base = MakeTaskFolders("inject");
  ASSERT_FALSE(Send(AddSessionJson(61, 1, base)).hasMember("error"));
  struct Case {
    const char* request;
    const char* error;
  };
  // Refusals are shown for a missing or unknown file type, for paths that climb with "..", also
  // from the middle of a path, and for an empty path. The last three rows expect no error, even
  // for the type in capitals and for session 99, which does not exist.
  const Case kCases[] = {
      {R"({"action":"add_event","session_id":61,"type":"upload","path":"/a.txt"})", "Invalid file type."},
      {R"({"action":"add_event","session_id":61,"type":"upload","path":"/a.txt","file_type":"fifo"})",
       "Invalid file type."},
      {R"({"action":"add_event","session_id":61,"type":"remove","path":"../../etc","file_type":"dir"})",
       "Invalid path."},
      {R"({"action":"add_event","session_id":61,"type":"upload","path":"/x/../../etc/passwd","file_type":"file"})",
       "Invalid path."},
      {R"({"action":"add_event","session_id":61,"type":"rescan","path":""})", "Invalid path."},
      {R"({"action":"add_event","session_id":61,"type":"upload","path":"/a.txt","file_type":"file"})", ""},
      {R"({"action":"add_event","session_id":61,"type":"UPLOAD","path":"/a.txt","file_type":"file"})", ""},
      {R"({"action":"add_event","session_id":99,"type":"upload","path":"/a.txt","file_type":"file"})", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    const PObject reply = Send(c.request);
    // "ack" is "ok" for refused requests too, so a refusal can be recognised only by "error".
    EXPECT_EQ(reply["ack"].asString(), "ok");
    EXPECT_EQ(Error(reply), c.error);
  }
  const size_t mark = engine_->LogText().size();
  (void)Send(R"({"action":"dump_event","session_id":61})");
  // The task was never resumed, so the accepted upload of /a.txt is still queued and must appear
  // in the dump.
  EXPECT_NE(LogFrom(mark).find("a.txt"), std::string::npos);
  EXPECT_EQ(SessionStatus(61), "pause");
}

TEST_F(SessionCommandsTest, RemovingEveryTaskKeepsEveryFile) {
  LinkConnection(1, 4421);
  LinkConnection(2, 4421);
  std::vector<std::string> listings;
  for (uint64_t id : {71, 72}) {
    const std::string base = MakeTaskFolders("remove-" + std::to_string(id));
    fs::create_directories(base + "/local/sub");
    std::ofstream(base + "/local/sub/file.txt") << "data";
    // Subtracting 70 puts task 71 on connection 1 and task 72 on connection 2, so the removal
    // covers tasks of more than one connection.
    ASSERT_FALSE(Send(AddSessionJson(id, id - 70, base)).hasMember("error"));
    ASSERT_FALSE(Send("{\"action\":\"resume\",\"session_id\":" + std::to_string(id) + "}").hasMember("error"));
    // The whole task folder is listed, configuration and databases included, so the comparison
    // after the removal covers these as well as the user's files.
    listings.push_back(Find(base));
  }
  // Session id 0 stands for all tasks here, whereas an unknown id such as 5 at the end of the test
  // is an error.
  ASSERT_FALSE(Send(R"({"action":"remove_session","session_id":0})").hasMember("error"));
  EXPECT_EQ(SessionStatus(71), "");
  EXPECT_EQ(SessionStatus(72), "");
  EXPECT_EQ(Find(root_ + "/remove-71"), listings[0]);
  EXPECT_EQ(Find(root_ + "/remove-72"), listings[1]);
  // The cleaner and the pollers work again: a new task of connection 1
  // runs and its connection connects.
  const std::string base = MakeTaskFolders("after-remove");
  ASSERT_FALSE(Send(AddSessionJson(73, 1, base)).hasMember("error"));
  ASSERT_FALSE(Send(R"({"action":"resume","session_id":73})").hasMember("error"));
  EXPECT_TRUE(Eventually([&] { return ConnectionStatus(1) == "connected"; }));
  EXPECT_EQ(Error(Send(R"({"action":"remove_session","session_id":5})")), "Invalid session.");
}

TEST_F(SessionCommandsTest, UnlinkingEveryConnectionEndsEveryPoller) {
  // Linux shows one entry per thread under /proc/<pid>/task, so counting them gives the engine's
  // threads at that moment.
  const auto threads = [&] {
    int n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(engine_->engine_pid()) + "/task")) {
      (void)entry;
      ++n;
    }
    return n;
  };
  LinkConnection(1, 4421);
  LinkConnection(2, 4421);
  // Counted after both connections are linked but before any task exists, so that threads started
  // by linking belong to the base figure.
  const int before_pollers = threads();
  for (uint64_t id : {81, 82}) {
    const std::string base = MakeTaskFolders("pollers-" + std::to_string(id));
    ASSERT_FALSE(Send(AddSessionJson(id, id - 80, base)).hasMember("error"));
    ASSERT_FALSE(Send("{\"action\":\"resume\",\"session_id\":" + std::to_string(id) + "}").hasMember("error"));
  }
  ASSERT_TRUE(Eventually([&] { return ConnectionStatus(1) == "connected" && ConnectionStatus(2) == "connected"; }));
  // At least two more are asked for, as other threads may have started as well; after the
  // unlinking the count must return to exactly the base figure.
  ASSERT_TRUE(Eventually([&] { return threads() >= before_pollers + 2; })) << "one poller per connection";
  // Connection id 0 unlinks both connections at once, although each still has a resumed task.
  ASSERT_FALSE(Send(R"({"action":"unlink_connection","connection_id":0})").hasMember("error"));
  EXPECT_TRUE(Eventually([&] { return threads() == before_pollers; }))
      << threads() << " threads, " << before_pollers << " before the pollers";
  // With no connection left, the status carries no "connection_list" value at all, not an empty
  // array.
  EXPECT_TRUE(Send(R"({"action":"get_status"})")["connection_list"].isNull());
}

}  // namespace
