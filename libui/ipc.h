// DaemonLink: the only way larkspan-ui gives the engine (larkspan-daemon) a
// command. Each sendCommand is one request and one reply on a fresh
// loopback connection to the engine's command port, which the engine
// announced to the notification listener (libui/message-handler.h) and
// the engine manager stored with setDaemonPort. Nothing stays open between
// commands.
//
// The command goes only to a listener that runs as our own user: while the
// engine is away any local user may listen on its port, and commands carry
// the server session and proxy passwords.
//
// Threading: any thread may call any function at any time; two calls share
// nothing but the stored port and time-out, each a word of its own. Lines
// are logged under "proto_ui_debug"; the request is never logged (it may
// hold a session).
#pragma once

#include <atomic>

#include "lib/protocol/object.h"

class DaemonLink {
 public:
  DaemonLink() = delete;

  // The connect and per-wait time-out of an exchange unless setTimeout.
  static constexpr unsigned kDefaultTimeoutS = 60;

  // Stores the engine's command port for every later exchange. 0.
  static int setDaemonPort(int port);
  // The stored port; 0 until the first setDaemonPort.
  static int daemonPort();
  // The time-out of later exchanges, in seconds (tests shorten it).
  static void setTimeout(unsigned seconds);

  // One exchange: connects to 127.0.0.1 at the stored port (refusing a
  // listener of another user), writes `request` and reads the reply into
  // `reply`. Returns 0 when the reply has "ack" "ok" and no "error"; -1
  // when the connection or the write fails, no reply is read, the reply
  // holds "error" (its text is logged) or lacks "ack" "ok". Whatever was
  // read stays in `reply`, so a caller can show a failed reply's "error".
  // A request whose "action" is "stop" reads no reply (the engine sends
  // none): once it is written the result is 0, and the call returns when
  // the engine has closed the connection after its shutdown, or after the
  // time-out; `reply` is then untouched.
  [[nodiscard]] static int sendCommand(const PObject& request, PObject& reply);

 private:
  // Written by the engine manager's thread, read by every exchange: each
  // is a value of its own and publishes nothing else, so relaxed order is
  // enough.
  static std::atomic<int> daemon_port_;
  static std::atomic<unsigned> timeout_s_;
};
