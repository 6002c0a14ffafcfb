// The engine's file layer: ring buffers, buffered streams, appends.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "lib/rsapi-cpp/fd-io.h"
#include "lib/rsapi-cpp/testing/delta-fixture.h"

namespace {

using rstest::Bytes;

TEST(BufferTest, WrappedBytesComeOutInOrder) {
  rsapi::buffer_t b(8);
  const uint8_t first[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(rsapi::buffer_copy_in(&b, first, 8), 8u);
  uint8_t sink[8];
  ASSERT_EQ(rsapi::buffer_copy_out(&b, sink, 6), 6u);  // holds 7 8 at 6, 7
  const uint8_t more[] = {9, 10, 11};
  // The two held bytes end at index 7, so the copy starts at (6 + 2) mod 8 = 0 and fills 0 to 2;
  // the head must not move when bytes are added.
  ASSERT_EQ(rsapi::buffer_copy_in(&b, more, 3), 3u);   // 9 10 wrap to 0, 1
  EXPECT_EQ(b.head, 6u);
  EXPECT_EQ(rsapi::buffer_size(b), 5u);
  uint8_t out[8] = {};
  // Asking for 8 with 5 held returns 5: two bytes from 6 and 7, then three from the front of the
  // storage.
  ASSERT_EQ(rsapi::buffer_copy_out(&b, out, 8), 5u);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{7, 8, 9, 10, 11}));
  EXPECT_EQ(b.head, 0u);  // back to the front once empty
}

TEST(BufferTest, CopyInStopsAtTheFreeSpaceAndDefaultCapacityIs8192) {
  rsapi::buffer_t small(4);
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(rsapi::buffer_copy_in(&small, data, 6), 4u);
  EXPECT_TRUE(rsapi::buffer_is_full(small));
  EXPECT_EQ(rsapi::buffer_left(small), 0u);
  rsapi::buffer_t standard(0);
  EXPECT_EQ(standard.capacity, 8192u);
  // A smaller capacity counts as success and leaves the buffer as it was, so 0 here doesn't mean
  // that 100 was applied.
  EXPECT_EQ(rsapi::buffer_resize(&standard, 100), 0);  // never shrinks
  EXPECT_EQ(standard.capacity, 8192u);
  EXPECT_EQ(rsapi::buffer_resize(&small, 100), -1);    // only when empty
  // Clearing resets only the size and head, which is enough to make the buffer count as empty for
  // the resize below.
  rsapi::buffer_clear(&small);
  EXPECT_EQ(rsapi::buffer_resize(&small, 100), 0);
  EXPECT_EQ(small.capacity, 100u);
}

TEST(BufferTest, WrappedBufferIsWrittenOutInOrder) {
  rstest::TempDir dir;
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  ASSERT_EQ(rsapi::fd_open_write(dir.path("out").c_str(), &fd), 0);
  rsapi::buffer_t b(8);
  // The six zeros are filler: copying them out moves the head to 6, so that "ab" sits at the end
  // of the storage and the next bytes must wrap.
  const uint8_t first[] = {0, 0, 0, 0, 0, 0, 'a', 'b'};
  ASSERT_EQ(rsapi::buffer_copy_in(&b, first, 8), 8u);
  uint8_t sink[6];
  ASSERT_EQ(rsapi::buffer_copy_out(&b, sink, 6), 6u);
  const uint8_t wrap[] = {'c', 'd'};
  ASSERT_EQ(rsapi::buffer_copy_in(&b, wrap, 2), 2u);  // bytes at 6, 7, 0, 1
  ASSERT_EQ(rsapi::buffer_write_fd(&b, fd), 0);
  EXPECT_EQ(rsapi::buffer_size(b), 0u);
  rsapi::fd_close(&fd);
  EXPECT_EQ(rstest::ReadFile(dir.path("out")), rstest::TextBytes("abcd"));
}

