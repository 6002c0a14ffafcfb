// Loopback IPC between the programs of the system: one request and at most
// one reply per TCP connection to 127.0.0.1, each a PObject in the value
// stream format.
//
// IPCListener is the server side: a listening socket on 127.0.0.1 at the
// first free port at or above the one asked for, a bounded wait for the
// next connection and accept. A connection whose peer socket belongs to
// another user of this machine is closed unanswered at accept (the
// loopback address alone lets any local process in); nothing of that check
// crosses the wire. A listener that serves other users as well (the
// shadow-copy service, run by the superuser for the engines of listed
// users) is given the list of users it accepts, or told to accept every
// user, and learns at accept which of them connected. Such refusals are counted; a flood of them writes a
// WARNING line at most every kRefusalLogIntervalS seconds (the first at
// once), each with the number refused since the last one, so that another
// user cannot push the engine's kept logs out. IPCSender is the client side (and the server's reader
// of an accepted socket, through assign): one Channel, one fresh PStream
// per send or receive.
//
// Results: 0 (or the port) on success, -1 on failure; lines logged under
// the component "ipc". Threading: an object is used by one thread at a
// time and locks nothing; the abort word given to setAbortFlag may be set
// by any thread. Local-domain sockets are not available on this platform:
// the path variants fail (prepare) or open nothing (connect).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/platform/peer-uid.h"
#include "lib/protocol/object.h"

class IPCListener {
 public:
  // The wait of isReady.
  struct Timeout {
    long tv_sec = 3;
    long tv_usec = 0;
  };

  // Refused connections are logged at most once in this many seconds.
  static constexpr int64_t kRefusalLogIntervalS = 10;

  IPCListener() = default;  // closed, time-out 3 s
  ~IPCListener();           // close()
  IPCListener(const IPCListener&) = delete;
  IPCListener& operator=(const IPCListener&) = delete;

  void setTimeout(const Timeout& timeout) { this->timeout = timeout; }
  // The users whose connections accept() takes. Until it is called, or
  // after an empty list, only this process's own user.
  void setAllowedUsers(std::vector<uint32_t> uids) { allowed_uids = std::move(uids); }
  // Takes every local user whose connection the kernel can name (the
  // machine's shadow-copy service), whatever setAllowedUsers was given;
  // false goes back to that list.
  void setAllowEveryUser(bool every_user) { allow_every_user = every_user; }

  // Replaces any open socket with one listening on 127.0.0.1 at the first
  // port from `port` upward that binds and listens (a port another socket
  // took between the two steps counts as taken). The port used, or -1
  // (nothing left open, listener closed) when no port up to 65535 binds or
  // the socket cannot be made or listen. Port 0 takes a port the kernel
  // picks and returns that port.
  [[nodiscard]] int prepare(int port);
  // Local-domain variant: -1, the listener unchanged.
  [[nodiscard]] int prepare(const std::string& path);

  // False at once when closed; otherwise whether a connection is waiting,
  // after at most the time-out.
  [[nodiscard]] bool isReady();
  // accept()'s result for a peer of a user not allowed: that connection is
  // closed and counted here (see above), so callers need not log it.
  static constexpr int kRefused = -2;

  // The next connection's descriptor (the caller owns it), -1 for a closed
  // listener or an accept failure (logged here), or kRefused. Blocks when
  // none is waiting.
  [[nodiscard]] int accept();
  // As accept(), and the peer's user into `*peer_uid` (untouched on a
  // negative result).
  [[nodiscard]] int accept(uint32_t* peer_uid);
  // Shuts the socket down both ways and closes it; the listener is closed.
  void close();

  // A socket listening on exactly `port` of 127.0.0.1 (backlog 128), or
  // -1 for a port of 0 or less and on any failure.
  [[nodiscard]] static int OpenSocket(int port);
  // -1 for a negative descriptor; otherwise shutdown, close, 0.
  static int CloseSocket(int fd);
  [[nodiscard]] static int OpenDomainSocket(const std::string& path);  // -1
  static int CloseDomainSocket(int fd);                                 // -1

  int GetFd() const { return fd; }

 private:
  // Counts a refused connection and logs the count when the last line is
  // old enough; `uid` is the peer's, or -1 when it is unknown.
  void NoteRefusal(int64_t uid);

  // Whether accept() takes a peer of `uid`.
  bool IsAllowedUser(uint32_t uid) const;

  Timeout timeout;
  std::vector<uint32_t> allowed_uids;  // empty: this process's own user only
  bool allow_every_user = false;       // any user the kernel names
  int fd = -1;               // the listening socket; -1 when closed
  platform::SocketOwnerQuery owners;  // asks who owns each accepted peer
  std::string socket_path;   // always empty on this platform
  uint64_t refused_unlogged = 0;      // refusals since the last line
  int64_t last_refusal_log_ns = -1;   // monotonic; -1: no line yet
};

class IPCSender {
 public:
  IPCSender();  // owns a closed channel of capacity 81920
  virtual ~IPCSender();
  IPCSender(const IPCSender&) = delete;
  IPCSender& operator=(const IPCSender&) = delete;

  // send(request); when that worked and `need_response` is set, the
  // result of recv(response). Without a response wanted, the sending
  // direction is then closed and the call waits (up to the time-out) for
  // the listener to close the connection, so that the listener still finds
  // this end open when it checks who sent the message; 0 once sent.
  // `response` is untouched otherwise.
  [[nodiscard]] virtual int send(const PObject& request, bool need_response, PObject& response);
  // One message with a fresh stream: 0 or -1.
  [[nodiscard]] virtual int send(const PObject& request);
  // One message with a fresh stream: 0 or -1. `response` may be prepared
  // (its members are kept and merged into); on failure it is untouched.
  [[nodiscard]] virtual int recv(PObject& response);

  // Opens a TCP connection to 127.0.0.1 at `port` within the channel's
  // connect time-out: 0 or -1.
  [[nodiscard]] int connect(int port);
  // connect(port), then checks that the program listening there runs as
  // `owner_uid` (any local user can listen on a free loopback port, for
  // example while the GUI is restarting). 0, or -1 with the connection
  // closed unwritten: no connection, or a listener of another user or of
  // no known user (logged).
  [[nodiscard]] int connectToUser(int port, uint32_t owner_uid);
  // Local-domain variant: 0, nothing opened (the following send fails).
  [[nodiscard]] int connect(const std::string& path);
  // Takes over an already connected socket `fd` (lingering, non-blocking):
  // 0 or -1. On success the sender owns `fd`.
  [[nodiscard]] int assign(int fd);
  void close();
  // Channel time-out (connect and each wait), seconds.
  void setTimeout(unsigned seconds);
  // `flag` stays the caller's and must outlive this sender's use of it.
  void setAbortFlag(int* flag);

 private:
  std::unique_ptr<Channel> c;  // never null
  unsigned wait_seconds = 60;  // the channel's time-out, for the wait for close
};
