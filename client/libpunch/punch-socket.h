// Socket operations of the punch phase and the relay: system sockets
// through lib/platform (datagram.h, socket.h) and UDT sockets through
// libudt, with the UDT options both relay ends use.
//
// Every call returns a socket, a port or 0, and PUNCH_SOCKET_ERR_FAILED
// on failure (my_recv and my_send excepted, see there); a socket that
// could not be set up completely is closed. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>

namespace LibPunch {

// The socket helpers' code space. A socket, a port or 0 is success; the
// value never changes.
enum PunchSocketError : int {
  PUNCH_SOCKET_ERR_FAILED = -1,  // the socket cannot be made, set up or read, or the call failed
};

class Socket {
 public:
  // IPv4 UDP socket with address reuse, bound to every address and `port`.
  [[nodiscard]] static int create_udp_socket(uint16_t port, bool blocking);
  // A port the system picks for UDP.
  [[nodiscard]] static int get_unused_udp_port();
  // IPv4 TCP listener with address reuse, non-blocking, bound to `address`
  // (every address when empty) and `port`, backlog 64.
  [[nodiscard]] static int create_tcp_listen_socket(uint16_t port, const std::string& address);
  [[nodiscard]] static int get_socket_port(int fd);
  [[nodiscard]] static int set_reuseaddr(int fd);
  [[nodiscard]] static int set_blocking(int fd, bool blocking);
  [[nodiscard]] static int set_recv_timeout(int fd, int ms);
  [[nodiscard]] static int set_ip_ttl(int fd, int ttl);
  // UDT socket in rendezvous mode, bound to every address and `port`.
  [[nodiscard]] static int create_udt_channel_socket(uint16_t port);
  // UDT socket in rendezvous mode over the bound UDP socket `udp_socket`,
  // which it takes over (and closes on failure): the port the peer was told
  // of stays held from the exchange that announced it to the rendezvous,
  // so no handshake of the peer meets a port without a socket.
  [[nodiscard]] static int create_udt_channel_socket_over(int udp_socket);
  // UDT socket bound to every address and `port`, listening (backlog 64).
  [[nodiscard]] static int create_udt_listen_socket(uint16_t port);
  // A UDT socket with the relay's options, not in rendezvous mode unless
  // asked, bound to a port the system picks (for a NAS end that connects
  // to a listener).
  [[nodiscard]] static int create_udt_socket(bool rendezvous);
  [[nodiscard]] static int close_socket(int fd);
  // One receive or send (lib/platform/socket.h): the count, or that
  // call's negative errno (platform::sockets::IsRetryable tells a retry).
  [[nodiscard]] static long my_recv(int fd, char* buffer, int length);
  [[nodiscard]] static long my_send(int fd, const char* buffer, int length);
  // Sends never raise SIGPIPE here.
  [[nodiscard]] static int set_nosignal(int fd) { return fd < 0 ? PUNCH_SOCKET_ERR_FAILED : 0; }
};

// UDT options of both relay ends, set before binding.
//
// The buffers decide a connection's rate. A UDT sender may have no more
// packets unacknowledged than the receiver's free buffer (its flow window),
// and that window grows again only with a full acknowledgement, which the
// receiver sends every 10 ms (the "light" ones every 64 packets only
// shrink it). With buffers of 192,000 bytes (130 packets) the window was
// spent within a fraction of each 10 ms and a connection moved 2 MiB/s on
// loopback, whatever the link could carry. 1 MiB (712 packets) keeps the
// window open between acknowledgements: about 28 MiB/s on loopback, where
// UDT's own rate control sets the pace. The kernel's UDP buffers, which
// hold a burst until UDT's receiving thread takes it, grow alike (the
// kernel caps them at its net.core limits).
inline constexpr int kUdtMssBytes = 1500;
inline constexpr int kUdpBufferBytes = 1 << 20;
inline constexpr int kUdtBufferBytes = 1 << 20;

}  // namespace LibPunch
