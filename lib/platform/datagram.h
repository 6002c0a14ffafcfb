// Datagram (UDP, IPv4) sockets: the Linux form of the Winsock calls that the
// connection relay's punch phase makes toward the relay service's echo
// servers and the NAS, and that the LAN search of NAS servers makes for its
// broadcast queries and their answers.
//
// The convention of lib/platform/error.h: every call returns 0 or a count
// (a descriptor for the calls that make one), else a negative errno. A
// handle is a plain descriptor, closed with platform::sockets::Close. Every
// socket is close-on-exec.
//
// Thread-safe: the functions touch no shared state; a descriptor is used by
// one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/platform/socket.h"

namespace platform::datagrams {

using Handle = platform::sockets::Handle;

// One IPv4 endpoint: the address in network byte order, the port in host
// order.
struct Ipv4Endpoint {
  uint32_t address_be = 0;
  uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

// Dotted text to an endpoint; -EINVAL when `dotted` is not an IPv4 literal.
[[nodiscard]] int MakeEndpoint(const std::string& dotted, uint16_t port, Ipv4Endpoint* out);
// "a.b.c.d" of an endpoint.
std::string DottedAddress(const Ipv4Endpoint& endpoint);

// A UDP socket bound to `address` ("*" for every local address, else
// dotted IPv4) and `port` (0: one the kernel picks), blocking or not, with
// SO_REUSEADDR when `reuse_address` is set. A port the kernel picks for a
// socket with SO_REUSEADDR may be one that other such sockets share, so
// ask for a free port without it.
[[nodiscard]] Handle CreateUdp(const std::string& address, uint16_t port, bool blocking, bool reuse_address = false);
// The local port of a bound socket (UDP or TCP, IPv4), or a negative errno.
[[nodiscard]] int LocalPort(Handle h);

// IP_TTL of outgoing datagrams.
[[nodiscard]] int SetTimeToLive(Handle h, int ttl);
// SO_RCVTIMEO in milliseconds (0: wait for ever).
[[nodiscard]] int SetReceiveTimeout(Handle h, int timeout_ms);

// SO_BROADCAST: whether the socket may send to a broadcast address.
[[nodiscard]] int SetBroadcast(Handle h, bool on);
// SO_RCVBUF in bytes (the kernel doubles it for its bookkeeping).
[[nodiscard]] int SetReceiveBufferBytes(Handle h, int bytes);

// One sendto: the count sent, or a negative errno.
[[nodiscard]] long SendTo(Handle h, const void* data, size_t length, const Ipv4Endpoint& to);
// One sendmsg out of the interface of index `interface_index`, with the
// source address `source_be` (network byte order; 0: the interface's own),
// through IP_PKTINFO: how a broadcast to 255.255.255.255 goes out of one
// chosen adapter, whatever the routing table and the socket's bound
// address would pick, without the privilege SO_BINDTODEVICE needs. The count sent, or a negative errno (-ENODEV for an index that
// names no interface, -ENETDOWN for one that is down).
[[nodiscard]] long SendOutOf(Handle h, const void* data, size_t length, const Ipv4Endpoint& to, int interface_index,
                             uint32_t source_be);
// One recvfrom: the count received (a longer datagram is cut to `length`
// and its full size is returned, so that a caller can tell it was too
// long), with the sender in `*from`. -EAGAIN when a receive time-out ran
// out; an interrupted call is not retried (-EINTR).
[[nodiscard]] long ReceiveFrom(Handle h, void* buffer, size_t length, Ipv4Endpoint* from);
// The same without taking the datagram: it stays first in the queue, for
// the next receive (another reader's, such as a library the socket is
// handed to).
[[nodiscard]] long PeekFrom(Handle h, void* buffer, size_t length, Ipv4Endpoint* from);

}  // namespace platform::datagrams
