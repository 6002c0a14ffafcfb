// Linux form of the stream-socket calls.
#include "lib/platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform::sockets {

namespace {

// Must run straight after the failing call, because a later library call may overwrite errno.
// Paths that close a descriptor before returning save errno first and don't use this.
int Fail() { return -errno; }

// The result of a call that returns 0 or -1 with errno.
int Result(int rc) { return rc == 0 ? 0 : -errno; }

// Monotonic, so a change of the wall clock neither shortens nor lengthens a wait measured with it.
// It only serves for differences, such as the deadline in WaitFor.
int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Maps getaddrinfo's own EAI_ codes onto the negative errno convention. EAI_SYSTEM leaves the
// reason in errno, so this has to be called before anything else can change it; if errno is 0 the
// result still has to be a failure, hence the fallback.
int ResolverError(int rc) {
  switch (rc) {
    case EAI_MEMORY:
      return -ENOMEM;
    case EAI_AGAIN:
      return -EAGAIN;
    case EAI_SYSTEM:
      return errno != 0 ? -errno : -EHOSTUNREACH;
    default:
      return -EHOSTUNREACH;
  }
}

// Fills `out` from "*" (any address) or a dotted-decimal IPv4 text.
int MakeIpv4(const std::string& address, int port, sockaddr_in* out) {
  std::memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  // Only the low 16 bits count: 65616 becomes port 80.
  out->sin_port = htons(static_cast<uint16_t>(port & 0xffff));
  if (address == "*") {
    out->sin_addr.s_addr = htonl(INADDR_ANY);
    return 0;
  }
  // inet_pton wants all four decimal parts, so a short form such as "127.1" or a host name ends as
  // -EINVAL and no lookup takes place.
  return inet_pton(AF_INET, address.c_str(), &out->sin_addr) == 1 ? 0 : -EINVAL;
}

// Fills `out` from an IPv6 or IPv4 literal.
int MakeLiteral(const std::string& literal, int port, sockaddr_storage* out, socklen_t* length) {
  // Both views below lie over the same storage, and zeroing it first leaves the fields not set
  // here (flow label, scope, padding) at 0.
  std::memset(out, 0, sizeof(*out));
  auto* s6 = reinterpret_cast<sockaddr_in6*>(out);
  auto* s4 = reinterpret_cast<sockaddr_in*>(out);
  if (inet_pton(AF_INET6, literal.c_str(), &s6->sin6_addr) == 1) {
    s6->sin6_family = AF_INET6;
    s6->sin6_port = htons(static_cast<uint16_t>(port & 0xffff));
    *length = sizeof(*s6);
    return 0;
  }
  if (inet_pton(AF_INET, literal.c_str(), &s4->sin_addr) == 1) {
    s4->sin_family = AF_INET;
    s4->sin_port = htons(static_cast<uint16_t>(port & 0xffff));
    *length = sizeof(*s4);
    return 0;
  }
  return -EINVAL;
}

// Three-way result shared by the connect calls: 0 connected, 1 still under way, negative for a
// failure. Callers must test for 1 separately, as it is neither success nor an error.
int ConnectTo(Handle h, const sockaddr* address, socklen_t length) {
  int rc;
  do {
    rc = ::connect(h, address, length);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno == EINPROGRESS || errno == EAGAIN || errno == EWOULDBLOCK) return 1;
  return -errno;
}

// poll() rather than select(): descriptors above FD_SETSIZE stay usable.
int WaitFor(Handle h, short events, int64_t timeout_us) {
  // poll() skips a negative descriptor and would just sleep out the whole time, so a bad handle is
  // reported here instead.
  if (h < 0) return -EBADF;
  // A fixed deadline lets the loop resume after a signal with only the time that is left. A
  // negative time-out counts as 0 here, a single look without waiting, unlike in Wait, where it
  // means no limit.
  const int64_t deadline = NowUs() + (timeout_us < 0 ? 0 : timeout_us);
  for (;;) {
    int64_t left_us = deadline - NowUs();
    if (left_us < 0) left_us = 0;
    pollfd p{h, events, 0};
    // Rounded up to whole milliseconds, since 300 us cut down to 0 would not wait at all: (300 +
    // 999) / 1000 = 1, and 1500 us gives 2. The cap keeps the value within poll's int argument.
    const int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>((left_us + 999) / 1000, 1 << 30)));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (rc == 0) return 0;
    // POLLNVAL means the descriptor isn't open. Other events, POLLERR and POLLHUP included, count
    // as ready, so the caller's next call on the socket meets the error itself.
    if (p.revents & POLLNVAL) return -EBADF;
    return 1;
  }
}

