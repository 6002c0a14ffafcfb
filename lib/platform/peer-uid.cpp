#include "lib/platform/peer-uid.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "lib/platform/clock.h"

namespace platform {
namespace {

constexpr long kDiagTimeoutSeconds = 2;   // the kernel answers at once

// One end of a connection as the tables print it, reduced to 16 address
// bytes in network order (an IPv4 address in its mapped IPv6 form) and the
// port.
struct Endpoint {
  unsigned char addr[16] = {};
  uint16_t port = 0;
  bool operator==(const Endpoint& o) const { return port == o.port && std::memcmp(addr, o.addr, 16) == 0; }
};

void MapIPv4(const unsigned char v4[4], Endpoint* e) {
  std::memset(e->addr, 0, 10);
  e->addr[10] = 0xff;
  e->addr[11] = 0xff;
  std::memcpy(e->addr + 12, v4, 4);
}

bool FromSockaddr(const sockaddr_storage& ss, Endpoint* e) {
  if (ss.ss_family == AF_INET) {
    const auto* s4 = reinterpret_cast<const sockaddr_in*>(&ss);
    MapIPv4(reinterpret_cast<const unsigned char*>(&s4->sin_addr), e);
    e->port = ntohs(s4->sin_port);
    return true;
  }
  if (ss.ss_family == AF_INET6) {
    const auto* s6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    std::memcpy(e->addr, &s6->sin6_addr, 16);
    e->port = ntohs(s6->sin6_port);
    return true;
  }
  return false;
}

bool ParseHexWord(const char* p, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = p[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

// "0100007F:1F90" (tcp) or 32 hex digits and a port (tcp6). The kernel
// prints each 32-bit word of the address as it lies in memory read as a
// host-order number, so copying the parsed word back into memory restores
// the network byte order.
bool ParseEndpoint(const std::string& text, Endpoint* e) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || text.size() - colon - 1 != 4) return false;
  const size_t hex = colon;
  if (hex != 8 && hex != 32) return false;
  unsigned char bytes[16];
  for (size_t w = 0; w < hex / 8; ++w) {
    uint32_t word;
    if (!ParseHexWord(text.c_str() + 8 * w, &word)) return false;
    std::memcpy(bytes + 4 * w, &word, 4);
  }
  if (hex == 8) {
    MapIPv4(bytes, e);
  } else {
    std::memcpy(e->addr, bytes, 16);
  }
  unsigned port = 0;
  for (size_t i = colon + 1; i < text.size(); ++i) {
    const char c = text[i];
    const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    port = port * 16 + static_cast<unsigned>(d);
  }
  e->port = static_cast<uint16_t>(port);
  return true;
}

// Looks for the row whose local end is `local` and remote end `remote`; a
// row without an owning socket (inode 0: closed by its process, or in
// TIME_WAIT) names no owner and counts as not found.
bool FindOwner(const char* table, const Endpoint& local, const Endpoint& remote, uint32_t* uid) {
  std::ifstream in(table);
  std::string line;
  if (!std::getline(in, line)) return false;  // column titles
  while (std::getline(in, line)) {
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode ...
    char sl[32], la[64], ra[64], st[16], q[64], tr[64], re[32];
    unsigned long owner = 0, timeout = 0, inode = 0;
    if (std::sscanf(line.c_str(), "%31s %63s %63s %15s %63s %63s %31s %lu %lu %lu", sl, la, ra, st, q, tr, re, &owner,
                    &timeout, &inode) != 10) {
      continue;
    }
    Endpoint l, r;
    if (!ParseEndpoint(la, &l) || !ParseEndpoint(ra, &r)) continue;
    if (l == local && r == remote) {
      if (inode == 0) return false;
      *uid = static_cast<uint32_t>(owner);
      return true;
    }
  }
  return false;
}

// The sock_diag request for the one TCP socket whose local end is `local`
// and remote end `remote`, numbered `seq`; false for a pair of mixed or
// unknown families.
struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 request;
};

bool MakeDiagRequest(const sockaddr_storage& local, const sockaddr_storage& remote, uint32_t seq,
                     DiagRequest* message) {
  *message = DiagRequest{};
  message->header.nlmsg_len = sizeof *message;
  message->header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message->header.nlmsg_flags = NLM_F_REQUEST;   // one exact socket, not a dump
  message->header.nlmsg_seq = seq;
  inet_diag_req_v2& r = message->request;
  r.sdiag_family = static_cast<uint8_t>(local.ss_family);
  r.sdiag_protocol = IPPROTO_TCP;
  r.idiag_states = ~0u;
  r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (local.ss_family == AF_INET && remote.ss_family == AF_INET) {
    const auto* l = reinterpret_cast<const sockaddr_in*>(&local);
    const auto* m = reinterpret_cast<const sockaddr_in*>(&remote);
    r.id.idiag_sport = l->sin_port;
    r.id.idiag_dport = m->sin_port;
    std::memcpy(r.id.idiag_src, &l->sin_addr, 4);
    std::memcpy(r.id.idiag_dst, &m->sin_addr, 4);
    return true;
  }
  if (local.ss_family == AF_INET6 && remote.ss_family == AF_INET6) {
    const auto* l = reinterpret_cast<const sockaddr_in6*>(&local);
    const auto* m = reinterpret_cast<const sockaddr_in6*>(&remote);
    r.id.idiag_sport = l->sin6_port;
    r.id.idiag_dport = m->sin6_port;
    std::memcpy(r.id.idiag_src, &l->sin6_addr, 16);
    std::memcpy(r.id.idiag_dst, &m->sin6_addr, 16);
    return true;
  }
  return false;
}

// The answer to request `seq` in one received datagram: 1 with `*uid` for
// a socket with an owner, 0 for no such socket (or one without an owner:
// closed by its process, the kernel reports uid 0 and inode 0 then), -1
// for a refusal, 2 for a datagram that answers another request.
int ReadDiagAnswer(const char* reply, ssize_t got, uint32_t seq, uint32_t* uid) {
  const auto* h = reinterpret_cast<const nlmsghdr*>(reply);
  if (got <= 0 || !NLMSG_OK(h, static_cast<unsigned>(got))) return -1;
  if (h->nlmsg_seq != seq) return 2;
  if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY && h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    if (d->idiag_inode == 0) return 0;
    *uid = d->idiag_uid;
    return 1;
  }
  if (h->nlmsg_type == NLMSG_ERROR && h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
    const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
    // No such socket; any other refusal means the query is unusable.
    return e->error == -ENOENT ? 0 : -1;
  }
  return -1;
}

