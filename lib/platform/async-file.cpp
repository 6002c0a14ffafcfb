#include "lib/platform/async-file.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform::afile {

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

// Appends run on a thread that the append owns, started with its first
// large append: the system's own AIO runs on threads that the sanitizers and
// debuggers cannot follow, and a private thread keeps the ordering of one
// file's appends trivially sequential. Small appends are written at once,
// which costs less than handing them over.
namespace {
constexpr size_t kSynchronousBytes = 64 * 1024;
}  // namespace

struct AsyncAppend::Request {
  std::mutex mu;
  std::condition_variable cv;
  std::thread writer;       // started on the first large append
  bool has_job = false;     // guarded by mu: a job waits for the writer
  bool done = false;        // guarded by mu: the job's result is ready
  bool stop = false;        // guarded by mu
  Handle handle = kClosed;  // the job, guarded by mu
  const char* data = nullptr;
  size_t size = 0;
  long result = 0;          // guarded by mu once done
  int error = 0;

  void Run() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return stop || has_job; });
      if (stop) return;
      has_job = false;
      const Handle h = handle;
      const char* bytes = data;
      const size_t n = size;
      lock.unlock();
      const long written = WriteRest(h, bytes, n);
      const int saved = errno;
      lock.lock();
      result = written;
      error = saved;
      done = true;
      cv.notify_all();
    }
  }
};

AsyncAppend::AsyncAppend() : request_(new Request{}) {}

AsyncAppend::~AsyncAppend() {
  if (pending_) (void)Wait();
  {
    std::lock_guard<std::mutex> lock(request_->mu);
    request_->stop = true;
  }
  request_->cv.notify_all();
  if (request_->writer.joinable()) request_->writer.join();
}

int AsyncAppend::Start(Handle h, const void* data, size_t n) {
  if (pending_) (void)Wait();
  if (h == kClosed) {
    errno = EBADF;
    return -1;
  }
  Request& r = *request_;
  if (n < kSynchronousBytes) {
    // Done now; Wait() only reports it.
    r.result = WriteRest(h, static_cast<const char*>(data), n);
    r.error = errno;
    r.done = true;
    pending_ = true;
    return 0;
  }
  if (!r.writer.joinable()) {
    try {
      r.writer = std::thread([&r] { r.Run(); });
    } catch (const std::system_error&) {
      errno = EAGAIN;
      return -1;
    }
  }
  {
    std::lock_guard<std::mutex> lock(r.mu);
    r.handle = h;
    r.data = static_cast<const char*>(data);
    r.size = n;
    r.done = false;
    r.has_job = true;
  }
  r.cv.notify_all();
  pending_ = true;
  return 0;
}

long AsyncAppend::Wait() {
  if (!pending_) return 0;
  Request& r = *request_;
  std::unique_lock<std::mutex> lock(r.mu);
  r.cv.wait(lock, [&r] { return r.done; });
  pending_ = false;
  r.done = false;
  if (r.result < 0) {
    errno = r.error;
    return -1;
  }
  return r.result;
}

}  // namespace platform::afile
