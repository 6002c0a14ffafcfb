// Socket operations of the punch phase and the relay.
#include "client/libpunch/punch-socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <udt/udt.h>

#include <cstring>

#include "lib/platform/datagram.h"
#include "lib/platform/socket.h"

namespace LibPunch {
namespace {

namespace dg = platform::datagrams;
namespace ss = platform::sockets;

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
  return true;
}

int MakeUdt(uint16_t port, bool rendezvous, bool bind_it) {
  const UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
  if (u == UDT::INVALID_SOCK) return -1;
  if (!SetUdtOptions(u, rendezvous)) {
    UDT::close(u);
    return -1;
  }
  if (bind_it) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (UDT::bind(u, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == UDT::ERROR) {
      UDT::close(u);
      return -1;
    }
  }
  return u;
}

}  // namespace

int Socket::create_udp_socket(uint16_t port, bool blocking) {
  const int fd = dg::CreateUdp("*", port, blocking, /*reuse_address=*/true);
  return fd < 0 ? -1 : fd;
}

int Socket::get_unused_udp_port() {
  // Without address reuse: the kernel then picks a port no socket holds.
  const int fd = dg::CreateUdp("*", 0, false);
  if (fd < 0) return -1;
  const int port = dg::LocalPort(fd);
  (void)ss::Close(fd);
  return port < 0 ? -1 : port;
}

int Socket::create_tcp_listen_socket(uint16_t port, const std::string& address) {
  const int fd = ss::CreateTcp(ss::Family::kIPv4);
  if (fd < 0) return -1;
  if (ss::SetReuseAddress(fd) != 0 || ss::SetNonBlocking(fd, true) != 0 ||
      ss::BindIpv4(fd, address.empty() ? "*" : address, port) != 0 || ss::Listen(fd, 64) != 0) {
    (void)ss::Close(fd);
    return -1;
  }
  return fd;
}

int Socket::get_socket_port(int fd) {
  const int port = dg::LocalPort(fd);
  return port < 0 ? -1 : port;
}

int Socket::set_reuseaddr(int fd) { return ss::SetReuseAddress(fd) == 0 ? 0 : -1; }
int Socket::set_blocking(int fd, bool blocking) { return ss::SetNonBlocking(fd, !blocking) == 0 ? 0 : -1; }
int Socket::set_recv_timeout(int fd, int ms) { return dg::SetReceiveTimeout(fd, ms) == 0 ? 0 : -1; }
int Socket::set_ip_ttl(int fd, int ttl) { return dg::SetTimeToLive(fd, ttl) == 0 ? 0 : -1; }

int Socket::create_udt_channel_socket(uint16_t port) { return MakeUdt(port, true, true); }

int Socket::create_udt_listen_socket(uint16_t port) {
  const int u = MakeUdt(port, false, true);
  if (u < 0) return -1;
  if (UDT::listen(u, 64) == UDT::ERROR) {
    UDT::close(u);
    return -1;
  }
  return u;
}

int Socket::create_udt_socket(bool rendezvous) { return MakeUdt(0, rendezvous, false); }

int Socket::close_socket(int fd) { return ss::Close(fd) == 0 ? 0 : -1; }

long Socket::my_recv(int fd, char* buffer, int length) {
  return ss::Receive(fd, buffer, static_cast<size_t>(length));
}

long Socket::my_send(int fd, const char* buffer, int length) {
  return ss::Send(fd, buffer, static_cast<size_t>(length));
}

}  // namespace LibPunch