TEST(BufferTest, ReadMovesHeldBytesToTheFront) {
  rstest::TempDir dir;
  rstest::WriteFile(dir.path("in"), rstest::TextBytes("wxyz"));
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  ASSERT_EQ(rsapi::fd_open_read(dir.path("in").c_str(), &fd), 0);
  rsapi::buffer_t b(8);
  // Only the first 7 bytes are copied in, so '!' must not turn up in the output.
  const uint8_t data[] = {'-', '-', '-', '-', '-', 'u', 'v', '!'};
  ASSERT_EQ(rsapi::buffer_copy_in(&b, data, 7), 7u);
  uint8_t sink[5];
  ASSERT_EQ(rsapi::buffer_copy_out(&b, sink, 5), 5u);  // holds "uv" at 5, 6
  // With "uv" at 5 and 6, only index 7 is free behind them. Moved to the front, they leave 6 free
  // bytes in a row, so a single read can take all four bytes of the file.
  ASSERT_EQ(rsapi::buffer_read_fd(&b, fd), 0);
  EXPECT_EQ(b.head, 0u);
  uint8_t out[8];
  size_t n = rsapi::buffer_copy_out(&b, out, 8);
  EXPECT_EQ(Bytes(out, out + n), rstest::TextBytes("uvwxyz"));
  rsapi::fd_close(&fd);
}

TEST(BioTest, ExactReadsLargerThanTheBuffer) {
  struct Case {
    const char* name;
    size_t file_bytes;
    size_t read_bytes;
    int want;
  };
  const Case kCases[] = {
      {"3 MiB from a file that holds them", 3 << 20, 3 << 20, 0},
      {"3 MiB from a file that ends first", (3 << 20) - 1, 3 << 20, -1},
      {"one byte from an empty file", 0, 1, -1},
  };
  rstest::TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Bytes content = rstest::RandomBytes(1, c.file_bytes);
    rstest::WriteFile(dir.path("in"), content);
    rsapi::fd_t fd = rsapi::FD_CLOSED;
    ASSERT_EQ(rsapi::fd_open_read(dir.path("in").c_str(), &fd), 0);
    rsapi::fd_bio_t bio;
    ASSERT_EQ(rsapi::fd_bio_load(&bio, fd, 1 << 20), 0);
    uint8_t first = 0;
    // Reading one byte first makes the large read start inside the stream rather than at its
    // beginning. In the second case 3145726 bytes are then left for a request of 3145727, one too
    // few. The empty file skips this step, since even one byte would fail.
    if (c.file_bytes > 0) {
      ASSERT_EQ(rsapi::fd_bio_read(&bio, &first, 1), 0);
    }
    Bytes out(c.read_bytes);
    EXPECT_EQ(rsapi::fd_bio_read(&bio, out.data(), out.size() - (c.file_bytes > 0 ? 1 : 0)), c.want);
    if (c.want == 0) {
      // The large read filled all but the last element of the vector; putting the first byte in
      // front and dropping that unused element gives the file's full length again.
      out.insert(out.begin(), first);
      out.pop_back();
      EXPECT_EQ(out, content);
    }
    rsapi::fd_bio_unload(&bio);
    rsapi::fd_close(&fd);
  }
}

TEST(BioTest, WritesSmallAndLargePiecesInOrder) {
  rstest::TempDir dir;
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  ASSERT_EQ(rsapi::fd_open_write(dir.path("out").c_str(), &fd), 0);
  rsapi::fd_bio_t bio;
  ASSERT_EQ(rsapi::fd_bio_load(&bio, fd, 16), 0);
  Bytes want;
  // Against a capacity of 16, 5 and 10 fit together, 40 is longer than the whole buffer, and 16
  // equals it exactly while other bytes may still be held.
  for (size_t n : {5u, 10u, 40u, 1u, 16u, 3u}) {
    const Bytes piece = rstest::RandomBytes(n, n);
    ASSERT_EQ(rsapi::fd_bio_write(&bio, piece.data(), piece.size()), 0);
    want.insert(want.end(), piece.begin(), piece.end());
  }
  ASSERT_EQ(rsapi::fd_bio_write_uint32(&bio, 0x01020304), 0);
  want.insert(want.end(), {1, 2, 3, 4});
  // Bytes still in the write buffer reach the file only through a flush, so it has to come before
  // the unload and the comparison.
  ASSERT_EQ(rsapi::fd_bio_flush(&bio), 0);
  rsapi::fd_bio_unload(&bio);
  rsapi::fd_close(&fd);
  EXPECT_EQ(rstest::ReadFile(dir.path("out")), want);
}

