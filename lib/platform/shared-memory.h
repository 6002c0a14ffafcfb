// Named shared memory of the platform layer: POSIX shared-memory objects
// (shm_open), the Linux form of a named file mapping.
//
// The creating side makes the object with O_EXCL and mode 0644, so every
// account may read it and only its owner may write. The reading side opens
// it read-only and must check who owns it before trusting what it holds,
// because any local account could have made an object of that name first.
//
// Names: "/" followed by one component (no further "/"); callers turn their
// own names into this form. Thread-safe: no state is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Ownership and size of an open shared-memory object.
struct SharedMemoryInfo {
  uint32_t owner_uid = 0;
  uint32_t mode = 0;          // permission bits
  uint64_t size_bytes = 0;
};

// Creates the object `name` of `size_bytes` bytes (zero-filled), mode 0644,
// and returns its read-write descriptor in `*fd`. When an object of that name
// exists and belongs to the calling user (a leftover of an earlier run), it
// is removed and made anew; one of another user gives -EEXIST. 0 or -errno.
[[nodiscard]] int SharedMemoryCreate(const std::string& name, size_t size_bytes, int* fd);

// Opens the existing object `name` read-only: `*fd` and its owner, mode and
// size. 0 or -errno (-ENOENT when nobody created it).
[[nodiscard]] int SharedMemoryOpenReadOnly(const std::string& name, int* fd,
                                           SharedMemoryInfo* info);

// Maps `map_bytes` of the object writable and copies `n` bytes of `buf` to
// its start. Fails with -EACCES on a read-only descriptor.
[[nodiscard]] int SharedMemoryWrite(int fd, size_t map_bytes, const void* buf, size_t n);

// Maps `map_bytes` read-only and copies its first `n` bytes into `buf`.
// -EINVAL when n > map_bytes; -EFAULT when the object is smaller than the map.
[[nodiscard]] int SharedMemoryRead(int fd, size_t map_bytes, void* buf, size_t n);

// shm_unlink(name).
[[nodiscard]] int SharedMemoryRemove(const std::string& name);

// close(fd).
[[nodiscard]] int SharedMemoryClose(int fd);

// The effective user id of this process.
uint32_t CurrentUserId();

}  // namespace platform
