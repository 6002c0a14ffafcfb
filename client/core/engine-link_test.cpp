// The engine program linked and unlinked as larkspan-ui drives it: the
// real larkspan-daemon with engine-ctl as the GUI, the stand-in NAS as the
// server its connections name, and the file-status database read back with
// the sqlite3 program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "client/core/testing/standin-fixture.h"
#include "client/testing/engine-harness.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using larkspan::testing::EngineHarness;

constexpr char kSystemFilter[] = "[Common]\nmax_length = 255\n[File]\nblack_name = \"Thumbs.db\"\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Counts matches that do not overlap, as the search resumes after each one. `part` must not be
// empty: an empty one matches without moving on, and the loop would not end.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class EngineLinkTest : public enginetest::StandinTest {
 protected:
  void SetUp() override {
    enginetest::StandinTest::SetUp();
    std::filesystem::create_directories(folder_);
    // Changes this process's environment, so it has to come before the engine is started for the
    // engine to inherit it.
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Starts the GUI listener and the engine; the system lists exist unless
  // told otherwise.
  void StartEngine(bool with_v4150_list = true) {
    larkspan::testing::WriteFileBytes(Path("system.filter"), kSystemFilter);
    if (with_v4150_list) larkspan::testing::WriteFileBytes(Path("system.filter-v4150"), kSystemFilter);
    ASSERT_GT(engine_.StartGui(), 0);
    engine_.WriteConfig("worker_count=2\nfstat_db_path=" + Path("fstat.sqlite") + "\nfilter_db_path=" +
                        Path("filter.sqlite") + "\nsystem_filter_path=" + Path("system.filter") +
                        "\ncert_path=" + server_->cert_path() + "\n");
    larkspan::testing::WriteFileBytes(Path("daemon.debug"), "client_debug=7\nfilter_db_debug=7\n");
    ASSERT_TRUE(engine_.StartEngine());
    ASSERT_GT(engine_.WaitForDaemonPort(), 0) << engine_.Read("engine.err");
  }

  void TearDown() override {
    (void)engine_.Command(R"({"action":"stop"})");
    EXPECT_EQ(engine_.WaitEngineExit(), 0);
    enginetest::StandinTest::TearDown();
  }

  std::string Reply(const std::string& json) {
    // A refused command still exits with 0 and carries an "error" beside its ack, so callers have
    // to compare the text to see a refusal. The output keeps its newline, which is why the
    // expected replies end in one.
    const platform::ProgramResult r = engine_.Command(json);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  PObject ReplyObject(const std::string& json) {
    PObject reply;
    std::string error;
    EXPECT_EQ(ParseJsonToPObject(Reply(json), &reply, &error), 0) << error;
    return reply;
  }

  // Threads of the engine process now.
  int Threads() const {
    // Linux lists one directory per thread in a process's /proc task directory, the main thread
    // included. The iterator throws if the process is gone.
    int n = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(engine_.engine_pid()) + "/task")) {
      (void)entry;
      ++n;
    }
    return n;
  }

  // The engine's threads once their count has stood still for a second
  // (under the harness's ceiling): the tasks a link starts start threads
  // of their own after the link has been answered.
  int SettledThreads() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineHarness::kCeilingMs);
    int now = Threads();
    auto since = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < deadline &&
           std::chrono::steady_clock::now() - since < std::chrono::seconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int later = Threads();
      // A change restarts the second of quiet: a count that goes from 8 to 13 after 400 ms is
      // returned no sooner than a second after the 13 was seen. At the ceiling the last count is
      // returned without a failure.
      if (later != now) {
        now = later;
        since = std::chrono::steady_clock::now();
      }
    }
    return now;
  }

  // Waits (under the harness's ceiling) until the engine has `want` threads.
  int WaitForThreads(int want) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineHarness::kCeilingMs);
    int now = Threads();
    // One match is enough here, unlike in SettledThreads, so this suits a count that falls to its
    // final value. On timeout the last count goes back, and the caller's comparison fails with it.
    while (now != want && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      now = Threads();
    }
    return now;
  }

  std::string LinkConnection(uint64_t id, const std::string& extra = "", const std::string& ip = "127.0.0.1") {
    // `extra` is pasted in before the closing brace, so it must start with a comma. The session
    // and the proxy password are sent so that a test can look for them in the log.
    return Reply(R"({"action":"link_connection","connection_id":)" + std::to_string(id) +
                 R"(,"server_ip":")" + ip + R"(","server_port":)" + std::to_string(server_->port()) +
                 R"(,"session":")" + session_ + R"(","proxy_password":"pp-hidden-9")" + extra + "}");
  }

  std::string folder_ = dir_.path() + "/engine";
  // Must stay below `folder_`: members are initialised in the order of declaration, and this one
  // is built from it.
  EngineHarness engine_{folder_};
};

