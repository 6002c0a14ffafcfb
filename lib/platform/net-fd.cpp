// POSIX implementation of the bare-descriptor socket calls.
#include "lib/platform/net-fd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

namespace {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// poll() rather than select(): descriptors above FD_SETSIZE stay usable.
NetWait WaitFor(NetFd fd, short events, int64_t timeout_us) {
  if (fd < 0) return NetWait::kError;
  const int64_t deadline = NowUs() + (timeout_us < 0 ? 0 : timeout_us);
  for (;;) {
    int64_t left_us = deadline - NowUs();
    if (left_us < 0) left_us = 0;
    pollfd p{fd, events, 0};
    const int rc = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return NetWait::kError;
    }
    if (rc == 0) return NetWait::kTimedOut;
    if (p.revents & POLLNVAL) return NetWait::kError;
    // An error or hang-up counts as ready: the next call reports it.
    return NetWait::kReady;
  }
}

}  // namespace

int NetResolveIPv4(const std::string& host, std::string* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return -1;
  int rc = -2;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr) {
      *address = text;
      rc = 0;
    }
    break;
  }
  freeaddrinfo(found);
  return rc;
}

NetFd NetSocketTcp4() { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }

int NetSetNonBlocking(NetFd fd, bool on) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return -1;
  return fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0 ? -1 : 0;
}

int NetSetLinger(NetFd fd, bool on, int seconds) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l) < 0 ? -1 : 0;
}

int NetSetNoDelay(NetFd fd, bool on) {
  const int v = on ? 1 : 0;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) < 0 ? -1 : 0;
}

int NetConnectStart(NetFd fd, const std::string& address, uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  if (inet_pton(AF_INET, address.c_str(), &sin.sin_addr) != 1) {
    errno = EINVAL;
    return -1;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&sin), sizeof sin) == 0) return 0;
  if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN) return 1;
  return -1;
}

int NetPendingError(NetFd fd) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return -1;
  return err;
}

NetWait NetWaitReadable(NetFd fd, int64_t timeout_us) { return WaitFor(fd, POLLIN, timeout_us); }
NetWait NetWaitWritable(NetFd fd, int64_t timeout_us) { return WaitFor(fd, POLLOUT, timeout_us); }

long NetSend(NetFd fd, const void* data, size_t size) {
  for (;;) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long NetRecv(NetFd fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long NetPeek(NetFd fd, void* buffer, size_t size) {
  for (;;) {
    const ssize_t n = recv(fd, buffer, size, MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

bool NetWouldBlock(int error_number) {
  return error_number == EWOULDBLOCK || error_number == EAGAIN || error_number == EINPROGRESS;
}

int NetLastError() { return errno; }

std::string NetErrorText(int error_number) {
  char buf[256] = {};
  // GNU strerror_r returns the text, which may or may not be `buf`.
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return text != nullptr ? std::string(text) : std::string();
}

int NetShutdownBoth(NetFd fd) { return shutdown(fd, SHUT_RDWR) < 0 ? -1 : 0; }

void NetClose(NetFd fd) {
  if (fd >= 0) close(fd);
}

NetFd NetListenLoopback(const std::string& address, uint16_t port, uint16_t* bound_port) {
  const bool v6 = address.find(':') != std::string::npos;
  if (!NetIsLoopbackLiteral(address)) return kNetInvalid;
  const NetFd fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNetInvalid;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage ss{};
  socklen_t len = 0;
  if (v6) {
    auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(port);
    inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr);
    len = sizeof *s6;
  } else {
    auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
    s4->sin_family = AF_INET;
    s4->sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &s4->sin_addr);
    len = sizeof *s4;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&ss), len) < 0 || listen(fd, 64) < 0) {
    close(fd);
    return kNetInvalid;
  }
  len = sizeof ss;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) < 0) {
    close(fd);
    return kNetInvalid;
  }
  if (bound_port != nullptr) {
    *bound_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                     : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  }
  return fd;
}

NetFd NetAccept(NetFd listener) {
  for (;;) {
    const NetFd fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    return fd;
  }
}

NetFd NetConnectBlocking(const std::string& address, uint16_t port) {
  sockaddr_storage ss{};
  socklen_t len = 0;
  int family = AF_INET;
  auto* s6 = reinterpret_cast<sockaddr_in6*>(&ss);
  auto* s4 = reinterpret_cast<sockaddr_in*>(&ss);
  if (inet_pton(AF_INET6, address.c_str(), &s6->sin6_addr) == 1) {
    family = AF_INET6;
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(port);
    len = sizeof *s6;
  } else if (inet_pton(AF_INET, address.c_str(), &s4->sin_addr) == 1) {
    s4->sin_family = AF_INET;
    s4->sin_port = htons(port);
    len = sizeof *s4;
  } else {
    return kNetInvalid;
  }
  const NetFd fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return kNetInvalid;
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) == 0) return fd;
    if (errno != EINTR) break;
  }
  close(fd);
  return kNetInvalid;
}

bool NetIsLoopbackLiteral(const std::string& address) {
  in_addr a4{};
  if (inet_pton(AF_INET, address.c_str(), &a4) == 1) {
    return (ntohl(a4.s_addr) >> 24) == 127;
  }
  in6_addr a6{};
  if (inet_pton(AF_INET6, address.c_str(), &a6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&a6);
  }
  return false;
}

}  // namespace platform
