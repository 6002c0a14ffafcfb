/*
 * Reads a POSIX clock as one 64-bit nanosecond count, which the public functions divide down,
 * dropping the fraction: 1999999 ns is 1 ms.
 */
#include "lib/platform/clock.h"

#include <time.h>

namespace platform {
namespace {

int64_t ReadNs(clockid_t id) {
  struct timespec ts;
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int64_t WallClockMs() { return ReadNs(CLOCK_REALTIME) / 1000000LL; }
int64_t WallClockSeconds() { return ReadNs(CLOCK_REALTIME) / 1000000000LL; }
int64_t MonotonicMs() { return ReadNs(CLOCK_MONOTONIC) / 1000000LL; }
int64_t MonotonicNs() { return ReadNs(CLOCK_MONOTONIC); }

}  // namespace platform
