#include "libquilcat/lib/bio/buffered-io-base.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "lib/platform/clock.h"
#include "lib/platform/fs.h"
#include "libquilcat/lib/bio/controller/buffered-io-controller.h"

namespace cat {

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
  if (!buffer || file.seek(offset) != 0) {
    m_error = error_syscall;
    return -1;
  }
  uint64_t stored = 0;
  bool complete = true;
  while (stored < length) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - stored, kCopyBufferBytes));
    const ssize_type got = read(buffer.get(), chunk);
    if (got <= 0) {
      complete = false;
      break;
    }
    // A short file write is continued: the call after it names the reason
    // (a full disk), which the caller must see as such.
    IOBase::ssize_type written = 0;
    while (written < got) {
      const IOBase::ssize_type rc =
          file.write(buffer.get() + written, static_cast<size_t>(got - written));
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
