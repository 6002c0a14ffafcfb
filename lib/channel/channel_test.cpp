#include "lib/channel/channel.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/channel/testing/channel-pair.h"
#include "lib/channel/testing/recording-relay.h"
#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/bio/testing/test-certificates.h"
#include "libquilcat/lib/io/socket.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"

namespace {

using cat::testing::Pattern;
using cat::testing::ReceiveAll;
using cat::testing::SendAll;
using larkspan::testing::ChannelPair;
using larkspan::testing::RecordingRelay;
using platform::testing::ChildProcess;
using platform::testing::RunAndCapture;
namespace sk = platform::sockets;
namespace pf = platform;

constexpr size_t kCapacity = 81920;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// `openssl dgst` of a file, lower-case hex.
std::string OpensslDigest(const std::string& algorithm, const std::string& path) {
  const std::string out = RunAndCapture("openssl dgst -" + algorithm + " -r '" + path + "'");
  return out.substr(0, out.find(' '));
}

std::string TempPath(const std::string& name) {
  return std::string(::testing::TempDir()) + "/channel_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + name;
}

// Keeps every report, to show how a transfer was cut.
class RecordingReporter : public Channel::ProgressReporter {
 public:
  void Report(uint64_t n) override {
    Channel::ProgressReporter::Report(n);
    reports.push_back(n);
    total += n;
  }
  std::vector<uint64_t> reports;
  uint64_t total = 0;
};

TEST(ChannelTest, ClosedChannelRefusesIOAndResetsTlsSettings) {
  Channel channel(kCapacity);
  EXPECT_TRUE(channel.IsClosed());
  char byte = 0;
  size_t count = 99;
  EXPECT_EQ(channel.Read(&byte, 0, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(channel.Read(&byte, 1), ERR_IO);
  EXPECT_EQ(channel.Write("x", 1), ERR_IO);
  EXPECT_EQ(channel.FlushWrite(1), -1);
  EXPECT_EQ(channel.FlushWrite(0), -1);
  EXPECT_EQ(channel.GetPeerInfo(nullptr, nullptr), ERR_SYS);
  EXPECT_EQ(channel.GetFd(), -1);
  EXPECT_EQ(channel.ConvertToSSLChannel(false), ERR_IO);
  uint32_t value = 7;
  EXPECT_EQ(channel.ReadInt32(&value), ERR_IO);
  EXPECT_EQ(value, 7u) << "out-value untouched on failure";

  channel.SetAllowUntrust(false);
  channel.SetSSLSignature("ab:cd");
  channel.SetSSLHostname("nas.test");
  channel.Close();
  EXPECT_TRUE(channel.IsAllowingUntrust());
  ustring signature("unchanged");
  EXPECT_EQ(channel.GetPeerSSLSignature(&signature), 0);
  EXPECT_EQ(signature.str(), "unchanged");
}

TEST(ChannelTest, OpenTakesLiteralAddressesOnly) {
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  struct Case { const char* name; const char* ip; int port; int want; };
  const Case kCases[] = {
      {"null address", nullptr, port, ERR_INVAL},
      {"negative port", "127.0.0.1", -1, ERR_INVAL},
      {"host name is not resolved here", "localhost", port, ERR_IO},
      {"three numbers", "127.0.0.1.", port, ERR_IO},
      {"empty text", "", port, ERR_IO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Channel channel(kCapacity);
    EXPECT_EQ(channel.Open(c.ip, c.port), c.want);
    EXPECT_TRUE(channel.IsClosed());
  }
  ASSERT_EQ(sk::SetNonBlocking(listener, true), 0);
  EXPECT_LT(sk::Accept(listener), 0) << "no connection was attempted";
  sk::Close(listener);
}

TEST(ChannelTest, OpensIPv4AndIPv6WithKeepAlive) {
  struct Case { const char* name; sk::Family family; const char* ip; };
  const Case kCases[] = {
      {"IPv4", sk::Family::kIPv4, "127.0.0.1"},
      {"IPv6 loopback", sk::Family::kIPv6, "::1"},
      {"IPv6 in brackets", sk::Family::kIPv6, "[::1]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int port = 0;
    const int listener = sk::ListenLoopback(c.family, &port);
    ASSERT_GE(listener, 0);
    Channel channel(kCapacity);
    ASSERT_EQ(channel.Open(c.ip, port), 0);
    EXPECT_FALSE(channel.IsClosed());
    int on = 0, idle = 0, interval = 0;
    ASSERT_EQ(sk::GetKeepAlive(channel.GetFd(), &on, &idle, &interval), 0);
    EXPECT_NE(on, 0);
    EXPECT_EQ(idle, 150);
    EXPECT_EQ(interval, 10);
    EXPECT_EQ(channel.SetTcpNoDelay(true), 0);
    const int peer = sk::Accept(listener);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(channel.WriteInt32(0x01020304), 0);
    ASSERT_EQ(channel.FlushWrite(0), 0);
    EXPECT_EQ(ReceiveAll(peer, 4), std::string("\x01\x02\x03\x04", 4));
    channel.Close();
    EXPECT_TRUE(channel.IsClosed());
    EXPECT_EQ(channel.SetTcpNoDelay(true), -1);
    sk::Close(peer);
    sk::Close(listener);
  }
}

// The close of a channel whose transfer was given up (Abandon) resets the
// connection: the peer, which takes the bytes slowly, learns at once that
// the transfer is over and gets nothing of what was still queued; a plain
// close of a whole transfer ends it cleanly after the last byte.
TEST(ChannelTest, AnAbandonedChannelsCloseResetsTheConnection) {
  constexpr size_t kBytes = 256 << 10;
  const std::string data(kBytes, 'x');
  for (const bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned mid-transfer" : "closed after the whole transfer");
    int port = 0;
    const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    ASSERT_GE(listener, 0);
    Channel channel(kCapacity);
    ASSERT_EQ(channel.Open("127.0.0.1", port), 0);
    const int peer = sk::Accept(listener);
    ASSERT_GE(peer, 0);
    // Small buffers: the transfer waits on the peer as on a slow server.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(channel.GetFd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);
    ASSERT_EQ(::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small)), 0);
    int abort_flag = 0;
    channel.SetFlag(&abort_flag);
    int written = 0;
    std::thread writer([&] { written = channel.Write(data.data(), data.size()); });
    if (abandon) {
      // Given up once the transfer is stuck behind the peer.
      int queued = 0;
      for (int i = 0; i < 20000 && queued == 0; ++i) {
        if (::ioctl(channel.GetFd(), TIOCOUTQ, &queued) != 0) queued = 0;
        if (queued == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_GT(queued, 0);
      __atomic_store_n(&abort_flag, 1, __ATOMIC_RELAXED);
    }
    // The peer takes what comes until the stream ends: 0 at a clean end,
    // -1 at a reset.
    size_t received = 0;
    ssize_t got = 0;
    int error = 0;
    std::thread reader([&] {
      char buffer[65536];
      do {
        got = ::recv(peer, buffer, sizeof(buffer), 0);
        error = got < 0 ? errno : 0;
        if (got > 0) received += static_cast<size_t>(got);
      } while (got > 0);
    });
    writer.join();
    if (abandon) {
      EXPECT_NE(written, 0) << "the aborted transfer did not fail";
      channel.Abandon();
    } else {
      EXPECT_EQ(written, 0);
      ASSERT_EQ(channel.FlushWrite(0), 0);
    }
    channel.SetFlag(nullptr);
    channel.Close();
    reader.join();
    if (abandon) {
      EXPECT_TRUE(got < 0 && error == ECONNRESET) << "recv " << got << ", errno " << error;
      EXPECT_LT(received, kBytes);
    } else {
      EXPECT_EQ(got, 0) << "errno " << error;
      EXPECT_EQ(received, kBytes);
    }
    sk::Close(peer);
    sk::Close(listener);
  }
  Channel never_opened(kCapacity);
  never_opened.Abandon();  // no socket: nothing to do
  never_opened.Close();
}

TEST(ChannelTest, AdoptingIntoAnOpenChannelIsRefused) {
  ChannelPair pair;
  ASSERT_TRUE(pair.ok());
  EXPECT_EQ(pair.server.Open(pair.client.GetFd(), false), ERR_INVAL);
  Channel fresh(kCapacity);
  EXPECT_EQ(fresh.Open(-1, false), ERR_INVAL);
}

TEST(ChannelTest, IntegersTravelBigEndian) {
  ChannelPair pair;
  ASSERT_TRUE(pair.ok());
  ASSERT_EQ(pair.client.WriteByte(0xA5), 0);
  ASSERT_EQ(pair.client.WriteInt16(0x0102), 0);
  ASSERT_EQ(pair.client.WriteInt32(0x01020304u), 0);
  ASSERT_EQ(pair.client.WriteInt64(0x0102030405060708ull), 0);
  ASSERT_EQ(pair.client.FlushWrite(0), 0);
  char raw[15];
  ASSERT_EQ(pair.server.Read(raw, sizeof(raw)), 0);
  EXPECT_EQ(std::string(raw, sizeof(raw)),
            std::string("\xA5\x01\x02\x01\x02\x03\x04\x01\x02\x03\x04\x05\x06\x07\x08", 15));

  ASSERT_EQ(pair.server.Write("\xFE\xFF\xEE\x80\x00\x00\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 15), 0);
  ASSERT_EQ(pair.server.FlushWrite(0), 0);
  uint8_t b = 0;
  uint16_t s = 0;
  uint32_t i = 0;
  uint64_t l = 0;
  ASSERT_EQ(pair.client.ReadByte(&b), 0);
  ASSERT_EQ(pair.client.ReadInt16(&s), 0);
  ASSERT_EQ(pair.client.ReadInt32(&i), 0);
  ASSERT_EQ(pair.client.ReadInt64(&l), 0);
  EXPECT_EQ(b, 0xFE);
  EXPECT_EQ(s, 0xFFEE);
  EXPECT_EQ(i, 0x80000001u);
  EXPECT_EQ(l, 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(Channel::Convert(static_cast<uint16_t>(0x0102)), 0x0201);
  EXPECT_EQ(Channel::Convert(0x01020304u), 0x04030201u);
  EXPECT_EQ(Channel::Convert(static_cast<uint64_t>(0x0102030405060708ull)), 0x0807060504030201ull);
}

TEST(ChannelTest, DigestMatchesOpensslDgstOverBothDirections) {
  struct Case { const char* algorithm; };
  const Case kCases[] = {{"md5"}, {"sha1"}, {"sha256"}};
  const std::string sent = Pattern(5000, 11);
  const std::string received = Pattern(70000, 12);
  const std::string both = TempPath("both");
  const std::string empty = TempPath("empty");
  WriteFile(both, sent + received);
  WriteFile(empty, "");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.algorithm);
    ChannelPair pair;
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(pair.client.EnableHash(true, c.algorithm));
    ASSERT_EQ(pair.client.Write(sent.data(), sent.size()), 0);
    ASSERT_EQ(pair.client.FlushWrite(0), 0);
    std::string echo(sent.size(), '\0');
    ASSERT_EQ(pair.server.Read(echo.data(), echo.size()), 0);
    ASSERT_EQ(pair.server.Write(received.data(), received.size()), 0);
    ASSERT_EQ(pair.server.FlushWrite(0), 0);
    std::string got(received.size(), '\0');
    ASSERT_EQ(pair.client.Read(got.data(), got.size()), 0);
    const std::string want = OpensslDigest(c.algorithm, both);
    EXPECT_EQ(pair.client.GetHash().str(), want);
    EXPECT_EQ(pair.client.GetHash().str(), want) << "reading the digest does not end it";
    pair.client.ResetHash();
    EXPECT_EQ(pair.client.GetHash().str(), OpensslDigest(c.algorithm, empty));
    EXPECT_TRUE(pair.client.EnableHash(false, c.algorithm));
    EXPECT_EQ(pair.client.GetHash().str(), "");
  }
  Channel channel(kCapacity);
  EXPECT_FALSE(channel.EnableHash(true, "no-such-digest"));
  std::remove(both.c_str());
  std::remove(empty.c_str());
}

TEST(ChannelTest, ShortReadFailsButFeedsTheDigest) {
  ChannelPair pair;
  ASSERT_TRUE(pair.ok());
  ASSERT_TRUE(pair.client.EnableHash(true, "sha256"));
  ASSERT_EQ(pair.server.Write("abc", 3), 0);
  pair.server.Close();
  char got[10];
  size_t count = 42;
  EXPECT_EQ(pair.client.Read(got, sizeof(got), &count), ERR_IO);
  EXPECT_EQ(count, 42u);
  const std::string path = TempPath("abc");
  WriteFile(path, "abc");
  EXPECT_EQ(pair.client.GetHash().str(), OpensslDigest("sha256", path));
  EXPECT_EQ(pair.client.Read(got, 1), ERR_IO) << "the stream has ended";
  std::remove(path.c_str());
}

TEST(ChannelTest, AbortFlagStopsReadsAndConnects) {
  ChannelPair pair;
  ASSERT_TRUE(pair.ok());
  int abort_flag = 1;
  pair.client.SetFlag(&abort_flag);
  char got[4];
  EXPECT_EQ(pair.client.Read(got, sizeof(got)), ERR_IO);
  Channel other(kCapacity);
  other.SetFlag(&abort_flag);
  EXPECT_EQ(other.Open("127.0.0.1", pair.port), ERR_IO);
  abort_flag = 0;
  other.SetFlag(nullptr);
}

class ChannelFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    source_ = TempPath("source");
    target_ = TempPath("target");
    std::remove(target_.c_str());
  }
  void TearDown() override {
    std::remove(source_.c_str());
    std::remove(target_.c_str());
  }
  ChannelPair pair_;
  std::string source_;
  std::string target_;
};

TEST_F(ChannelFileTest, SystemAndFallbackPathsMoveTheRange) {
  struct Case { const char* name; bool digest_on_sender; bool digest_on_receiver; };
  const Case kCases[] = {
      {"kernel send, mapped receive", false, false},
      {"chunked send, mapped receive", true, false},
      {"kernel send, chunked receive", false, true},
      {"chunked both ways", true, true},
  };
  const std::string content = Pattern(700000, 21);
  WriteFile(source_, content);
  const uint64_t offset = 1000, length = 600000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pair_.client.EnableHash(c.digest_on_sender, "sha256"));
    ASSERT_TRUE(pair_.server.EnableHash(c.digest_on_receiver, "sha256"));
    WriteFile(target_, "");
    const int in = pf::OpenForRead(source_);
    const int out = pf::OpenForReceiving(target_, false);
    RecordingReporter sent_reports, received_reports;
    int send_rc = -1;
    std::thread sender([&] {
      send_rc = pair_.client.Sendfile(in, offset, length, &sent_reports);
      (void)pair_.client.FlushWrite(0);
    });
    uint64_t received = 0;
    EXPECT_EQ(pair_.server.Recvfile(out, 0, length, &received_reports, &received), 0);
    sender.join();
    EXPECT_EQ(send_rc, 0);
    EXPECT_EQ(sent_reports.total, length);
    EXPECT_EQ(received_reports.total, length);
    EXPECT_EQ(received, c.digest_on_receiver ? received_reports.reports.back() : length);
    (void)pf::CloseFd(in);
    (void)pf::CloseFd(out);
    EXPECT_EQ(ReadFile(target_), content.substr(offset, length));
  }
}

TEST_F(ChannelFileTest, FallbackReportsEachChunk) {
  const std::string content = Pattern(200000, 22);
  WriteFile(source_, content);
  ASSERT_TRUE(pair_.client.EnableHash(true, "sha1"));
  const int in = pf::OpenForRead(source_);
  RecordingReporter reports;
  std::string peer;
  std::thread reader([&] { peer = ReceiveAll(pair_.server.GetFd(), content.size()); });
  ASSERT_EQ(pair_.client.Sendfile(in, 0, content.size(), &reports), 0);
  ASSERT_EQ(pair_.client.FlushWrite(0), 0);
  reader.join();
  (void)pf::CloseFd(in);
  EXPECT_EQ(reports.reports, (std::vector<uint64_t>{81920, 81920, 36160}));
  EXPECT_EQ(peer.size(), content.size());
  EXPECT_TRUE(peer == content) << "the peer received other bytes";
  EXPECT_EQ(pair_.client.GetHash().str(), OpensslDigest("sha1", source_));
}

// Contents sent between other writes arrive between them, whole, whether
// they fit beside the gathered bytes (sent with them) or not (the kernel
// path); a file that ends before the range does is an error.
TEST_F(ChannelFileTest, FileContentsKeepTheirPlaceAmongGatheredWrites) {
  constexpr size_t kGather = 65536;  // the channel's gathering capacity
  const std::string head = "head:";
  const std::string tail = ":tail";
  struct Case {
    const char* name;
    size_t file_bytes;
    uint64_t offset;
    uint64_t length;
    int want;
  };
  const Case kCases[] = {
      {"a small file", 4096, 0, 4096, 0},
      {"a range inside a file", 20000, 1000, 5000, 0},
      {"exactly what fits beside the head", kGather, 0, kGather - 5, 0},
      {"one byte more than fits", kGather, 0, kGather - 4, 0},
      {"a file shorter than its range (last: the channel is spent)", 100, 0, 200, ERR_IO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string content = Pattern(c.file_bytes, 23);
    WriteFile(source_, content);
    const int in = pf::OpenForRead(source_);
    RecordingReporter reports;
    ASSERT_EQ(pair_.client.Write(head.data(), head.size()), 0);
    EXPECT_EQ(pair_.client.Sendfile(in, c.offset, c.length, &reports), c.want);
    (void)pf::CloseFd(in);
    if (c.want != 0) continue;
    ASSERT_EQ(pair_.client.Write(tail.data(), tail.size()), 0);
    std::string peer;
    const size_t expected = head.size() + c.length + tail.size();
    std::thread reader([&] { peer = ReceiveAll(pair_.server.GetFd(), expected); });
    ASSERT_EQ(pair_.client.FlushWrite(0), 0);
    reader.join();
    // The kernel path counts whatever its writes flushed, the head too.
    EXPECT_GE(reports.total, c.length);
    EXPECT_LE(reports.total, c.length + head.size());
    EXPECT_TRUE(peer == head + content.substr(c.offset, c.length) + tail) << "the peer received other bytes";
  }
}

TEST_F(ChannelFileTest, ZeroLengthReceiveSucceedsAtOnce) {
  for (bool digest : {false, true}) {
    SCOPED_TRACE(digest ? "chunked" : "system");
    ASSERT_TRUE(pair_.server.EnableHash(digest, "md5"));
    WriteFile(target_, "kept");
    const int out = pf::OpenForReceiving(target_, false);
    Channel::ProgressReporter reporter;
    reporter.Report(17);
    uint64_t received = 99;
    EXPECT_EQ(pair_.server.Recvfile(out, 0, 0, &reporter, &received), 0);
    EXPECT_EQ(received, digest ? 17u : 0u);
    (void)pf::CloseFd(out);
    EXPECT_EQ(ReadFile(target_), "kept");
  }
}

TEST_F(ChannelFileTest, FullDiskGivesDiskFullOnBothPaths) {
  platform::testing::PrivateTmpfs disk;
  if (!disk.Mount(::testing::TempDir(), 1 << 20)) GTEST_SKIP() << "cannot mount a private tmpfs";
  const std::string body = Pattern(3 << 20, 23);
  for (bool digest : {false, true}) {
    SCOPED_TRACE(digest ? "chunked" : "system");
    ChannelPair pair;
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(pair.server.EnableHash(digest, "md5"));
    const std::string path = disk.path() + (digest ? "/chunked" : "/system");
    const int out = pf::OpenForReceiving(path, false);
    ASSERT_GE(out, 0);
    std::thread sender([&] {
      (void)pair.client.Write(body.data(), body.size());
      (void)pair.client.FlushWrite(0);
    });
    RecordingReporter reports;
    uint64_t received = 0;
    EXPECT_EQ(pair.server.Recvfile(out, 0, body.size(), &reports, &received), ERR_DISKFULL);
    (void)pf::CloseFd(out);
    pair.server.Close();   // the sender's writes now fail and it ends
    sender.join();
    const std::string stored = ReadFile(path);
    EXPECT_LT(stored.size(), body.size());
    EXPECT_EQ(stored, body.substr(0, stored.size())) << "no zero-filled tail";
    std::remove(path.c_str());
  }
}

TEST_F(ChannelFileTest, ClosedChannelRefusesTransfers) {
  Channel closed(kCapacity);
  uint64_t received = 5;
  EXPECT_EQ(closed.Sendfile(0, 0, 10, nullptr), ERR_IO);
  EXPECT_EQ(closed.Recvfile(0, 0, 10, nullptr, &received), ERR_IO);
  EXPECT_EQ(received, 5u);
}

}  // namespace
