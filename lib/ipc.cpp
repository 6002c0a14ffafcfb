#include "lib/ipc.h"

#include <cerrno>
#include <cstdint>

#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/peer-uid.h"
#include "lib/platform/shared-memory.h"
#include "lib/protocol/stream.h"

namespace {

constexpr const char* kLog = "ipc";
constexpr int kBacklog = 128;
constexpr int kMaxPort = 65535;
constexpr size_t kChannelCapacity = 81920;

}  // namespace

IPCListener::~IPCListener() { close(); }

int IPCListener::prepare(int port) {
  if (fd >= 0) close();

  int error = 0;
  int s = platform::ListenerSocket4(&error);
  if (s < 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "socket", error);
    return -1;
  }
  int p = port;
  bool listening = false;
  for (;; ++p) {
    LK_LOG(Logger::L_INFO, kLog, "Try to bind port: %d\n", p);
    if (p > kMaxPort) {
      LK_LOG(Logger::L_ERR, kLog, "Port number exceeds 65536\n");
      break;
    }
    // A negative start would wrap into some port; it is no port at all.
    const int code = p < 0 ? EINVAL : platform::BindLoopback4(s, p);
    if (code != 0) {
      LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "bind", code);
      LK_LOG(Logger::L_INFO, kLog, "Bind port %d failed, try next one\n", p);
      continue;
    }
    LK_LOG(Logger::L_INFO, kLog, "Bind port %d success\n", p);
    const int listened = platform::ListenOn(s, kBacklog);
    if (listened == 0) {
      listening = true;
      break;
    }
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "listen", listened);
    // With address reuse, two sockets may both bind a port that neither
    // listens on yet (two programs starting together): the one that
    // listens second is refused, and moves on like a refused bind. A bound
    // socket cannot bind again, so the search goes on with a new one.
    platform::ShutdownAndClose(s);
    s = -1;
    if (listened != EADDRINUSE || port == 0) break;
    s = platform::ListenerSocket4(&error);
    if (s < 0) {
      LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "socket", error);
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Port %d was taken before it listened, try next one\n", p);
  }
  if (!listening) {
    if (p > kMaxPort) LK_LOG(Logger::L_ERR, kLog, "find available port failed.\n");
    if (s >= 0) platform::ShutdownAndClose(s);
    return -1;
  }
  // Port 0 lets the kernel choose; the owner publishes the port, so it
  // gets the one really in use.
  if (p == 0) p = platform::BoundPort(s);
  LK_LOG(Logger::L_INFO, kLog, "listening on port %d\n", p);
  fd = s;
  return p;
}

int IPCListener::prepare(const std::string& /*path*/) { return -1; }

bool IPCListener::isReady() {
  if (fd < 0) return false;
  const int64_t wait_us = static_cast<int64_t>(timeout.tv_sec) * 1000000 + timeout.tv_usec;
  return platform::WaitReadable(fd, wait_us < 0 ? 0 : wait_us) == 1;
}

int IPCListener::accept() {
  uint32_t peer_uid = 0;
  return accept(&peer_uid);
}

bool IPCListener::IsAllowedUser(uint32_t uid) const {
  if (allow_every_user) return true;
  if (allowed_uids.empty()) return uid == platform::CurrentUserId();
  for (uint32_t allowed : allowed_uids)
    if (allowed == uid) return true;
  return false;
}

int IPCListener::accept(uint32_t* peer_uid_out) {
  if (fd < 0) return -1;
  int error = 0;
  const int c = platform::AcceptConnection(fd, &error);
  if (c < 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "accept", error);
    return -1;
  }
  // Any process of this machine can reach 127.0.0.1; only our own user's
  // programs (or the users we were told to serve) may command us. A peer
  // that cannot be identified is refused as well.
  uint32_t peer_uid = 0;
  const int found = owners.PeerUserId(c, &peer_uid);
  if (found != 0 || !IsAllowedUser(peer_uid)) {
    platform::ShutdownAndClose(c);
    NoteRefusal(found != 0 ? -1 : int64_t{peer_uid});
    return kRefused;
  }
  *peer_uid_out = peer_uid;
  return c;
}

