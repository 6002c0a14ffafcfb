/*
 * Checks when a DelayTimer's descriptor turns readable and which calls take that back. Each test
 * polls the descriptor itself, or a ReadinessSet that watches it next to an EventCounter. Timers
 * are armed with absolute times built from MonotonicMs, the clock they run on.
 */
#include "lib/platform/delay-timer.h"

#include <poll.h>

#include <gtest/gtest.h>

#include "lib/platform/clock.h"
#include "lib/platform/event-counter.h"
#include "lib/platform/poll.h"

namespace platform {
namespace {

bool IsReadable(int fd, int wait_ms = 0) {
  pollfd p{fd, POLLIN, 0};
  // A wait of 0 only probes the present state. POLLIN is tested as well because poll also counts a
  // descriptor that has just an error to report.
  return poll(&p, 1, wait_ms) == 1 && (p.revents & POLLIN) != 0;
}

constexpr int kCeilingMs = 10000;  // only guards against a hang

TEST(DelayTimerTest, ReadableOnlyOnceDueUntilAcknowledged) {
  DelayTimer timer;
  ASSERT_EQ(timer.Open(), 0);
  EXPECT_FALSE(IsReadable(timer.fd()));
  const int64_t due = MonotonicMs() + 40;
  ASSERT_EQ(timer.Arm(due), 0);
  EXPECT_FALSE(IsReadable(timer.fd())) << "not before its time";
  ASSERT_TRUE(IsReadable(timer.fd(), kCeilingMs));
  EXPECT_GE(MonotonicMs(), due);
  EXPECT_TRUE(IsReadable(timer.fd())) << "stays readable until acknowledged";
  EXPECT_EQ(timer.Acknowledge(), 1);
  EXPECT_FALSE(IsReadable(timer.fd()));
  EXPECT_EQ(timer.Acknowledge(), 0);
}

TEST(DelayTimerTest, ArmAndDisarmForgetAnUnreadExpiry) {
  DelayTimer timer;
  ASSERT_EQ(timer.Open(), 0);
  ASSERT_EQ(timer.Arm(MonotonicMs() - 5), 0);
  ASSERT_TRUE(IsReadable(timer.fd(), kCeilingMs)) << "a past time is due at once";
  // A minute ahead, so only the expiry left from the earlier arming could make the descriptor
  // readable now.
  ASSERT_EQ(timer.Arm(MonotonicMs() + 60000), 0);
  EXPECT_FALSE(IsReadable(timer.fd())) << "re-arming replaces the expiry";
  // Arm raises 0 to 1 ms, since a zero time would disarm the timer; that moment is long past, so
  // it fires at once.
  ASSERT_EQ(timer.Arm(0), 0);
  ASSERT_TRUE(IsReadable(timer.fd(), kCeilingMs));
  ASSERT_EQ(timer.Disarm(), 0);
  EXPECT_FALSE(IsReadable(timer.fd()));
}

TEST(DelayTimerTest, ClosedTimerRefusesEveryCall) {
  DelayTimer timer;
  // Before Open the descriptor is -1, which each of these calls checks first.
  EXPECT_EQ(timer.Arm(1), -EBADF);
  EXPECT_EQ(timer.Disarm(), -EBADF);
  EXPECT_EQ(timer.Acknowledge(), -EBADF);
  ASSERT_EQ(timer.Open(), 0);
  EXPECT_EQ(timer.Open(), -EBUSY);
}

// A readiness set stands for a counter and a timer in another wait.
TEST(DelayTimerTest, SetOfCounterAndTimerIsReadableWhileEitherIs) {
  EventCounter counter;
  DelayTimer timer;
  ReadinessSet set;
  ASSERT_EQ(counter.Open(), 0);
  ASSERT_EQ(timer.Open(), 0);
  ASSERT_TRUE(set.IsOpen());
  ASSERT_EQ(set.Watch(counter.fd(), true, false), 0);
  ASSERT_EQ(set.Watch(timer.fd(), true, false), 0);
  EXPECT_FALSE(IsReadable(set.fd()));
  ASSERT_EQ(counter.Raise(), 0);
  EXPECT_TRUE(IsReadable(set.fd()));
  EXPECT_EQ(counter.Lower(), 1);
  EXPECT_FALSE(IsReadable(set.fd())) << "level-triggered: readiness goes with the count";
  ASSERT_EQ(timer.Arm(MonotonicMs() + 20), 0);
  EXPECT_FALSE(IsReadable(set.fd()));
  ASSERT_TRUE(IsReadable(set.fd(), kCeilingMs));
  // The expiry is read from the timer, not the set: the set only mirrors its members, so this also
  // clears its readiness.
  EXPECT_EQ(timer.Acknowledge(), 1);
  EXPECT_FALSE(IsReadable(set.fd()));
}

}  // namespace
}  // namespace platform
