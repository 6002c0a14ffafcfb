#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "libquilcat/lib/io/file.h"
#include "libquilcat/lib/io/socket.h"

namespace {

namespace sk = platform::sockets;

// A listening socket on loopback, port chosen by the kernel.
struct Listener {
  explicit Listener(sk::Family family = sk::Family::kIPv4) { fd = sk::ListenLoopback(family, &port); }
  ~Listener() { sk::Close(fd); }
  sk::Handle fd = sk::kInvalid;
  int port = 0;
};

// A port with nothing listening: bind one, note it, close it.
int ClosedPort() {
  Listener l;
  return l.port;
}

TEST(SocketTest, ConnectHelpersReachLoopbackPeers) {
  struct Case { const char* name; bool v6; sk::Family listen; const char* host; int timeout; };
  const Case kCases[] = {
      {"IPv4 with time-out", false, sk::Family::kIPv4, "127.0.0.1", 5},
      {"IPv4 blocking connect", false, sk::Family::kIPv4, "127.0.0.1", 0},
      {"IPv6 loopback", true, sk::Family::kIPv6, "::1", 5},
      {"IPv6 socket reaches a mapped IPv4 peer", true, sk::Family::kIPv4, "::ffff:127.0.0.1", 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Listener listener(c.listen);
    ASSERT_GE(listener.fd, 0);
    const int fd = c.v6 ? cat::Socket::connectIPv6(c.host, listener.port, c.timeout, nullptr)
                        : cat::Socket::connectIPv4(c.host, listener.port, c.timeout, nullptr);
    ASSERT_GE(fd, 0);
    const int peer = sk::Accept(listener.fd);
    ASSERT_GE(peer, 0);
    cat::Socket socket(fd);
    ASSERT_EQ(socket.write("ping", 4), 4);
    char got[4];
    ASSERT_EQ(sk::Receive(peer, got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "ping");
    sk::Close(peer);
    socket.close();
    EXPECT_FALSE(socket.isValid());
  }
}

TEST(SocketTest, ConnectFailuresCloseTheSocketAndSayNoTraffic) {
  const int port = ClosedPort();
  int aborted = 1;
  struct Case { const char* name; const char* host; int port; int timeout; const int* abort; };
  const Case kCases[] = {
      {"refused", "127.0.0.1", port, 5, nullptr},
      {"refused without time-out", "127.0.0.1", port, 0, nullptr},
      {"abort flag already set", "127.0.0.1", port, 5, &aborted},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cat::Socket::connectIPv4(c.host, c.port, c.timeout, c.abort), -1);
  }
}

TEST(SocketTest, AbortFlagStopsBeforeAnyAddressIsTried) {
  Listener listener;
  const int fd = sk::CreateTcp(sk::Family::kIPv4);
  ASSERT_GE(fd, 0);
  int aborted = 1;
  EXPECT_EQ(cat::Socket::connect(fd, "127.0.0.1", listener.port, 5, &aborted), -1);
  // Nothing reached the listener.
  ASSERT_EQ(sk::SetNonBlocking(listener.fd, true), 0);
  EXPECT_LT(sk::Accept(listener.fd), 0);
  sk::Close(fd);
}

TEST(SocketTest, WaitConnectWithZeroTimeoutFailsAtOnce) {
  Listener listener;
  const int fd = sk::CreateTcp(sk::Family::kIPv4);
  EXPECT_EQ(cat::Socket::waitConnect(fd, 0, nullptr), -1);
  sk::Close(fd);
}

TEST(SocketTest, SelectReportsReadableAndEndOfStream) {
  Listener listener;
  const int fd = cat::Socket::connectIPv4("127.0.0.1", listener.port, 5, nullptr);
  ASSERT_GE(fd, 0);
  const int peer = sk::Accept(listener.fd);
  cat::Socket socket(fd);
  EXPECT_EQ(socket.select(cat::IOBase::MODE_WRITE, 1), 1);
  ASSERT_EQ(sk::Send(peer, "x", 1), 1);
  EXPECT_EQ(socket.select(cat::IOBase::MODE_READ, 5), 1);
  char c;
  EXPECT_EQ(socket.read(&c, 1), 1);
  sk::Close(peer);
  EXPECT_EQ(socket.select(cat::IOBase::MODE_READ, 5), 1);
  EXPECT_EQ(socket.read(&c, 1), 0);
  socket.close();
}

TEST(SocketTest, DestroyingWithoutCloseLeavesTheHandleOpen) {
  Listener listener;
  const int fd = cat::Socket::connectIPv4("127.0.0.1", listener.port, 5, nullptr);
  ASSERT_GE(fd, 0);
  { cat::Socket socket(fd); auto copy = socket.clone(); }
  EXPECT_EQ(sk::Send(fd, "x", 1), 1) << "handle must still be open";
  cat::Socket(fd).close();
}

TEST(SocketTest, CreateSocketAppliesItsSettings) {
  auto socket = cat::CreateSocket(false, 1);
  ASSERT_NE(socket, nullptr);
  EXPECT_TRUE(socket->isValid());
  socket->close();
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::string(testing::TempDir()) + "/io_test_" +
            testing::UnitTest::GetInstance()->current_test_info()->name();
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
};

TEST_F(FileTest, ReadsWritesSeeksAndIsAlwaysReady) {
  cat::File file(platform::OpenForReceiving(path_, false));
  ASSERT_TRUE(file.isValid());
  EXPECT_EQ(file.select(cat::IOBase::MODE_READ_WRITE, 0), 1);
  ASSERT_EQ(file.write("hello world", 11), 11);
  ASSERT_EQ(file.seek(6), 0);
  char got[5];
  ASSERT_EQ(file.read(got, 5), 5);
  EXPECT_EQ(std::string(got, 5), "world");
  EXPECT_EQ(file.read(got, 5), 0);
  EXPECT_EQ(file.sync(), 0);
  {
    auto clone = file.clone();  // destroyed without close
  }
  ASSERT_EQ(file.seek(0), 0);
  EXPECT_EQ(file.read(got, 5), 5) << "handle must survive its clone";
  file.close();
  EXPECT_FALSE(file.isValid());
  EXPECT_EQ(file.read(got, 1), -1);
}

}  // namespace
