// Test helper: polls a condition until it holds or a ceiling passes. The
// ceiling only guards against a hang; a test never asserts on how long the
// wait took.
#pragma once

#include <unistd.h>

namespace larkspan::testing {

// True once `done()` holds; checked every 10 ms, and once more at the end.
template <typename F>
bool WaitFor(F done, int ceiling_ms) {
  for (int waited_ms = 0; waited_ms < ceiling_ms; waited_ms += 10) {
    if (done()) return true;
    usleep(10000);
  }
  return done();
}

}  // namespace larkspan::testing
