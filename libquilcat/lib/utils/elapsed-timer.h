// Microsecond timing for the rate limiter and the buffered layers: a
// monotonic microsecond clock, a stopwatch, and a sleep that waits the
// whole requested time. Thread-safe; a timer object belongs to one thread.
#pragma once

#include <cstdint>

namespace cat {

// Microseconds of the monotonic high-resolution clock (arbitrary origin).
int64_t get_usec_time();

// Sleeps `microseconds`, resuming after signals until the time is spent.
void usleep(uint64_t microseconds);

class ElapsedTimer {
 public:
  static constexpr int64_t USEC_PER_SEC = 1000000;

  void start() { m_usec_start_time = get_usec_time(); }
  // Starts as if start() had been called at `usec_time` (get_usec_time()).
  void startAt(int64_t usec_time) { m_usec_start_time = usec_time; }
  // Microseconds since start(), -1 when never started.
  int64_t usElapsed() const {
    return m_usec_start_time < 0 ? -1 : get_usec_time() - m_usec_start_time;
  }

 private:
  int64_t m_usec_start_time = -1;   // -1: not started
};

}  // namespace cat