void IPCListener::NoteRefusal(int64_t uid) {
  ++refused_unlogged;
  const int64_t now_ns = platform::MonotonicNs();
  if (last_refusal_log_ns >= 0 && now_ns - last_refusal_log_ns < kRefusalLogIntervalS * 1000000000) return;
  // The line names the latest refusal; the count covers every one since
  // the previous line.
  if (uid < 0) {
    LK_LOG(Logger::L_WARNING, kLog, "refused a connection whose owner is unknown (%llu refused since the last line)\n",
           static_cast<unsigned long long>(refused_unlogged));
  } else {
    LK_LOG(Logger::L_WARNING, kLog, "refused a connection from uid %u (%llu refused since the last line)\n",
           static_cast<unsigned>(uid), static_cast<unsigned long long>(refused_unlogged));
  }
  refused_unlogged = 0;
  last_refusal_log_ns = now_ns;
}

void IPCListener::close() {
  if (fd >= 0 && socket_path.empty()) platform::ShutdownAndClose(fd);
  fd = -1;
  socket_path.clear();
}

int IPCListener::OpenSocket(int port) {
  if (port <= 0 || port > kMaxPort) return -1;
  int error = 0;
  const int s = platform::ListenerSocket4(&error);
  if (s < 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "socket", error);
    return -1;
  }
  int code = platform::BindLoopback4(s, port);
  if (code != 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "bind", code);
    platform::ShutdownAndClose(s);
    return -1;
  }
  code = platform::ListenOn(s, kBacklog);
  if (code != 0) {
    LK_LOG(Logger::L_ERR, kLog, "%s: Error Code: %d\n", "listen", code);
    platform::ShutdownAndClose(s);
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "listening on port %d\n", port);
  return s;
}

int IPCListener::CloseSocket(int fd) { return platform::ShutdownAndClose(fd); }
int IPCListener::OpenDomainSocket(const std::string& /*path*/) { return -1; }
int IPCListener::CloseDomainSocket(int /*fd*/) { return -1; }

IPCSender::IPCSender() : c(std::make_unique<Channel>(kChannelCapacity)) {}

IPCSender::~IPCSender() { c->Close(); }

int IPCSender::send(const PObject& request, bool need_response, PObject& response) {
  if (send(request) != 0) return -1;
  if (need_response) return recv(response);
  // The listener checks who owns this end when it accepts; a socket closed
  // before that has no owner any more and would be refused. So this end
  // stays open until the listener has read the message and hung up.
  const int waited = platform::HalfCloseAndWaitForClose(c->GetFd(), int64_t{wait_seconds} * 1000000);
  if (waited != 0) LK_LOG(Logger::L_WARNING, kLog, "the listener did not close the connection: %d\n", waited);
  return 0;
}

int IPCSender::send(const PObject& request) {
  PStream stream;
  return stream.Send(*c, request) == 0 ? 0 : -1;
}

int IPCSender::recv(PObject& response) {
  PStream stream;
  PObject incoming(response);
  if (stream.Recv(*c, incoming) != 0) return -1;
  response.swap(incoming);
  return 0;
}

int IPCSender::connect(int port) { return c->Open("127.0.0.1", port) == 0 ? 0 : -1; }

int IPCSender::connectToUser(int port, uint32_t owner_uid) {
  if (connect(port) != 0) return -1;
  uint32_t listener_uid = 0;
  const int found = platform::LoopbackListenerUserId(c->GetFd(), &listener_uid);
  if (found == 0 && listener_uid == owner_uid) return 0;
  if (found != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "port %d: the listener's owner is unknown; nothing sent\n", port);
  } else {
    LK_LOG(Logger::L_WARNING, kLog, "port %d belongs to uid %u, not %u; nothing sent\n", port, listener_uid,
           owner_uid);
  }
  c->Close();
  return -1;
}
int IPCSender::connect(const std::string& /*path*/) { return 0; }
int IPCSender::assign(int fd) { return c->Open(fd, true) == 0 ? 0 : -1; }
void IPCSender::close() { c->Close(); }
void IPCSender::setTimeout(unsigned seconds) {
  c->SetTimeout(seconds);
  wait_seconds = seconds;
}
void IPCSender::setAbortFlag(int* flag) { c->SetFlag(flag); }
