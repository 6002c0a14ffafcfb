// The engine program as larkspan-ui sees it: started with its
// configuration, announcing its port to engine-ctl (standing in for the
// GUI's listener), answering commands and stopping.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-harness.h"
#include "lib/ipc.h"
#include "lib/testing/peers.h"
#include "lib/testing/quiet-client.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineHarness;

// How long a test waits before it takes a message for one that never came;
// the engine has ended by then, so one it sent would have arrived.
constexpr int kAbsenceWaitMs = 500;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A uid no account and no other process of the machine uses.
constexpr int kStrangerUid = 64123;

const char kIdleStatus[] =
    "{\"ack\":\"ok\",\"connection_list\":null,\"session_list\":null,\"worker_list\":null}\n";

class DaemonEntryTest : public testing::Test {
 protected:
  void SetUp() override {
    // Any default path the engine falls back to lies in this test's folder.
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }

  // Starts the GUI listener and the engine with `extra` configuration
  // lines and waits for the announcement.
  void StartServing(const std::string& extra = "") {
    ASSERT_GT(engine_.StartGui(), 0);
    engine_.WriteConfig(extra);
    ASSERT_TRUE(engine_.StartEngine());
    ASSERT_GT(engine_.WaitForDaemonPort(), 0) << engine_.Read("engine.err");
  }

  std::string Reply(const std::string& json) {
    const platform::ProgramResult r = engine_.Command(json);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  // Sends "stop" and checks the engine ended as a stop ends it.
  void ExpectStoppedCleanly() {
    EXPECT_EQ(engine_.WaitEngineExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(engine_.pid_path()));
    EXPECT_TRUE(Contains(engine_.LogText(), "Larkspan daemon is down."));
  }

  larkspan::testing::TempDir dir_{"daemon-entry"};
  EngineHarness engine_{dir_.path()};
};

TEST_F(DaemonEntryTest, AnnouncesItsPortServesCommandsAndStops) {
  StartServing();
  EXPECT_GT(engine_.daemon_port(), engine_.ui_port());
  EXPECT_EQ(EngineHarness::ReadFile(engine_.pid_path()), std::to_string(engine_.engine_pid()) + "\n");

  EXPECT_EQ(Reply(R"({"action":"get_status"})"),
            "{\"ack\":\"ok\",\"connection_list\":null,\"session_list\":null,\"worker_list\":null}\n");
  EXPECT_EQ(Reply(R"({"action":"pause","session_id":1})"), "{\"ack\":\"ok\",\"error\":\"Not linked\"}\n");
  EXPECT_EQ(Reply(R"({"action":"Link"})"), "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(Reply(R"({"action":"reload_setting"})"), "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(Reply(R"({"no_action":-23})"), "{\"ack\":\"ok\"}\n");
  const std::string log = engine_.LogText();
  EXPECT_TRUE(Contains(log, "[ERROR] larkspan-app(")) << log;
  EXPECT_TRUE(Contains(log, "<<< Unknown IPC action: Link\n")) << log;
  EXPECT_TRUE(Contains(log, "<<< Unknown IPC action: reload_setting\n")) << log;
  EXPECT_TRUE(Contains(log, "daemon is listening on local port " + std::to_string(engine_.daemon_port())));

  const platform::ProgramResult stop = engine_.Command(R"({"action":"stop"})");
  EXPECT_EQ(stop.exit_code, 0) << stop.err;
  EXPECT_EQ(stop.out, "") << "stop has no reply";
  ExpectStoppedCleanly();
  EXPECT_EQ(engine_.Read("engine.out"),
            "* Controling application: \n    Control <action>\n\n* Controling session: \n"
            "    ControlSession <action> <session_id> \n\n* Supported actions: \n    stop\n    link\n    unlink\n"
            "    pause\n    resume\n    reload_setting\n    reload_session\n    add_session\n    remove_session\n\n");
  EXPECT_EQ(engine_.Read("engine.err"), "");
  EXPECT_EQ(engine_.NextNotification(kAbsenceWaitMs), "") << "the announcement is the only message to the GUI";
}

TEST_F(DaemonEntryTest, TakesTheNextFreePortWhenUiPortPlusOneIsHeld) {
  ASSERT_GT(engine_.StartGui(), 0);
  // Held by us; when something else already holds it, the case is the same.
  const int held = IPCListener::OpenSocket(engine_.ui_port() + 1);
  engine_.WriteConfig();
  ASSERT_TRUE(engine_.StartEngine());
  const int port = engine_.WaitForDaemonPort();
  EXPECT_GT(port, engine_.ui_port() + 1);
  EXPECT_EQ(Reply(R"({"action":"dump_event"})"), "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
  IPCListener::CloseSocket(held);
}

TEST_F(DaemonEntryTest, StopSignalsStopItAsTheStopCommandDoes) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    larkspan::testing::TempDir dir("daemon-signal");
    EngineHarness engine(dir.path());
    ASSERT_GT(engine.StartGui(), 0);
    engine.WriteConfig();
    ASSERT_TRUE(engine.StartEngine());
    ASSERT_GT(engine.WaitForDaemonPort(), 0);
    ASSERT_TRUE(std::filesystem::exists(engine.pid_path()));
    ASSERT_TRUE(engine.SignalEngine(signal_number));
    EXPECT_EQ(engine.WaitEngineExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(engine.pid_path()));
    const std::string log = engine.LogText();
    EXPECT_TRUE(Contains(log, "received signal " + std::to_string(signal_number) + ", stopping")) << log;
    EXPECT_TRUE(Contains(log, "recieve msg >>> ")) << "the engine's own stop command went the usual way";
    EXPECT_TRUE(Contains(log, "main thread down"));
    EXPECT_TRUE(Contains(log, "Larkspan daemon is down."));
  }
}

TEST_F(DaemonEntryTest, MoreThanTwoArgumentsEndWith255BeforeAnythingIsLogged) {
  ASSERT_GT(engine_.StartGui(), 0);
  engine_.WriteConfig();
  const std::vector<std::vector<std::string>> kArgs = {
      {engine_.conf_path(), std::to_string(engine_.ui_port()), "extra"},
      {engine_.conf_path(), "1", "2", "3"},
  };
  for (const std::vector<std::string>& args : kArgs) {
    SCOPED_TRACE(args.size());
    std::vector<std::string> argv = {EngineHarness::Program("larkspan-daemon")};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram(argv, "", &r), 0);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(engine_.log_path()));
  EXPECT_FALSE(std::filesystem::exists(engine_.pid_path()));
  EXPECT_FALSE(std::filesystem::exists(dir_.path("LarkspanBackup")));
  EXPECT_EQ(engine_.NextNotification(kAbsenceWaitMs), "") << "nothing was announced";
}

