/*
 * Drives the buffered reader/writer over a loopback socket pair: the raw server end plays the peer
 * while the object under test holds the client end. Reads, writes and file transfers are checked
 * by the bytes that arrive, by error() and by the end-of-stream flags. Transfers larger than the
 * socket buffers need a peer thread on the other end, joined before its results are compared. The
 * full-disk tests use a small private tmpfs, and the last test checks the bandwidth arithmetic
 * without any socket.
 */
#include "libquilcat/lib/bio/buffered-io.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "libquilcat/lib/bio/controller/bandwidth-controller.h"
#include "libquilcat/lib/io/testing/loopback-pair.h"

namespace {

using cat::BufferedIO;
using cat::BufferedIOBase;
using cat::testing::LoopbackPair;
using cat::testing::Pattern;
using cat::testing::ReceiveAll;
using cat::testing::SendAll;
namespace sk = platform::sockets;

// Records what the reader/writer reports and can ask it to stop.
class RecordingController : public cat::BufferedIOController {
 public:
  bool abort() override { return should_abort; }
  // Both size hooks hand the size back unchanged, so the controller puts no cap on a transfer and
  // the counters show plain progress.
  size_t controlWriteSize(size_t size) override { return size; }
  size_t controlReadSize(size_t size) override { return size; }
  void handleAfterWrite(size_t size) override { written += size; }
  void handleAfterRead(size_t size) override { read += size; }

