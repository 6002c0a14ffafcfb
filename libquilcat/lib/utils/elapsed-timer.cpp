#include "libquilcat/lib/utils/elapsed-timer.h"

#include <chrono>
#include <thread>

#include "lib/platform/clock.h"

namespace cat {

int64_t get_usec_time() { return platform::MonotonicNs() / 1000; }

void usleep(uint64_t microseconds) {
  // sleep_for resumes after signals until the whole time has passed.
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

}  // namespace cat
