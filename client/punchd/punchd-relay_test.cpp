// The real larkspan-connect program punching through the stand-in relay
// service and echo servers to the stand-in NAS relay end, which relays to
// the stand-in NAS: the status a client polls, nas-client through the
// relay, the route finder and its hole-punching worker, and the end of the
// program while a relay runs.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/punchd/testing/punchd-program.h"
#include "client/punchd/testing/relay-rig.h"
#include "lib/autoconn.h"
#include "lib/platform/child-process.h"
#include "lib/platform/socket.h"

namespace {

using punchdtest::Eventually;
using punchdtest::Exists;
using punchdtest::kServerId;
using punchdtest::PunchdProgram;
using punchdtest::RelayRig;

// The reply's members, "ack" checked and taken off.
PObject Members(PObject reply) {
  EXPECT_EQ(reply["ack"].asString().str(), "ok");
  if (reply.isMap()) reply.asMap().erase(ustring("ack"));
  return reply;
}

// Polls until the task of `id` reaches `code`; its last status reply.
PObject WaitStatus(const PunchdProgram& program, const std::string& id, int code) {
  PObject status;
  EXPECT_TRUE(Eventually([&] {
    status = Members(program.GetStatus(id));
    return status["status_code"].asInt32() == code;
  })) << status.toString().c_str_utf8();
  return status;
}

platform::ProgramResult NasClient(int port, const std::string& cert, const std::vector<std::string>& command) {
  std::vector<std::string> argv = {LARKSPAN_BINARY_DIR "/bin/nas-client", "--host", "127.0.0.1", "--port",
                                   std::to_string(port), "--user", "alice", "--ca", cert};
  argv.insert(argv.end(), command.begin(), command.end());
  platform::ProgramResult r;
  EXPECT_EQ(platform::RunProgram(argv, "wonder\n", &r), 0);
  return r;
}

bool PortRefuses(int port) { return platform::sockets::ConnectBlocking("127.0.0.1", port) == -ECONNREFUSED; }

class PunchdRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(rig_.Start(&error)) << error;
    ASSERT_TRUE(program_.Start(rig_.global())) << program_.Err();
  }
  // A failure shows the program's log, which goes with its folder.
  void TearDown() override {
    if (HasFailure()) std::printf("the program's log:\n%s\n", program_.Log().c_str());
  }
  // Connect, then the status until punched: the relay's local port.
  int Punch() {
    PObject reply = Members(program_.Connect(kServerId, "127.0.0.1", rig_.punch_port()));
    EXPECT_EQ(reply["ret"].asInt32(), 0) << reply.toString().c_str_utf8();
    const PObject status = WaitStatus(program_, kServerId, 3);
    EXPECT_EQ(status["status_msg"].asString().str(), "Punched");
    return status["port"].asInt32();
  }

  RelayRig rig_;
  PunchdProgram program_;
};