  bool should_abort = false;
  // Grows by what each endpoint write reports. Bytes that only sit in the write buffer are not
  // counted until a flush sends them.
  uint64_t written = 0;
  uint64_t read = 0;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class BufferedIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    // load() keeps a clone, so this local may go out of scope at the end of SetUp.
    cat::Socket socket(pair_.client);
    ASSERT_EQ(bio_.load(socket), 0);
    path_ = std::string(::testing::TempDir()) + "/bio_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A leftover file would count as content that was there before the receive, which the cut-back
    // after a short receive keeps.
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Declared before bio_, so it is destroyed after it: the reader/writer unloads while the pair
  // still exists.
  LoopbackPair pair_;
  BufferedIO bio_;
  std::string path_;
};

TEST_F(BufferedIOTest, ReadsWholeLengthsFromBufferAndDirect) {
  const std::string body = Pattern(20000);
  ASSERT_TRUE(SendAll(pair_.server, "hello" + body));
  char head[5];
  // Asking for 5 bytes fills the 8192-byte buffer with whatever has arrived, so up to 8187 bytes
  // of the body may already be waiting there.
  ASSERT_EQ(bio_.read(head, 5), 5);
  EXPECT_EQ(std::string(head, 5), "hello");
  std::string got(body.size(), '\0');
  // Takes the buffered part first. At least 20000 - 8187 = 11813 bytes remain, which is no less
  // than the buffer's capacity, so they go straight into the caller's memory.
  ASSERT_EQ(bio_.read(got.data(), got.size()), static_cast<long>(got.size()));
  EXPECT_EQ(got, body);
  EXPECT_TRUE(bio_.isGoodToRead());
}

TEST_F(BufferedIOTest, PeerCloseReturnsWhatArrivedAndEndsReading) {
  ASSERT_TRUE(SendAll(pair_.server, "abc"));
  pair_.CloseServer();
  char got[10];
  // Three bytes arrive, then a read of 0 marks the end of the stream. The call returns the 3 it
  // has instead of waiting for the other 7.
  EXPECT_EQ(bio_.read(got, sizeof(got)), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  EXPECT_TRUE(bio_.isNoRead());
  EXPECT_FALSE(bio_.isGoodToRead());
  // The end of the stream is a flag and not an error, so callers have to look at both.
  EXPECT_EQ(bio_.error(), BufferedIOBase::error_none);
}

TEST_F(BufferedIOTest, SmallWritesWaitForFlushAndLargeOnesGoOutInOrder) {
  const std::string small = Pattern(100, 2);
  ASSERT_EQ(bio_.write(small.data(), small.size()), 100);
  sk::WaitResult ready;
  EXPECT_EQ(sk::Wait(pair_.server, true, false, 0, &ready), 0) << "100 bytes must stay buffered";
  const std::string large = Pattern(9000, 3);
  // With 100 bytes pending only 8092 are free, so write() flushes those first. Since 9000 exceeds
  // even the empty buffer, the block then goes directly to the socket and nothing stays pending.
  ASSERT_EQ(bio_.write(large.data(), large.size()), 9000);
  EXPECT_EQ(bio_.pendingWriteBytes(), 0u);
  EXPECT_EQ(ReceiveAll(pair_.server, 9100), small + large);
  ASSERT_EQ(bio_.write("tail", 4), 4);
  EXPECT_EQ(bio_.flush(), 0);
  EXPECT_EQ(ReceiveAll(pair_.server, 4), "tail");
}

TEST_F(BufferedIOTest, AbortStopsReadsAndWrites) {
  RecordingController controller;
  controller.should_abort = true;
  bio_.setController(&controller);
  char got[4];
  // The abort is looked at before the first wait, so this returns at once although the peer sent
  // nothing.
  EXPECT_EQ(bio_.read(got, 4), 0);
  EXPECT_EQ(bio_.error(), BufferedIOBase::error_abort);
  bio_.clear();
  // Must exceed the 8192-byte buffer: a smaller write would just be buffered and accepted without
  // ever looking at the abort.
  const std::string big = Pattern(20000);
  EXPECT_EQ(bio_.write(big.data(), big.size()), 0);
  EXPECT_EQ(bio_.error(), BufferedIOBase::error_abort);
}

TEST_F(BufferedIOTest, SendfileSendsTheRangeThroughTheKernel) {
  const std::string content = Pattern(700000, 4);
  { std::ofstream(path_, std::ios::binary) << content; }
  cat::File file(platform::OpenForRead(path_));
  ASSERT_TRUE(file.isValid());
  RecordingController controller;
  bio_.setController(&controller);
  ASSERT_EQ(bio_.write("hdr", 3), 3);   // pending bytes go out first
  std::string received;
  // Reads while sendfile() runs, so that the send does not depend on 600003 bytes fitting in the
  // socket buffers.
  std::thread peer([&] { received = ReceiveAll(pair_.server, 3 + 600000); });
  EXPECT_EQ(bio_.sendfile(file, 1000, 600000), 600000);
  peer.join();
  EXPECT_EQ(received, "hdr" + content.substr(1000, 600000));
  // The 3 header bytes are reported by the flush at the start of sendfile(), the rest by the file
  // send itself.
  EXPECT_EQ(controller.written, 3u + 600000u);
  file.close();
}

TEST_F(BufferedIOTest, SendfileStopsAtTheFileEndAndKeepsTheSocketAsItWas) {
  // A range inside the file goes out whole; one that runs past the file's
  // end sends what the file holds and stops short, with nothing after it.
  const std::string content = Pattern(300000, 7);
  { std::ofstream(path_, std::ios::binary) << content; }
  struct Case {
    const char* name;
    uint64_t offset, length;
    size_t want;  // bytes sent
  };
  // The first two ranges lie inside the 300000-byte file and go out from a mapping. The third ends
  // at 350000, so it goes through the buffer, which reads 100000 bytes and then meets the file's
  // end. The last one gets 0 from its first read.
  const Case kCases[] = {
      {"range inside the file", 1000, 250000, 250000},
      {"the whole file", 0, 300000, 300000},
      {"range past the end", 200000, 150000, 100000},
      {"offset past the end", 400000, 10, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok());
    BufferedIO bio;
    cat::Socket socket(pair.client);
    ASSERT_EQ(bio.load(socket), 0);
    int64_t timeout_before = -1;
    ASSERT_EQ(sk::GetSendTimeout(pair.client, &timeout_before), 0);
    cat::File file(platform::OpenForRead(path_));
    ASSERT_TRUE(file.isValid());
    // Nothing reads the server end until this returns, so every range in the table has to fit in
    // the pair's socket buffers. A larger one needs a peer thread.
    EXPECT_EQ(bio.sendfile(file, c.offset, c.length), static_cast<int64_t>(c.want));
    file.close();
    EXPECT_EQ(bio.isNoWrite() || bio.error() != 0, c.want != c.length) << "a short count says why";
    // The mapped send switches the socket to blocking with a short send time-out while it runs, so
    // both settings are compared with their earlier values.
    EXPECT_EQ(sk::IsNonBlocking(pair.client), 1) << "the socket's mode is put back";
    int64_t timeout_after = -1;
    ASSERT_EQ(sk::GetSendTimeout(pair.client, &timeout_after), 0);
    EXPECT_EQ(timeout_after, timeout_before);
    // Ends the stream, so that the receive loop below stops after the last byte.
    sk::Shutdown(pair.client);
    std::string received;
    char chunk[65536];
    for (long n; (n = sk::Receive(pair.server, chunk, sizeof(chunk))) > 0;) received.append(chunk, n);
    // substr() throws when the offset lies beyond the content, as 400000 does here, so the empty
    // case is handled apart.
    EXPECT_EQ(received, c.want == 0 ? std::string() : content.substr(c.offset, c.want));
  }
}

TEST_F(BufferedIOTest, FileCutShortDuringSendEndsTheSend) {
  // Another program truncates the file while it is being sent: the send
  // stops short with an error (the process must not fault on the pages
  // that are gone).
  const uint64_t size = 64ull << 20;
  {
    const int fd = platform::OpenForReceiving(path_, false);
    ASSERT_GE(fd, 0);
    const std::string block = Pattern(1 << 20, 3);
    for (uint64_t done = 0; done < size; done += block.size()) {
      ASSERT_EQ(platform::WriteFd(fd, block.data(), block.size()), static_cast<long>(block.size()));
    }
    ASSERT_EQ(platform::CloseFd(fd), 0);
  }
  cat::File file(platform::OpenForRead(path_));
  ASSERT_TRUE(file.isValid());
  uint64_t received = 0;
  std::thread peer([&] {
    std::string chunk(1 << 20, '\0');
    bool cut = false;
    for (long n; (n = sk::Receive(pair_.server, chunk.data(), chunk.size())) > 0;) {
      received += static_cast<uint64_t>(n);
      // Cuts once, after 4 MiB have arrived. The mapping was set up for all 64 MiB, so the send
      // later reaches pages past the new 8 MiB end.
      if (!cut && received >= (4u << 20)) {
        const int writer = platform::OpenForReceiving(path_, false);
        if (writer >= 0) {
          (void)platform::TruncateFd(writer, 8u << 20);
          (void)platform::CloseFd(writer);
        }
        cut = true;
      }
    }
  });
  const int64_t sent = bio_.sendfile(file, 0, size);
  // The peer loop runs until the stream ends; without this the join could wait forever.
  sk::Shutdown(pair_.client);
  peer.join();
  file.close();
  EXPECT_LT(sent, static_cast<int64_t>(size));
  // The cut happens only after the peer has 4 MiB, so at least that much must have been counted as
  // sent.
  EXPECT_GE(sent, static_cast<int64_t>(4u << 20));
  EXPECT_TRUE(bio_.error() != 0 || bio_.isNoWrite());
  EXPECT_EQ(received, static_cast<uint64_t>(sent)) << "every byte counted as sent arrived";
}

TEST_F(BufferedIOTest, SendfileToAPeerThatStopsReadingEnds) {
  // The peer reads nothing; the send must still see an abort and its time-out.
  const std::string content = Pattern(32u << 20, 5);
  { std::ofstream(path_, std::ios::binary) << content; }
  struct Case {
    const char* name;
    bool abort;
    int want_error;
  };
  const Case kCases[] = {
      {"aborted", true, BufferedIOBase::error_abort},
      {"timed out", false, BufferedIOBase::error_timeout},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_TRUE(pair.ok());
    BufferedIO bio;
    cat::Socket socket(pair.client);
    ASSERT_EQ(bio.load(socket), 0);
    bio.setTimeout(1);
    // Aborts once the socket is full (the first bytes went out).
    class AbortWhenStuck : public RecordingController {
     public:
      explicit AbortWhenStuck(bool enabled) : enabled_(enabled) {}
      // Turns true with the first reported write, so the transfer has begun when it is stopped. An
      // abort from the start would end it before any byte went out.
      bool abort() override { return enabled_ && written > 0; }

     private:
      bool enabled_;
    } controller(c.abort);
    // Replaces the one-second limit, so that this row ends through the controller and not through
    // the time-out.
    if (c.abort) bio.setTimeout(0);
    bio.setController(&controller);
    cat::File file(platform::OpenForRead(path_));
    ASSERT_TRUE(file.isValid());
    // The time-out counts from the last piece that made progress, not from the start of the call.
    const int64_t sent = bio.sendfile(file, 0, content.size());
    file.close();
    EXPECT_LT(sent, static_cast<int64_t>(content.size()));
    EXPECT_EQ(bio.error(), c.want_error);
  }
}

TEST_F(BufferedIOTest, RecvfileStoresBufferedBytesThenTheMappedRest) {
  const std::string body = Pattern(300000, 5);
  std::thread peer([&] { SendAll(pair_.server, "0123456789" + body); });
  char head[10];
  ASSERT_EQ(bio_.read(head, 10), 10);   // leaves part of the body buffered
  { std::ofstream(path_, std::ios::binary) << std::string(100, 'X'); }
  cat::File file(platform::OpenForReceiving(path_, false));
  ASSERT_EQ(file.seek(17), 0);   // wherever the position is, the offset rules
  // Buffered bytes are written from offset 100 after a seek. If 8182 were waiting, the mapped
  // window would take over at 100 + 8182 = 8282.
  EXPECT_EQ(bio_.recvfile(file, 100, body.size()), static_cast<int64_t>(body.size()));
  peer.join();
  file.close();
  EXPECT_EQ(ReadFile(path_), std::string(100, 'X') + body);
}

TEST_F(BufferedIOTest, RecvfileOfNothingChangesNothing) {
  cat::File file(platform::OpenForReceiving(path_, false));
  // A zero length returns before any window is mapped, so the file is not extended.
  EXPECT_EQ(bio_.recvfile(file, 0, 0), 0);
  EXPECT_EQ(platform::SizeOfFd(file.fd()), 0);
  file.close();
}

TEST_F(BufferedIOTest, ShortReceiveLeavesNoUnreceivedTail) {
  const std::string part = Pattern(123457, 6);
  std::thread peer([&] {
    SendAll(pair_.server, part);
    pair_.CloseServer();
  });
  cat::File file(platform::OpenForReceiving(path_, false));
  // The window covers 5000000 bytes but the stream ends after 123457. The file is then cut back to
  // that length and the short count is returned, not -1.
  const int64_t got = bio_.recvfile(file, 0, 5000000);
  peer.join();
  EXPECT_EQ(got, static_cast<int64_t>(part.size()));
  EXPECT_TRUE(bio_.isNoRead());
  file.close();
  EXPECT_EQ(ReadFile(path_), part) << "the file must end where the bytes ended";
}

TEST_F(BufferedIOTest, FullDiskGivesNoSpaceAndKeepsOnlyStoredBytes) {
  platform::testing::PrivateTmpfs disk;
  if (!disk.Mount(::testing::TempDir(), 1 << 20)) GTEST_SKIP() << "cannot mount a private tmpfs";
  const std::string path = disk.path() + "/target";
  const std::string body = Pattern(3 << 20, 7);
  // The receiver stops early; closing its side lets the sender finish.
  std::thread peer([&] { SendAll(pair_.server, body); });
  cat::File file(platform::OpenForReceiving(path, false));
  ASSERT_TRUE(file.isValid());
  // A full disk gives -1 rather than a short count, even if some bytes were stored.
  EXPECT_EQ(bio_.recvfile(file, 0, body.size()), -1);
  EXPECT_EQ(bio_.error(), BufferedIOBase::error_nospace);
  file.close();
  bio_.unload();
  sk::Shutdown(pair_.client);
  peer.join();
  const std::string stored = ReadFile(path);
  EXPECT_LT(stored.size(), body.size());
  // Also holds for an empty file, which is what remains when the window cannot be set up at all.
  EXPECT_EQ(stored, body.substr(0, stored.size())) << "no zero-filled tail";
}

// Lends buffers of `room` bytes and keeps what recvfileInto hands back.
class CollectingSink : public cat::RecvSink {
 public:
  explicit CollectingSink(size_t room) : buffer_(room, '\0') {}
  // Lends the same memory each time, so a piece must be copied out before the next one is read.
  char* space(size_t* room) override {
    ++lent;
    *room = buffer_.size();
    return buffer_.data();
  }
  void stored(size_t n) override { seen.append(buffer_.data(), n); }

  std::string seen;
  int lent = 0;

 private:
  std::string buffer_;
};

// Every piece is read into the sink's buffer, stored at the offset, then
// handed to the sink: the file and the sink see the same bytes in order,
// the buffered ones first, whatever the sink's room.
TEST_F(BufferedIOTest, RecvfileIntoASinkStoresAndHandsOverEveryPiece) {
  // 700001 is a multiple of none of the rooms, so the last piece does not fill the sink's buffer.
  const std::string body = Pattern(700001, 8);
  for (size_t room : {size_t{1000}, size_t{64 << 10}, size_t{4 << 20}}) {
    SCOPED_TRACE(room);
    std::thread peer([&] { SendAll(pair_.server, "ab" + body); });
    char head[2];
    // All three rounds share one connection, so each must consume exactly its own body for the
    // next to start at "ab".
    ASSERT_EQ(bio_.read(head, 2), 2);
    { std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(5, 'X'); }
    cat::File file(platform::OpenForReceiving(path_, false));
    CollectingSink sink(room);
    EXPECT_EQ(bio_.recvfileInto(file, 5, body.size(), sink), static_cast<int64_t>(body.size()));
    peer.join();
    file.close();
    EXPECT_TRUE(sink.seen == body);
    // The lower bounds are 700, 10 and 0 for the three rooms. Pieces may be smaller than the room,
    // so more loans are fine.
    EXPECT_GE(sink.lent, static_cast<int>(body.size() / room));
    EXPECT_TRUE(ReadFile(path_) == std::string(5, 'X') + body);
  }
}

TEST_F(BufferedIOTest, RecvfileIntoASinkOnAFullDiskHandsOverOnlyStoredBytes) {
  platform::testing::PrivateTmpfs disk;
  if (!disk.Mount(::testing::TempDir(), 1 << 20)) GTEST_SKIP() << "cannot mount a private tmpfs";
  const std::string path = disk.path() + "/target";
  const std::string body = Pattern(3 << 20, 9);
  std::thread peer([&] { SendAll(pair_.server, body); });
  cat::File file(platform::OpenForReceiving(path, false));
  ASSERT_TRUE(file.isValid());
  CollectingSink sink(256 << 10);
  EXPECT_EQ(bio_.recvfileInto(file, 0, body.size(), sink), -1);
  EXPECT_EQ(bio_.error(), BufferedIOBase::error_nospace);
  file.close();
  bio_.unload();
  sk::Shutdown(pair_.client);
  peer.join();
  const std::string stored = ReadFile(path);
  // The sink may lag behind the file, because a piece is handed over only after it was stored.
  EXPECT_LE(sink.seen.size(), stored.size()) << "nothing handed over that the file lacks";
  EXPECT_TRUE(sink.seen == body.substr(0, sink.seen.size()));
}

TEST_F(BufferedIOTest, StalledPeerHitsTheTimeOut) {
  // socat connects, sends three bytes and then stays silent with its input
  // held open.
  int port = 0;
  const int listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
  ASSERT_GE(listener, 0);
  const std::string command = "socat -u - TCP:127.0.0.1:" + std::to_string(port);
  FILE* socat = popen(command.c_str(), "w");
  ASSERT_NE(socat, nullptr);
  ASSERT_EQ(std::fwrite("abc", 1, 3, socat), 3u);
  // Without the flush the three bytes would stay in the stdio buffer of the pipe and socat would
  // have nothing to send.
  std::fflush(socat);
  const int accepted = sk::Accept(listener);
  ASSERT_GE(accepted, 0);
  BufferedIO stalled;
  cat::Socket socket(accepted);
  ASSERT_EQ(stalled.load(socket), 0);
  stalled.setTimeout(1);
  char got[10];
  // The one-second limit starts anew when the three bytes arrive, and they are still delivered
  // although the read ends in an error.
  EXPECT_EQ(stalled.read(got, sizeof(got)), 3);
  EXPECT_EQ(stalled.error(), BufferedIOBase::error_timeout);
  stalled.unload();
  sk::Close(accepted);
  sk::Close(listener);
  // Closes socat's input and waits for the process to exit, so it comes after the sockets are
  // closed.
  pclose(socat);
}

TEST(BandwidthControllerTest, CapsEachTransferAndPausesForTheRest) {
  class FixedRate : public cat::BandwidthConfig {
   public:
    explicit FixedRate(uint64_t rate) : rate_(rate) {}
    uint64_t getReadBytesPerSecond() override { return rate_; }
    uint64_t getWriteBytesPerSecond() override { return rate_; }
    void returnReadSpeed() override {}
    void returnWriteSpeed() override {}
    uint64_t rate_;
  };
  struct SizeCase { const char* name; uint64_t rate; size_t want_size; size_t got_size; };
  const SizeCase kSizes[] = {
      {"one second's worth", 1000, 4096, 1000},
      {"smaller than the rate", 1000, 500, 500},
      {"unlimited", 0, 4096, 4096},
  };
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(c.name);
    // Declared before the controller, which is given its address, so it outlives the controller.
    FixedRate rate(c.rate);
    cat::BandwidthController controller;
    controller.setBandwidthConfig(&rate);
    EXPECT_EQ(controller.controlReadSize(c.want_size), c.got_size);
    EXPECT_EQ(controller.controlWriteSize(c.want_size), c.got_size);
  }
  cat::BandwidthController unconfigured;
  // With no configuration set the size passes through uncapped, as it does with a rate of 0.
  EXPECT_EQ(unconfigured.controlReadSize(4096), 4096u);

  struct PauseCase { const char* name; uint64_t bytes; uint64_t rate; int64_t elapsed_us; uint64_t pause_us; };
  // The pause is bytes / rate minus the time already spent, kept between 0 and one second: 1000
  // bytes at 1000 per second take 1000000 us, less 100000 gives 900000. 5000 bytes would need five
  // seconds and are capped. An elapsed time of -1 counts as nothing spent, so 500 bytes give
  // 500000.
  const PauseCase kPauses[] = {
      {"rest of the second", 1000, 1000, 100000, 900000},
      {"capped at one second", 5000, 1000, 0, 1000000},
      {"time already spent", 1000, 1000, 2000000, 0},
      {"no limit", 1000, 0, 0, 0},
      {"timer never started", 500, 1000, -1, 500000},
  };
  for (const PauseCase& c : kPauses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cat::sleepTimeEstimate(c.bytes, c.rate, c.elapsed_us), c.pause_us);
  }
}

}  // namespace
