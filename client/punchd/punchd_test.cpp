// The real larkspan-connect program: its command line, its files, its
// control requests and their replies, its end by "stop" and by signals, and
// its refusal of other users. Punches here go to a global server that is
// not there, so they fail; the relays themselves are in punchd-relay_test.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/punchd/testing/punchd-program.h"
#include "lib/ipc.h"
#include "lib/platform/child-process.h"
#include "lib/platform/socket.h"
#include "lib/testing/peers.h"
#include "lib/testing/quiet-client.h"
#include "lib/testing/temp-dir.h"

namespace {

using punchdtest::Eventually;
using punchdtest::Exists;
using punchdtest::PunchdProgram;
using punchdtest::ReadFileText;
using larkspan::testing::QuietClient;

// A global server nobody answers at: every punch fails at once.
constexpr char kNoGlobalServer[] = "127.0.0.1:1";

const char kHelp[] =
    "\n"
    "Usage: PROGRAM --log_folder --info_folder --log_level [-h, --help] \n"
    "\n"
    "Required arguments: \n"
    "    --log_folder\tThe path of the log folder\n"
    "    --info_folder\tThe folder to write the pid file and the port file\n"
    "    --log_level\tThe log level file\n"
    "\n"
    "Optional arguments: \n"
    "    -h, --help\tShow this help message\n"
    "\n";

// The reply's members other than "ack", which must be "ok".
PObject WithoutAck(PObject reply) {
  EXPECT_TRUE(reply.isMap());
  EXPECT_EQ(reply["ack"].asString().str(), "ok");
  reply.asMap().erase(ustring("ack"));
  return reply;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PunchdProgramTest, WritesItsFilesAnswersAndEndsOnStopWithoutAReply) {
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  EXPECT_EQ(ReadFileText(program.PidFile()), std::to_string(program.pid()) + "\n");
  EXPECT_EQ(ReadFileText(program.PortFile()), std::to_string(program.port()) + "\n");
  EXPECT_GE(program.port(), 1025);

  const PObject status = WithoutAck(program.GetStatus("never-connected"));
  EXPECT_EQ(status.asMap().size(), 3u) << status.toString().c_str_utf8();
  EXPECT_EQ(status["ret"].asInt32(), 0);
  EXPECT_EQ(status["status_code"].asInt32(), 0);
  EXPECT_EQ(status["status_msg"].asString().str(), "Disconnected (or not connected ever)");
  EXPECT_FALSE(status.hasMember("port"));

  PObject stop;
  stop["action"] = "stop";
  int rc = 0;
  const PObject reply = program.Ask(stop, &rc);
  EXPECT_NE(rc, 0) << "no reply to stop";
  EXPECT_TRUE(reply.isNull());
  EXPECT_EQ(program.Reap(), 0);
  EXPECT_FALSE(Exists(program.PortFile()));
  EXPECT_FALSE(Exists(program.PidFile()));
  EXPECT_EQ(program.Err(), "");
  EXPECT_EQ(program.Out(), "");
}

TEST(PunchdProgramTest, RepliesToEachRequestAsTheTableSays) {
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  auto make = [](std::initializer_list<std::pair<const char*, PObject>> members) {
    PObject request;
    request = PObject::map_type();
    for (const auto& [key, value] : members) request[key] = value;
    return request;
  };
  struct Case {
    const char* name;
    PObject request;
    int want_ret;  // 1: no "ret" at all
    std::string want_msg;
  };
  const Case kCases[] = {
      {"no action", make({{"serverId", "a"}}), 1, ""},
      {"an unknown action", make({{"action", "connect"}, {"serverId", "a"}}), 1, ""},
      {"an action that is not a text", make({{"action", PObject(uint64_t{7})}}), 1, ""},
      {"Connect without serverId", make({{"action", "Connect"}, {"bhExternalIp", "1.2.3.4"},
                                         {"udpPunchPort", PObject(uint64_t{1})}}),
       -1, "Missing parameter: serverId"},
      {"Connect without bhExternalIp", make({{"action", "Connect"}, {"serverId", "a"},
                                             {"udpPunchPort", PObject(uint64_t{1})}}),
       -1, "Missing parameter: bhExternalIp"},
      {"Connect without udpPunchPort", make({{"action", "Connect"}, {"serverId", "a"}, {"bhExternalIp", "1.2.3.4"}}),
       -1, "Missing parameter: udpPunchPort"},
      {"Connect without any key names the first", make({{"action", "Connect"}}), -1, "Missing parameter: serverId"},
      {"GetStatus without server_id", make({{"action", "GetStatus"}, {"serverId", "a"}}), -1,
       "Missing parameter: server_id"},
      {"Disconnect without server_id", make({{"action", "Disconnect"}, {"serverId", "a"}}), -1,
       "Missing parameter: server_id"},
      {"Disconnect of an id without a task", make({{"action", "Disconnect"}, {"server_id", "a"}}), -3,
       "Connection not found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const PObject reply = WithoutAck(program.Ask(c.request));
    if (c.want_ret == 1) {
      EXPECT_TRUE(reply.asMap().empty()) << reply.toString().c_str_utf8();
      continue;
    }
    EXPECT_EQ(reply["ret"].asInt32(), c.want_ret);
    EXPECT_EQ(reply["msg"].asString().str(), c.want_msg);
    EXPECT_EQ(reply.asMap().size(), 2u) << reply.toString().c_str_utf8();
  }
  EXPECT_EQ(Count(program.Log(), "<<< Unknown action: "), 2u) << "both unknown actions are logged";

  // A Connect with an integer id and a port given as text: the task is
  // filed under the id's decimal text, and the punch is tried with port 0.
  PObject connect = make({{"action", "Connect"}, {"serverId", PObject(uint64_t{1234})},
                          {"bhExternalIp", "127.0.0.1"}, {"udpPunchPort", "5000"}});
  PObject reply = WithoutAck(program.Ask(connect));
  EXPECT_EQ(reply["ret"].asInt32(), 0);
  EXPECT_EQ(reply.asMap().size(), 1u) << reply.toString().c_str_utf8();
  EXPECT_NE(program.Log().find("Trying punch to serverId='1234' bhExternalIp='127.0.0.1' udpPunchPort='0'"),
            std::string::npos);
  PObject status;
  ASSERT_TRUE(Eventually([&] {
    status = WithoutAck(program.GetStatus("1234"));
    return status["status_code"].asInt32() == 4;
  })) << status.toString().c_str_utf8();
  EXPECT_EQ(status["ret"].asInt32(), 0);
  EXPECT_EQ(status["status_msg"].asString().str(), "Punch failed");
  EXPECT_EQ(status["port"].asInt32(), -1);

  // The failed task keeps its place until Disconnect.
  reply = WithoutAck(program.Connect("1234"));
  EXPECT_EQ(reply["ret"].asInt32(), -2);
  EXPECT_EQ(reply["msg"].asString().str(), "Connection exists; please disconnect first.");
  reply = WithoutAck(program.Disconnect("1234"));
  EXPECT_EQ(reply["ret"].asInt32(), 0);
  EXPECT_FALSE(reply.hasMember("msg"));
  status = WithoutAck(program.GetStatus("1234"));
  EXPECT_EQ(status["status_code"].asInt32(), 0);
  EXPECT_FALSE(status.hasMember("port"));
  EXPECT_EQ(WithoutAck(program.Connect("1234"))["ret"].asInt32(), 0) << "a new Connect after Disconnect";
  EXPECT_EQ(program.Stop(), 0);
}

TEST(PunchdProgramTest, AnUnreadableRequestOrOneThatIsNoMapGetsNoReplyAndTheLoopGoesOn) {
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  struct Case {
    const char* name;
    std::string bytes;  // written raw, then the sending side is closed
  };
  PObject text("just a text");
  const Case kCases[] = {
      {"garbage bytes", "\xff\xfe garbage that is no value stream"},
      {"nothing at all", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // socat is the peer that writes raw bytes and prints what came back.
    LARKSPAN_REQUIRE_PROGRAM("socat");
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram({"socat", "-t", "5", "-", "TCP:127.0.0.1:" + std::to_string(program.port())},
                                   c.bytes, &r),
              0);
    EXPECT_EQ(r.out, "") << "no reply";
  }
  {
    SCOPED_TRACE("a text instead of a map");
    int rc = 0;
    const PObject reply = program.Ask(text, &rc);
    EXPECT_NE(rc, 0);
    EXPECT_TRUE(reply.isNull());
  }
  EXPECT_EQ(WithoutAck(program.GetStatus("x"))["ret"].asInt32(), 0) << "still serving";
  EXPECT_EQ(program.Stop(), 0);
}

TEST(PunchdProgramTest, BadArgumentsExitWithMinusOneTheReasonAndTheHelp) {
  PunchdProgram folders;  // only for its folders
  const std::string log = folders.dir().path("log");
  const std::string info = folders.dir().path("info");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string want_reason;
  };
  const Case kCases[] = {
      {"no arguments", {}, "Argument 'log_folder': Required argument"},
      {"no log level", {"--log_folder", log, "--info_folder", info}, "Argument 'log_level': Required argument"},
      {"an unknown option", {"--log_folder", log, "--info_folder", info, "--log_level", "l", "--verbose"},
       "Argument '--verbose': '--verbose' is not a valid argument\n"},
      {"a positional argument", {"extra", "--log_folder", log, "--info_folder", info, "--log_level", "l"},
       "Global: '--log_folder' is not a valid positional argument"},
      {"an option without a value", {"--log_folder", log, "--info_folder", "--log_level", "l"},
       "Argument 'info_folder': Expect a value"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {punchdtest::kProgram};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram(argv, "", &r), 0);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.err, "Argument error. (reason: " + c.want_reason + ")\n");
    EXPECT_EQ(r.out, kHelp);
    EXPECT_FALSE(Exists(folders.PidFile()));
  }
}

