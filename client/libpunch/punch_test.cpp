// The punch phase against the stand-in relay service, echo servers and NAS
// relay end, on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/libpunch/punch-socket.h"
#include "client/libpunch/testing/punch-rig.h"
#include "client/libpunch/udtrelaydaemon.h"
#include "lib/platform/socket.h"

namespace LibPunch {
namespace {

using libpunchtest::DaemonRun;
using libpunchtest::PunchPeers;
using libpunchtest::TcpEchoPort;
using Clock = std::chrono::steady_clock;

constexpr int kHangMs = 60000;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Sends `text` through the relay's local port and reads it back from the
// echo port behind the NAS.
std::string RoundTrip(int local_port, const std::string& text) {
  const int fd = platform::sockets::ConnectBlocking("127.0.0.1", local_port);
  if (fd < 0) return "(no connection)";
  std::string back;
  if (platform::sockets::Send(fd, text.data(), text.size()) == static_cast<long>(text.size())) {
    char buf[256];
    while (back.size() < text.size()) {
      if (platform::sockets::WaitReadable(fd, 20 * 1000 * 1000) <= 0) break;
      const long n = platform::sockets::Receive(fd, buf, sizeof buf);
      if (n <= 0) break;
      back.append(buf, static_cast<size_t>(n));
    }
  }
  platform::sockets::Close(fd);
  return back;
}

TEST(PunchTest, PunchesByRendezvousAndByAcceptOnLoopback) {
  struct Case {
    const char* name;
    nasrelay::ConnectMode mode;
  };
  const Case kCases[] = {
      {"rendezvous with the first exchange", nasrelay::ConnectMode::kRendezvous},
      {"accepting the NAS's connection on the second", nasrelay::ConnectMode::kConnect},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TcpEchoPort echo_port;
    PunchPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(&error)) << error;
    ASSERT_TRUE(peers.StartNas(c.mode, echo_port.port()));
    DaemonRun run;
    run.Start(peers.Options());
    const auto info = run.WaitPunch(kHangMs);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->errCode, ERR_SUCCESS);
    EXPECT_EQ(info->status, RD_HP_SUCCESS);
    EXPECT_GT(info->tcpListenPort, 0);
    EXPECT_GT(info->udtListenPort, 0);
    std::printf("[ punch ] %s: %lld ms\n", c.name, static_cast<long long>(run.PunchMs()));
    EXPECT_EQ(RoundTrip(info->tcpListenPort, "ping through the hole"), "ping through the hole");
    EXPECT_EQ(peers.echo.ClientIds().front(), PunchPeers::kServerId);

    EXPECT_EQ(run.daemon().Stop(), 0);
    EXPECT_EQ(run.WaitReturned(kHangMs), 0);
    EXPECT_TRUE(peers.nas.WaitControlFrame([](const nasrelay::ControlFrame& f) { return f.event == 4; }, kHangMs))
        << "every end of the relay sends the close-all frame";
    EXPECT_EQ(run.daemon().GetInfo().status, RD_STOPPED);
    EXPECT_EQ(run.callbacks(), 1);
  }
}

// A NAS whose handshakes begin the moment the echo servers name us (as
// soon as, or before, our rendezvous socket is made and watched): the
// rendezvous completes every time, in a few hundred milliseconds rather
// than at the punch's deadline. Many punches in a row, no pause anywhere,
// so that every order of the two ends' first packets comes up.
TEST(PunchTest, ARendezvousTheNasBeginsAtOnceConnectsEveryTime) {
  constexpr int kPunches = 20;
  for (int i = 0; i < kPunches; ++i) {
    SCOPED_TRACE("punch " + std::to_string(i));
    TcpEchoPort echo_port;
    PunchPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(&error)) << error;
    ASSERT_TRUE(peers.StartNas(nasrelay::ConnectMode::kRendezvous, echo_port.port(),
                               /*wait_for_client_handshake=*/false));
    DaemonRun run;
    run.Start(peers.Options());
    const auto info = run.WaitPunch(kHangMs);
    ASSERT_TRUE(info.has_value());
    ASSERT_EQ(info->errCode, ERR_SUCCESS);
    // Well inside the 30 s deadline that a connection UDT never reported
    // ran into.
    EXPECT_LT(run.PunchMs(), 10000);
    EXPECT_EQ(RoundTrip(info->tcpListenPort, "through at once"), "through at once");
    EXPECT_EQ(run.daemon().Stop(), 0);
    EXPECT_EQ(run.WaitReturned(kHangMs), 0);
  }
}