// Writes the out-arguments only after the conversion has worked, which is how LocalAddress and
// PeerAddress leave them unchanged on failure.
int AddressText(const sockaddr_in& sa, std::string* address, int* port) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text)) == nullptr) return -errno;
  *address = text;
  *port = ntohs(sa.sin_port);
  return 0;
}

// Runs `call` until it ends in something other than EINTR. A count, 0 included, is passed on as it
// is; a would-block error is returned and not retried, so a non-blocking socket never spins here.
template <typename Call>
long Retrying(Call call) {
  for (;;) {
    const ssize_t n = call();
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

// Every TCP socket this system connects or accepts sends at once: its
// writers hand over whole messages, so a small last segment would only
// wait for the peer's delayed acknowledgement (about 40 ms). A socket of
// another kind refuses the option; nothing else depends on it.
void SendAtOnce(int h) {
  const int on = 1;
  (void)setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

}  // namespace

bool IsRetryable(int code) { return code == -EINTR || code == -EAGAIN || code == -EWOULDBLOCK; }

bool IsWouldBlock(int code) { return code == -EAGAIN || code == -EWOULDBLOCK || code == -EINPROGRESS; }

namespace {

// A new TCP socket of `family` with the extra socket flags `type_flags`;
// IPv6 sockets get IPV6_V6ONLY off.
Handle MakeTcp(Family family, int type_flags) {
  const int domain = family == Family::kIPv6 ? AF_INET6 : AF_INET;
  const Handle h = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | type_flags, IPPROTO_TCP);
  if (h < 0) return Fail();
  if (family == Family::kIPv6) {
    int off = 0;
    if (setsockopt(h, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) != 0) {
      // close() may change errno, so the reason for the failure is kept before the descriptor is
      // released.
      const int saved = errno;
      ::close(h);
      return -saved;
    }
  }
  return h;
}

}  // namespace

Handle CreateTcp(Family family) {
  const Handle h = MakeTcp(family, 0);
  // A negative handle here is an error code, not a descriptor, and goes back to the caller
  // untouched.
  if (h >= 0) SendAtOnce(h);
  return h;
}

Handle CreateTcpNonBlocking(Family family) { return MakeTcp(family, SOCK_NONBLOCK); }

int Close(Handle h) {
  if (h < 0) return 0;
  // Not retried on EINTR: Linux has released the descriptor by then, and a second close could hit
  // a number another thread has just been given.
  return Result(::close(h));
}

int Shutdown(Handle h) { return Result(::shutdown(h, SHUT_RDWR)); }

int ShutdownSending(Handle h) { return Result(::shutdown(h, SHUT_WR)); }

int SetNonBlocking(Handle h, bool on) {
  // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would clear the others.
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return Fail();
  return Result(fcntl(h, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

// With `on` and 0 seconds, closing a TCP socket drops unsent data and resets the connection
// instead of ending it in order.
int SetLinger(Handle h, bool on, int seconds) {
  struct linger value = {on ? 1 : 0, seconds};
  return Result(setsockopt(h, SOL_SOCKET, SO_LINGER, &value, sizeof(value)));
}

int SetNoDelay(Handle h, bool on) {
  const int value = on ? 1 : 0;
  return Result(setsockopt(h, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)));
}

int SetReuseAddress(Handle h) {
  const int on = 1;
  return Result(setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)));
}

int SetKeepAliveTiming(Handle h, int idle_seconds, int interval_seconds) {
  // The Winsock keep-alive control sets on/idle/interval in one call; here
  // the timing goes through TCP_KEEPIDLE and TCP_KEEPINTVL.
  if (setsockopt(h, IPPROTO_TCP, TCP_KEEPIDLE, &idle_seconds, sizeof(idle_seconds)) != 0 ||
      setsockopt(h, IPPROTO_TCP, TCP_KEEPINTVL, &interval_seconds, sizeof(interval_seconds)) != 0) {
    // The two options are set one after the other, so if the second is refused the new idle time
    // stays in force.
    return Fail();
  }
  return 0;
}

int SetKeepAlive(Handle h, bool on) {
  const int value = on ? 1 : 0;
  return Result(setsockopt(h, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof(value)));
}

// Reads in three steps and stops at the first failure, so the earlier out-values may already be
// written when an error comes back. `length` is set again each time because getsockopt overwrites
// it.
int GetKeepAlive(Handle h, int* on, int* idle_seconds, int* interval_seconds) {
  socklen_t length = sizeof(int);
  if (getsockopt(h, SOL_SOCKET, SO_KEEPALIVE, on, &length) != 0) return Fail();
  length = sizeof(int);
  if (getsockopt(h, IPPROTO_TCP, TCP_KEEPIDLE, idle_seconds, &length) != 0) return Fail();
  length = sizeof(int);
  if (getsockopt(h, IPPROTO_TCP, TCP_KEEPINTVL, interval_seconds, &length) != 0) return Fail();
  return 0;
}

// Both descriptors refer to the same socket, so they share its options and its non-blocking mode,
// and each needs its own Close.
Handle DuplicateAtLeast(Handle h, int min_value) {
  const int fd = ::fcntl(h, F_DUPFD_CLOEXEC, min_value);
  return fd < 0 ? Fail() : fd;
}

int RaiseOpenFileLimit(int count) {
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return Fail();
  // The limit is only ever raised; one already at or above `count` is left alone. With a soft
  // limit of 1024, a hard limit of 4096 and a `count` of 10000, the request becomes 4096.
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < static_cast<rlim_t>(count)) {
    rlim_t want = static_cast<rlim_t>(count);
    if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
    lim.rlim_cur = want;
    // `lim` already holds the wished value, so after a refusal it is read again to return the
    // limit really in force.
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::getrlimit(RLIMIT_NOFILE, &lim);
  }
  return lim.rlim_cur == RLIM_INFINITY ? count : static_cast<int>(lim.rlim_cur);
}

