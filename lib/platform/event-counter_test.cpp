/*
 * Runs EventCounter on real kernel descriptors, a fresh one per test. Raise and Lower move the
 * count. Their return values are compared with exact numbers or errnos, and IsReadable asks what a
 * waiting poll would see.
 */
#include "lib/platform/event-counter.h"

#include <cerrno>
#include <poll.h>

#include <gtest/gtest.h>

namespace platform {
namespace {

bool IsReadable(const EventCounter& counter) {
  pollfd p{counter.fd(), POLLIN, 0};
  // Timeout 0 asks for the present state without waiting; POLLIN is tested because poll also
  // returns 1 for an error alone.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(EventCounterTest, ReadableExactlyWhileAboveZero) {
  EventCounter counter;
  ASSERT_EQ(counter.Open(), 0);
  EXPECT_FALSE(IsReadable(counter));
  ASSERT_EQ(counter.Raise(), 0);
  ASSERT_EQ(counter.Raise(2), 0);
  EXPECT_TRUE(IsReadable(counter));
  EXPECT_EQ(counter.Lower(), 1);
  EXPECT_EQ(counter.Lower(), 1);
  EXPECT_TRUE(IsReadable(counter));
  EXPECT_EQ(counter.Lower(), 1);
  EXPECT_FALSE(IsReadable(counter));
  EXPECT_EQ(counter.Lower(), 0) << "an empty counter gives nothing and does not block";
}

TEST(EventCounterTest, LowerTakesAtMostMaxAndStopsAtZero) {
  EventCounter counter;
  ASSERT_EQ(counter.Open(), 0);
  ASSERT_EQ(counter.Raise(300), 0);
  EXPECT_EQ(counter.Lower(256), 256);
  EXPECT_TRUE(IsReadable(counter));
  // 300 - 256 = 44: reaching zero before max ends the call with the part taken, not an error.
  EXPECT_EQ(counter.Lower(256), 44);
  EXPECT_FALSE(IsReadable(counter));
}

TEST(EventCounterTest, HoldsFarMoreThanASocketBuffer) {
  EventCounter counter;
  ASSERT_EQ(counter.Open(), 0);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(counter.Raise(), 0) << i;
  int total = 0;
  // 78 batches of 256 and one of 32, then 0 ends the loop.
  for (int got; (got = counter.Lower(256)) > 0;) total += got;
  EXPECT_EQ(total, 20000);
  EXPECT_FALSE(IsReadable(counter));
}

TEST(EventCounterTest, OverflowIsRefusedWithoutChange) {
  EventCounter counter;
  ASSERT_EQ(counter.Open(), 0);
  ASSERT_EQ(counter.Raise(UINT64_MAX - 1), 0);  // the largest count
  EXPECT_EQ(counter.Raise(), -EAGAIN);
  EXPECT_TRUE(IsReadable(counter));
}

TEST(EventCounterTest, MisuseGivesNegativeErrno) {
  EventCounter counter;
  EXPECT_EQ(counter.Raise(), -EBADF);
  EXPECT_EQ(counter.Lower(), -EBADF);
  EXPECT_EQ(counter.fd(), -1);
  ASSERT_EQ(counter.Open(), 0);
  EXPECT_EQ(counter.Open(), -EBUSY);
  EXPECT_EQ(counter.Raise(0), -EINVAL);
  EXPECT_EQ(counter.Lower(0), -EINVAL);
  counter.Close();
  EXPECT_FALSE(counter.IsOpen());
  // A second Close finds fd_ at -1 and does nothing.
  counter.Close();
}

}  // namespace
}  // namespace platform
