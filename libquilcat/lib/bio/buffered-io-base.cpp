#include "libquilcat/lib/bio/buffered-io-base.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "lib/platform/clock.h"
#include "lib/platform/fs.h"
#include "libquilcat/lib/bio/controller/buffered-io-controller.h"

namespace cat {

namespace {

// Sends a received file's stored stretches on to the disk and, when asked,
// lets the older ones leave the cache once they are on disk, on a thread
// of its own, so that the receive does not wait for the disk. Without a
// thread the work is done by the caller. The file stays open until the
// worker is destroyed, which waits for what it was given.
class WritebackWorker {
 public:
  WritebackWorker(int fd, uint64_t offset, bool drop) : fd_(fd), offset_(offset), drop_(drop) {}
  ~WritebackWorker() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  WritebackWorker(const WritebackWorker&) = delete;
  WritebackWorker& operator=(const WritebackWorker&) = delete;

  // The first `stored` bytes are in the file.
  void Stored(uint64_t stored) {
    if (!thread_.joinable() && !no_thread_) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        no_thread_ = true;
      }
    }
    if (no_thread_) {
      Work(stored);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      stored_ = stored;
    }
    cv_.notify_all();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || stored_ > done_; });
      if (stored_ > done_) {
        const uint64_t upto = stored_;
        lock.unlock();
        Work(upto);
        lock.lock();
        done_ = upto;
        continue;
      }
      if (stop_) return;
    }
  }

  // Starts writing [written_back_, stored) and drops what lies two
  // stretches behind it, once on disk.
  void Work(uint64_t stored) {
    platform::StartWritebackFd(fd_, offset_ + written_back_, stored - written_back_);
    written_back_ = stored;
    if (drop_ && written_back_ - dropped_ >= 3 * BufferedIOBase::kWritebackBytes) {
      const uint64_t upto = written_back_ - 2 * BufferedIOBase::kWritebackBytes;
      platform::DropWrittenFd(fd_, offset_ + dropped_, upto - dropped_);
      dropped_ = upto;
    }
  }

  const int fd_;
  const uint64_t offset_;
  const bool drop_;
  uint64_t written_back_ = 0;  // worker's: bytes whose writing was started
  uint64_t dropped_ = 0;       // worker's: bytes let go from the cache
  bool no_thread_ = false;     // caller's
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t stored_ = 0;  // guarded by mu_: bytes stored so far
  uint64_t done_ = 0;    // guarded by mu_: bytes the worker has handled
  bool stop_ = false;    // guarded by mu_
};

}  // namespace

BufferedIOBase::~BufferedIOBase() = default;

int BufferedIOBase::handoverTo(BufferedIOBase& target) {
  if (!m_io) return -1;
  target.m_timeout = m_timeout;
  target.m_controller = m_controller;
  target.m_handed_over_input = unreadInput();
  if (target.load(*m_io) != 0) {
    target.m_handed_over_input.clear();
    return -1;
  }
  unload();
  return 0;
}

bool BufferedIOBase::isErrorDiskFull() {
  return platform::IsDiskFull(-errno);
}

bool BufferedIOBase::isErrorFileTooBig() {
  return platform::IsFileTooBig(-errno);
}

time_t BufferedIOBase::Now() {
  // Monotonic, so that setting the wall clock neither fires nor holds off a
  // time-out.
  return static_cast<time_t>(platform::MonotonicMs() / 1000);
}

bool BufferedIOBase::functionTimeout(time_t start) const {
  return m_timeout != 0 && Now() - start > static_cast<time_t>(m_timeout);
}

bool BufferedIOBase::functionAbort() const { return m_controller != nullptr && m_controller->abort(); }

int64_t BufferedIOBase::sendfile(File& file, offset_type offset, uint64_t length) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferBytes]);
  if (!buffer || file.seek(offset) != 0) {
    m_error = error_syscall;
    return -1;
  }
  uint64_t sent = 0;
  while (sent < length) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - sent, kCopyBufferBytes));
    if (file.read(buffer.get(), chunk) != static_cast<IOBase::ssize_type>(chunk)) {
      m_error = error_syscall;
      return -1;
    }
    const ssize_type written = write(buffer.get(), chunk);
    if (written <= 0) {
      if (m_error == error_none) m_error = error_syscall;
      return -1;
    }
    sent += static_cast<uint64_t>(written);
    if (static_cast<size_t>(written) < chunk) {
      if (m_error == error_none) m_error = error_syscall;
      return -1;
    }
  }
  return static_cast<int64_t>(sent);
}

int64_t BufferedIOBase::recvfile(File& file, offset_type offset, uint64_t length) {
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferBytes]);
  if (!buffer) {
    m_error = error_syscall;
    return -1;
  }
  return receiveToFile(file, offset, length, buffer.get(), nullptr);
}

int64_t BufferedIOBase::recvfileInto(File& file, offset_type offset, uint64_t length, RecvSink& sink) {
  return receiveToFile(file, offset, length, nullptr, &sink);
}

int64_t BufferedIOBase::receiveToFile(File& file, offset_type offset, uint64_t length, char* own_buffer,
                                      RecvSink* sink) {
  if (file.seek(offset) != 0) {
    m_error = error_syscall;
    return -1;
  }
  uint64_t stored = 0;
  uint64_t written_back = 0;  // stored bytes handed to the writeback worker
  // A file digested as it arrives is not read again soon: once on disk its
  // pages go, so that a long transfer neither pushes the machine's other
  // cached files out nor has to find ever new memory for its own.
  WritebackWorker writeback(file.fd(), offset, sink != nullptr);
  bool complete = true;
  while (stored < length) {
    char* buffer = own_buffer;
    size_t room = kCopyBufferBytes;
    if (sink != nullptr) {
      buffer = sink->space(&room);
      if (buffer == nullptr || room == 0) {
        m_error = error_syscall;
        return -1;
      }
    }
    // Pieces of at most the copy chunk go to the file while the bytes are
    // still in the cache: copying a long buffer into the page cache after
    // it has left the cache takes several times longer.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - stored, std::min(room, kCopyBufferBytes)));
    const ssize_type got = read(buffer, chunk);
    if (got <= 0) {
      complete = false;
      break;
    }
    // A short file write is continued: the call after it names the reason
    // (a full disk), which the caller must see as such.
    IOBase::ssize_type written = 0;
    while (written < got) {
      const IOBase::ssize_type rc =
          file.write(buffer + written, static_cast<size_t>(got - written));
      if (rc <= 0) {
        if (rc < 0) written = -1;
        break;
      }
      written += rc;
    }
    if (written < 0) {
      if (isErrorDiskFull()) {
        m_error = error_nospace;
        return -1;
      }
      if (isErrorFileTooBig()) {
        m_error = error_fbig;
        return -1;
      }
      m_error = error_syscall;
      complete = false;
      break;
    }
    stored += static_cast<uint64_t>(written);
    if (sink != nullptr && written > 0) sink->stored(static_cast<size_t>(written));
    // The disk takes the file while the rest arrives, so that the closing
    // sync waits for the last stretch only.
    if (stored - written_back >= kWritebackBytes) {
      writeback.Stored(stored);
      written_back = stored;
    }
    if (written < got || static_cast<size_t>(got) < chunk) {
      complete = false;
      break;
    }
  }
  if (m_error == error_nospace || m_error == error_fbig) {
    return complete ? static_cast<int64_t>(stored) : -1;
  }
  if (file.sync() != 0) {
    m_error = error_syscall;
    return -1;
  }
  return static_cast<int64_t>(stored);
}

}  // namespace cat
