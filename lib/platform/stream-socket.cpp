#include "lib/platform/stream-socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::stream {
namespace {

// Fills `out` from "*" (any address) or a dotted-decimal IPv4 text.
bool MakeAddress(const std::string& address, int port, sockaddr_in* out) {
  memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<uint16_t>(port & 0xffff));
  if (address == "*") {
    out->sin_addr.s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (inet_pton(AF_INET, address.c_str(), &out->sin_addr) != 1) {
    errno = EINVAL;
    return false;
  }
  return true;
}

bool AddressText(const sockaddr_in& sa, std::string* address, int* port) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &sa.sin_addr, text, sizeof(text)) == nullptr) return false;
  *address = text;
  *port = ntohs(sa.sin_port);
  return true;
}

}  // namespace

int LastError() { return errno; }

std::string ErrorText(int code) {
  char buffer[256] = {};
  // GNU strerror_r returns the text, which may or may not be `buffer`.
  const char* text = strerror_r(code, buffer, sizeof(buffer));
  return text != nullptr ? std::string(text) : std::string();
}

Handle OpenIpv4() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

bool SetNonBlocking(Handle h, bool is_nonblocking) {
  int flags = ::fcntl(h, F_GETFL, 0);
  if (flags < 0) return false;
  flags = is_nonblocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(h, F_SETFL, flags) == 0;
}

bool SetReuseAddress(Handle h) {
  int on = 1;
  return ::setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
}

bool BindIpv4(Handle h, const std::string& address, int port) {
  sockaddr_in sa;
  if (!MakeAddress(address, port, &sa)) return false;
  return ::bind(h, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool Listen(Handle h, int backlog) { return ::listen(h, backlog) == 0; }

ConnectResult ConnectIpv4(Handle h, const std::string& address, int port) {
  sockaddr_in sa;
  if (address == "*" || !MakeAddress(address, port, &sa)) {
    errno = EINVAL;
    return ConnectResult::kFailed;
  }
  if (::connect(h, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) == 0) {
    return ConnectResult::kConnected;
  }
  if (errno == EINPROGRESS || errno == EWOULDBLOCK || errno == EAGAIN) {
    return ConnectResult::kInProgress;
  }
  return ConnectResult::kFailed;
}

Handle Accept(Handle listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

bool Close(Handle h) { return ::close(h) == 0; }

bool LocalAddress(Handle h, std::string* address, int* port) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (::getsockname(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  if (sa.sin_family != AF_INET) {
    errno = EAFNOSUPPORT;
    return false;
  }
  return AddressText(sa, address, port);
}

bool PeerAddress(Handle h, std::string* address, int* port) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  if (::getpeername(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  if (sa.sin_family != AF_INET) {
    errno = EAFNOSUPPORT;
    return false;
  }
  return AddressText(sa, address, port);
}

int Receive(Handle h, char* buffer, int size) {
  return static_cast<int>(::recv(h, buffer, static_cast<size_t>(size), 0));
}

int Send(Handle h, const char* buffer, int size) {
  return static_cast<int>(::send(h, buffer, static_cast<size_t>(size), MSG_NOSIGNAL));
}

bool MakeConnectedPair(Handle* first, Handle* second) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  *first = fds[0];
  *second = fds[1];
  return true;
}

Handle DuplicateAtLeast(Handle h, int min_value) { return ::fcntl(h, F_DUPFD_CLOEXEC, min_value); }

int RaiseOpenFileLimit(int count) {
  rlimit lim;
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return -1;
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < static_cast<rlim_t>(count)) {
    rlim_t want = static_cast<rlim_t>(count);
    if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
    lim.rlim_cur = want;
    if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) ::getrlimit(RLIMIT_NOFILE, &lim);
  }
  return lim.rlim_cur == RLIM_INFINITY ? count : static_cast<int>(lim.rlim_cur);
}

}  // namespace platform::stream
