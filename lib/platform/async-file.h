// File access for the delta engine: sequential readers with positioned
// reads, and writers that append asynchronously at the end of the file, so
// that the copy, signature and delta outputs of one pass are written while
// the caller goes on computing.
//
// Linux form: descriptors, posix_fadvise for the sequential hint, O_APPEND
// descriptors written by a thread that each AsyncAppend owns, errno for the
// last error and strerror texts in the C locale. Every failing call leaves its
// error number in errno (LastError()), so that a caller can record it.
//
// Threading: a handle and an AsyncAppend are used by one thread at a time;
// the append itself runs on the AsyncAppend's own writer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::afile {

using Handle = int;
inline constexpr Handle kClosed = -1;

// Opens an existing file for reading with a sequential-access hint; other
// programs may read, write and remove it meanwhile. The handle, or kClosed
// with errno set.
[[nodiscard]] Handle OpenForRead(const std::string& utf8_path);

// Creates `utf8_path` or truncates it, for appending only, with a
// sequential-access hint. The handle, or kClosed with errno set.
[[nodiscard]] Handle CreateForAppend(const std::string& utf8_path);

// Closes `h`; no-op for kClosed.
void Close(Handle h);

// One read(2) of up to n bytes (retried on EINTR): the count, 0 at the end
// of the file, or -1.
[[nodiscard]] long Read(Handle h, void* buffer, size_t n);

// Appends all n bytes synchronously (retrying short writes and EINTR): n,
// or -1.
[[nodiscard]] long Append(Handle h, const void* data, size_t n);

// Absolute position: 0 or -1.
[[nodiscard]] int Seek(Handle h, uint64_t offset);

// The size of the open file in `*size`: 0 or -1 (`*size` unchanged).
[[nodiscard]] int Size(Handle h, uint64_t* size);

// Flushes the file's data to the disk: 0 or -1 (also for kClosed).
[[nodiscard]] int Sync(Handle h);

// The calling thread's last system error code, and its text.
int LastError();
void SetLastError(int code);
std::string ErrorText(int code);

// One append in flight. Start() queues n bytes for the end of the file and
// returns; the bytes must stay untouched until Wait(), which returns the
// count written (all n, a short write being completed synchronously) or -1
// with errno set. Destroying a pending append waits for it.
class AsyncAppend {
 public:
  AsyncAppend();
  ~AsyncAppend();
  AsyncAppend(const AsyncAppend&) = delete;
  AsyncAppend& operator=(const AsyncAppend&) = delete;

  // 0 when the append was queued, -1 (errno set) when it could not start.
  // Only one append at a time: a pending one is waited for first.
  [[nodiscard]] int Start(Handle h, const void* data, size_t n);

  // Waits for the pending append: its count, or -1. 0 when none is pending.
  [[nodiscard]] long Wait();

  bool IsPending() const { return pending_; }

 private:
  struct Request;                    // the writer thread and its job
  std::unique_ptr<Request> request_;
  bool pending_ = false;
};

}  // namespace platform::afile
