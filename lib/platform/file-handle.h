// Plain file-handle calls behind cat::File and the receive window: the
// Linux form (descriptors, errno). Every call is one system call except
// where noted. Thread-safe; a handle is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::files {

using Handle = int;
inline constexpr Handle kInvalid = -1;

int LastFileError();
// The last error means "disk full" (ENOSPC, EDQUOT) / "file too large"
// (EFBIG).
bool IsDiskFullError(int code);
bool IsFileTooBigError(int code);

long Read(Handle h, void* buffer, size_t length);
long Write(Handle h, const void* buffer, size_t length);
// Absolute seek: 0 or -1.
int Seek(Handle h, uint64_t offset);
// Data to disk: 0 or -1.
int Sync(Handle h);
void Close(Handle h);
// Size of the open file, -1 on failure.
int64_t Size(Handle h);
// Sets the file's length (grows sparsely or cuts): 0 or -1.
int Truncate(Handle h, uint64_t length);
// Reserves real disk blocks for [offset, offset + length), growing the file
// as needed, so that later writes through a mapping cannot run out of
// space. 0, or -1 with the error number set (ENOSPC, EFBIG, ...).
int Reserve(Handle h, uint64_t offset, uint64_t length);

// Opens for the tests and tools: read-only, or read-write created.
[[nodiscard]] Handle OpenRead(const char* path);
[[nodiscard]] Handle OpenReadWrite(const char* path);

// Mapping granularity (page size) in bytes.
uint32_t MappingGranularity();
// Maps [offset, offset + length) of `h` shared; writable when `writable`.
// Null on failure. `offset` must be a multiple of MappingGranularity().
void* Map(Handle h, uint64_t offset, size_t length, bool writable);
// Writes the mapped pages back (synchronously) and unmaps: 0 or -1.
int FlushView(void* view, size_t length);
int Unmap(void* view, size_t length);

}  // namespace platform::files
