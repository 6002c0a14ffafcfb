// Socket operations of the punch phase and the relay.
#include "client/libpunch/punch-socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <udt/udt.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "client/libpunch/relay-congestion.h"
#include "lib/platform/datagram.h"
#include "lib/platform/socket.h"

namespace LibPunch {
namespace {

namespace dg = platform::datagrams;
namespace ss = platform::sockets;

// UDT copies the factory it is given (and never frees the one passed).
CCCFactory<RelayCongestionControl> g_relay_congestion_control;

bool SetUdtOptions(UDTSOCKET u, bool rendezvous) {
  const bool no = false;
  const bool yes = true;
  const int mss = kUdtMssBytes, udp_buf = kUdpBufferBytes, udt_buf = kUdtBufferBytes;
  if (UDT::setsockopt(u, 0, UDT_SNDSYN, &no, sizeof no) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDT_RCVSYN, &no, sizeof no) == UDT::ERROR) return false;
  if (rendezvous && UDT::setsockopt(u, 0, UDT_RENDEZVOUS, &yes, sizeof yes) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDT_MSS, &mss, sizeof mss) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDP_SNDBUF, &udp_buf, sizeof udp_buf) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDP_RCVBUF, &udp_buf, sizeof udp_buf) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDT_SNDBUF, &udt_buf, sizeof udt_buf) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDT_RCVBUF, &udt_buf, sizeof udt_buf) == UDT::ERROR) return false;
  if (UDT::setsockopt(u, 0, UDT_CC, &g_relay_congestion_control, sizeof g_relay_congestion_control) == UDT::ERROR)
    return false;
  return true;
}

// UDT 4.11 closes the UDP socket of a connection it tears down before it
// stops the thread that receives on it, and that thread goes on reading
// the same descriptor number for a while. Were that number the lowest free
// one, the next socket this process opens (a control connection, a relayed
// session) would get it, and the thread would take that socket's bytes. So
// the UDP socket a UDT socket runs on sits high in the descriptor table,
// in a band the process's own descriptors never reach; successive ones
// move along the band, so that the straying thread meets no new UDP socket
// of UDT's either. The descriptor itself when it cannot be moved.
int MoveOutOfReach(int fd) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return fd;
  const rlim_t top = limit.rlim_cur == RLIM_INFINITY ? rlim_t{65536} : std::min<rlim_t>(limit.rlim_cur, 65536);
  if (top < 256) return fd;
  const unsigned band_start = static_cast<unsigned>(top / 2);
  const unsigned band = static_cast<unsigned>(top) - band_start;
  static std::atomic<unsigned> next{0};
  const int at = static_cast<int>(band_start + next.fetch_add(1, std::memory_order_relaxed) % band);
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, at);
  if (moved < 0) return fd;
  (void)ss::Close(fd);
  return moved;
}

// A UDT socket with the relay's options over the bound UDP socket `udp`,
// which it takes (closed on failure).
int MakeUdtOver(int udp, bool rendezvous) {
  const UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (u == UDT::INVALID_SOCK || !SetUdtOptions(u, rendezvous)) {
    if (u != UDT::INVALID_SOCK) UDT::close(u);
    (void)ss::Close(udp);
    return PUNCH_SOCKET_ERR_FAILED;
  }
  // UDT takes the UDP socket (and closes it with the connection). It sets
  // the socket's buffers and receive time-out itself, on a blocking socket.
  if (ss::SetNonBlocking(udp, false) != 0) {
    (void)ss::Close(udp);
    UDT::close(u);
    return PUNCH_SOCKET_ERR_FAILED;
  }
  const int placed = MoveOutOfReach(udp);
  if (UDT::bind2(u, placed) == UDT::ERROR) {
    (void)ss::Close(placed);
    UDT::close(u);
    return PUNCH_SOCKET_ERR_FAILED;
  }
  return u;
}

int MakeUdt(uint16_t port, bool rendezvous) {
  const int udp = dg::CreateUdp("*", port, /*blocking=*/true);
  if (udp < 0) return PUNCH_SOCKET_ERR_FAILED;
  return MakeUdtOver(udp, rendezvous);
}

}  // namespace

int Socket::create_udp_socket(uint16_t port, bool blocking) {
  const int fd = dg::CreateUdp("*", port, blocking, /*reuse_address=*/true);
  return fd < 0 ? PUNCH_SOCKET_ERR_FAILED : fd;
}

int Socket::get_unused_udp_port() {
  // Without address reuse: the kernel then picks a port no socket holds.
  const int fd = dg::CreateUdp("*", 0, false);
  if (fd < 0) return PUNCH_SOCKET_ERR_FAILED;
  const int port = dg::LocalPort(fd);
  (void)ss::Close(fd);
  return port < 0 ? PUNCH_SOCKET_ERR_FAILED : port;
}

int Socket::create_tcp_listen_socket(uint16_t port, const std::string& address) {
  const int fd = ss::CreateTcp(ss::Family::kIPv4);
  if (fd < 0) return PUNCH_SOCKET_ERR_FAILED;
  if (ss::SetReuseAddress(fd) != 0 || ss::SetNonBlocking(fd, true) != 0 ||
      ss::BindIpv4(fd, address.empty() ? "*" : address, port) != 0 || ss::Listen(fd, 64) != 0) {
    (void)ss::Close(fd);
    return PUNCH_SOCKET_ERR_FAILED;
  }
  return fd;
}

int Socket::get_socket_port(int fd) {
  const int port = dg::LocalPort(fd);
  return port < 0 ? PUNCH_SOCKET_ERR_FAILED : port;
}

int Socket::set_reuseaddr(int fd) { return ss::SetReuseAddress(fd) == 0 ? 0 : PUNCH_SOCKET_ERR_FAILED; }

int Socket::set_blocking(int fd, bool blocking) {
  return ss::SetNonBlocking(fd, !blocking) == 0 ? 0 : PUNCH_SOCKET_ERR_FAILED;
}

int Socket::set_recv_timeout(int fd, int ms) {
  return dg::SetReceiveTimeout(fd, ms) == 0 ? 0 : PUNCH_SOCKET_ERR_FAILED;
}

int Socket::set_ip_ttl(int fd, int ttl) { return dg::SetTimeToLive(fd, ttl) == 0 ? 0 : PUNCH_SOCKET_ERR_FAILED; }

int Socket::create_udt_channel_socket(uint16_t port) { return MakeUdt(port, true); }

int Socket::create_udt_channel_socket_over(int udp_socket) {
  if (udp_socket < 0) return PUNCH_SOCKET_ERR_FAILED;
  return MakeUdtOver(udp_socket, true);
}

int Socket::create_udt_listen_socket(uint16_t port) {
  const int u = MakeUdt(port, false);
  if (u < 0) return PUNCH_SOCKET_ERR_FAILED;
  if (UDT::listen(u, 64) == UDT::ERROR) {
    UDT::close(u);
    return PUNCH_SOCKET_ERR_FAILED;
  }
  return u;
}

int Socket::create_udt_socket(bool rendezvous) { return MakeUdt(0, rendezvous); }

int Socket::close_socket(int fd) { return ss::Close(fd) == 0 ? 0 : PUNCH_SOCKET_ERR_FAILED; }

long Socket::my_recv(int fd, char* buffer, int length) {
  return ss::Receive(fd, buffer, static_cast<size_t>(length));
}

long Socket::my_send(int fd, const char* buffer, int length) {
  return ss::Send(fd, buffer, static_cast<size_t>(length));
}

}  // namespace LibPunch
