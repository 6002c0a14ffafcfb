#include "lib/platform/async-file.h"

#include <aio.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace platform::afile {

struct AsyncAppend::Request {
  struct aiocb cb;
  const char* data;  // the caller's bytes, untouched until Wait()
  size_t size;       // 0: nothing was queued
};

namespace {

void AdviseSequential(Handle h) {
  // Only a hint: a failure changes nothing but the read-ahead.
  int saved = errno;
  (void)posix_fadvise(h, 0, 0, POSIX_FADV_SEQUENTIAL);
  errno = saved;
}

// Writes the rest of a short append synchronously; O_APPEND keeps it at the
// end of the file.
long WriteRest(Handle h, const char* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(h, data + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (w == 0) {
      errno = EIO;
      return -1;
    }
    done += static_cast<size_t>(w);
  }
  return static_cast<long>(done);
}

}  // namespace

Handle OpenForRead(const std::string& utf8_path) {
  Handle h;
  do {
    h = ::open(utf8_path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (h < 0 && errno == EINTR);
  if (h < 0) return kClosed;
  AdviseSequential(h);
  return h;
}

Handle CreateForAppend(const std::string& utf8_path) {
  Handle h;
  do {
    h = ::open(utf8_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  } while (h < 0 && errno == EINTR);
  if (h < 0) return kClosed;
  AdviseSequential(h);
  return h;
}

void Close(Handle h) {
  if (h == kClosed) return;
  int saved = errno;
  ::close(h);
  errno = saved;
}

long Read(Handle h, void* buffer, size_t n) {
  for (;;) {
    ssize_t r = ::read(h, buffer, n);
    if (r >= 0) return static_cast<long>(r);
    if (errno != EINTR) return -1;
  }
}

long Append(Handle h, const void* data, size_t n) {
  return WriteRest(h, static_cast<const char*>(data), n);
}

int Seek(Handle h, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  return ::lseek(h, static_cast<off_t>(offset), SEEK_SET) < 0 ? -1 : 0;
}

int Size(Handle h, uint64_t* size) {
  struct stat st;
  if (::fstat(h, &st) != 0) return -1;
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int Sync(Handle h) {
  if (h == kClosed) {
    errno = EBADF;
    return -1;
  }
  return ::fsync(h) == 0 ? 0 : -1;
}

int LastError() { return errno; }

void SetLastError(int code) { errno = code; }

std::string ErrorText(int code) {
  // The messages of the C locale, whatever the user's language.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const char* text = c_locale ? strerror_l(code, c_locale) : nullptr;
  return text ? std::string(text) : "Unknown error " + std::to_string(code);
}

AsyncAppend::AsyncAppend() : request_(new Request{}) {}

AsyncAppend::~AsyncAppend() {
  if (pending_) (void)Wait();
}

int AsyncAppend::Start(Handle h, const void* data, size_t n) {
  if (pending_) (void)Wait();
  if (h == kClosed) {
    errno = EBADF;
    return -1;
  }
  struct aiocb& cb = request_->cb;
  memset(&cb, 0, sizeof cb);
  request_->size = n;
  if (n == 0) {
    pending_ = true;
    return 0;
  }
  cb.aio_fildes = h;
  cb.aio_buf = const_cast<void*>(data);
  request_->data = static_cast<const char*>(data);
  cb.aio_nbytes = n;
  cb.aio_offset = 0;  // ignored: the descriptor appends
  cb.aio_sigevent.sigev_notify = SIGEV_NONE;
  if (::aio_write(&cb) != 0) return -1;
  pending_ = true;
  return 0;
}

long AsyncAppend::Wait() {
  if (!pending_) return 0;
  struct aiocb& cb = request_->cb;
  if (request_->size == 0) {
    pending_ = false;
    return 0;
  }
  const struct aiocb* list[1] = {&cb};
  int state;
  // aio_suspend returns early on a signal; aio_error is the only truth.
  while ((state = ::aio_error(&cb)) == EINPROGRESS) (void)::aio_suspend(list, 1, nullptr);
  pending_ = false;
  ssize_t written = ::aio_return(&cb);
  if (state != 0 || written < 0) {
    errno = state > 0 ? state : EIO;
    return -1;
  }
  size_t n = cb.aio_nbytes;
  if (static_cast<size_t>(written) < n) {
    const char* rest = request_->data + written;
    if (WriteRest(cb.aio_fildes, rest, n - static_cast<size_t>(written)) < 0) return -1;
  }
  return static_cast<long>(n);
}

}  // namespace platform::afile
