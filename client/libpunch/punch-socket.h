// Socket operations of the punch phase and the relay: system sockets
// through lib/platform (datagram.h, socket.h) and UDT sockets through
// libudt, with the UDT options both relay ends use.
//
// Every call returns a socket, a port or 0, and -1 on failure; a socket
// that could not be set up completely is closed. Thread-safe (no state).
#pragma once

#include <cstdint>
#include <string>

namespace LibPunch {

class Socket {
 public:
  // IPv4 UDP socket with address reuse, bound to every address and `port`.
  static int create_udp_socket(uint16_t port, bool blocking);
  // A port the system picks for UDP.
  static int get_unused_udp_port();
  // IPv4 TCP listener with address reuse, non-blocking, bound to `address`
  // (every address when empty) and `port`, backlog 64.
  static int create_tcp_listen_socket(uint16_t port, const std::string& address);
  static int get_socket_port(int fd);
  static int set_reuseaddr(int fd);
  static int set_blocking(int fd, bool blocking);
  static int set_recv_timeout(int fd, int ms);
  static int set_ip_ttl(int fd, int ttl);
  // UDT socket in rendezvous mode, bound to every address and `port`.
  static int create_udt_channel_socket(uint16_t port);
  // UDT socket bound to every address and `port`, listening (backlog 64).
  static int create_udt_listen_socket(uint16_t port);
  // A UDT socket with the relay's options, not in rendezvous mode unless
  // asked, bound to a port the system picks (for a NAS end that connects
  // to a listener).
  static int create_udt_socket(bool rendezvous);
  static int close_socket(int fd);
  static long my_recv(int fd, char* buffer, int length);
  static long my_send(int fd, const char* buffer, int length);
  static int set_nosignal(int fd) { return fd < 0 ? -1 : 0; }  // sends never raise SIGPIPE here
};

// UDT options of both relay ends, set before binding.
inline constexpr int kUdtMssBytes = 1500;
inline constexpr int kUdpBufferBytes = 96000;
inline constexpr int kUdtBufferBytes = 192000;

}  // namespace LibPunch
