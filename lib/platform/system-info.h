// The computer's name, its usable CPUs, the system's random source and what
// the update check reports of the operating system, for the platform layer.
// Thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

// The operating system's family as the update server knows it: "linux".
std::string OsName();

// The machine's architecture, uname(2)'s machine field ("x86_64",
// "aarch64", ...); "unknown" when uname fails.
std::string MachineArchitecture();

// The system's release for the update server: os-release's PRETTY_NAME,
// a space and the kernel release (uname -r), such as
// "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64". Either part is
// "unknown" when it cannot be read. The os-release file is /etc/os-release,
// else /usr/lib/os-release (os-release(5)).
std::string OsVersion();
// The same from the os-release files `os_release_paths`, the first that
// can be opened; for tests.
std::string OsVersionFrom(const std::vector<std::string>& os_release_paths);
// PRETTY_NAME of one os-release text (shell-style assignments: a value in
// double or single quotes, backslash escapes inside double quotes and
// bare); "" when the text assigns none.
std::string PrettyNameOfOsRelease(const std::string& text);

}  // namespace platform