int Resolve(const char* host, int port, Address* out, int max_out, int* count) {
  *count = 0;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver would list an address once for each type it supports.
  hints.ai_socktype = SOCK_STREAM;
  const std::string service = std::to_string(port);
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host, service.c_str(), &hints, &list);
  if (rc != 0) return ResolverError(rc);
  for (addrinfo* it = list; it != nullptr && *count < max_out; it = it->ai_next) {
    // An address too large for the storage is skipped, not cut, and takes no place in `out`. At
    // most `max_out` entries are written, and the rest of the list is dropped without an error.
    if (it->ai_addrlen > sizeof(out[0].storage)) continue;
    std::memcpy(out[*count].storage, it->ai_addr, it->ai_addrlen);
    out[*count].length = it->ai_addrlen;
    ++*count;
  }
  freeaddrinfo(list);
  return 0;
}

int ResolveIPv4(const std::string& host, std::string* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  // These two codes say that the name has no address of the wanted family, which is kept apart
  // from a name that doesn't resolve.
  if (resolved == EAI_ADDRFAMILY || resolved == EAI_NODATA) return -EAFNOSUPPORT;
  if (resolved != 0) return ResolverError(resolved);
  int rc = -EAFNOSUPPORT;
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

bool IsLoopbackLiteral(const std::string& address) {
  in_addr a4{};
  if (inet_pton(AF_INET, address.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
  in6_addr a6{};
  if (inet_pton(AF_INET6, address.c_str(), &a6) == 1) return IN6_IS_ADDR_LOOPBACK(&a6);
  return false;
}

int LocalAddress(Handle h, std::string* address, int* port) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (::getsockname(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  // A longer address is cut to fit `sa`, but its family is still there to test. An IPv6 socket is
  // refused even when it carries a mapped IPv4 connection.
  if (sa.sin_family != AF_INET) return -EAFNOSUPPORT;
  return AddressText(sa, address, port);
}

int PeerAddress(Handle h, std::string* address, int* port) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (::getpeername(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail();
  if (sa.sin_family != AF_INET) return -EAFNOSUPPORT;
  return AddressText(sa, address, port);
}

int ConnectStart(Handle h, const Address& address) {
  return ConnectTo(h, reinterpret_cast<const sockaddr*>(address.storage), address.length);
}

int ConnectStart(Handle h, const std::string& literal, int port) {
  sockaddr_storage ss;
  socklen_t length = 0;
  const int made = MakeLiteral(literal, port, &ss, &length);
  if (made != 0) return made;
  return ConnectTo(h, reinterpret_cast<const sockaddr*>(&ss), length);
}

// Reading SO_ERROR also clears it, so a second call can return 0 after a failed connect. It is 0
// while the connect is still running as well, so wait for the socket to become writable first.
int PendingError(Handle h) {
  int value = 0;
  socklen_t length = sizeof(value);
  if (getsockopt(h, SOL_SOCKET, SO_ERROR, &value, &length) != 0) return Fail();
  return -value;
}

Handle ConnectBlocking(const std::string& literal, int port) {
  sockaddr_storage ss;
  socklen_t length = 0;
  const int made = MakeLiteral(literal, port, &ss, &length);
  if (made != 0) return made;
  const Handle h = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (h < 0) return Fail();
  SendAtOnce(h);
  const int rc = ConnectTo(h, reinterpret_cast<const sockaddr*>(&ss), length);
  if (rc == 0) return h;
  ::close(h);
  // A 1 from ConnectTo must not get out, as the caller would take it for descriptor 1. `rc`
  // already holds the negated errno, so the close above can't spoil it.
  return rc > 0 ? -EINPROGRESS : rc;
}

int BindIpv4(Handle h, const std::string& address, int port) {
  sockaddr_in sa;
  const int made = MakeIpv4(address, port, &sa);
  if (made != 0) return made;
  return Result(::bind(h, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)));
}

int Listen(Handle h, int backlog) { return Result(::listen(h, backlog)); }

Handle ListenLoopback(const std::string& address, uint16_t port, uint16_t* bound_port) {
  // Checked before a socket exists, so this call can't open a listener that other machines reach.
  if (!IsLoopbackLiteral(address)) return -EINVAL;
  sockaddr_storage ss;
  socklen_t len = 0;
  const int made = MakeLiteral(address, port, &ss, &len);
  if (made != 0) return made;
  const bool v6 = ss.ss_family == AF_INET6;
  const Handle h = ::socket(ss.ss_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (h < 0) return Fail();
  const int one = 1;
  // Has to come before bind to have an effect; it lets a fixed port be taken again while old
  // connections on it are still in TIME_WAIT.
  setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(h, reinterpret_cast<sockaddr*>(&ss), len) != 0 || ::listen(h, 64) != 0) {
    const int saved = errno;
    ::close(h);
    return -saved;
  }
  // Bind left `len` at the size of one address family; getsockname needs the full room. Its answer
  // holds the real port when 0 was asked for.
  len = sizeof ss;
  if (getsockname(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    const int saved = errno;
    ::close(h);
    return -saved;
  }
  if (bound_port != nullptr) {
    *bound_port = v6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                     : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  }
  return h;
}

Handle ListenLoopback(Family family, int* bound_port) {
  uint16_t bound = 0;
  const Handle h = ListenLoopback(family == Family::kIPv6 ? "::1" : "127.0.0.1", 0, &bound);
  if (h >= 0 && bound_port != nullptr) *bound_port = bound;
  return h;
}

Handle Accept(Handle listener) {
  for (;;) {
    // On Linux the new socket doesn't inherit O_NONBLOCK from the listener, so it blocks even if
    // the listener doesn't.
    const Handle h = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (h >= 0) {
      SendAtOnce(h);
      return h;
    }
    if (errno != EINTR) return Fail();
  }
}

int MakeConnectedPair(Handle* first, Handle* second) {
  int fds[2];
  // These are Unix-domain sockets, not TCP: LocalAddress and PeerAddress answer -EAFNOSUPPORT for
  // them.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fail();
  *first = fds[0];
  *second = fds[1];
  return 0;
}

int Wait(Handle h, bool want_read, bool want_write, int64_t timeout_us, WaitResult* result) {
  *result = WaitResult{};
  // POLLERR, POLLHUP and POLLNVAL needn't be asked for; poll reports them in any case.
  pollfd pfd{h, static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0) | POLLPRI), 0};
  // Round up so that a wait of a few microseconds still waits.
  const int timeout_ms =
      timeout_us < 0 ? -1 : static_cast<int>(std::min<int64_t>((timeout_us + 999) / 1000, 1 << 30));
  const int rc = ::poll(&pfd, 1, timeout_ms);
  if (rc < 0) return errno == EINTR ? 0 : Fail();
  if (rc == 0) return 0;
  if (pfd.revents & POLLNVAL) return -EBADF;
  // A hang-up still lets pending data be read (and the end of the stream
  // seen), so it counts as readable for a reader. An error condition is the
  // exception of select().
  result->readable = want_read && (pfd.revents & (POLLIN | POLLHUP | POLLRDHUP)) != 0;
  result->writable = want_write && (pfd.revents & POLLOUT) != 0;
  // A hang-up is an exception only for a caller that waits just to write, since a reader already
  // sees it as readable.
  result->exception =
      (pfd.revents & POLLERR) != 0 || (want_write && !want_read && (pfd.revents & POLLHUP) != 0);
  return 1;
}

int WaitReadable(Handle h, int64_t timeout_us) { return WaitFor(h, POLLIN, timeout_us); }
int WaitWritable(Handle h, int64_t timeout_us) { return WaitFor(h, POLLOUT, timeout_us); }

long Receive(Handle h, void* buffer, size_t length) {
  return Retrying([&] { return ::recv(h, buffer, length, 0); });
}

long Send(Handle h, const void* buffer, size_t length) {
  // MSG_NOSIGNAL turns a write to a closed peer into -EPIPE instead of a signal that would end the
  // process. The count may be less than `length`, and sending the rest is up to the caller.
  return Retrying([&] { return ::send(h, buffer, length, MSG_NOSIGNAL); });
}

long Peek(Handle h, void* buffer, size_t length) {
  return Retrying([&] { return ::recv(h, buffer, length, MSG_PEEK); });
}

int64_t SendFile(Handle socket, int file, uint64_t offset, uint64_t length) {
  uint64_t sent = 0;
  int error = 0;
  while (sent < length) {
    // Worked out afresh from `sent` on each round. As sendfile is given a position, it leaves the
    // file's own offset alone.
    off_t position = static_cast<off_t>(offset + sent);
    // At most 1 GiB a call: a length of 2.5 GiB goes out in at least three calls.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length - sent, 1u << 30));
    const ssize_t rc = ::sendfile(socket, file, &position, chunk);
    if (rc > 0) {
      sent += static_cast<uint64_t>(rc);
      continue;
    }
    if (rc == 0) {  // the file ended early
      error = -ENODATA;
      break;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // One transmission call is waited for without a time-out.
      pollfd pfd = {socket, POLLOUT, 0};
      // After an interrupted poll `revents` is still 0, so the check below passes and the transfer
      // is tried again.
      if (::poll(&pfd, 1, -1) < 0 && errno != EINTR) {
        error = -errno;
        break;
      }
      if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        error = -EPIPE;
        break;
      }
      continue;
    }
    error = -errno;
    break;
  }
  // An error is returned only if no byte went out; otherwise the count hides it. Asking for 100
  // bytes of a 60-byte file returns 60, while starting at its end returns -ENODATA. Callers must
  // therefore compare the result with `length`. A length of 0 returns 0 without a call.
  if (sent == 0 && length > 0) return error != 0 ? error : -EIO;
  return static_cast<int64_t>(sent);
}

int IsNonBlocking(Handle h) {
  const int flags = fcntl(h, F_GETFL, 0);
  if (flags < 0) return Fail();
  return (flags & O_NONBLOCK) != 0 ? 1 : 0;
}

int SetSendTimeout(Handle h, int64_t timeout_us) {
  if (timeout_us < 0) return -EINVAL;
  struct timeval value;
  // Split into seconds and the remainder: 2500000 us becomes 2 s and 500000 us. Negative values
  // were refused above, so neither part can be negative.
  value.tv_sec = static_cast<time_t>(timeout_us / 1000000);
  value.tv_usec = static_cast<suseconds_t>(timeout_us % 1000000);
  return Result(setsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value)));
}

// The kernel keeps the time in its own clock ticks, so the value read back may differ slightly
// from the one that was set.
int GetSendTimeout(Handle h, int64_t* timeout_us) {
  struct timeval value = {};
  socklen_t length = sizeof(value);
  if (getsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &value, &length) != 0) return Fail();
  *timeout_us = static_cast<int64_t>(value.tv_sec) * 1000000 + value.tv_usec;
  return 0;
}

}  // namespace platform::sockets