TEST_F(PunchdRelayTest, ConnectPunchesAndNasClientSignsInAndListsThroughTheRelayUntilDisconnect) {
  PObject reply = Members(program_.Connect(kServerId, "127.0.0.1", rig_.punch_port()));
  ASSERT_EQ(reply["ret"].asInt32(), 0) << reply.toString().c_str_utf8();
  // The NAS end waits half a second before its rendezvous: the punch cannot
  // be over yet.
  PObject status = Members(program_.GetStatus(kServerId));
  const int first = status["status_code"].asInt32();
  EXPECT_TRUE(first == 1 || first == 2) << status.toString().c_str_utf8();
  EXPECT_EQ(status["port"].asInt32(), -1);

  status = WaitStatus(program_, kServerId, 3);
  const int port = status["port"].asInt32();
  ASSERT_GT(port, 0);
  EXPECT_NE(port, rig_.nas_port());

  platform::ProgramResult r = NasClient(port, rig_.nas_cert(), {"sign-in"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = NasClient(port, rig_.nas_cert(), {"list", "/"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

  reply = Members(program_.Disconnect(kServerId));
  EXPECT_EQ(reply["ret"].asInt32(), 0);
  EXPECT_TRUE(PortRefuses(port)) << "the relay has ended when Disconnect answers";
  status = Members(program_.GetStatus(kServerId));
  EXPECT_EQ(status["status_code"].asInt32(), 0);
  EXPECT_FALSE(status.hasMember("port"));
  EXPECT_EQ(program_.Stop(), 0);
}

TEST_F(PunchdRelayTest, ARelayThatEndsLeavesDisconnectedWithItsLastPortUntilDisconnect) {
  const int port = Punch();
  ASSERT_GT(port, 0);
  rig_.relay_end().SendCloseAll();
  const PObject status = WaitStatus(program_, kServerId, 0);
  EXPECT_EQ(status["status_msg"].asString().str(), "Disconnected (or not connected ever)");
  EXPECT_EQ(status["port"].asInt32(), port) << "the last port is kept";
  PObject reply = Members(program_.Connect(kServerId, "127.0.0.1", rig_.punch_port()));
  EXPECT_EQ(reply["ret"].asInt32(), -2);
  EXPECT_EQ(Members(program_.Disconnect(kServerId))["ret"].asInt32(), 0);
  EXPECT_EQ(program_.Stop(), 0);
}

TEST_F(PunchdRelayTest, TheHolePunchingWorkerAndTheRouteFinderReachTheNasThroughTheProgram) {
  HolePunchingWorker worker(kServerId, "127.0.0.1", rig_.punch_port(), program_.port(),
                            AutoConnectResult::METHOD_WAYCAST_HOLE);
  worker.DoTask();
  ASSERT_TRUE(worker.IsSuccess());
  const AutoConnectResult route = worker.GetResult();
  EXPECT_EQ(route.ip, "127.0.0.1");
  EXPECT_EQ(route.server_id, kServerId);
  const PObject status = Members(program_.GetStatus(kServerId));
  EXPECT_EQ(status["status_code"].asInt32(), 3);
  EXPECT_EQ(static_cast<int>(route.port), status["port"].asInt32());

  // The finder's worker finds the task in place ("ret" -2) and takes its
  // relay once the port answers as the NAS.
  platform::ProgramResult r;
  ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/find-route", "--global", rig_.global(), "--default",
                                  rig_.global(), "--plain-http", "--punchd-port", std::to_string(program_.port()),
                                  kServerId},
                                 "", &r),
            0);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("port: " + std::to_string(route.port) + ","), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("method: " + std::to_string(AutoConnectResult::METHOD_WAYCAST_HOLE) + ","),
            std::string::npos)
      << r.out;
  EXPECT_EQ(program_.Stop(), 0);
}

// Watches the two files while the program ends: true when the pid file was
// ever seen gone while the port file was still there.
class FileOrderWatch {
 public:
  FileOrderWatch(std::string pid_file, std::string port_file)
      : thread_([this, pid_file, port_file] {
          while (!done_) {
            // The pid file is looked at first: a port file still there
            // afterwards outlived it. The other order would blame a port
            // file seen just before both went.
            const bool pid = Exists(pid_file);
            const bool port = Exists(port_file);
            if (port && !pid) wrong_order_ = true;
            if (!port && !pid) return;
          }
        }) {}
  ~FileOrderWatch() { Finish(); }
  bool Finish() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return !wrong_order_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<bool> wrong_order_{false};
  std::thread thread_;
};

TEST(PunchdRelayStopTest, StopOrASignalWhileARelayRunsEndsTheRelayAndTheProgramInOrder) {
  enum How { kStopRequest, kSigterm, kSigint };
  struct Case {
    const char* name;
    How how;
  };
  const Case kCases[] = {{"a stop request", kStopRequest}, {"SIGTERM", kSigterm}, {"SIGINT", kSigint}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RelayRig rig;
    std::string error;
    ASSERT_TRUE(rig.Start(&error)) << error;
    PunchdProgram program;
    ASSERT_TRUE(program.Start(rig.global())) << program.Err();
    ASSERT_EQ(Members(program.Connect(kServerId, "127.0.0.1", rig.punch_port()))["ret"].asInt32(), 0);
    const int port = WaitStatus(program, kServerId, 3)["port"].asInt32();
    ASSERT_GT(port, 0);
    // A session open through the relay while it ends.
    const int session = platform::sockets::ConnectBlocking("127.0.0.1", port);
    ASSERT_GE(session, 0);

    FileOrderWatch watch(program.PidFile(), program.PortFile());
    if (c.how == kStopRequest) {
      PObject stop;
      stop["action"] = "stop";
      int rc = 0;
      EXPECT_TRUE(program.Ask(stop, &rc).isNull()) << "no reply";
      EXPECT_NE(rc, 0);
    } else {
      ASSERT_TRUE(program.Signal(c.how == kSigterm ? SIGTERM : SIGINT));
    }
    EXPECT_EQ(program.Reap(), 0) << program.Err();
    EXPECT_TRUE(watch.Finish()) << "the port file goes before the pid file";
    EXPECT_FALSE(Exists(program.PortFile()));
    EXPECT_FALSE(Exists(program.PidFile()));
    EXPECT_TRUE(PortRefuses(port)) << "the relay ended with the program";
    platform::sockets::Close(session);
    EXPECT_EQ(program.Err(), "");
    if (HasFailure()) std::printf("the program's log:\n%s\n", program.Log().c_str());
  }
}

}  // namespace
