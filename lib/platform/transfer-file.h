// Files of the value stream's transfers: opening a region's file for
// sending or receiving, the null device for discarded contents, cutting a
// partly received file back, removing a dropped one, and positioned reads
// and writes for chunked copies. Handles are the descriptors cat::File
// wraps (-1: none). Thread-safe; errors come back as the errno value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// An existing file, read-only, hinted sequential. The handle, or -1 with
// `*error` set.
int OpenFileForSending(const char* path, int* error);

// Read-write, created when missing (mode 0666 less the umask), never
// truncated, hinted sequential. With `exclusive` the file must not exist
// yet (a fresh temporary name) and is created with mode 0600. The handle,
// or -1 with `*error` set (EEXIST when an exclusive name is taken).
int OpenFileForReceiving(const char* path, bool exclusive, int* error);

// The system's null device, read-write. The handle, or -1.
int OpenNullDevice(int* error);

// Cuts or extends the open file to `size` bytes. 0 or the errno value.
int TruncateFile(int handle, uint64_t size);

// Removes the file at `path`. 0 or the errno value.
int RemoveFile(const char* path);

// Closes a handle opened here; -1 is ignored.
void CloseFile(int handle);

// Up to `length` bytes at `offset`: the count (0 at the end), or -1 with
// `*error` set.
int64_t ReadFileAt(int handle, void* buffer, size_t length, uint64_t offset, int* error);
// All `length` bytes at `offset`: the count, or -1 with `*error` set
// (ENOSPC for a full disk, EFBIG past the file-size limit).
int64_t WriteFileAt(int handle, const void* buffer, size_t length, uint64_t offset, int* error);

// Size of the open file in bytes, or -1.
int64_t FileSizeOf(int handle);

}  // namespace platform
