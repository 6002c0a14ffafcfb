// Real and scripted HTTP proxies on loopback for tests of the proxy client
// and the proxy channels.
//
//   TinyproxyPeer  a private tinyproxy (no authentication, or Basic)
//   SquidPeer      a private squid with basic_ncsa_auth and/or ntlm_fake_auth
//   HttpOkTarget   a loopback target that answers any HTTP request with "ok"
//                  and echoes raw lines starting with "echo "
//   ScriptedProxy  a stand-in proxy that records each request and answers
//                  with the reply a callback chooses
//
// Each peer listens on 127.0.0.1 only, keeps its files in a folder of its
// own under the build tree, and is stopped by its destructor. Start()
// returns false when the program is not on the PATH or does not come up;
// tests then skip, or fail under CI (lib/testing/peers.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/socket.h"
#include "lib/testing/loopback-server.h"
#include "lib/testing/temp-dir.h"

namespace proxytest {

// A child process started with argv under a monitor process that kills it
// with all its helpers when Stop() is called or the test program ends in
// any way.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `argv[0]` (a path) with stdout/stderr to `log_path`.
  bool Start(const std::vector<std::string>& argv, const std::string& log_path);
  void Stop();
  bool IsRunning();

 private:
  pid_t pid_ = -1;     // the monitor
  int lifeline_ = -1;  // write end of the monitor's pipe
};

// A free loopback port (bound and released; the caller binds it next).
uint16_t PickFreePort();

// Waits until 127.0.0.1:`port` accepts a connection, under `ceiling_ms`;
// gives up early when `child` has ended.
bool WaitForListener(uint16_t port, int ceiling_ms, ChildProcess* child);

// Runs a program and returns its exit status (or -1), capturing stdout.
int RunCapture(const std::vector<std::string>& argv, std::string* out);

class TinyproxyPeer {
 public:
  // `basic_user` empty: no authentication; else Basic with that account.
  bool Start(const std::string& basic_user = "", const std::string& basic_password = "");
  uint16_t port() const { return port_; }
  // tinyproxy's log (LogLevel Info: one "CONNECT" line per tunnel asked).
  std::string LogPath() const { return dir_.path() + "/tinyproxy.log"; }

 private:
  larkspan::testing::TempDir dir_;
  ChildProcess child_;
  uint16_t port_ = 0;
};

class SquidPeer {
 public:
  SquidPeer() = default;
  // Stops squid, then removes the shared memory it made (killed, it
  // cannot remove it itself).
  ~SquidPeer();
  SquidPeer(const SquidPeer&) = delete;
  SquidPeer& operator=(const SquidPeer&) = delete;
  // Which schemes squid offers; at least one.
  bool Start(bool basic, bool ntlm, const std::string& user = "alice",
             const std::string& password = "secret");
  uint16_t port() const { return port_; }
  // The access log so far (one line per request, with the user name).
  std::string AccessLog() const;

 private:
  larkspan::testing::TempDir dir_;
  ChildProcess child_;
  uint16_t port_ = 0;
  // squid's service name, which names its shared memory: one of its own,
  // so that peers of tests run side by side do not share (and race for)
  // the default's.
  std::string service_;
};

class HttpOkTarget {
 public:
  HttpOkTarget();
  bool ok() const { return ok_; }
  uint16_t port() const { return server_.port(); }

 private:
  void Serve(platform::sockets::Handle fd);
  bool ok_ = false;
  larkspan::testing::LoopbackServer server_;
};

// One request the scripted proxy saw: the request line and header lines.
struct SeenRequest {
  int connection = 0;  // 1-based connection number
  std::vector<std::string> lines;
  // The value of the first header named `name` (any case), or "".
  std::string Header(const std::string& name) const;
};

class ScriptedProxy {
 public:
  // Chooses the raw reply bytes to a request; `request_index` counts
  // requests on this connection from 0. An empty reply closes the
  // connection. After a reply starting "HTTP/1.1 200" the proxy relays
  // the connection to `relay_port` when it is not 0.
  using Script = std::function<std::string(const SeenRequest& request, int request_index)>;

  ScriptedProxy(Script script, uint16_t relay_port = 0);
  ~ScriptedProxy();
  uint16_t port() const { return server_.port(); }
  std::vector<SeenRequest> Seen();

 private:
  void Serve(platform::sockets::Handle fd, int connection);
  Script script_;
  uint16_t relay_port_;
  std::mutex mu_;
  std::vector<SeenRequest> seen_;  // guarded by mu_
  larkspan::testing::LoopbackServer server_;  // last: stopped before the rest goes
};

// Sends "GET / HTTP/1.0" over a tunnel socket (blocking or not) and returns
// what came back until the peer closed (bounded wait).
std::string HttpGetOverSocket(platform::sockets::Handle fd);

}  // namespace proxytest
