// Test helper: polls a condition until it holds or a ceiling passes. The
// ceiling only guards against a hang; a test never asserts on how long the
// wait took.
#pragma once

#include <chrono>
#include <thread>

namespace larkspan::testing {

// True once `done()` holds; checked every 10 ms, and once more when the
// ceiling (time on the clock, however slow `done` is) has passed.
template <typename F>
bool WaitFor(F done, int ceiling_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceiling_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

}  // namespace larkspan::testing
