// Identity of the running process, for values that must differ between
// processes started at the same moment (temporary names) and that must be
// re-derived in a forked child. Thread-safe.
#pragma once

#include <cstdint>

namespace platform {

// The operating system's id of the calling process.
uint64_t CurrentProcessId();

}  // namespace platform