TEST(PunchdProgramTest, ALogThatCannotStartEndsTheProgramBeforeItWritesAnything) {
  PunchdProgram folders;
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({punchdtest::kProgram, "--log_folder", folders.dir().path("no-such-folder"),
                                  "--info_folder", folders.dir().path("info"), "--log_level", "l"},
                                 "", &r),
            0);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "Punchd: failed in Logger::Initialize\n");
  EXPECT_FALSE(Exists(folders.PidFile()));
  EXPECT_FALSE(Exists(folders.dir().path("no-such-folder"))) << "the program makes no folders";
}

TEST(PunchdProgramTest, APortFileThatCannotBeWrittenIsLoggedAndTheProgramServesAnyway) {
  PunchdProgram program(/*make_config_folder=*/false);
  ASSERT_TRUE(program.Start(kNoGlobalServer, /*wait_for_port=*/false));
  const std::string kListening = "daemon is listening on local port ";
  ASSERT_TRUE(Eventually([&] { return program.Log().find(kListening) != std::string::npos || !program.Running(); }));
  const std::string log = program.Log();
  const size_t at = log.find(kListening);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("failed to create port file at '" + program.PortFile() + "'"), std::string::npos) << log;
  EXPECT_FALSE(Exists(program.dir().path("info/data"))) << "the program makes no folders";
  // Asked through the port the log names.
  IPCSender sender;
  ASSERT_EQ(sender.connectToUser(std::atoi(log.c_str() + at + kListening.size()), getuid()), 0);
  PObject request;
  request["action"] = "GetStatus";
  request["server_id"] = "x";
  PObject reply;
  ASSERT_EQ(sender.send(request, true, reply), 0);
  EXPECT_EQ(reply["status_code"].asInt32(), 0);
  EXPECT_EQ(program.Stop(), 0);
  EXPECT_FALSE(Exists(program.PidFile()));
}

