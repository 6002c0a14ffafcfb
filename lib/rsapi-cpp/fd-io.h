// The delta engine's small file I/O layer: descriptors, one asynchronous
// append per fd_aio_t, ring buffers and buffered streams. Every file access
// of the engine goes through here; each failure writes one diagnostic line
// ("<unit>(<line>): <system call>: Error Code <n>") and leaves the system
// error in place for ErrorStack::PushLastError().
//
// Threading: an object is used by one thread at a time; a large append runs
// on its fd_aio_t's own writer thread between fd_aio_write and fd_aio_wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "lib/platform/async-file.h"
#include "lib/ustring/ustring.h"

namespace rsapi {

using fd_t = int;
inline constexpr fd_t FD_CLOSED = -1;

// 0, or -1. Reading lets others read, write and remove the file; writing
// creates or truncates it for appends. `*fd` is FD_CLOSED on failure.
[[nodiscard]] int fd_open_read(const ustring& path, fd_t* fd);
[[nodiscard]] int fd_open_write(const ustring& path, fd_t* fd);
// Closes an open descriptor and marks it closed.
void fd_close(fd_t* fd);
inline bool fd_is_open(fd_t fd) { return fd != FD_CLOSED; }

// One read: the count (0 at the end of the file) or -1.
[[nodiscard]] long fd_read(fd_t fd, void* buf, size_t n);
// Reads until n bytes or the end of the file: the count or -1.
[[nodiscard]] long fd_read_full(fd_t fd, void* buf, size_t n);
// Reads until n bytes or the end of the file from `offset` on, leaving the
// file position alone (several threads may read one descriptor at once):
// the count or -1 (errno set on the calling thread).
[[nodiscard]] long fd_read_full_at(fd_t fd, void* buf, size_t n, uint64_t offset);
[[nodiscard]] int fd_seek(fd_t fd, uint64_t pos);
[[nodiscard]] int fd_stat(fd_t fd, uint64_t* size);
// Flush to disk: 0, or -1 (also when closed).
[[nodiscard]] int fd_sync(fd_t fd);

// One append in flight.
struct fd_aio_t {
  platform::AsyncAppend append;
  fd_t fd = FD_CLOSED;
};
// Starts an append of n bytes at the end of the file: 0 or -1. The bytes
// stay untouched until fd_aio_wait.
[[nodiscard]] int fd_aio_write(fd_aio_t* aio, fd_t fd, const void* data, size_t n);
// The count written, or -1; 0 when nothing is in flight.
[[nodiscard]] long fd_aio_wait(fd_aio_t* aio);
inline bool fd_aio_pending(const fd_aio_t& aio) { return aio.append.IsPending(); }
inline void fd_aio_finalize(fd_aio_t*) {}

// A synchronous append of n bytes: n or -1.
[[nodiscard]] long fd_write(fd_t fd, const void* data, size_t n);

// Ring buffer. The constructor throws std::bad_alloc (after "malloc: Error
// Code <n>") when the storage cannot be had.
class buffer_t {
 public:
  explicit buffer_t(size_t capacity);  // 0: 8192
  buffer_t(const buffer_t&) = delete;
  buffer_t& operator=(const buffer_t&) = delete;

  size_t capacity = 0;
  size_t size = 0;   // bytes held
  size_t head = 0;   // index of the first held byte
  std::unique_ptr<uint8_t[]> storage;
};

// min(n, size) bytes from the head, wrapping; the head returns to 0 when the
// buffer empties.
size_t buffer_copy_out(buffer_t* b, void* dst, size_t n);
// min(n, free space) bytes after the held ones, wrapping.
size_t buffer_copy_in(buffer_t* b, const void* src, size_t n);
inline bool buffer_is_full(const buffer_t& b) { return b.size == b.capacity; }
inline size_t buffer_left(const buffer_t& b) { return b.capacity - b.size; }
inline size_t buffer_size(const buffer_t& b) { return b.size; }
inline void buffer_clear(buffer_t* b) { b->size = b->head = 0; }
// One fd_read into the free space (held bytes moved to the front first when
// they do not wrap): 0 or -1. Nothing is read when full.
[[nodiscard]] int buffer_read_fd(buffer_t* b, fd_t fd);
// Writes all held bytes (two writes when they wrap) and empties: 0 or -1.
[[nodiscard]] int buffer_write_fd(buffer_t* b, fd_t fd);
// Grows an empty buffer; never shrinks: 0 or -1.
[[nodiscard]] int buffer_resize(buffer_t* b, size_t capacity);

// Buffered stream over one descriptor (which it does not own).
struct fd_bio_t {
  fd_t fd = FD_CLOSED;
  std::unique_ptr<buffer_t> wbuf;
  std::unique_ptr<buffer_t> rbuf;
};
// Both buffers of `capacity`: 0, or -1 when memory is short.
[[nodiscard]] int fd_bio_load(fd_bio_t* bio, fd_t fd, size_t capacity);
void fd_bio_unload(fd_bio_t* bio);
// Exactly n bytes, or -1 (also when the file ends first).
[[nodiscard]] int fd_bio_read(fd_bio_t* bio, void* dst, size_t n);
// Stores or writes all n bytes: 0, or -1.
[[nodiscard]] int fd_bio_write(fd_bio_t* bio, const void* src, size_t n);
// Writes out the write buffer: 0 or -1.
[[nodiscard]] int fd_bio_flush(fd_bio_t* bio);

// Big-endian integers through a stream: 0 or -1.
[[nodiscard]] int fd_bio_read_be(fd_bio_t* bio, uint64_t* value, unsigned width);
[[nodiscard]] int fd_bio_write_uint32(fd_bio_t* bio, uint32_t value);

}  // namespace rsapi