TEST_F(EngineLinkTest, LinkStartsTheTasksAndEmptiesFileStatesUnlinkEndsThemAndLinkAgainWorks) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  // A file state left by an earlier run.
  ASSERT_EQ(FileStatusDB::initialize(ustring(Path("fstat.sqlite"))), 0);
  FileStatusInfo left;
  left.syncStatus = 2;
  left.path = ustring("/data/left");
  ASSERT_EQ(FileStatusDB::setFileSyncStat(left), 0);
  // The row is written through the library in this process, which lets go of the database before
  // sqlite3 and the engine open the file.
  FileStatusDB::destroy();
  const std::vector<std::string> count_rows = {"sqlite3", Path("fstat.sqlite"), "select count(*) from fstatinfo"};
  platform::ProgramResult rows;
  ASSERT_EQ(platform::RunProgram(count_rows, "", &rows), 0);
  // Shows that the row was on disk, so the zero read after the link is the link's doing.
  ASSERT_EQ(rows.out, "1\n");

  StartEngine();
  EXPECT_EQ(Reply(R"({"action":"pause","session_id":1})"), "{\"ack\":\"ok\",\"error\":\"Not linked\"}\n");
  const int unlinked = SettledThreads();  // the engine's own threads may still be starting

  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-1"})"), "{\"ack\":\"ok\"}\n");
  const int linked = SettledThreads();
  EXPECT_GE(linked, unlinked + 5) << "the five tasks run";
  ASSERT_EQ(platform::RunProgram(count_rows, "", &rows), 0);
  EXPECT_EQ(rows.out, "0\n") << rows.err;

  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-1"})"), "{\"ack\":\"ok\",\"error\":\"Already linked\"}\n");
  // A second set would add five threads or more; a smaller rise is let pass, since threads of the
  // first set may still come up.
  EXPECT_LT(SettledThreads(), linked + 5) << "no second set of tasks";

  EXPECT_EQ(Reply(R"({"action":"unlink"})"), "{\"ack\":\"ok\"}\n");
  // The exact count from before the link has to return, so one thread left behind fails the test.
  EXPECT_EQ(WaitForThreads(unlinked), unlinked) << "every task thread ended";
  EXPECT_EQ(Reply(R"({"action":"pause","session_id":1})"), "{\"ack\":\"ok\",\"error\":\"Not linked\"}\n");

  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-2"})"), "{\"ack\":\"ok\"}\n");
  // Read without settling: the five threads must exist by the time the link is answered.
  EXPECT_GE(Threads(), unlinked + 5);
  const std::string log = engine_.LogText();
  // Three for two links that took effect: the refused second link writes the line as well.
  EXPECT_EQ(Count(log, "Link larkspan daemon, version:4421"), 3u) << log;
  EXPECT_TRUE(Contains(log, "device_uuid is u-2"));
  EXPECT_TRUE(Contains(log, "totally 5 tasks"));
}

TEST_F(EngineLinkTest, AMissingSystemListFailsTheLinkStartsNothingAndUnlinkClosesTheFilterDatabase) {
  StartEngine(/*with_v4150_list=*/false);
  const int unlinked = SettledThreads();  // the engine's own threads may still be starting
  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-1"})"),
            "{\"ack\":\"ok\",\"error\":\"Failed to initialize environment\"}\n");
  // What the failed link started ends with it (a writer it stopped may
  // still be leaving when the answer arrives).
  EXPECT_EQ(WaitForThreads(unlinked), unlinked);
  // The failed link must leave the engine as unlinked as before, so that the link at the end is
  // not refused as a second one.
  EXPECT_EQ(Reply(R"({"action":"resume","session_id":1})"), "{\"ack\":\"ok\",\"error\":\"Not linked\"}\n");
  std::string log = engine_.LogText();
  EXPECT_TRUE(Contains(log, "Failed to load system filter from " + Path("system.filter-v4150") + ".")) << log;
  EXPECT_TRUE(Contains(log, "failed to initialize environment"));
  // The failed link keeps the filter database open, and the unlink below closes it though no link
  // took effect.
  EXPECT_FALSE(Contains(log, "FilterDB has been deinitialzed\n"));

  EXPECT_EQ(Reply(R"({"action":"unlink"})"), "{\"ack\":\"ok\"}\n");
  log = engine_.LogText();
  EXPECT_TRUE(Contains(log, "FilterDB has been deinitialzed\n")) << "the database the failed link opened is closed";

  // Once the list is there the next link works.
  larkspan::testing::WriteFileBytes(Path("system.filter-v4150"), kSystemFilter);
  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-1"})"), "{\"ack\":\"ok\"}\n");
}

