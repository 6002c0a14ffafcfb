// The computer's name and the system's random source, for the platform layer.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The host name (gethostname(2)) in `*out`. 0 or -errno; `*out` is
// unchanged on failure.
[[nodiscard]] int HostName(std::string* out);

// Fills `n` bytes from the kernel's random source (getrandom(2)), waiting
// for it to be seeded. 0 or -errno.
[[nodiscard]] int SystemRandomBytes(void* buf, size_t n);

// Puts the calling thread to sleep for `ms` milliseconds (retry loops of
// lock files).
void SleepMs(int ms);

}  // namespace platform