// The two ends of the connected socket `fd`, as addresses and as the
// tables' endpoints; false when either cannot be had.
bool ConnectionEnds(int fd, sockaddr_storage* mine, sockaddr_storage* theirs, Endpoint* ours, Endpoint* peer) {
  socklen_t len = sizeof *mine;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(mine), &len) != 0) return false;
  len = sizeof *theirs;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(theirs), &len) != 0) return false;
  return FromSockaddr(*mine, ours) && FromSockaddr(*theirs, peer);
}

}  // namespace

SocketOwnerQuery::~SocketOwnerQuery() {
  if (netlink_ >= 0) close(netlink_);
}

int SocketOwnerQuery::QueryOwner(const sockaddr_storage& local, const sockaddr_storage& remote, uint32_t* uid) {
  DiagRequest message;
  const uint32_t seq = ++seq_;
  if (!MakeDiagRequest(local, remote, seq, &message)) return -1;
  if (netlink_ < 0) {
    netlink_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (netlink_ < 0) return -1;
    timeval limit{kDiagTimeoutSeconds, 0};
    (void)setsockopt(netlink_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(netlink_, &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message)) {
    Reset();
    return -1;
  }
  // A kept socket may still hold the late answer of an earlier request
  // that timed out: answers are matched by their number.
  for (;;) {
    alignas(nlmsghdr) char reply[8192];
    ssize_t got;
    do {
      got = recv(netlink_, reply, sizeof reply, 0);
    } while (got < 0 && errno == EINTR);
    const int answer = ReadDiagAnswer(reply, got, seq, uid);
    if (answer == 2) continue;
    // A socket that failed once is made anew for the next question.
    if (answer < 0) Reset();
    return answer;
  }
}

void SocketOwnerQuery::Reset() {
  if (netlink_ >= 0) close(netlink_);
  netlink_ = -1;
}

int SocketOwnerQuery::PeerUserId(int fd, uint32_t* uid) {
  sockaddr_storage mine{}, theirs{};
  Endpoint ours, peer;
  if (!ConnectionEnds(fd, &mine, &theirs, &ours, &peer)) return -1;
  // The peer's socket sees the connection the other way round. The kernel
  // finds it by its four-tuple, an IPv4 socket or a dual-stack one alike.
  const int asked = QueryOwner(theirs, mine, uid);
  if (asked == 1) return 0;
  if (asked == 0) return -2;
  // Without sock_diag, the tables: an IPv4 socket or a dual-stack IPv6 one.
  if (FindOwner("/proc/net/tcp", peer, ours, uid)) return 0;
  if (FindOwner("/proc/net/tcp6", peer, ours, uid)) return 0;
  return -2;
}

int SocketOwnerQuery::ListenerUserId(int fd, uint32_t* uid) {
  sockaddr_storage mine{}, theirs{};
  Endpoint ours, peer;
  if (!ConnectionEnds(fd, &mine, &theirs, &ours, &peer)) return -1;
  if (QueryOwner(theirs, mine, uid) == 1) return 0;
  // Not accepted yet (or accepted and closed): the listening socket that
  // holds the connection, found by its local end alone, the remote end
  // being the unspecified address and port 0.
  sockaddr_storage unspecified{};
  unspecified.ss_family = theirs.ss_family;
  const int asked = QueryOwner(theirs, unspecified, uid);
  if (asked == 1) return 0;
  if (asked == 0) return -2;
  Endpoint any;
  const unsigned char zero4[4] = {0, 0, 0, 0};
  if (theirs.ss_family == AF_INET) MapIPv4(zero4, &any);
  if (FindOwner("/proc/net/tcp", peer, any, uid)) return 0;
  if (FindOwner("/proc/net/tcp6", peer, Endpoint{}, uid)) return 0;
  return -2;
}

int LoopbackPeerUserId(int fd, uint32_t* uid) {
  SocketOwnerQuery query;
  return query.PeerUserId(fd, uid);
}

int LoopbackListenerUserId(int fd, uint32_t* uid) {
  SocketOwnerQuery query;
  return query.ListenerUserId(fd, uid);
}

int LocalSocketPeerUserId(int fd, uint32_t* uid) {
  struct ucred peer {};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return -errno;
  // An end that was never joined reports no process.
  if (length != sizeof peer || peer.pid == 0) return -ENOTCONN;
  *uid = peer.uid;
  return 0;
}

int ListenerSocket4(int* error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0 && error != nullptr) *error = errno;
  return fd;
}

