// Who is on the other end of a loopback TCP connection: the user that owns
// the peer's socket, asked of the kernel for exactly that connection
// (sock_diag; the socket tables /proc/net/tcp and /proc/net/tcp6 only where
// that query is unavailable). A socket that its process has closed has no
// owner any more (the kernel shows uid 0 for it) and is never taken for
// one. The loopback IPC listener uses it to turn away
// connections from other users' processes, which the loopback address by
// itself does not keep out. Also the bare listening-socket calls that
// listener needs (bind to an exact loopback port, listen, accept).
//
// Linux form; errors are errno values. The free functions are thread-safe
// (no shared state); a SocketOwnerQuery is used by one thread at a time.
#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace platform {

// The two questions below over one kernel socket kept for the object's
// life, for a caller that asks once per connection (a listener, the
// engine's notification sender): each question then costs two system
// calls instead of five. The results are those of the free functions.
// One thread at a time.
class SocketOwnerQuery {
 public:
  SocketOwnerQuery() = default;
  ~SocketOwnerQuery();
  SocketOwnerQuery(const SocketOwnerQuery&) = delete;
  SocketOwnerQuery& operator=(const SocketOwnerQuery&) = delete;

  [[nodiscard]] int PeerUserId(int fd, uint32_t* uid);      // LoopbackPeerUserId
  [[nodiscard]] int ListenerUserId(int fd, uint32_t* uid);  // LoopbackListenerUserId

 private:
  // 1 with `*uid` when the socket whose local end is `local` and remote
  // end `remote` has an owner, 0 when there is no such socket or it has
  // none, -1 when the question cannot be asked.
  int QueryOwner(const sockaddr_storage& local, const sockaddr_storage& remote, uint32_t* uid);
  void Reset();  // closes the kernel socket; the next question opens one

  int netlink_ = -1;  // the sock_diag socket; -1 until the first question
  uint32_t seq_ = 0;  // the number of the last question
};

// For a connected TCP socket `fd` whose both ends are on this machine: the
// owner of the peer's socket (the one whose local address is our remote
// address and whose remote address is our local one) into `*uid`.
// Returns 0, -1 when `fd` is not a connected TCP socket, -2 when there is
// no such socket with an owner (the peer has closed it or is gone, or is
// not on this host). `*uid` is untouched on failure.
[[nodiscard]] int LoopbackPeerUserId(int fd, uint32_t* uid);

// For a TCP socket `fd` that this process connected to a port of this
// machine: the owner of the program that answers there, into `*uid`. That
// is the owner of the accepted socket once the listener has taken the
// connection, and the owner of the listening socket at our remote address
// while the connection still waits in its queue (a queued connection has
// no owner of its own yet). Returns 0, -1 when `fd` is not a connected TCP
// socket, -2 when neither has an owner (the listener is gone). `*uid` is
// untouched on failure.
[[nodiscard]] int LoopbackListenerUserId(int fd, uint32_t* uid);

// For a connected Unix-domain socket `fd`: the user of the process at the
// other end, as the kernel recorded it when the two were joined
// (SO_PEERCRED: for a socket this process connected, the user of the
// listening program), into `*uid`. 0, or a negative errno value (-ENOTCONN
// when `fd` is not connected); `*uid` is untouched on failure.
[[nodiscard]] int LocalSocketPeerUserId(int fd, uint32_t* uid);

// A new IPv4 TCP socket (close-on-exec), or -1 with `*error` set.
[[nodiscard]] int ListenerSocket4(int* error);
// Binds `fd` to 127.0.0.1 at exactly `port`. A port whose old connections
// wait in TIME_WAIT is taken; one that another socket listens on is not.
// 0, or the errno value.
[[nodiscard]] int BindLoopback4(int fd, int port);
// The local port `fd` is bound to, or -1.
[[nodiscard]] int BoundPort(int fd);
// 0, or the errno value.
[[nodiscard]] int ListenOn(int fd, int backlog);
// Waits up to `timeout_us` microseconds for `fd` to become readable: 1
// readable, 0 time-out, -1 failure. An interrupted wait is resumed.
[[nodiscard]] int WaitReadable(int fd, int64_t timeout_us);
// Accepts the next connection without asking for its address (blocking);
// the new descriptor (close-on-exec, TCP_NODELAY on), or -1 with `*error` set.
[[nodiscard]] int AcceptConnection(int fd, int* error);
// Ends the sending direction of `fd` and waits up to `timeout_us`
// microseconds for the peer to close its end (anything it still sends is
// read and dropped), so that the peer finds this socket open while it
// handles what was sent. 0 once the peer has closed, -ETIMEDOUT, or
// another -errno. `fd` stays open.
[[nodiscard]] int HalfCloseAndWaitForClose(int fd, int64_t timeout_us);
// Shuts both directions down (ignoring a failure) and closes. 0, or -1 for
// a negative descriptor.
int ShutdownAndClose(int fd);

}  // namespace platform