TEST(PunchdProgramTest, SigtermAndSigintEndItAsStopDoes) {
  for (int signal_number : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal_number);
    PunchdProgram program;
    ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
    ASSERT_EQ(WithoutAck(program.Connect("a"))["ret"].asInt32(), 0);
    ASSERT_TRUE(program.Signal(signal_number));
    EXPECT_EQ(program.Reap(), 0);
    EXPECT_FALSE(Exists(program.PortFile()));
    EXPECT_FALSE(Exists(program.PidFile()));
    EXPECT_EQ(program.Err(), "");
  }
}

TEST(PunchdProgramTest, AfterAKillNineTheNextStartReplacesTheStaleFiles) {
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  ASSERT_EQ(WithoutAck(program.Connect("a"))["ret"].asInt32(), 0);
  ASSERT_TRUE(program.Signal(SIGKILL));
  EXPECT_EQ(program.Reap(), -1000 - SIGKILL);
  EXPECT_TRUE(Exists(program.PidFile())) << "a killed program leaves its files";
  EXPECT_TRUE(Exists(program.PortFile()));

  ASSERT_TRUE(program.Start(kNoGlobalServer, /*wait_for_port=*/false));
  ASSERT_TRUE(program.WaitListening(2)) << program.Err();
  EXPECT_EQ(ReadFileText(program.PidFile()), std::to_string(program.pid()) + "\n");
  const PObject status = WithoutAck(program.GetStatus("a"));
  EXPECT_EQ(status["status_code"].asInt32(), 0) << "a new program knows no old task";
  EXPECT_FALSE(status.hasMember("port"));
  EXPECT_EQ(program.Stop(), 0);
  EXPECT_FALSE(Exists(program.PidFile()));
  EXPECT_FALSE(Exists(program.PortFile()));
}

