// Linux form of the datagram calls.
#include "lib/platform/datagram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::datagrams {

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in sa;
  // Clears the padding bytes too. The address is already in network order, so only the port is
  // converted: 9911 (0x26B7) is stored as the bytes 26 B7.
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = e.address_be;
  sa.sin_port = htons(e.port);
  return sa;
}

}  // namespace

int MakeEndpoint(const std::string& dotted, uint16_t port, Ipv4Endpoint* out) {
  in_addr a{};
  // inet_pton returns 0 for malformed text without setting errno, so the error code is chosen
  // here. `*out` is written only on success.
  if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return -EINVAL;
  out->address_be = a.s_addr;
  out->port = port;
  return 0;
}

std::string DottedAddress(const Ipv4Endpoint& endpoint) {
  in_addr a{};
  a.s_addr = endpoint.address_be;
  char text[INET_ADDRSTRLEN] = {0};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

Handle CreateUdp(const std::string& address, uint16_t port, bool blocking, bool reuse_address) {
  Ipv4Endpoint local;
  // "*" is no address literal and MakeEndpoint would refuse it, so it is handled first.
  if (address == "*") {
    local.address_be = htonl(INADDR_ANY);
    local.port = port;
  } else if (MakeEndpoint(address, port, &local) != 0) {
    return -EINVAL;
  }
  const int type = SOCK_DGRAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK);
  const Handle h = ::socket(AF_INET, type, IPPROTO_UDP);
  if (h < 0) return -errno;
  const int one = 1;
  const sockaddr_in sa = ToSockaddr(local);
  // SO_REUSEADDR has to be set before bind, which is where the kernel checks for a port conflict.
  if ((reuse_address && setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) ||
      ::bind(h, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    // Saved first, since close may overwrite errno.
    const int saved = errno;
    ::close(h);
    return -saved;
  }
  return h;
}

int LocalPort(Handle h) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(h, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -errno;
  // The socket may be of another family, whose address does not have the sockaddr_in layout; the
  // port is read only after this check.
  if (sa.sin_family != AF_INET) return -EAFNOSUPPORT;
  return ntohs(sa.sin_port);
}

int SetTimeToLive(Handle h, int ttl) {
  return setsockopt(h, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0 ? 0 : -errno;
}

int SetReceiveTimeout(Handle h, int timeout_ms) {
  if (timeout_ms < 0) return -EINVAL;
  timeval tv{};
  // The time is split because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000
  // us.
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  return setsockopt(h, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : -errno;
}

int SetBroadcast(Handle h, bool on) {
  const int value = on ? 1 : 0;
  return setsockopt(h, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0 ? 0 : -errno;
}

int SetReceiveBufferBytes(Handle h, int bytes) {
  if (bytes < 0) return -EINVAL;
  return setsockopt(h, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : -errno;
}

long SendOutOf(Handle h, const void* data, size_t length, const Ipv4Endpoint& to, int interface_index,
               uint32_t source_be) {
  // To the kernel, index 0 means no interface chosen, and the routing table would decide; refusing
  // it keeps the datagram from leaving by another adapter.
  if (interface_index <= 0) return -ENODEV;
  sockaddr_in sa = ToSockaddr(to);
  iovec part{const_cast<void*>(data), length};
  // A plain byte array has no alignment guarantee, and the macros below access it as a cmsghdr.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
  std::memset(control, 0, sizeof control);
  msghdr message{};
  message.msg_name = &sa;
  message.msg_namelen = sizeof sa;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  // Must be set before CMSG_FIRSTHDR, which returns null when the control length cannot hold a
  // header.
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts: on 64-bit Linux the 12-byte
  // in_pktinfo gives 28 here and a 32-byte buffer.
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = interface_index;
  info.ipi_spec_dst.s_addr = source_be;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  const ssize_t n = ::sendmsg(h, &message, MSG_NOSIGNAL);
  return n < 0 ? -errno : static_cast<long>(n);
}

long SendTo(Handle h, const void* data, size_t length, const Ipv4Endpoint& to) {
  const sockaddr_in sa = ToSockaddr(to);
  const ssize_t n = ::sendto(h, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -errno : static_cast<long>(n);
}

namespace {

long ReceiveWith(Handle h, void* buffer, size_t length, Ipv4Endpoint* from, int flags) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // With MSG_TRUNC a 100-byte datagram read into a 64-byte buffer returns 100 while 64 bytes are
  // stored, so a caller compares the result with `length` before using it as a size.
  const ssize_t n = ::recvfrom(h, buffer, length, MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return errno == EWOULDBLOCK ? -EAGAIN : -errno;
  // Callers that do not need the sender pass null.
  if (from != nullptr) {
    from->address_be = sa.sin_addr.s_addr;
    from->port = ntohs(sa.sin_port);
  }
  return static_cast<long>(n);
}

}  // namespace

long ReceiveFrom(Handle h, void* buffer, size_t length, Ipv4Endpoint* from) {
  return ReceiveWith(h, buffer, length, from, 0);
}

long PeekFrom(Handle h, void* buffer, size_t length, Ipv4Endpoint* from) {
  return ReceiveWith(h, buffer, length, from, MSG_PEEK);
}

}  // namespace platform::datagrams
