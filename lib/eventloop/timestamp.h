// Timestamp: the event loop's time value, a point in time or a duration as
// two signed 64-bit parts, milliseconds and the sub-millisecond rest in
// nanoseconds.
//
// A point in time counts milliseconds since 1 January 1970 on the real-time
// clock, plus 0 to 999,999 nanoseconds. The two parts are never normalised
// against each other: sums and differences work part by part without carry
// or borrow, and comparisons look at the milliseconds first and at the
// nanoseconds only when the milliseconds are equal. Timers rely on exactly
// this order, so do not "fix" it into a single count.
//
// A plain value; thread-compatible.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace EventLoop {

class Timestamp {
 public:
  Timestamp() = default;
  Timestamp(int64_t milliseconds, int64_t nanoseconds) : millis_(milliseconds), nanos_(nanoseconds) {}
  // milliseconds = tv_sec * 1000 + tv_nsec / 1,000,000 (64-bit, integer
  // division); nanoseconds = tv_nsec mod 1,000,000.
  explicit Timestamp(const std::timespec& time);

  // The real-time clock, converted as above.
  static Timestamp Now();

  int64_t GetTime() const { return millis_; }
  void SetTime(int64_t milliseconds) { millis_ = milliseconds; }
  int64_t GetNanos() const { return nanos_; }
  void SetNanos(int64_t nanoseconds) { nanos_ = nanoseconds; }

  // Part-wise sum, no carry.
  Timestamp After(const Timestamp& other) const { return Timestamp(millis_ + other.millis_, nanos_ + other.nanos_); }
  // Part-wise difference (this minus `other`), no borrow; either part may
  // come out negative.
  Timestamp Before(const Timestamp& other) const { return Timestamp(millis_ - other.millis_, nanos_ - other.nanos_); }
  Timestamp operator+(const Timestamp& other) const { return After(other); }
  Timestamp operator-(const Timestamp& other) const { return Before(other); }

  bool operator==(const Timestamp& other) const { return millis_ == other.millis_ && nanos_ == other.nanos_; }
  bool operator!=(const Timestamp& other) const { return !(*this == other); }
  bool operator<(const Timestamp& other) const {
    return millis_ != other.millis_ ? millis_ < other.millis_ : nanos_ < other.nanos_;
  }
  bool operator>(const Timestamp& other) const { return other < *this; }
  bool operator<=(const Timestamp& other) const { return !(other < *this); }
  bool operator>=(const Timestamp& other) const { return !(*this < other); }

  // {"milliseconds": <ms>, "nanoseconds": <ns>}
  std::string ToString() const;

 private:
  int64_t millis_ = 0;
  int64_t nanos_ = 0;
};

}  // namespace EventLoop
