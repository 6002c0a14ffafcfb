// Linux form of the stream-socket calls.
#include "lib/platform/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace platform::sockets {

int LastSocketError() { return errno; }

std::string SocketErrorText(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may not be `buffer`.
  return std::string(strerror_r(code, buffer, sizeof(buffer)));
}

bool LastErrorIsRetryable() {
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
}

Handle CreateTcp(Family family) {
  const int domain = family == Family::kIPv6 ? AF_INET6 : AF_INET;
  Handle h = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (h < 0) return kInvalid;
  if (family == Family::kIPv6) {
    int off = 0;
    if (setsockopt(h, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
      const int saved = errno;
      ::close(h);
      errno = saved;
      return kInvalid;
    }
  }
  return h;
}

void Close(Handle h) {
  if (h >= 0) ::close(h);
}

int Shutdown(Handle h) { return ::shutdown(h, SHUT_RDWR) == 0 ? 0 : -1; }

int SetNonBlocking(Handle h, bool on) {
  int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(h, F_SETFL, flags) == 0 ? 0 : -1;
}

int SetLinger(Handle h, bool on, int seconds) {
  struct linger value = {on ? 1 : 0, seconds};
  return setsockopt(h, SOL_SOCKET, SO_LINGER, &value, sizeof(value)) == 0 ? 0 : -1;
}

int SetNoDelay(Handle h, bool on) {
  int value = on ? 1 : 0;
  return setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0 ? 0 : -1;
}

int SetKeepAlive(Handle h, int idle_seconds, int interval_seconds) {
  // The Winsock keep-alive control sets on/idle/interval in one call; here
  // the timing goes through TCP_KEEPIDLE and TCP_KEEPINTVL.
  if (setsockopt(h, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof(idle_seconds)) != 0 ||
      setsockopt(h, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds,
                 sizeof(interval_seconds)) != 0) {
    return -1;
  }
  int on = 1;
  if (setsockopt(h, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) != 0) return -2;
  return 0;
}

int GetKeepAlive(Handle h, int* on, int* idle_seconds, int* interval_seconds) {
  socklen_t length = sizeof(int);
  if (getsockopt(h, SOL_SOCKET, SO_KEEPALIVE, on, &length) != 0) return -1;
  length = sizeof(int);
  if (getsockopt(h, IPPROTO_TCP, TCP_KEEPIDLE, idle_seconds, &length) != 0) return -1;
  length = sizeof(int);
  if (getsockopt(h, IPPROTO_TCP, TCP_KEEPINTVL, interval_seconds, &length) != 0) return -1;
  return 0;
}

int Resolve(const char* host, int port, Address* out, int max_out, int* count) {
  *count = 0;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string service = std::to_string(port);
  struct addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, service.c_str(), &hints, &list);
  if (rc != 0) return rc;
  for (struct addrinfo* it = list; it != nullptr && *count < max_out; it = it->ai_next) {
    if (it->ai_addrlen > sizeof(out[0].storage)) continue;
    std::memcpy(out[*count].storage, it->ai_addr, it->ai_addrlen);
    out[*count].length = it->ai_addrlen;
    ++*count;
  }
  freeaddrinfo(list);
  return 0;
}

int ConnectStart(Handle h, const Address& address) {
  int rc;
  do {
    rc = ::connect(h, reinterpret_cast<const struct sockaddr*>(address.storage),
                   address.length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno == EINPROGRESS || errno == EAGAIN || errno == EWOULDBLOCK) return 1;
  return -1;
}

int Wait(Handle h, bool want_read, bool want_write, int64_t timeout_us, WaitResult* result) {
  *result = WaitResult{};
  struct pollfd pfd;
  pfd.fd = h;
  pfd.events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0) | POLLPRI);
  pfd.revents = 0;
  // Round up so that a wait of a few microseconds still waits.
  const int timeout_ms =
      timeout_us < 0 ? -1 : static_cast<int>(std::min<int64_t>((timeout_us + 999) / 1000, 1 << 30));
  const int rc = ::poll(&pfd, 1, timeout_ms);
  if (rc < 0) return errno == EINTR ? 0 : -1;
  if (rc == 0) return 0;
  if (pfd.revents & POLLNVAL) {
    errno = EBADF;
    return -1;
  }
  // A hang-up still lets pending data be read (and the end of the stream
  // seen), so it counts as readable for a reader. An error condition is the
  // exception of select().
  result->readable = want_read && (pfd.revents & (POLLIN | POLLHUP | POLLRDHUP)) != 0;
  result->writable = want_write && (pfd.revents & POLLOUT) != 0;
  result->exception = (pfd.revents & POLLERR) != 0 ||
                      (want_write && !want_read && (pfd.revents & POLLHUP) != 0);
  return 1;
}

int PendingError(Handle h) {
  int value = 0;
  socklen_t length = sizeof(value);
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return -1;
  return value;
}

long Receive(Handle h, void* buffer, size_t length) {
  return static_cast<long>(::recv(h, buffer, length, 0));
}

long Send(Handle h, const void* buffer, size_t length) {
  return static_cast<long>(::send(h, buffer, length, MSG_NOSIGNAL));
}

int64_t SendFile(Handle socket, int file, uint64_t offset, uint64_t length) {
  uint64_t sent = 0;
  while (sent < length) {
    off_t position = static_cast<off_t>(offset + sent);
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - sent, 1u << 30));
    const ssize_t rc = ::sendfile(socket, file, &position, chunk);
    if (rc > 0) {
      sent += static_cast<uint64_t>(rc);
      continue;
    }
    if (rc == 0) break;  // the file ended early
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // One transmission call is waited for without a time-out.
      struct pollfd pfd = {socket, POLLOUT, 0};
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) break;
      if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      continue;
    }
    break;
  }
  if (sent == 0 && length > 0) return -1;
  return static_cast<int64_t>(sent);
}

Handle ListenLoopback(Family family, int* port) {
  Handle h = ::socket(family == Family::kIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (h < 0) return kInvalid;
  int one = 1;
  setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  struct sockaddr_storage storage;
  std::memset(&storage, 0, sizeof(storage));
  socklen_t length;
  if (family == Family::kIPv6) {
    auto* a = reinterpret_cast<struct sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    length = sizeof(*a);
  } else {
    auto* a = reinterpret_cast<struct sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(*a);
  }
  if (::bind(h, reinterpret_cast<struct sockaddr*>(&storage), length) != 0 || ::listen(h, 16) != 0 ||
      getsockname(h, reinterpret_cast<struct sockaddr*>(&storage), &length) != 0) {
    ::close(h);
    return kInvalid;
  }
  *port = family == Family::kIPv6
              ? ntohs(reinterpret_cast<struct sockaddr_in6*>(&storage)->sin6_port)
              : ntohs(reinterpret_cast<struct sockaddr_in*>(&storage)->sin_port);
  return h;
}

Handle Accept(Handle listener) {
  Handle h;
  do {
    h = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (h < 0 && errno == EINTR);
  return h < 0 ? kInvalid : h;
}

}  // namespace platform::sockets
