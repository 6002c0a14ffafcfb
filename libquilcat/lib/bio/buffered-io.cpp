#include "libquilcat/lib/bio/buffered-io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "lib/platform/fs.h"
#include "lib/platform/socket.h"
#include "libquilcat/lib/bio/controller/buffered-io-controller.h"
#include "libquilcat/lib/io/mmap-handler.h"
#include "libquilcat/lib/io/socket.h"

namespace cat {

namespace {

// An abort is seen within one slice: a pause or a newer change stops a
// transfer waiting on a slow peer this soon. A waiting thread wakes once a
// slice, which costs next to nothing.
constexpr int64_t kWaitSliceMs = 100;
constexpr uint64_t kSendPieceBytes = 1 << 20;  // file send: one send (or read) at a time

// The error of a failed file write or mapping, from the last system error.
int FileWriteError() {
  if (BufferedIOBase::isErrorDiskFull()) return BufferedIOBase::error_nospace;
  if (BufferedIOBase::isErrorFileTooBig()) return BufferedIOBase::error_fbig;
  return BufferedIOBase::error_syscall;
}

// Cuts `file` back after a receive that stopped short, so that it never
// ends in reserved blocks that no byte of the peer reached. Bytes that were
// in the file before the receive stay.
void CutBackUnreceivedTail(File& file, int64_t size_before, uint64_t offset, uint64_t received) {
  uint64_t keep = size_before < 0 ? 0 : static_cast<uint64_t>(size_before);
  if (received > 0) keep = std::max(keep, offset + received);
  const int64_t size_now = platform::SizeOfFd(file.fd());
  if (size_now >= 0 && static_cast<uint64_t>(size_now) > keep) {
    (void)platform::TruncateFd(file.fd(), keep);
  }
}

}  // namespace

BufferedIO::BufferedIO() { m_timeout = 60; }

BufferedIO::~BufferedIO() { unload(); }

int BufferedIO::load(IOBase& io) {
  m_io = io.clone();
  if (!m_rbuf) m_rbuf = std::make_unique<RingBuffer<char>>(kBufferBytes);
  if (!m_wbuf) m_wbuf = std::make_unique<LineBuffer<char>>(kBufferBytes);
  clear();
  std::string handed = std::move(m_handed_over_input);
  m_handed_over_input.clear();
  if (!handed.empty() && m_rbuf->empty() && handed.size() <= m_rbuf->capacity()) {
    std::memcpy(m_rbuf->fillArea(), handed.data(), handed.size());
    m_rbuf->commitFill(handed.size());
  }
  return 0;
}

std::string BufferedIO::unreadInput() const {
  if (!m_rbuf || m_rbuf->empty()) return std::string();
  std::string out(m_rbuf->size(), '\0');
  out.resize(m_rbuf->peek(out.data(), out.size()));
  return out;
}

void BufferedIO::unload() {
  m_rbuf.reset();
  m_wbuf.reset();
  m_io.reset();
  clear();
}

BufferedIO::ssize_type BufferedIO::wait_and_read(char* p, size_t n, size_t min) {
  if (n == 0 || !m_io) return 0;
  time_t start = Now();
  size_t total = 0;
  for (;;) {
    const int ready = waitSlice(*m_io, IOBase::MODE_READ, start);
    if (ready < 0) return static_cast<ssize_type>(total);
    if (ready == 0) continue;
    const size_t rest = n - total;
    const size_t size = m_controller ? std::min(m_controller->controlReadSize(rest), rest) : rest;
    const IOBase::ssize_type got = m_io->read(p + total, std::max<size_t>(size, 1));
    if (got < 0) {
      // A non-blocking socket may still have nothing after a wake-up.
      if (platform::sockets::IsRetryable(-errno)) continue;
      m_error = error_syscall;
      return static_cast<ssize_type>(total);
    }
    if (got == 0) {
      setNoRead();
      return static_cast<ssize_type>(total);
    }
    start = Now();
    if (m_controller) m_controller->handleAfterRead(static_cast<size_t>(got));
    total += static_cast<size_t>(got);
    if ((min != 0 && total >= min) || total == n) return static_cast<ssize_type>(total);
  }
}

void BufferedIO::setWriteError() {
  // A file endpoint reports a full disk or an oversized file as such.
  m_error = dynamic_cast<File*>(m_io.get()) ? FileWriteError() : error_syscall;
}

BufferedIO::ssize_type BufferedIO::wait_and_write(const char* p, size_t n) {
  if (n == 0 || !m_io) return 0;
  time_t start = Now();
  size_t total = 0;
  for (;;) {
    const int ready = waitSlice(*m_io, IOBase::MODE_WRITE, start);
    if (ready < 0) return static_cast<ssize_type>(total);
    if (ready == 0) continue;
    const size_t rest = n - total;
    const size_t size = m_controller ? std::min(m_controller->controlWriteSize(rest), rest) : rest;
    const IOBase::ssize_type put = m_io->write(p + total, std::max<size_t>(size, 1));
    if (put < 0) {
      if (!dynamic_cast<File*>(m_io.get()) && platform::sockets::IsRetryable(-errno)) continue;
      setWriteError();
      return static_cast<ssize_type>(total);
    }
    if (put == 0) {
      setNoWrite();
      return static_cast<ssize_type>(total);
    }
    start = Now();
    if (m_controller) m_controller->handleAfterWrite(static_cast<size_t>(put));
    total += static_cast<size_t>(put);
    if (total == n) return static_cast<ssize_type>(total);
  }
}

BufferedIO::ssize_type BufferedIO::read(void* buffer, size_t length) {
  if (!m_rbuf) return 0;
  char* out = static_cast<char*>(buffer);
  size_t total = m_rbuf->read(out, length);
  const size_t rest = length - total;
  if (rest == 0) return static_cast<ssize_type>(total);
  if (rest >= m_rbuf->capacity()) {
    return static_cast<ssize_type>(total) + wait_and_read(out + total, rest, 0);
  }
  const ssize_type arrived = wait_and_read(m_rbuf->fillArea(), m_rbuf->capacity(), rest);
  m_rbuf->commitFill(static_cast<size_t>(std::max<ssize_type>(arrived, 0)));
  total += m_rbuf->read(out + total, rest);
  return static_cast<ssize_type>(total);
}

BufferedIO::ssize_type BufferedIO::write(const void* buffer, size_t length) {
  if (!m_wbuf) return 0;
  const char* in = static_cast<const char*>(buffer);
  if (length <= m_wbuf->freeSpace()) {
    m_wbuf->append(in, length);
    return static_cast<ssize_type>(length);
  }
  if (flush() != 0) return 0;
  if (length > m_wbuf->freeSpace()) return wait_and_write(in, length);
  m_wbuf->append(in, length);
  return static_cast<ssize_type>(length);
}

const char* BufferedIO::peekBuffered(size_t* available) {
  if (!m_rbuf) {
    *available = 0;
    return nullptr;
  }
  return m_rbuf->readArea(available);
}

void BufferedIO::consumeBuffered(size_t n) {
  if (m_rbuf) m_rbuf->consume(n);
}

int BufferedIO::flush() {
  if (!m_wbuf || m_wbuf->empty()) return 0;
  const ssize_type written = wait_and_write(m_wbuf->data(), m_wbuf->size());
  m_wbuf->consume(static_cast<size_t>(std::max<ssize_type>(written, 0)));
  return m_wbuf->empty() ? 0 : -1;
}

int64_t BufferedIO::sendfile(File& file, offset_type offset, uint64_t length) {
  if (dynamic_cast<File*>(m_io.get())) return BufferedIOBase::sendfile(file, offset, length);
  Socket* socket = dynamic_cast<Socket*>(m_io.get());
  if (socket == nullptr) {
    m_error = error_invalid;
    return -1;
  }
  if (flush() != 0) return 0;
  if (length == 0) return 0;
  // Measured on loopback (bench/channel_bench.cpp), the fastest way from a
  // file to a socket is a send straight from a read-only mapping of the
  // file: one copy, by the kernel, where a read into a buffer of ours and
  // a write make two, and the kernel's file send and splice are slower
  // still. A range that does not lie wholly inside the file as it is now
  // (or a file that cannot be mapped) goes through the buffer, which ends
  // at the file's end as it always did.
  const int64_t size = platform::SizeOfFd(file.fd());
  if (size >= 0 && offset <= static_cast<uint64_t>(size) && length <= static_cast<uint64_t>(size) - offset) {
    MmapHandler window;
    if (window.init(file, offset + length, offset, MmapHandler::MODE_READ) == 0) {
      return sendMapped(*socket, window, length);
    }
  }
  return sendThroughBuffer(*socket, file, offset, length);
}

int64_t BufferedIO::sendMapped(Socket& socket, MmapHandler& window, uint64_t length) {
  namespace sk = platform::sockets;
  // Blocking sends that wait at most one wait slice for room move about half
  // as much again as non-blocking sends with a wait before each retry
  // (measured on loopback), and still return within a slice, so the loop
  // sees an abort and the time-out as every other wait does. The socket's
  // own mode and send time-out are put back afterwards.
  const int fd = socket.fd();
  const int was_nonblocking = sk::IsNonBlocking(fd);
  int64_t old_timeout_us = 0;
  bool blocking = was_nonblocking >= 0 && sk::GetSendTimeout(fd, &old_timeout_us) == 0 &&
                  sk::SetSendTimeout(fd, kWaitSliceMs * 1000) == 0;
  if (blocking && was_nonblocking == 1 && sk::SetNonBlocking(fd, false) != 0) {
    (void)sk::SetSendTimeout(fd, old_timeout_us);
    blocking = false;
  }

  time_t start = Now();
  uint64_t sent = 0;
  while (sent < length) {
    if (functionAbort()) {
      m_error = error_abort;
      break;
    }
    uint64_t chunk = std::min(length - sent, kSendPieceBytes);
    if (m_controller) {
      chunk = std::max<uint64_t>(std::min<uint64_t>(m_controller->controlWriteSize(static_cast<size_t>(chunk)), chunk), 1);
    }
    const int64_t put = window.mmap_send(socket, chunk);
    if (put < 0) {
      if (sk::IsRetryable(-errno)) {
        // No room for a whole slice (blocking), or none right now.
        if (blocking) {
          if (functionTimeout(start)) {
            m_error = error_timeout;
            break;
          }
        } else if (waitSlice(socket, IOBase::MODE_WRITE, start) < 0) {
          break;
        }
        continue;
      }
      m_error = error_syscall;  // a file cut short meanwhile included
      break;
    }
    if (put == 0) {
      setNoWrite();
      break;
    }
    if (m_controller) m_controller->handleAfterWrite(static_cast<size_t>(put));
    start = Now();
    sent += static_cast<uint64_t>(put);
  }
  (void)window.uninit();
  if (blocking) {
    if (was_nonblocking == 1) (void)sk::SetNonBlocking(fd, true);
    (void)sk::SetSendTimeout(fd, old_timeout_us);
  }
  return static_cast<int64_t>(sent);
}

int64_t BufferedIO::sendThroughBuffer(Socket& socket, File& file, offset_type offset, uint64_t length) {
  time_t start = Now();
  // Read into one buffer, reused for the whole range, and written out.
  const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, kSendPieceBytes));
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[piece]);
  if (!buffer || file.seek(offset) != 0) {
    m_error = error_syscall;
    return -1;
  }
  uint64_t sent = 0;
  while (sent < length) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - sent, piece));
    if (m_controller) chunk = std::max<size_t>(std::min(m_controller->controlWriteSize(chunk), chunk), 1);
    const IOBase::ssize_type got = file.read(buffer.get(), chunk);
    if (got < 0) {
      m_error = error_syscall;
      break;
    }
    if (got == 0) {
      setNoWrite();  // the file ended before the range did
      break;
    }
    size_t put_total = 0;
    while (put_total < static_cast<size_t>(got)) {
      const int ready = waitSlice(socket, IOBase::MODE_WRITE, start);
      if (ready < 0) return static_cast<int64_t>(sent);
      if (ready == 0) continue;
      const IOBase::ssize_type put = socket.write(buffer.get() + put_total, static_cast<size_t>(got) - put_total);
      if (put < 0) {
        if (platform::sockets::IsRetryable(-errno)) continue;
        m_error = error_syscall;
        return static_cast<int64_t>(sent);
      }
      if (put == 0) {
        setNoWrite();
        return static_cast<int64_t>(sent);
      }
      if (m_controller) m_controller->handleAfterWrite(static_cast<size_t>(put));
      start = Now();
      put_total += static_cast<size_t>(put);
      sent += static_cast<uint64_t>(put);
    }
  }
  return static_cast<int64_t>(sent);
}

