// The computer's name, its usable CPUs and the system's random source, for
// the platform layer.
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

// CPUs this process may run on: fewer than the machine's when it is pinned
// (taskset, a container's cpuset). At least 1.
unsigned UsableCpuCount();

// Puts the calling thread to sleep for `ms` milliseconds (retry loops of
// lock files).
void SleepMs(int ms);

}  // namespace platform