TEST(PunchdProgramTest, AConnectionOfAnotherUserIsClosedUnanswered) {
  if (geteuid() != 0) GTEST_SKIP() << "a client of another user needs root (setpriv)";
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  const std::string probe = LARKSPAN_BINARY_DIR "/tests/ipc_probe";
  // The probe sends {"action": "stop"} and waits until the connection is
  // closed, as a client of "stop" does.
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", probe,
                                  std::to_string(program.port()), "stop"},
                                 "", &r),
            0);
  EXPECT_EQ(r.exit_code, 3) << "the probe reached the program: " << r.out << r.err;
  EXPECT_TRUE(program.Running()) << "another user's stop is not obeyed";
  EXPECT_TRUE(Exists(program.PortFile()));
  EXPECT_EQ(WithoutAck(program.GetStatus("x"))["ret"].asInt32(), 0);
  EXPECT_EQ(program.Stop(), 0);
}

// A client of the program's own user that connected and said nothing held
// the control port until it closed: every other request waited behind it.
// Each connection's request is now read beside the others, within a few
// seconds of its accept.
TEST(PunchdProgramTest, SilentClientsHoldNoOtherRequest) {
  PunchdProgram program;
  ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
  std::vector<std::unique_ptr<QuietClient>> quiet;
  for (int i = 0; i < 3; ++i) quiet.push_back(std::make_unique<QuietClient>(program.port()));
  // Half a request: a map, the key "action", then nothing more.
  quiet.push_back(std::make_unique<QuietClient>(program.port()));
  ASSERT_TRUE(quiet.back()->Write(std::string("\x42\x10\x00\x06" "action", 10)));
  for (auto& client : quiet) ASSERT_TRUE(client->connected());

  EXPECT_EQ(WithoutAck(program.GetStatus("x"))["ret"].asInt32(), 0);
  for (auto& client : quiet) EXPECT_FALSE(client->ClosedByServer()) << "answered only after a silent client went";

  EXPECT_TRUE(Eventually([&] { return Count(program.Log(), "Failed to recieve message from channel.") >= 4; }))
      << program.Log();
  for (auto& client : quiet) EXPECT_TRUE(client->ClosedByServer());
  EXPECT_EQ(WithoutAck(program.GetStatus("x"))["ret"].asInt32(), 0) << "still serving";
  EXPECT_EQ(program.Stop(), 0);
}

}  // namespace

namespace {

// A signal that comes while the program is already leaving its control
// port must not send "stop" to whatever listens on that port next: another
// program that took it would end instead. A stand-in takes the port the
// instant it is free, while a client keeps the program busy, so that the
// loop sees the signal's note before the signal's own request is sent.
TEST(PunchdProgramTest, ASignalWhileThePortIsGivenUpSendsNoStopToTheNextOwner) {
  constexpr int kRounds = 20;
  int stops_elsewhere = 0;
  for (int round = 0; round < kRounds && stops_elsewhere == 0; ++round) {
    PunchdProgram program;
    ASSERT_TRUE(program.Start(kNoGlobalServer)) << program.Err();
    const int port = program.port();
    std::atomic<bool> done{false};
    // The next owner: binds the port as soon as it is free and counts the
    // "stop" requests that reach it (the busy client's own requests may
    // reach it too once the program has gone).
    std::atomic<int> reached{0};
    std::thread next_owner([&] {
      int fd = -1;
      while (!done && (fd = IPCListener::OpenSocket(port)) < 0) {
      }
      if (fd < 0) return;
      while (!done) {
        if (platform::sockets::WaitReadable(fd, 20 * 1000) == 1) {
          const int c = platform::sockets::Accept(fd);
          if (c < 0) continue;
          std::string bytes;
          char buf[512];
          while (bytes.size() < 4096 && platform::sockets::WaitReadable(c, 200 * 1000) == 1) {
            const long n = platform::sockets::Receive(c, buf, sizeof buf);
            if (n <= 0) break;
            bytes.append(buf, static_cast<size_t>(n));
            if (bytes.find("stop") != std::string::npos) break;
          }
          if (bytes.find("stop") != std::string::npos) ++reached;
          platform::sockets::Close(c);
        }
      }
      IPCListener::CloseSocket(fd);
    });
    std::thread busy([&] {
      while (!done) (void)program.GetStatus("a");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(program.Signal(SIGTERM));
    EXPECT_EQ(program.Reap(), 0);
    // A late request would have come by now: the program has ended.
    done = true;
    busy.join();
    next_owner.join();
    stops_elsewhere += reached.load();
  }
  EXPECT_EQ(stops_elsewhere, 0) << "the ended program's signal reached the port's next owner";
}

}  // namespace