TEST(AsyncAppendTest, AppendsLandInOrderAndFailuresAreReported) {
  rstest::TempDir dir;
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  ASSERT_EQ(rsapi::fd_open_write(dir.path("out").c_str(), &fd), 0);
  rsapi::fd_aio_t aio;
  Bytes want;
  // One fd_aio_t serves all four appends, which works because each is waited for before the next
  // starts. The wait also has to come before the piece goes out of scope, as the writer may still
  // be reading it.
  for (size_t n : {0u, 1u, 1000u, 1u << 20}) {
    const Bytes piece = rstest::RandomBytes(n + 7, n);
    ASSERT_EQ(rsapi::fd_aio_write(&aio, fd, piece.data(), piece.size()), 0);
    EXPECT_EQ(rsapi::fd_aio_wait(&aio), static_cast<long>(n));
    want.insert(want.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(rsapi::fd_write(fd, "xyz", 3), 3);
  want.insert(want.end(), {'x', 'y', 'z'});
  EXPECT_EQ(rsapi::fd_sync(fd), 0);
  uint64_t size = 0;
  rsapi::fd_close(&fd);
  // Closing set the descriptor to FD_CLOSED, so this checks the closed case and not a failing
  // disk.
  EXPECT_EQ(rsapi::fd_sync(fd), -1);
  EXPECT_EQ(rstest::ReadFile(dir.path("out")), want);

  rsapi::fd_t full = rsapi::FD_CLOSED;
  // On Linux this device opens normally but fails every write with ENOSPC, which gives a full disk
  // on demand.
  ASSERT_EQ(rsapi::fd_open_write("/dev/full", &full), 0);
  const Bytes piece(4096, 1);
  // Starting the append still succeeds; the write error is reported by the wait, with errno set on
  // the waiting thread.
  ASSERT_EQ(rsapi::fd_aio_write(&aio, full, piece.data(), piece.size()), 0);
  EXPECT_EQ(rsapi::fd_aio_wait(&aio), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(rsapi::fd_write(full, piece.data(), piece.size()), -1);
  EXPECT_NE(rsapi::fd_stat(full, &size), -1);
  rsapi::fd_close(&full);
}

TEST(FdTest, SeekReadAndStat) {
  rstest::TempDir dir;
  rstest::WriteFile(dir.path("in"), rstest::TextBytes("0123456789"));
  rsapi::fd_t fd = rsapi::FD_CLOSED;
  ASSERT_EQ(rsapi::fd_open_read(dir.path("in").c_str(), &fd), 0);
  uint64_t size = 0;
  ASSERT_EQ(rsapi::fd_stat(fd, &size), 0);
  EXPECT_EQ(size, 10u);
  ASSERT_EQ(rsapi::fd_seek(fd, 7), 0);
  // The zero fill ends the string: the read stores 10 - 7 = 3 characters and adds no terminator
  // for the comparison below.
  char out[8] = {};
  EXPECT_EQ(rsapi::fd_read(fd, out, sizeof out), 3);
  EXPECT_STREQ(out, "789");
  EXPECT_EQ(rsapi::fd_read(fd, out, sizeof out), 0);
  // 2^63 is one more than the largest signed 64-bit file offset, so the seek must fail instead of
  // turning into a negative position.
  EXPECT_EQ(rsapi::fd_seek(fd, 1ULL << 63), -1);
  rsapi::fd_close(&fd);
  EXPECT_FALSE(rsapi::fd_is_open(fd));
  EXPECT_EQ(rsapi::fd_open_read(dir.path("missing").c_str(), &fd), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
