#include "lib/platform/async-file.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/platform/fs.h"

namespace platform {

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
  int handle = -1;          // the job, guarded by mu
  const char* data = nullptr;
  size_t size = 0;
  long result = 0;          // guarded by mu once done

  void Run() {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [this] { return stop || has_job; });
      if (stop) return;
      has_job = false;
      const int h = handle;
      const char* bytes = data;
      const size_t n = size;
      lock.unlock();
      const long written = WriteAllFd(h, bytes, n);
      lock.lock();
      result = written;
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

int AsyncAppend::Start(int h, const void* data, size_t n) {
  if (pending_) (void)Wait();
  if (h < 0) return -EBADF;
  Request& r = *request_;
  if (n < kSynchronousBytes) {
    // Done now; Wait() only reports it.
    r.result = WriteAllFd(h, data, n);
    r.done = true;
    pending_ = true;
    return 0;
  }
  if (!r.writer.joinable()) {
    try {
      r.writer = std::thread([&r] { r.Run(); });
    } catch (const std::system_error&) {
      return -EAGAIN;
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
  return r.result;
}

}  // namespace platform
