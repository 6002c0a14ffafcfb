// The relay loop against the stand-in NAS relay end, on loopback.
#include <gtest/gtest.h>
#include <udt/udt.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "client/libpunch/relay-agent.h"
#include "client/libpunch/testing/punch-rig.h"
#include "client/libpunch/udtrelaydaemon.h"
#include "lib/platform/socket.h"

namespace LibPunch {
namespace {

using libpunchtest::DaemonRun;
using libpunchtest::PunchPeers;
using libpunchtest::Relay;
using libpunchtest::TcpEchoPort;
namespace ss = platform::sockets;

constexpr int kHangMs = 120000;

// True when the peer closes `fd` within the hang limit (bytes are skipped).
bool SeesEnd(int fd) {
  char buf[4096];
  for (;;) {
    if (ss::WaitReadable(fd, static_cast<int64_t>(kHangMs) * 1000) <= 0) return false;
    const long n = ss::Receive(fd, buf, sizeof buf);
    if (n <= 0) return true;
  }
}

TEST(RelayLoopTest, ConnectAndCloseGivesOpenThenCloseForOneSession) {
  TcpEchoPort echo_port;
  Relay relay(echo_port.port());
  ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
  ss::Close(relay.Connect());
  ASSERT_TRUE(relay.NasSaw(1, RELAY_EVENT_CLOSE));
  const auto frames = relay.peers.nas.ControlFrames();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames[0].session, 1);
  EXPECT_EQ(frames[0].event, RELAY_EVENT_OPEN);
  EXPECT_EQ(frames[1].session, 1);
  EXPECT_EQ(frames[1].event, RELAY_EVENT_CLOSE);
}

TEST(RelayLoopTest, CloseFromTheNasEndsTheSessionAndIsAnswered) {
  TcpEchoPort echo_port;
  Relay relay(echo_port.port());
  ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
  const int fd = relay.Connect();
  const uint16_t session = relay.WaitOpened(1);
  ASSERT_NE(session, 0);
  relay.peers.nas.CloseSession(session);
  EXPECT_TRUE(SeesEnd(fd)) << "the local connection is closed";
  EXPECT_TRUE(relay.NasSaw(session, RELAY_EVENT_CLOSE)) << "the close is answered";
  ss::Close(fd);
  // The relay itself goes on.
  const int again = relay.Connect();
  const char ping[] = "still here";
  ASSERT_EQ(ss::Send(again, ping, sizeof ping), static_cast<long>(sizeof ping));
  char back[sizeof ping] = {};
  size_t got = 0;
  while (got < sizeof ping && ss::WaitReadable(again, 10 * 1000 * 1000) > 0) {
    const long n = ss::Receive(again, back + got, sizeof ping - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  EXPECT_STREQ(back, ping);
  ss::Close(again);
}

TEST(RelayLoopTest, CloseAllOrABadHeaderEndsEverySessionAndTheRelay) {
  struct Case {
    const char* name;
    bool bad_header;
  };
  const Case kCases[] = {{"close-all frame", false}, {"header with a wrong check", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TcpEchoPort echo_port;
    Relay relay(echo_port.port());
    ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
    const int a = relay.Connect(), b = relay.Connect();
    ASSERT_NE(relay.WaitOpened(2), 0);
    if (c.bad_header) {
      relay.peers.nas.SendBadHeader();
    } else {
      relay.peers.nas.SendCloseAll();
    }
    EXPECT_TRUE(SeesEnd(a));
    EXPECT_TRUE(SeesEnd(b));
    EXPECT_EQ(relay.run.WaitReturned(kHangMs), 0);
    EXPECT_EQ(relay.run.daemon().GetInfo().status, RD_STOPPED);
    EXPECT_EQ(relay.run.daemon().Stop(), 0) << "a stop after the end keeps the final state";
    EXPECT_EQ(relay.run.daemon().GetInfo().status, RD_STOPPED);
    EXPECT_EQ(ss::ConnectBlocking("127.0.0.1", relay.port), -ECONNREFUSED) << "the local listener is gone";
    if (c.bad_header) EXPECT_TRUE(relay.NasSaw(0, RELAY_EVENT_CLOSE_ALL)) << "the relay's end is told";
    ss::Close(a);
    ss::Close(b);
  }
}

// A TCP port that writes without end to every connection.
class FloodPort {
 public:
  FloodPort() {
    int port = 0;
    listener_ = ss::ListenLoopback(ss::Family::kIPv4, &port);
    port_ = static_cast<uint16_t>(port);
    thread_ = std::thread([this] {
      const int fd = ss::Accept(listener_);
      if (fd < 0 || stopping_) return;
      conn_ = fd;
      std::vector<char> block(65536, 'f');
      while (!stopping_) {
        const long n = ss::Send(fd, block.data(), block.size());
        if (n <= 0) break;
        sent_ += static_cast<uint64_t>(n);
      }
      closed_ = true;
    });
  }
  ~FloodPort() {
    stopping_ = true;
    if (conn_ >= 0) (void)ss::Shutdown(conn_);
    (void)ss::Shutdown(listener_);
    ss::Close(ss::ConnectBlocking("127.0.0.1", port_));
    thread_.join();
    ss::Close(conn_);
    ss::Close(listener_);
  }
  uint16_t port() const { return port_; }
  bool closed() const { return closed_; }

 private:
  int listener_ = -1;
  std::atomic<int> conn_{-1};
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false}, closed_{false};
  std::atomic<uint64_t> sent_{0};
  std::thread thread_;
};

// A TCP port that answers each connection with `bytes` bytes and closes it
// at once, so that the NAS's close follows its last data frames closely.
class AnswerThenClosePort {
 public:
  explicit AnswerThenClosePort(size_t bytes) {
    int port = 0;
    listener_ = ss::ListenLoopback(ss::Family::kIPv4, &port);
    port_ = static_cast<uint16_t>(port);
    thread_ = std::thread([this, bytes] {
      const int fd = ss::Accept(listener_);
      if (fd < 0 || stopping_) return ss::Close(fd), void();
      std::string data(bytes, '\0');
      for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<char>(i * 31 + 7);
      size_t done = 0;
      while (done < bytes) {
        const long n = ss::Send(fd, data.data() + done, bytes - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ss::Close(fd);
    });
  }
  ~AnswerThenClosePort() {
    stopping_ = true;
    ss::Close(ss::ConnectBlocking("127.0.0.1", port_));
    thread_.join();
    ss::Close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

TEST(RelayLoopTest, DataRightBeforeTheNasCloseReachesTheLocalConnection) {
  constexpr size_t kBytes = 300000;
  AnswerThenClosePort answer(kBytes);
  Relay relay(answer.port());
  ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
  const int fd = relay.Connect();
  std::string got;
  char buf[65536];
  while (ss::WaitReadable(fd, static_cast<int64_t>(kHangMs) * 1000) > 0) {
    const long n = ss::Receive(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ss::Close(fd);
  ASSERT_EQ(got.size(), kBytes) << "the session ended before its last bytes were written";
  for (size_t i = 0; i < kBytes; ++i) ASSERT_EQ(got[i], static_cast<char>(i * 31 + 7)) << "byte " << i;
}

TEST(RelayLoopTest, ALocalClientThatNeverReadsHasItsSessionEndedAtTheCap) {
  FloodPort flood;
  RELAYDAEMON_CONFIG config;
  config.maxLocalQueueBytes = 2 << 20;
  Relay relay(flood.port(), config);
  ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
  const int fd = relay.Connect();
  const uint16_t session = relay.WaitOpened(1);
  ASSERT_NE(session, 0);
  // The client reads nothing; the relay queues up to the cap, then ends
  // the session and tells the NAS.
  EXPECT_TRUE(relay.NasSaw(session, RELAY_EVENT_CLOSE));
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
  while (!flood.closed() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(flood.closed()) << "the NAS end's connection to the source ended";
  ss::Close(fd);
}

TEST(RelayLoopTest, SessionIdsWrapPastZeroAndPastIdsInUse) {
  TcpEchoPort echo_port;
  RELAYDAEMON_CONFIG config;
  config.firstSessionId = 65535;
  Relay relay(echo_port.port(), config);
  ASSERT_TRUE(relay.ok) << "punch code " << relay.code;
  const int a = relay.Connect();
  EXPECT_EQ(relay.WaitOpened(1), 65535);
  const int b = relay.Connect();
  EXPECT_EQ(relay.WaitOpened(2), 1) << "0 is the close-all frame's";
  ss::Close(a);
  ss::Close(b);

  // Past ids in use, after a whole turn of the counter.
  platform::ReadinessSet ready;
  UdtRelayClient client(UDT::socket(AF_INET, SOCK_STREAM, 0));
  for (int session : {2, 3, 5}) {
    int pair[2];
    ASSERT_EQ(ss::MakeConnectedPair(&pair[0], &pair[1]), 0);
    ss::Close(pair[1]);
    client.InsertTcpPeerClient(std::make_unique<TcpPeerClient>(pair[0], &ready, session, ID_LARKSPAN));
  }
  uint16_t counter = 65535;
  EXPECT_EQ(client.NextFreeSessionId(&counter), 65535);
  EXPECT_EQ(client.NextFreeSessionId(&counter), 1);
  EXPECT_EQ(client.NextFreeSessionId(&counter), 4);
  EXPECT_EQ(client.NextFreeSessionId(&counter), 6);
}

TEST(RelayLoopTest, ReadingAConnectionPausesAtFourQueuedFramesAndResumesAtNone) {
  UDT::startup();
  platform::ReadinessSet ready;
  UdtRelayClient relay(UDT::socket(AF_INET, SOCK_STREAM, 0));
  int pair[2];
  ASSERT_EQ(ss::MakeConnectedPair(&pair[0], &pair[1]), 0);
  auto owned = std::make_unique<TcpPeerClient>(pair[0], &ready, 7, ID_LARKSPAN);
  TcpPeerClient* peer = owned.get();
  peer->SetEvent(kEventsReadError);
  relay.InsertTcpPeerClient(std::move(owned));
  auto reading = [&] { return (peer->GetEvent() & UDT_EPOLL_IN) != 0; };
  for (int queued = 1; queued <= 3; ++queued) {
    relay.IncSessionBuffer(peer);
    EXPECT_TRUE(reading()) << queued << " queued";
  }
  relay.IncSessionBuffer(peer);
  EXPECT_FALSE(reading()) << "four queued";
  for (int left = 3; left >= 1; --left) {
    relay.DescSessionBuffer(peer);
    EXPECT_FALSE(reading()) << left << " left";
  }
  relay.DescSessionBuffer(peer);
  EXPECT_TRUE(reading()) << "all sent";
  relay.DescSessionBuffer(peer);
  EXPECT_TRUE(relay.IsSessionBufferEmpty(7)) << "never below zero";
  ss::Close(pair[1]);
}

}  // namespace
}  // namespace LibPunch