TEST(PunchTest, EchoListRequestIsFourLinesOfJson) {
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error, R"({"errno": 0, "sites": [], "port": 1})")) << error;
  RELAYDAEMON_CONFIG config;
  config.prestartMsTimeout = 2000;
  DaemonRun run(config);
  run.Start(peers.Options());
  ASSERT_TRUE(run.WaitPunch(kHangMs).has_value());
  const auto bodies = peers.relay.RawBodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], "{\n\"version\":\"1\",\n\"command\":\"get_echo_list\"\n}\n");
}

TEST(PunchTest, FailuresOfTheEchoListRequest) {
  // A port where nothing listens: bound, never listening.
  const int reserved = platform::sockets::CreateTcp(platform::sockets::Family::kIPv4);
  ASSERT_EQ(platform::sockets::BindIpv4(reserved, "127.0.0.1", 0), 0);
  std::string ignored;
  int refused_port = 0;
  ASSERT_EQ(platform::sockets::LocalAddress(reserved, &ignored, &refused_port), 0);

  struct Case {
    const char* name;
    const char* echo_list;
    bool refused;
    RELAYDAEMON_CODE want;
  };
  const Case kCases[] = {
      {"errno 1", R"({"errno": 1, "sites": ["127.0.0.1"], "port": 7})", false, ERR_GETPUNCHLIST_RESPONSE},
      {"port as text", R"({"errno": 0, "sites": ["127.0.0.1"], "port": "7"})", false, ERR_GETPUNCHLIST_RESPONSE},
      {"port out of range", R"({"errno": 0, "sites": ["127.0.0.1"], "port": 70000})", false,
       ERR_GETPUNCHLIST_RESPONSE},
      {"sites not an array", R"({"errno": 0, "sites": "127.0.0.1", "port": 7})", false, ERR_GETPUNCHLIST_RESPONSE},
      {"not JSON", R"({"_raw": "<html>busy</html>"})", false, ERR_GETPUNCHLIST_RESPONSE},
      {"a JSON array", R"({"_raw": "[1, 2]"})", false, ERR_GETPUNCHLIST_RESPONSE},
      {"connection refused", R"({"errno": 0, "sites": [], "port": 7})", true, ERR_GETPUNCHLIST_FAILED},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PunchPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(&error, c.echo_list)) << error;
    RELAYDAEMON_OPTIONS options = peers.Options();
    if (c.refused) options.globalServerUrl = "http://127.0.0.1:" + std::to_string(refused_port) + "/Serv.php";
    DaemonRun run;
    run.Start(options);
    const auto info = run.WaitPunch(kHangMs);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->errCode, c.want);
    EXPECT_EQ(info->status, RD_HP_FAILED);
    EXPECT_EQ(info->tcpListenPort, -1);
    EXPECT_EQ(run.WaitReturned(kHangMs), -1);
    EXPECT_EQ(run.daemon().GetInfo().status, RD_HP_FAILED) << "a failed punch keeps its state";
    EXPECT_EQ(peers.echo.RequestsWithCode(1), 0);
  }
  platform::sockets::Close(reserved);
}

