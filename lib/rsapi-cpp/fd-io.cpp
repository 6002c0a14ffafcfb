/*
 * Wraps the platform's file calls, which report failure as a negative error number, into calls
 * that return -1 and set errno, and builds buffered reading and writing on top. A ring buffer
 * holds the bytes: reads drain from its head, writes append behind its last byte, and either may
 * wrap past the end of the storage. The buffered layer keeps one ring per direction over a single
 * descriptor; written bytes may stay in memory until a later write needs the room or the flush is
 * called.
 */
#include "lib/rsapi-cpp/fd-io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "lib/platform/fs.h"
#include "lib/rsapi-cpp/diag.h"

namespace rsapi {

namespace {

// A failed call writes its diagnostic line and leaves its error number as
// the thread's last error, for ErrorStack::PushLastError().
template <typename T>
T Failed(const char* call, T rc) {
  // The error number arrives negated, so an rc of -2 sets errno to 2.
  errno = static_cast<int>(-rc);
  RS_DIAG("%s: Error Code %d", call, static_cast<int>(-rc));
  return -1;
}

}  // namespace

int fd_open_read(const ustring& path, fd_t* fd) {
  const int rc = platform::OpenForRead(path.c_str_utf8());
  *fd = rc < 0 ? FD_CLOSED : rc;
  return rc < 0 ? Failed("open", rc) : 0;
}

int fd_open_write(const ustring& path, fd_t* fd) {
  const int rc = platform::CreateForAppend(path.c_str_utf8());
  *fd = rc < 0 ? FD_CLOSED : rc;
  return rc < 0 ? Failed("open", rc) : 0;
}

void fd_close(fd_t* fd) {
  // A closed descriptor is skipped and the value is reset below, so closing twice does nothing the
  // second time.
  if (*fd == FD_CLOSED) return;
  const int saved = errno;  // a close must not change the error being recorded
  (void)platform::CloseFd(*fd);
  errno = saved;
  *fd = FD_CLOSED;
}

long fd_read(fd_t fd, void* buf, size_t n) {
  const long r = platform::ReadFd(fd, buf, n);
  return r < 0 ? Failed("read", r) : r;
}

// Repeats short reads until n bytes have arrived. A result below n means the file ended first;
// after an error the bytes already read are not reported.
long fd_read_full(fd_t fd, void* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    long r = fd_read(fd, static_cast<uint8_t*>(buf) + done, n - done);
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

long fd_read_full_at(fd_t fd, void* buf, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    // The position advances with the bytes already read, so a short read resumes where it stopped.
    const int64_t r = platform::ReadAt(fd, static_cast<uint8_t*>(buf) + done, n - done, offset + done);
    if (r < 0) return Failed("pread", static_cast<long>(r));
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<long>(done);
}

int fd_seek(fd_t fd, uint64_t pos) {
  const int rc = platform::SeekFd(fd, pos);
  return rc < 0 ? Failed("lseek", rc) : 0;
}

int fd_stat(fd_t fd, uint64_t* size) {
  const int64_t rc = platform::SizeOfFd(fd);
  if (rc < 0) return static_cast<int>(Failed("fstat", rc));
  *size = static_cast<uint64_t>(rc);
  return 0;
}

int fd_sync(fd_t fd) {
  // A closed descriptor takes the same failure path as a failed sync, with EBADF as its error.
  const int rc = fd == FD_CLOSED ? -EBADF : platform::SyncFd(fd);
  return rc < 0 ? Failed("fsync", rc) : 0;
}

int fd_aio_write(fd_aio_t* aio, fd_t fd, const void* data, size_t n) {
  aio->fd = fd;
  const int rc = aio->append.Start(fd, data, n);
  return rc < 0 ? Failed("pthread_create", rc) : 0;
}

// Collects the result of the append begun by fd_aio_write, whose own return value tells only
// whether it could be started.
long fd_aio_wait(fd_aio_t* aio) {
  const long r = aio->append.Wait();
  return r < 0 ? Failed("write", r) : r;
}

long fd_write(fd_t fd, const void* data, size_t n) {
  const long r = platform::WriteAllFd(fd, data, n);
  return r < 0 ? Failed("write", r) : r;
}

buffer_t::buffer_t(size_t cap) : capacity(cap == 0 ? 8192 : cap) {
  storage.reset(new (std::nothrow) uint8_t[capacity]);
  if (!storage) {
    RS_DIAG("malloc: Error Code %d", ENOMEM);
    throw std::bad_alloc();
  }
}

// Takes up to n bytes in at most two parts. With capacity 8, head 6 and size 5, a request for 4
// copies 2 bytes from offset 6 and 2 from offset 0, leaving head 2 and size 1.
size_t buffer_copy_out(buffer_t* b, void* dst, size_t n) {
  n = std::min(n, b->size);
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t first = std::min(n, b->capacity - b->head);
  memcpy(out, b->storage.get() + b->head, first);
  memcpy(out + first, b->storage.get(), n - first);
  b->head = (b->head + n) % b->capacity;
  b->size -= n;
  // An empty ring starts over at 0, which gives the next fill one unbroken stretch.
  if (b->size == 0) b->head = 0;
  return n;
}

size_t buffer_copy_in(buffer_t* b, const void* src, size_t n) {
  n = std::min(n, buffer_left(*b));
  const uint8_t* in = static_cast<const uint8_t*>(src);
  // The first free byte lies size bytes past the head, modulo the capacity; the copy wraps to
  // offset 0 when the end of the storage is reached.
  size_t tail = (b->head + b->size) % b->capacity;
  size_t first = std::min(n, b->capacity - tail);
  memcpy(b->storage.get() + tail, in, first);
  memcpy(b->storage.get(), in + first, n - first);
  b->size += n;
  return n;
}

// Makes one read into one contiguous free stretch, so it may leave the ring partly filled. End of
// file also returns 0, with the size unchanged; callers must look at the size.
int buffer_read_fd(buffer_t* b, fd_t fd) {
  if (buffer_is_full(*b)) return 0;
  if (b->size == 0) {
    b->head = 0;
  } else if (b->head != 0 && b->head + b->size <= b->capacity) {
    // The old and new ranges can overlap, which memmove allows and memcpy does not.
    memmove(b->storage.get(), b->storage.get() + b->head, b->size);
    b->head = 0;
  }
  // Held bytes that do not wrap now start at 0: the free space is the rest
  // of the storage. Wrapped ones leave the gap up to the head.
  size_t tail;
  size_t room;
  if (b->head + b->size <= b->capacity) {
    tail = b->head + b->size;
    room = b->capacity - tail;
  } else {
    // With capacity 8, head 6 and size 4, the held bytes end at offset 2, and the room is the 4
    // bytes up to the head.
    tail = b->head + b->size - b->capacity;
    room = b->head - tail;
  }
  long r = fd_read(fd, b->storage.get() + tail, room);
  if (r < 0) return -1;
  b->size += static_cast<size_t>(r);
  return 0;
}

int buffer_write_fd(buffer_t* b, fd_t fd) {
  size_t first = std::min(b->size, b->capacity - b->head);
  if (first > 0 && fd_write(fd, b->storage.get() + b->head, first) < 0) return -1;
  size_t second = b->size - first;
  if (second > 0 && fd_write(fd, b->storage.get(), second) < 0) return -1;
  // Reached only once both parts are written; after a failure the ring still counts all its bytes,
  // including a first part that did go out.
  buffer_clear(b);
  return 0;
}

int buffer_resize(buffer_t* b, size_t cap) {
  if (cap <= b->capacity) return 0;
  // Held bytes are not carried into the new storage, so growing requires an empty ring. A capacity
  // that already suffices succeeds even with bytes held.
  if (b->size != 0) return -1;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[cap]);
  if (!grown) {
    RS_DIAG("malloc: Error Code %d", ENOMEM);
    return -1;
  }
  b->storage = std::move(grown);
  b->capacity = cap;
  b->head = 0;
  return 0;
}

int fd_bio_load(fd_bio_t* bio, fd_t fd, size_t capacity) {
  bio->fd = fd;
  try {
    bio->wbuf = std::make_unique<buffer_t>(capacity);
    bio->rbuf = std::make_unique<buffer_t>(capacity);
  } catch (const std::bad_alloc&) {
    // Frees the write buffer if it was the read buffer that could not be allocated.
    fd_bio_unload(bio);
    return -1;
  }
  return 0;
}

void fd_bio_unload(fd_bio_t* bio) {
  bio->wbuf.reset();
  bio->rbuf.reset();
}

int fd_bio_read(fd_bio_t* bio, void* dst, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  buffer_t* rb = bio->rbuf.get();
  size_t done = 0;
  if (rb) {
    // One refill is tried when the ring holds too little. What is still lacking is read straight
    // into dst, which keeps the byte order because the ring is empty by then.
    if (buffer_size(*rb) < n && buffer_read_fd(rb, bio->fd) != 0) return -1;
    done = buffer_copy_out(rb, out, n);
  }
  while (done < n) {
    long r = fd_read(bio->fd, out + done, n - done);
    // End of file before n bytes is a failure here, unlike in fd_read_full.
    if (r <= 0) return -1;
    done += static_cast<size_t>(r);
  }
  return 0;
}

int fd_bio_write(fd_bio_t* bio, const void* src, size_t n) {
  buffer_t* wb = bio->wbuf.get();
  if (wb && n <= buffer_left(*wb)) {
    buffer_copy_in(wb, src, n);
    return 0;
  }
  // Buffered bytes must reach the file before this piece, or a large direct write would overtake
  // them.
  if (wb && buffer_write_fd(wb, bio->fd) != 0) return -1;
  // An emptied buffer takes what fits; only larger pieces go straight out.
  if (wb && n <= buffer_left(*wb)) {
    buffer_copy_in(wb, src, n);
    return 0;
  }
  return fd_write(bio->fd, src, n) == static_cast<long>(n) ? 0 : -1;
}

int fd_bio_flush(fd_bio_t* bio) {
  if (!bio->wbuf) return 0;
  return buffer_write_fd(bio->wbuf.get(), bio->fd);
}

int fd_bio_read_be(fd_bio_t* bio, uint64_t* value, unsigned width) {
  uint8_t bytes[8];
  if (width > sizeof bytes) return -1;
  // A width of 0 reads nothing and yields 0.
  if (width > 0 && fd_bio_read(bio, bytes, width) != 0) return -1;
  uint64_t v = 0;
  // The first byte is the most significant: 0x01, 0x02 gives 0x0102, or 258.
  for (unsigned i = 0; i < width; ++i) v = (v << 8) | bytes[i];
  *value = v;
  return 0;
}

int fd_bio_write_uint32(fd_bio_t* bio, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return fd_bio_write(bio, bytes, sizeof bytes);
}

}  // namespace rsapi