TEST_F(DaemonEntryTest, CredentialsInACommandNeverReachTheLog) {
  StartServing();
  EXPECT_EQ(Reply(R"({"action":"link_connection","proxy_password":"pp-secret-1","session":"sess-secret-2",)"
                  R"("connection_id":7,"server_ip":"127.0.0.1","server_port":1,"connection_mode":17,)"
                  R"("proxy":{"proxy_password":"pp-secret-3"},"list":[{"session":"sess-secret-4"}]})"),
            "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(Reply(R"({"action":"Link","session":"sess-secret-5","proxy_password":"pp-secret-6"})"),
            "{\"ack\":\"ok\"}\n");
  EXPECT_EQ(engine_.Command(R"({"action":"stop","session":"sess-secret-7"})").exit_code, 0);
  ExpectStoppedCleanly();

  const std::string log = engine_.LogText();
  ASSERT_TRUE(Contains(log, "recieve msg >>> ")) << "the DEBUG lines are on: " << log;
  ASSERT_TRUE(Contains(log, "link_connection"));
  ASSERT_TRUE(Contains(log, "send rsp <<< "));
  for (const char* secret :
       {"pp-secret-1", "sess-secret-2", "pp-secret-3", "sess-secret-4", "sess-secret-5", "pp-secret-6",
        "sess-secret-7"}) {
    EXPECT_FALSE(Contains(log, secret)) << secret;
    EXPECT_FALSE(Contains(engine_.Read("engine.out") + engine_.Read("engine.err"), secret)) << secret;
  }
}