TEST(PunchTest, EchoRepliesThatDoNotCountAreIgnoredUntilTheDeadline) {
  struct Case {
    const char* name;
    relayservice::EchoFault fault;
  };
  const Case kCases[] = {
      {"from an unlisted sender", relayservice::EchoFault::kFromElsewhere},
      {"one byte short", relayservice::EchoFault::kBadLength},
      {"another code", relayservice::EchoFault::kBadCode},
      {"a broken check", relayservice::EchoFault::kBadCheck},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TcpEchoPort echo_port;
    PunchPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(&error)) << error;
    peers.echo.SetFault(0, c.fault);
    peers.echo.SetFault(1, c.fault);
    ASSERT_TRUE(peers.StartNas(nasrelay::ConnectMode::kRendezvous, echo_port.port()));
    RELAYDAEMON_CONFIG config;
    config.prestartMsTimeout = 1500;
    DaemonRun run(config);
    run.Start(peers.Options());
    const auto info = run.WaitPunch(kHangMs);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->errCode, ERR_GETPUNCH_TIMEOUT);
    EXPECT_GE(run.PunchMs(), 1400);
  }
}

TEST(PunchTest, SilentEchoServersEndThePunchAtThirtySeconds) {
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error)) << error;
  peers.echo.SetFault(0, relayservice::EchoFault::kSilent);
  peers.echo.SetFault(1, relayservice::EchoFault::kSilent);
  DaemonRun run;
  run.Start(peers.Options());
  const auto info = run.WaitPunch(kHangMs);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->errCode, ERR_GETPUNCH_TIMEOUT);
  EXPECT_GE(run.PunchMs(), 29000);
  EXPECT_LE(run.PunchMs(), 31000);
}

TEST(PunchTest, StopDuringAStalledListRequestReturnsAtOnce) {
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error, R"({"_stall": true})")) << error;
  DaemonRun run;
  run.Start(peers.Options());
  const auto until = Clock::now() + std::chrono::milliseconds(kHangMs);
  while (peers.relay.CountCommand("get_echo_list") == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(peers.relay.CountCommand("get_echo_list"), 1u);
  const auto t = Clock::now();
  EXPECT_EQ(run.daemon().Stop(), 0);
  const int64_t ms = MsSince(t);
  std::printf("[ stop ] during a stalled list request: %lld ms\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 5000) << "the request must be aborted, not left to its 30 s";
  EXPECT_EQ(run.callbacks(), 0) << "no callback while stopping";
  EXPECT_EQ(run.daemon().GetInfo().status, RD_STOPPED);
}

TEST(PunchTest, AStalledListRequestEndsAtTheDeadlineEvenUnderASecondLeft) {
  // 800 ms: whole seconds would make it 0, which curl takes for "no limit".
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error, R"({"_stall": true})")) << error;
  RELAYDAEMON_CONFIG config;
  config.prestartMsTimeout = 800;
  DaemonRun run(config);
  run.Start(peers.Options());
  const auto info = run.WaitPunch(kHangMs);
  ASSERT_TRUE(info.has_value()) << "the request outlived its deadline";
  EXPECT_EQ(info->errCode, ERR_GETPUNCHLIST_FAILED);
  EXPECT_GE(run.PunchMs(), 700);
}

TEST(PunchTest, StopBeforeStartWaitsAboutThreeSecondsAndStartThenEndsWithoutCallback) {
  DaemonRun run;
  const auto t = Clock::now();
  EXPECT_EQ(run.daemon().Stop(), -1);
  const int64_t ms = MsSince(t);
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 10000);
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error)) << error;
  run.Start(peers.Options());
  EXPECT_EQ(run.WaitReturned(kHangMs), -1);
  EXPECT_EQ(run.callbacks(), 0);
  EXPECT_EQ(run.daemon().GetInfo().status, RD_STOPPED);
  EXPECT_EQ(peers.relay.CountCommand("get_echo_list"), 0u);
}

TEST(PunchTest, ServerIdOver127BytesFailsThePunchUncut) {
  PunchPeers peers;
  std::string error;
  ASSERT_TRUE(peers.Start(&error)) << error;
  RELAYDAEMON_OPTIONS options = peers.Options();
  options.fernlinkId = std::string(127, 'n') + "X";
  DaemonRun run;
  run.Start(options);
  const auto info = run.WaitPunch(kHangMs);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->errCode, ERR_GETPUNCH_RESPONSE);
  EXPECT_EQ(peers.echo.RequestsWithCode(1), 0) << "no echo server is asked for a cut id";
}