int64_t BufferedIO::recvfile(File& file, offset_type offset, uint64_t length) {
  if (dynamic_cast<File*>(m_io.get())) return BufferedIOBase::recvfile(file, offset, length);
  if (!dynamic_cast<Socket*>(m_io.get())) {
    m_error = error_invalid;
    return -1;
  }
  if (length == 0) return 0;

  // Bytes that already sit in the read buffer go first, at `offset` (the
  // file's own position may be anywhere).
  uint64_t stored = 0;
  const size_t waiting = static_cast<size_t>(std::min<uint64_t>(m_rbuf->size(), length));
  if (waiting > 0) {
    if (file.seek(offset) != 0) {
      m_error = error_syscall;
      return -1;
    }
    char scratch[kBufferBytes];
    const size_t taken = m_rbuf->read(scratch, waiting);
    size_t written = 0;
    while (written < taken) {
      const IOBase::ssize_type rc = file.write(scratch + written, taken - written);
      if (rc <= 0) {
        m_error = rc < 0 ? FileWriteError() : error_syscall;
        return -1;
      }
      written += static_cast<size_t>(rc);
    }
    stored = taken;
  }
  if (m_controller) m_controller->handleAfterRead(static_cast<size_t>(stored));

  const uint64_t rest = length - stored;
  const int64_t mapped = rest == 0 ? 0 : mmap_recvfile(file, offset + stored, rest);
  if (mapped > 0) stored += static_cast<uint64_t>(mapped);
  if (stored < length) {
    if (m_error == error_nospace || m_error == error_fbig) return -1;
    if (!isGoodToRead()) return static_cast<int64_t>(stored);
    const int64_t more = BufferedIOBase::recvfile(file, offset + stored, length - stored);
    if (more <= 0) return -1;
    return static_cast<int64_t>(stored) + more;
  }
  if (file.sync() != 0) {
    m_error = FileWriteError();
    return -1;
  }
  return static_cast<int64_t>(length);
}