int BindLoopback4(int fd, int port) {
  // Linux's SO_REUSEADDR lets a listener take a port whose earlier
  // connections still wait out TIME_WAIT (the side that closed first keeps
  // them, and the GUI closes the engine's connections first), and nothing
  // more: a port another socket listens on is still refused.
  const int one = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return errno;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return errno;
  return 0;
}

int BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return -1;
  return ntohs(sa.sin_port);
}

int ListenOn(int fd, int backlog) { return listen(fd, backlog) == 0 ? 0 : errno; }

int WaitReadable(int fd, int64_t timeout_us) {
  const int64_t deadline_us = MonotonicNs() / 1000 + timeout_us;
  for (;;) {
    int64_t left_us = deadline_us - MonotonicNs() / 1000;
    if (left_us < 0) left_us = 0;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
    if (n > 0) return (p.revents & (POLLIN | POLLERR | POLLHUP)) != 0 ? 1 : -1;
    if (n == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

int AcceptConnection(int fd, int* error) {
  for (;;) {
    const int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c >= 0) {
      // Small replies to a peer that waits for them: no Nagle delay.
      const int on = 1;
      (void)setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      return c;
    }
    if (errno == EINTR) continue;
    if (error != nullptr) *error = errno;
    return -1;
  }
}

int HalfCloseAndWaitForClose(int fd, int64_t timeout_us) {
  if (shutdown(fd, SHUT_WR) != 0) return -errno;
  const int64_t deadline_us = MonotonicNs() / 1000 + timeout_us;
  char scratch[512];
  for (;;) {
    const int64_t left_us = deadline_us - MonotonicNs() / 1000;
    if (left_us <= 0) return -ETIMEDOUT;
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>((left_us + 999) / 1000));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) continue;
    const ssize_t got = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (got == 0) return 0;
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return errno == ECONNRESET ? 0 : -errno;   // a reset is a close too
    }
  }
}

int ShutdownAndClose(int fd) {
  if (fd < 0) return -1;
  shutdown(fd, SHUT_RDWR);
  close(fd);
  return 0;
}

}  // namespace platform
