#include "lib/eventloop/timestamp.h"

#include <cinttypes>
#include <cstdio>

namespace EventLoop {

Timestamp::Timestamp(const std::timespec& time)
    : millis_(static_cast<int64_t>(time.tv_sec) * 1000 + static_cast<int64_t>(time.tv_nsec) / 1000000),
      nanos_(static_cast<int64_t>(time.tv_nsec) % 1000000) {}

Timestamp Timestamp::Now() {
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  return Timestamp(now);
}

std::string Timestamp::ToString() const {
  char text[96];
  std::snprintf(text, sizeof(text), "{\"milliseconds\": %" PRId64 ", \"nanoseconds\": %" PRId64 "}", millis_,
                nanos_);
  return text;
}

}  // namespace EventLoop
