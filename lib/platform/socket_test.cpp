#include "lib/platform/socket.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/platform/peer-uid.h"

namespace sk = platform::sockets;

namespace {

// Every failure comes back as the negative errno, never as -1 plus a
// thread-local error to fetch.
TEST(SocketConventionTest, FailuresAreNegativeErrnoValues) {
  uint16_t port = 0;
  const sk::Handle listener = sk::ListenLoopback("127.0.0.1", 0, &port);
  ASSERT_GE(listener, 0);
  ASSERT_NE(port, 0);
  const sk::Handle socket = sk::CreateTcp(sk::Family::kIPv4);
  ASSERT_GE(socket, 0);

  struct Case {
    const char* name;
    long got;
    long want;
  };
  ASSERT_EQ(sk::SetNonBlocking(listener, true), 0);
  const Case cases[] = {
      {"connect to a text that is no address", sk::ConnectStart(socket, "not an address", port), -EINVAL},
      {"listen on an address that is not loopback", sk::ListenLoopback("10.1.2.3", 0, nullptr), -EINVAL},
      {"accept with nothing pending", sk::Accept(listener), -EAGAIN},
      {"receive on a closed descriptor", sk::Receive(1 << 20, nullptr, 0), -EBADF},
      {"bind to a host name", sk::BindIpv4(socket, "localhost", 0), -EINVAL},
      {"close of no socket", sk::Close(sk::kInvalid), 0},
      {"wait on no socket", sk::WaitReadable(sk::kInvalid, 0), -EBADF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(platform::ErrorText(-EPIPE), platform::ErrorText(EPIPE));
  EXPECT_TRUE(sk::IsRetryable(-EINTR));
  EXPECT_FALSE(sk::IsRetryable(EINTR)) << "results are negative";
  EXPECT_TRUE(sk::IsWouldBlock(-EINPROGRESS));
  EXPECT_EQ(sk::Close(socket), 0);
  EXPECT_EQ(sk::Close(listener), 0);
}

TEST(SocketConventionTest, RefusedConnectReportsItsPendingError) {
  uint16_t port = 0;
  const sk::Handle listener = sk::ListenLoopback("127.0.0.1", 0, &port);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(sk::Close(listener), 0);  // nobody listens on the port any more

  const sk::Handle socket = sk::CreateTcp(sk::Family::kIPv4);
  ASSERT_GE(socket, 0);
  ASSERT_EQ(sk::SetNonBlocking(socket, true), 0);
  const int started = sk::ConnectStart(socket, "127.0.0.1", port);
  if (started == 1) {
    ASSERT_EQ(sk::WaitWritable(socket, 5000000), 1);
    EXPECT_EQ(sk::PendingError(socket), -ECONNREFUSED);
  } else {
    EXPECT_EQ(started, -ECONNREFUSED);
  }
  EXPECT_EQ(sk::ConnectBlocking("127.0.0.1", port), -ECONNREFUSED);
  (void)sk::Close(socket);
}

TEST(SocketConventionTest, BytesTravelAndAClosedPeerIsEpipe) {
  sk::Handle a = sk::kInvalid, b = sk::kInvalid;
  ASSERT_EQ(sk::MakeConnectedPair(&a, &b), 0);
  EXPECT_EQ(sk::Send(a, "hello", 5), 5);
  char buffer[8] = {};
  EXPECT_EQ(sk::Peek(b, buffer, sizeof buffer), 5);
  EXPECT_EQ(sk::Receive(b, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  ASSERT_EQ(sk::Close(b), 0);
  EXPECT_EQ(sk::Send(a, "x", 1), -EPIPE) << "and no SIGPIPE ends the test";
  EXPECT_EQ(sk::Close(a), 0);
}

// 1 when `h` sends small segments at once (TCP_NODELAY), 0 when it holds
// them back, -1 when the option cannot be read.
int NoDelayOf(sk::Handle h) {
  int value = 0;
  socklen_t length = sizeof(value);
  if (getsockopt(h, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) return -1;
  return value != 0 ? 1 : 0;
}

// Every way the system gets a TCP socket, for connecting or by accepting,
// gives one without Nagle's delay: a reply's small last segment must not
// wait about 40 ms for the peer's delayed acknowledgement.
TEST(SocketConventionTest, EveryConnectedOrAcceptedSocketHasNoDelay) {
  for (const sk::Family family : {sk::Family::kIPv4, sk::Family::kIPv6}) {
    const char* address = family == sk::Family::kIPv6 ? "::1" : "127.0.0.1";
    SCOPED_TRACE(address);
    int port = 0;
    const sk::Handle listener = sk::ListenLoopback(family, &port);
    if (listener < 0 && family == sk::Family::kIPv6) continue;  // no IPv6 loopback here
    ASSERT_GE(listener, 0);

    const sk::Handle blocking = sk::ConnectBlocking(address, port);
    ASSERT_GE(blocking, 0);
    EXPECT_EQ(NoDelayOf(blocking), 1) << "ConnectBlocking";
    const sk::Handle accepted = sk::Accept(listener);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(NoDelayOf(accepted), 1) << "Accept";

    const sk::Handle created = sk::CreateTcp(family);
    ASSERT_GE(created, 0);
    EXPECT_EQ(NoDelayOf(created), 1) << "CreateTcp, before its connect";
    ASSERT_EQ(sk::ConnectStart(created, address, port), 0);
    EXPECT_EQ(NoDelayOf(created), 1) << "CreateTcp, connected";
    int error = 0;
    const int by_peer_check = platform::AcceptConnection(listener, &error);
    ASSERT_GE(by_peer_check, 0) << error;
    EXPECT_EQ(NoDelayOf(by_peer_check), 1) << "AcceptConnection";

    for (const sk::Handle h : {blocking, accepted, created, by_peer_check, listener}) (void)sk::Close(h);
  }
}

// A notification's socket is non-blocking from the start and connects
// like any other.
TEST(SocketConventionTest, NonBlockingSocketIsMadeSoAndConnects) {
  int port = 0;
  const sk::Handle listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  const sk::Handle h = sk::CreateTcpNonBlocking(sk::Family::kIPv4);
  ASSERT_GE(h, 0);
  EXPECT_EQ(sk::IsNonBlocking(h), 1);
  const int started = sk::ConnectStart(h, "127.0.0.1", port);
  ASSERT_TRUE(started == 0 || started == 1) << started;
  EXPECT_EQ(sk::WaitWritable(h, 5000000), 1);
  EXPECT_EQ(sk::PendingError(h), 0);
  for (const sk::Handle s : {h, listener}) (void)sk::Close(s);
}

// One kept query answers a run of questions, each about its own
// connection: an answer is never carried over to the next question, the
// gone listeners and peers included.
TEST(SocketOwnerQueryTest, OneQueryAnswersEachConnectionOnItsOwn) {
  platform::SocketOwnerQuery query;
  const uint32_t me = static_cast<uint32_t>(geteuid());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int port = 0;
    const sk::Handle listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    ASSERT_GE(listener, 0);
    const sk::Handle client = sk::ConnectBlocking("127.0.0.1", port);
    ASSERT_GE(client, 0);
    uint32_t uid = me + 1;
    EXPECT_EQ(query.ListenerUserId(client, &uid), 0) << "queued at the listener";
    EXPECT_EQ(uid, me);
    const sk::Handle accepted = sk::Accept(listener);
    ASSERT_GE(accepted, 0);
    uid = me + 1;
    EXPECT_EQ(query.PeerUserId(accepted, &uid), 0) << "the client seen from the accepted end";
    EXPECT_EQ(uid, me);
    uid = me + 1;
    EXPECT_EQ(query.ListenerUserId(client, &uid), 0) << "accepted";
    EXPECT_EQ(uid, me);
    // Both ends of the listener's side gone: nobody owns what answered.
    (void)sk::Close(accepted);
    (void)sk::Close(listener);
    uid = me + 1;
    EXPECT_EQ(query.ListenerUserId(client, &uid), -2);
    EXPECT_EQ(uid, me + 1) << "untouched on failure";
    EXPECT_EQ(query.ListenerUserId(sk::kInvalid, &uid), -1) << "no socket";
    (void)sk::Close(client);
  }
}

TEST(SocketConventionTest, BlockingModeAndSendTimeoutReadBackAsSet) {
  sk::Handle a = sk::kInvalid, b = sk::kInvalid;
  ASSERT_EQ(sk::MakeConnectedPair(&a, &b), 0);
  ASSERT_EQ(sk::SetNonBlocking(a, true), 0);
  EXPECT_EQ(sk::IsNonBlocking(a), 1);
  ASSERT_EQ(sk::SetNonBlocking(a, false), 0);
  EXPECT_EQ(sk::IsNonBlocking(a), 0);
  int64_t timeout_us = -1;
  ASSERT_EQ(sk::GetSendTimeout(a, &timeout_us), 0);
  EXPECT_EQ(timeout_us, 0) << "a new socket waits for ever";
  ASSERT_EQ(sk::SetSendTimeout(a, 2500000), 0);
  ASSERT_EQ(sk::GetSendTimeout(a, &timeout_us), 0);
  EXPECT_EQ(timeout_us, 2500000);
  EXPECT_EQ(sk::SetSendTimeout(a, -1), -EINVAL);
  EXPECT_EQ(sk::IsNonBlocking(sk::kInvalid), -EBADF);
  EXPECT_EQ(sk::Close(a), 0);
  EXPECT_EQ(sk::Close(b), 0);
}

}  // namespace
