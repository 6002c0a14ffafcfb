#include "libquilcat/lib/io/socket.h"

#include <cerrno>

#include "lib/platform/socket.h"

namespace cat {

namespace sk = platform::sockets;

namespace {

constexpr int64_t kConnectSliceUs = 800000;   // one wait of waitConnect
constexpr int kMaxResolvedAddresses = 32;

// The flag is set by another thread; an atomic read keeps that defined.
bool Aborted(const int* abort) { return abort != nullptr && __atomic_load_n(abort, __ATOMIC_RELAXED) != 0; }

Socket::socket_type ConnectNew(sk::Family family, const char* host, int port,
                               int timeout_seconds, const int* abort) {
  Socket::socket_type fd = sk::CreateTcp(family);
  if (fd < 0) return -1;
  if (Socket::connect(fd, host, port, timeout_seconds, abort) != 0) {
    Socket::_close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The base library's contract: -1 on failure with the reason in the
// thread's last error number.
IOBase::ssize_type Socket::read(void* buffer, size_t length) {
  const long rc = sk::Receive(_fd, buffer, length);
  if (rc >= 0) return rc;
  errno = static_cast<int>(-rc);
  return -1;
}

IOBase::ssize_type Socket::write(const void* buffer, size_t length) {
  const long rc = sk::Send(_fd, buffer, length);
  if (rc >= 0) return rc;
  errno = static_cast<int>(-rc);
  return -1;
}

void Socket::close() {
  (void)sk::Close(_fd);
  _fd = kInvalid;
}

int Socket::select(Mode mode, int seconds) { return selectMs(mode, static_cast<int64_t>(seconds) * 1000); }

int Socket::selectMs(Mode mode, int64_t ms) {
  sk::WaitResult ready;
  const int rc = sk::Wait(_fd, (mode & MODE_READ) != 0, (mode & MODE_WRITE) != 0, ms * 1000, &ready);
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  // A readable socket whose peer reset it also reports an error; the
  // reader must still see the reset through recv, so readability wins.
  if (ready.readable) return 1;
  if (ready.exception) return -1;
  return ready.writable ? 1 : -1;
}

std::unique_ptr<IOBase> Socket::clone() const { return std::make_unique<Socket>(_fd); }

void Socket::shutdown() { (void)sk::Shutdown(_fd); }

int Socket::setBlocking(bool blocking) { return _setBlocking(_fd, blocking); }

int Socket::setLinger(int seconds) { return sk::SetLinger(_fd, true, seconds) == 0 ? 0 : -1; }

int Socket::error() const { return errno; }

Socket::socket_type Socket::connectIPv4(const char* host, int port, int timeout_seconds,
                                        const int* abort) {
  return ConnectNew(sk::Family::kIPv4, host, port, timeout_seconds, abort);
}

Socket::socket_type Socket::connectIPv6(const char* host, int port, int timeout_seconds,
                                        const int* abort) {
  return ConnectNew(sk::Family::kIPv6, host, port, timeout_seconds, abort);
}

Socket::socket_type Socket::connectDomainSocket(const char*, int, const int*) { return -1; }

int Socket::connect(socket_type fd, const char* host, int port, int timeout_seconds,
                    const int* abort) {
  if (_setBlocking(fd, timeout_seconds == 0) != 0) return -1;
  sk::Address addresses[kMaxResolvedAddresses];
  int count = 0;
  const int resolved = sk::Resolve(host, port, addresses, kMaxResolvedAddresses, &count);
  if (resolved != 0) return resolved;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    if (Aborted(abort)) return last;
    const int started = sk::ConnectStart(fd, addresses[i]);
    if (started == 0) return 0;
    if (started == 1 && waitConnect(fd, timeout_seconds, abort) == 0) return 0;
    last = -1;
  }
  return last;
}

int Socket::waitConnect(socket_type fd, int timeout_seconds, const int* abort) {
  const int64_t budget_us = static_cast<int64_t>(timeout_seconds) * 1000000;
  if (budget_us <= 0) return -1;
  int64_t elapsed_us = 0;
  while (!Aborted(abort)) {
    sk::WaitResult ready;
    const int rc = sk::Wait(fd, false, true, kConnectSliceUs, &ready);
    if (rc < 0) return -1;
    if (rc > 0) {
      // A refused connect shows as writable with a pending error on Linux,
      // where Windows raises the exception set instead.
      if (ready.exception || sk::PendingError(fd) != 0) return -1;
      if (ready.writable) return 0;
      return -1;
    }
    elapsed_us += kConnectSliceUs;
    if (elapsed_us >= budget_us) return -1;
  }
  return -1;
}

int Socket::_setBlocking(socket_type fd, bool blocking) {
  return sk::SetNonBlocking(fd, !blocking) == 0 ? 0 : -1;
}

void Socket::_close(socket_type fd) { (void)sk::Close(fd); }

std::unique_ptr<Socket> CreateSocket(bool blocking, int linger_seconds) {
  const Socket::socket_type fd = sk::CreateTcp(sk::Family::kIPv4);
  if (fd < 0) return nullptr;
  auto socket = std::make_unique<Socket>(fd);
  if (socket->setBlocking(blocking) != 0 || socket->setLinger(linger_seconds) != 0) {
    socket->close();
    return nullptr;
  }
  return socket;
}

}  // namespace cat
