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
  uint64_t written_back = 0;  // stored bytes whose writing to disk was started
  uint64_t dropped = 0;       // stored bytes on disk and let go from the cache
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
      platform::StartWritebackFd(file.fd(), offset + written_back, stored - written_back);
      written_back = stored;
      // A file digested as it arrives is not read again soon: two stretches
      // back, once the disk has it, its pages go, so that a long transfer
      // neither pushes the machine's other cached files out nor has to
      // find ever new memory for its own.
      if (sink != nullptr && written_back - dropped >= 3 * kWritebackBytes) {
        const uint64_t upto = written_back - 2 * kWritebackBytes;
        platform::DropWrittenFd(file.fd(), offset + dropped, upto - dropped);
        dropped = upto;
      }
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
