// FlagAborter: the Aborter over a caller's integer flag, for route searches
// and other long operations that a control thread may stop by setting a
// flag. The flag is owned by the caller and must outlive the aborter.
// Thread contract: ShouldAbort may run on any thread while another thread
// writes the flag; it reads the flag atomically at each call.
#pragma once

#include "lib/connection-info.h"

class FlagAborter : public Aborter {
 public:
  // `abortFlag` may be null: the aborter then never asks to stop.
  explicit FlagAborter(const int* abortFlag) : abortFlag(abortFlag) {}
  ~FlagAborter() override = default;

  // True exactly when a flag was given and it is not 0 right now.
  bool ShouldAbort() override {
    // Relaxed is enough: the flag publishes nothing but itself.
    return abortFlag != nullptr && __atomic_load_n(abortFlag, __ATOMIC_RELAXED) != 0;
  }

 private:
  const int* abortFlag;  // borrowed; may be null
};