TEST_F(EngineLinkTest, ConnectionCommandsAndTheShapeOfStatus) {
  StartEngine();
  // Lists without entries are sent as null, not as empty arrays.
  const std::string kEmpty = "{\"ack\":\"ok\",\"connection_list\":null,\"session_list\":null,\"worker_list\":null}\n";
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kEmpty) << "before link";

  EXPECT_EQ(Reply(R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1","server_port":1})"),
            "{\"ack\":\"ok\",\"error\":\"Invalid parameters\"}\n")
      << "without session";
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kEmpty) << "nothing registered";

  EXPECT_EQ(Reply(R"({"action":"link","device_uuid":"u-1"})"), "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kEmpty) << "after link";

  EXPECT_EQ(LinkConnection(2), "{\"ack\":\"ok\"}\n");
  // The same link twice (the GUI links at every start) changes nothing
  // and is no failure; new settings for a linked id replace the old ones.
  EXPECT_EQ(LinkConnection(2), "{\"ack\":\"ok\"}\n") << "the same link again";
  EXPECT_EQ(LinkConnection(2, "", "127.0.0.9"), "{\"ack\":\"ok\"}\n") << "new settings for a linked id";
  EXPECT_EQ(LinkConnection(5, R"(,"find_connection":false,"connection_mode":33,"tunnel_ip":"127.0.0.1")"),
            "{\"ack\":\"ok\"}\n");

  const PObject status = ReplyObject(R"({"action":"get_status"})");
  EXPECT_TRUE(status["session_list"].isNull());
  EXPECT_TRUE(status["worker_list"].isNull());
  const PObject::array_type& conns = status["connection_list"].asArray();
  // Four links gave two entries: the three for id 2 share one.
  ASSERT_EQ(conns.size(), 2u);
  // Alphabetical, the order in which the map yields its keys. The whole list is compared, so a key
  // added to or dropped from the status fails here.
  const char* const kKeys[] = {"bh_id",           "connection_id",   "connection_mode", "package_major",
                               "package_minor",   "package_version", "protocol_version", "server_ip",
                               "server_port",     "status",          "tunnel_ip",       "tunnel_port"};
  const uint64_t kIds[] = {2, 5};
  for (size_t i = 0; i < conns.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<std::string> keys;
    for (const auto& [key, value] : conns[i].asMap()) keys.push_back(key.str());
    EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
    EXPECT_EQ(conns[i]["connection_id"].asUInt64(), kIds[i]);
    EXPECT_EQ(conns[i]["status"].asString(), ustring("disconnected")) << "never connected";
    EXPECT_EQ(conns[i]["server_ip"].asString(), ustring("")) << "no route yet";
    EXPECT_EQ(conns[i]["server_port"].asInt32(), 0);
    EXPECT_EQ(conns[i]["package_version"].asInt32(), 0);
  }

  EXPECT_EQ(Reply(R"({"action":"reload_connection","connection_id":77,"server_ip":"127.0.0.1",)"
                  R"("server_port":1,"session":"s"})"),
            "{\"ack\":\"ok\",\"error\":\"Invalid connection.\"}\n")
      << "an unknown connection is not reloaded";
  // Id 0 stands for every connection here: 2 and 5 are both gone from the next status.
  EXPECT_EQ(Reply(R"({"action":"unlink_connection","connection_id":0})"), "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kEmpty) << "every connection removed";

  const std::string log = engine_.LogText();
  // Of the three links of connection 2 the first is new, the second equal and the third has
  // another address, hence one line of each kind.
  EXPECT_EQ(Count(log, "connection #2 is linked already with these settings"), 1u) << log;
  EXPECT_EQ(Count(log, "connection #2 is linked again with new settings"), 1u) << log;
  EXPECT_FALSE(Contains(log, "is not added")) << log;
  EXPECT_TRUE(Contains(log, "connection #77 (127.0.0.1:1) is not reloaded"));
  // The link gave a tunnel address without a port, and the port is logged as 0.
  EXPECT_TRUE(Contains(log, "tunnel: 127.0.0.1, port = 0"));
  EXPECT_TRUE(Contains(log, "connection #0 is removed"));
  EXPECT_FALSE(Contains(log, "pp-hidden-9")) << "the proxy password never reaches the log";
  EXPECT_FALSE(Contains(log, session_)) << "nor the session";
}

}  // namespace