// An empty datagram toward the NAS's external endpoint, with its TTL.
struct PreOpenCatcher {
  PreOpenCatcher() {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    const int one = 1;
    setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &one, sizeof one);
    bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~PreOpenCatcher() { close(fd); }
  // The TTL of the next datagram, -1 when none came within `timeout_ms`;
  // `*length` its size.
  int NextTtl(int timeout_ms, long* length) {
    if (platform::sockets::WaitReadable(fd, timeout_ms * 1000LL) <= 0) return -1;
    char data[64], control[64];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    *length = recvmsg(fd, &msg, 0);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) {
        int ttl;
        std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        return ttl;
      }
    }
    return 0;
  }
  int fd = -1;
  uint16_t port = 0;
};

TEST(PunchTest, PreOpeningDatagramOnlyWithAnAddressAndAPort) {
  struct Case {
    const char* name;
    bool address, port;
  };
  const Case kCases[] = {
      {"address and port", true, true},
      {"no address", false, true},
      {"no port", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TcpEchoPort echo_port;
    PunchPeers peers;
    std::string error;
    ASSERT_TRUE(peers.Start(&error)) << error;
    ASSERT_TRUE(peers.StartNas(nasrelay::ConnectMode::kRendezvous, echo_port.port()));
    PreOpenCatcher catcher;
    RELAYDAEMON_OPTIONS options = peers.Options();
    options.bhExternalIp = c.address ? "127.0.0.1" : "";
    options.udpPunchPort = c.port ? catcher.port : 0;
    DaemonRun run;
    run.Start(options);
    const auto info = run.WaitPunch(kHangMs);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->errCode, ERR_SUCCESS);
    long length = -1;
    const int ttl = catcher.NextTtl(c.address && c.port ? 5000 : 200, &length);
    if (c.address && c.port) {
      EXPECT_EQ(ttl, 3) << "a short time-to-live keeps the datagram from the NAS";
      EXPECT_EQ(length, 0);
    } else {
      EXPECT_EQ(ttl, -1) << "nothing to pre-open";
    }
  }
}

// UDT closes the UDP socket of a socket it lets go before it stops the
// thread that reads it, and that thread reads the same descriptor number a
// while longer: a descriptor opened meanwhile with that number would lose
// its bytes to it (a control connection's reply was seen going that way).
// So the UDP socket under each UDT socket of ours sits far above the
// numbers the process's own descriptors get.
TEST(PunchTest, TheUdpSocketUnderAUdtSocketIsOutOfReachOfTheNextDescriptors) {
  UDT::startup();
  for (const bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "listener" : "rendezvous");
    const int u = listening ? Socket::create_udt_listen_socket(0) : Socket::create_udt_channel_socket(0);
    ASSERT_GE(u, 0);
    sockaddr_in bound{};
    int bound_len = sizeof bound;
    ASSERT_NE(UDT::getsockname(u, reinterpret_cast<sockaddr*>(&bound), &bound_len), UDT::ERROR);
    // The process's UDP socket on that port.
    int udp = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      const int fd = std::atoi(entry.path().filename().c_str());
      int type = 0;
      socklen_t type_len = sizeof type;
      sockaddr_in local{};
      socklen_t local_len = sizeof local;
      if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) == 0 && type == SOCK_DGRAM &&
          getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 && local.sin_family == AF_INET &&
          local.sin_port == bound.sin_port)
        udp = fd;
    }
    ASSERT_GE(udp, 0) << "no UDP socket on the UDT socket's port";
    const int next = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(next, 0);
    EXPECT_GT(udp, next + 100) << "the next descriptor is " << next;
    close(next);
    UDT::close(u);
  }
}

}  // namespace
}  // namespace LibPunch
