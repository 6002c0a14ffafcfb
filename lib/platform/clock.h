// Clocks: wall time for time stamps shown or stored, monotonic time for
// time-outs and rates (it never jumps when the wall clock is set).
// Thread-safe.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since the Unix epoch, from the real-time clock.
int64_t WallClockMs();

// Seconds since the Unix epoch, from the real-time clock.
int64_t WallClockSeconds();

// Milliseconds of the monotonic clock (arbitrary origin).
int64_t MonotonicMs();

// Nanoseconds of the monotonic clock (arbitrary origin); the performance
// counter of the event loop and the rate limiter.
int64_t MonotonicNs();

}  // namespace platform