TEST_F(DaemonEntryTest, AConnectionFromAnotherUserIsRefused) {
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "changing to another uid needs root");
  StartServing();
  const platform::ProgramResult other =
      engine_.Command(R"({"action":"stop"})", {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  EXPECT_EQ(other.out, "");
  EXPECT_EQ(Reply(R"({"action":"get_status"})"),
            "{\"ack\":\"ok\",\"connection_list\":null,\"session_list\":null,\"worker_list\":null}\n")
      << "the engine still serves, the other user's stop was not carried out";
  const std::string log = engine_.LogText();
  EXPECT_TRUE(Contains(log, "refused a connection from uid 65534")) << log;
  EXPECT_FALSE(Contains(log, "recieve msg >>> {\"action\": \"stop\"")) << log;
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

// Start-up failures: each ends the process with the exit code and the line
// the engine's contract gives, leaving no pid file behind.
TEST_F(DaemonEntryTest, StartFailuresEndWithTheirCodeAndLine) {
  struct Case {
    const char* name;
    std::string extra;         // configuration lines
    bool gui_listens;          // whether engine-ctl listens on ui_port
    int want_exit;
    const char* want_log;      // a line of the log, or nullptr
    std::string want_stderr;   // the standard error text, or "" for none
  };
  const std::string dir = dir_.path();
  const Case kCases[] = {
      {"the GUI does not listen", "", false, 0, "failed to send daemon port back to ui", ""},
      {"no port above ui_port", "ui_port=65535\n", true, 0, "failed to listen on port local_port.", ""},
      {"a local socket is asked for", "socket_path=" + dir + "/engine.sock\n", true, 0,
       "failed to listen on port domain socket '", ""},
      {"the log file cannot be opened",
       "log_file_path=" + dir + "/missing/daemon.log\nlog_level_file_path=" + dir + "/c/daemon.debug\n", true, 255,
       nullptr,
       "Larkspan: client is not enabled " + dir + "/missing/daemon.log " + dir + "/c/daemon.debug\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir folder("daemon-start");
    EngineHarness engine(folder.path());
    ASSERT_GT(engine.StartGui(), 0);
    if (!c.gui_listens) engine.StopGui();  // its port is then one nobody listens on
    engine.WriteConfig(c.extra);
    ASSERT_TRUE(engine.StartEngine());
    EXPECT_EQ(engine.WaitEngineExit(), c.want_exit);
    EXPECT_FALSE(std::filesystem::exists(engine.pid_path()));
    if (c.want_log != nullptr) {
      EXPECT_TRUE(Contains(engine.LogText(), c.want_log)) << engine.LogText();
      EXPECT_TRUE(Contains(engine.LogText(), "Larkspan daemon is down."));
    }
    EXPECT_EQ(engine.Read("engine.err"), c.want_stderr);
  }
}

// With its user's process limit reached the command thread cannot start;
// an engine that could never answer ends at once. The uid is one no other
// process runs as, so the limit counts this engine's threads alone.
TEST_F(DaemonEntryTest, ACommandThreadThatCannotStartEndsTheProcessWith255) {
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("prlimit");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "changing to another uid needs root");
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  engine_.WriteConfig("ui_port=5\n");
  // Two: the main thread and the stop-signal watcher; the third fails.
  std::vector<std::string> argv = {"prlimit", "--nproc=2", "setpriv", "--reuid=54321", "--regid=54321",
                                   "--clear-groups"};
#if defined(LARKSPAN_SANITIZED)
  // The leak check at exit runs on a thread of its own, which the same
  // limit refuses whenever the kernel has not yet counted the joined
  // watcher out; the check would then fail the engine, not find a leak.
  const char* asan = getenv("ASAN_OPTIONS");
  argv.insert(argv.end(), {"env", std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
#endif
  argv.insert(argv.end(), {EngineHarness::Program("larkspan-daemon"), engine_.conf_path()});
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram(argv, "", &r), 0);
  EXPECT_EQ(r.exit_code, 255) << r.err;
  EXPECT_TRUE(Contains(engine_.LogText(), "pthread_create: Resource temporarily unavailable (11)"))
      << engine_.LogText();
  EXPECT_FALSE(std::filesystem::exists(engine_.pid_path())) << "its pid file goes with it";
}

TEST_F(DaemonEntryTest, APidFileThatCannotBeWrittenIsLoggedAndTheEngineServes) {
  StartServing("pid_file_path=" + dir_.path("missing/daemon.pid") + "\n");
  EXPECT_TRUE(Contains(engine_.LogText(), "failed to create pid file at '" + dir_.path("missing/daemon.pid") + "'"));
  EXPECT_EQ(Reply(R"({"action":"pause"})"), "{\"ack\":\"ok\",\"error\":\"Not linked\"}\n");
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  EXPECT_EQ(engine_.WaitEngineExit(), 0);
}

// Clients of our own user that connect and say nothing, or send half a
// command and stop: each is dropped once its command has not arrived whole
// within a few seconds, and the next client's command is answered (before,
// each held the port for the channel's 60 s, longer than engine-ctl waits).
TEST_F(DaemonEntryTest, SilentClientsAreDroppedAndTheNextCommandIsAnswered) {
  StartServing();
  std::vector<IPCSender> silent(3);
  for (IPCSender& client : silent) ASSERT_EQ(client.connect(engine_.daemon_port()), 0);
  // Half a command: a map, the key "action", then nothing more.
  platform::testing::ChildProcess half;
  ASSERT_TRUE(half.Start("bash -c " + std::string("'exec 3<>/dev/tcp/127.0.0.1/") +
                         std::to_string(engine_.daemon_port()) +
                         " && printf \"\\x42\\x10\\x00\\x06action\" >&3 && exec sleep 600'"));
  const platform::ProgramResult status = engine_.Command(R"({"action":"get_status"})");
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_EQ(status.out, kIdleStatus);
  // The half command may have connected after engine-ctl did.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineHarness::kCeilingMs);
  while (Count(engine_.LogText(), "a command was not received whole within") < 4 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Count(engine_.LogText(), "a command was not received whole within"), 4u) << engine_.LogText();
  for (IPCSender& client : silent) client.close();
  (void)half.Signal(SIGTERM);
  int half_status = 0;
  (void)half.WaitWithin(EngineHarness::kCeilingMs, &half_status);
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

// Three silent clients of our own user held a command for 9 s: each was
// dropped only at its deadline, one after the other, before the next
// connection was read. The commands of all connections are now read at
// once, so the command is answered while every silent client (and one that
// sent half a command) is still connected.
TEST_F(DaemonEntryTest, SilentClientsHoldNoOtherCommand) {
  StartServing();
  std::vector<std::unique_ptr<larkspan::testing::QuietClient>> quiet;
  for (int i = 0; i < 3; ++i) quiet.push_back(std::make_unique<larkspan::testing::QuietClient>(engine_.daemon_port()));
  // Half a command: a map, the key "action", then nothing more.
  quiet.push_back(std::make_unique<larkspan::testing::QuietClient>(engine_.daemon_port()));
  ASSERT_TRUE(quiet.back()->Write(std::string("\x42\x10\x00\x06" "action", 10)));
  for (auto& client : quiet) ASSERT_TRUE(client->connected());

  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kIdleStatus);
  for (auto& client : quiet) EXPECT_FALSE(client->ClosedByServer()) << "answered only after a silent client went";
  EXPECT_EQ(Count(engine_.LogText(), "a command was not received whole within"), 0u) << engine_.LogText();

  // Each still goes at its own deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EngineHarness::kCeilingMs);
  while (Count(engine_.LogText(), "a command was not received whole within") < quiet.size() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Count(engine_.LogText(), "a command was not received whole within"), quiet.size()) << engine_.LogText();
  for (auto& client : quiet) EXPECT_TRUE(client->ClosedByServer());
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

// Another user's connections are refused one by one; the log counts them
// at a bounded rate instead of a line each, so that a flood cannot push
// the kept logs out. The owner's command is still answered.
TEST_F(DaemonEntryTest, RefusedConnectionsAreCountedNotLoggedEach) {
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("bash");
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "changing to another uid needs root");
  StartServing();
  const std::string uid = std::to_string(kStrangerUid);
  const std::string flood = "for i in $(seq 200); do exec 3<>/dev/tcp/127.0.0.1/" +
                            std::to_string(engine_.daemon_port()) + " && sleep 0.01; exec 3>&-; done";
  platform::ProgramResult r;
  const auto flood_start = std::chrono::steady_clock::now();
  ASSERT_EQ(platform::RunProgram({"setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups", "bash", "-c", flood},
                                 "", &r),
            0);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Answered after every refused connection, which came first.
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kIdleStatus);
  const auto flood_s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - flood_start)
                           .count();
  const std::string log = engine_.LogText();
  const size_t lines = Count(log, "refused a connection");
  // One line at once, then at most one per interval of the flood (it takes
  // about 2 s, far longer on a loaded machine).
  const size_t most = 2 + static_cast<size_t>(flood_s / IPCListener::kRefusalLogIntervalS);
  EXPECT_GE(lines, 1u) << log;
  EXPECT_LE(lines, most) << "200 refusals in " << flood_s << " s: " << log;
  EXPECT_TRUE(Contains(log, "refused since the last line")) << log;
  // Nor does the serving loop write a line of its own for each.
  EXPECT_EQ(Count(log, "accept fail."), 0u) << log;
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

// A pid file left by an engine killed outright names a process id that
// may now be any process. The next start takes the file over unless it
// names a live engine of this user and configuration, and signals nothing.
TEST_F(DaemonEntryTest, AStalePidFileIsTakenOverAndALiveEnginesIsNot) {
  // A live process of ours that is no engine, and one that has ended.
  platform::testing::ChildProcess bystander;
  ASSERT_TRUE(bystander.Start("sleep 600"));
  platform::testing::ChildProcess gone;
  ASSERT_TRUE(gone.Start("true"));
  const int gone_pid = gone.pid();
  int gone_status = 0;
  ASSERT_TRUE(gone.WaitWithin(EngineHarness::kCeilingMs, &gone_status));

  struct Case {
    const char* name;
    std::string pid_text;
  };
  const Case kCases[] = {
      {"the id of a live process that is no engine", std::to_string(bystander.pid()) + "\n"},
      {"the id of a process that has ended", std::to_string(gone_pid) + "\n"},
      {"the id of this test, a live process of ours", std::to_string(::getpid()) + "\n"},
      {"no id at all", "not a number\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir folder("daemon-pid");
    EngineHarness engine(folder.path());
    ASSERT_GT(engine.StartGui(), 0);
    engine.WriteConfig();
    larkspan::testing::WriteFileBytes(engine.pid_path(), c.pid_text);
    ASSERT_TRUE(engine.StartEngine());
    ASSERT_GT(engine.WaitForDaemonPort(), 0) << engine.LogText();
    EXPECT_EQ(EngineHarness::ReadFile(engine.pid_path()), std::to_string(engine.engine_pid()) + "\n");
    EXPECT_EQ(engine.Command(R"({"action":"stop"})").exit_code, 0);
    EXPECT_EQ(engine.WaitEngineExit(), 0);
  }
  int status = 0;
  EXPECT_FALSE(bystander.WaitWithin(0, &status)) << "the bystander was not signalled";
  (void)bystander.Signal(SIGTERM);
  (void)bystander.WaitWithin(EngineHarness::kCeilingMs, &status);

  // A second engine with the same configuration while the first runs: it
  // ends at once and leaves the first engine and its pid file alone.
  StartServing();
  const std::string first_pid = EngineHarness::ReadFile(engine_.pid_path());
  platform::ProgramResult second;
  ASSERT_EQ(platform::RunProgram({EngineHarness::Program("larkspan-daemon"), engine_.conf_path(),
                                  std::to_string(engine_.ui_port())},
                                 "", &second),
            0);
  EXPECT_EQ(second.exit_code, 255);
  EXPECT_EQ(EngineHarness::ReadFile(engine_.pid_path()), first_pid);
  EXPECT_TRUE(Contains(engine_.LogText(), "another engine (pid " + std::to_string(engine_.engine_pid()) + ") runs"))
      << engine_.LogText();
  EXPECT_EQ(Reply(R"({"action":"get_status"})"), kIdleStatus);
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

// Bad values, command by command: each is refused whole with an error that
// names the key, before the handler's own checks (an engine not linked yet
// would answer "Not linked"), nothing changes (no task or connection is
// made), and the engine answers afterwards.
TEST_F(DaemonEntryTest, BadCommandValuesAreRefusedBeforeAnythingChanges) {
  StartServing();
  const std::string dir = dir_.path();
  const std::string task = "\"view_id\":1,\"config_path\":\"" + dir + "\",\"sync_folder\":\"" + dir + "\"";
  struct Case {
    const char* name;
    std::string json;
    const char* key;  // the key the error names
  };
  const Case kCases[] = {
      {"task id 0 means every task", R"({"action":"add_session","session_id":0,"connection_id":1,)" + task + "}",
       "session_id"},
      {"task id as a text", R"({"action":"add_session","session_id":"11","connection_id":1,)" + task + "}",
       "session_id"},
      {"connection id 0 means every connection",
       R"({"action":"add_session","session_id":11,"connection_id":0,)" + task + "}", "connection_id"},
      {"sync direction past the last", R"({"action":"add_session","session_id":11,"connection_id":1,)" + task +
                                           R"(,"sync_direction":3})",
       "sync_direction"},
      {"sync direction negative", R"({"action":"add_session","session_id":11,"connection_id":1,)" + task +
                                      R"(,"sync_direction":-1})",
       "sync_direction"},
      {"folder as a number", R"({"action":"add_session","session_id":11,"connection_id":1,"view_id":1,)"
                             R"("config_path":7,"sync_folder":"x"})",
       "config_path"},
      {"boolean out of range", R"({"action":"add_session","session_id":11,"connection_id":1,)" + task +
                                   R"(,"recursive":2})",
       "recursive"},
      {"reload of task 0", R"({"action":"reload_session","session_id":0})", "session_id"},
      {"reload with a sync direction as a text", R"({"action":"reload_session","session_id":11,"sync_direction":"1"})",
       "sync_direction"},
      {"check strength out of range", R"({"action":"reload_session","session_id":11,"attribute_check_strength":5})",
       "attribute_check_strength"},
      {"removal id as a text", R"({"action":"remove_session","session_id":"0"})", "session_id"},
      {"pause list with a text", R"({"action":"pause","session_id_list":[1,"a"]})", "session_id_list"},
      {"resume list that is no list", R"({"action":"resume","connection_id_list":7})", "connection_id_list"},
      {"server port past the last", R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1",)"
                                    R"("server_port":70000,"session":"s"})",
       "server_port"},
      {"server port 0", R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1",)"
                        R"("server_port":0,"session":"s"})",
       "server_port"},
      {"session as a number", R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1",)"
                              R"("server_port":5000,"session":987654321})",
       "session"},
      {"connection 0", R"({"action":"reload_connection","connection_id":0,"server_ip":"127.0.0.1",)"
                       R"("server_port":5000,"session":"s"})",
       "connection_id"},
      {"proxy port past the last", R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1",)"
                                   R"("server_port":5000,"session":"s","use_proxy":1,"proxy_port":65536})",
       "proxy_port"},
      {"ssl switch as a text", R"({"action":"link_connection","connection_id":1,"server_ip":"127.0.0.1",)"
                               R"("server_port":5000,"session":"s","use_ssl":"yes"})",
       "use_ssl"},
      {"unlink of a connection given as a text", R"({"action":"unlink_connection","connection_id":"1"})",
       "connection_id"},
      {"event for task 0", R"({"action":"add_event","session_id":0,"type":"rescan","path":"/"})", "session_id"},
      {"event path as a number", R"({"action":"add_event","session_id":11,"type":"rescan","path":5})", "path"},
      {"watch merge mode out of range", R"({"action":"add_watch_session","session_id":11,"merge_mode":7})",
       "merge_mode"},
      {"watch removal of task 0", R"({"action":"remove_watch_session","session_id":0})", "session_id"},
      {"device id as a number", R"({"action":"link","device_uuid":42})", "device_uuid"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string reply = Reply(c.json);
    EXPECT_TRUE(Contains(reply, "\"error\":\"Invalid parameter '" + std::string(c.key) + "'")) << reply;
    EXPECT_EQ(Reply(R"({"action":"get_status"})"), kIdleStatus) << "no task or connection was made or changed";
  }
  const std::string log = engine_.LogText();
  EXPECT_TRUE(Contains(log, "<<< add_session refused: Invalid parameter 'session_id'")) << log;
  EXPECT_FALSE(Contains(log, "987654321")) << "a session sent as a number is masked as well";
  EXPECT_EQ(engine_.Command(R"({"action":"stop"})").exit_code, 0);
  ExpectStoppedCleanly();
}

}  // namespace