int64_t BufferedIO::mmap_recvfile(File& file, offset_type offset, uint64_t length) {
  Socket* socket = dynamic_cast<Socket*>(m_io.get());
  if (socket == nullptr) {
    m_error = error_invalid;
    return -1;
  }
  if (length == 0) return 0;
  const int64_t size_before = platform::SizeOfFd(file.fd());
  MmapHandler window;
  if (window.init(file, offset + length, offset, MmapHandler::MODE_WRITE) != 0) {
    m_error = FileWriteError();
    CutBackUnreceivedTail(file, size_before, offset, 0);
    return -1;
  }
  time_t start = Now();
  uint64_t received = 0;
  while (received < length) {
    const int ready = waitSlice(*socket, IOBase::MODE_READ, start);
    if (ready < 0) break;
    if (ready == 0) continue;
    uint64_t chunk = std::min(length - received, kFileChunkBytes);
    if (m_controller) {
      chunk = std::min<uint64_t>(chunk, m_controller->controlReadSize(static_cast<size_t>(chunk)));
    }
    const int64_t got = window.mmap_recv(*socket, std::max<uint64_t>(chunk, 1));
    if (got == 0) {
      setNoRead();
      break;
    }
    if (got < 0) {
      if (platform::sockets::IsRetryable(-errno)) continue;
      m_error = FileWriteError();
      break;
    }
    if (m_controller) m_controller->handleAfterRead(static_cast<size_t>(got));
    start = Now();
    received += static_cast<uint64_t>(got);
  }
  if (window.uninit() != 0 && m_error == error_none) m_error = FileWriteError();
  if (received < length) CutBackUnreceivedTail(file, size_before, offset, received);
  return static_cast<int64_t>(received);
}

int BufferedIO::waitSlice(IOBase& io, IOBase::Mode mode, time_t start) {
  if (functionAbort()) {
    m_error = error_abort;
    return -1;
  }
  const int ready = io.selectMs(mode, kWaitSliceMs);
  if (ready < 0) {
    m_error = error_syscall;
    return -1;
  }
  if (ready == 0) {
    if (functionTimeout(start)) {
      m_error = error_timeout;
      return -1;
    }
    return 0;
  }
  return 1;
}

}  // namespace cat
