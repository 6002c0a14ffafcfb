// Loopback peers for the route-finding tests: the stand-in NAS, which
// answers the connection test (or, by its fault plan, holds it open or drops
// it), and a fake control port of the connection relay program with
// scripted replies. Test-only; Stop joins every thread a peer started.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/ipc.h"
#include "lib/protocol/object.h"
#include "lib/testing/temp-dir.h"
#include "tools/nas-server/nas-server.h"

namespace routetest {

// What the stand-in NAS answers the connection test with, and how it
// misbehaves.
struct NasOptions {
  std::string server_id = "srv-1";
  std::string database_id = "db-1";
  // Fault plan lines ("hold=1": read the request, never reply until Stop;
  // "drop_first=2": close the first two connections unanswered).
  std::vector<std::string> faults;
};

// The stand-in NAS (tools/nas-server) in a fresh data folder under the build
// tree, listening on 127.0.0.1 (or on a listener the test made inside its
// own network namespace).
class StandInNas {
 public:
  StandInNas() : dir_("route-nas") {}
  bool Start(const NasOptions& options, int listener_fd = -1) {
    nas::ServerOptions o;
    o.data_dir = dir_.path();
    o.server_id = options.server_id;
    o.database_id = options.database_id;
    o.listener_fd = listener_fd;
    for (const std::string& line : options.faults) {
      if (o.faults.Apply(line) != 0) return false;
    }
    std::string error;
    return server_.Start(o, &error) == 0;
  }
  void Stop() { server_.Stop(); }
  uint16_t port() const { return server_.port(); }

 private:
  larkspan::testing::TempDir dir_;  // outlives server_
  nas::NasServer server_;
};

// The relay program's control port: one request, one scripted reply per
// connection.
class FakePunchd {
 public:
  using Script = std::function<PObject(const PObject& request)>;
  ~FakePunchd() { Stop(); }
  bool Start(Script script) {
    script_ = std::move(script);
    port_ = listener_.prepare(42000);
    if (port_ < 0) return false;
    IPCListener::Timeout t;
    t.tv_sec = 0;
    t.tv_usec = 100000;
    listener_.setTimeout(t);
    thread_ = std::thread([this] {
      while (!stopping_) {
        if (!listener_.isReady()) continue;
        const int fd = listener_.accept();
        if (fd < 0) continue;
        IPCSender peer;
        if (peer.assign(fd) != 0) continue;
        PObject request;
        if (peer.recv(request) != 0) continue;
        {
          std::lock_guard<std::mutex> lock(mu_);
          requests_.push_back(request);
        }
        PObject reply = script_(request);
        if (!reply.isNull()) (void)peer.send(reply);
      }
    });
    return true;
  }
  void Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    listener_.close();
  }
  int port() const { return port_; }
  std::vector<std::string> Actions() {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (const PObject& r : requests_) out.emplace_back(r["action"].asString().c_str_utf8());
    return out;
  }
  std::vector<PObject> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  Script script_;
  IPCListener listener_;
  int port_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<PObject> requests_;
};

}  // namespace routetest
