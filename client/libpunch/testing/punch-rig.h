// Test peers of the connection relay on loopback: the stand-in relay
// service with its echo list, the stand-in echo servers, the stand-in NAS
// relay end, a TCP echo port behind it, and a UdtRelayDaemon running Start
// on a thread of its own. Shared by the library's tests and benchmarks.
#pragma once

#include <udt/udt.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/libpunch/udtrelaydaemon.h"
#include "lib/platform/socket.h"
#include "tools/nas-relay-end/nas-relay-end.h"
#include "tools/relay-service/echo-servers.h"
#include "tools/relay-service/relay-service.h"

namespace libpunchtest {

// A TCP echo port on 127.0.0.1: every connection gets its bytes back and
// is closed when its peer closes.
class TcpEchoPort {
 public:
  TcpEchoPort() {
    int port = 0;
    listener_ = platform::sockets::ListenLoopback(platform::sockets::Family::kIPv4, &port);
    port_ = static_cast<uint16_t>(port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int fd = platform::sockets::Accept(listener_);
        if (stopping_) {
          platform::sockets::Close(fd);
          return;
        }
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mu_);
        fds_.push_back(fd);
        workers_.emplace_back([fd] {
          char buf[65536];
          for (;;) {
            const long n = platform::sockets::Receive(fd, buf, sizeof buf);
            if (n <= 0) break;
            long done = 0;
            while (done < n) {
              const long w = platform::sockets::Send(fd, buf + done, static_cast<size_t>(n - done));
              if (w <= 0) return;
              done += w;
            }
          }
          (void)platform::sockets::Shutdown(fd);
        });
      }
    });
  }
  ~TcpEchoPort() {
    stopping_ = true;
    platform::sockets::Close(platform::sockets::ConnectBlocking("127.0.0.1", port_));
    acceptor_.join();
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (int fd : fds_) (void)platform::sockets::Shutdown(fd);
    }
    for (std::thread& t : workers_) t.join();
    for (int fd : fds_) platform::sockets::Close(fd);
    platform::sockets::Close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<int> fds_;
  std::vector<std::thread> workers_;
};

// A daemon whose Start runs on a thread of its own.
class DaemonRun {
 public:
  explicit DaemonRun(LibPunch::RELAYDAEMON_CONFIG config = {}) { daemon_.SetConfig(config); }
  ~DaemonRun() {
    if (thread_.joinable()) {
      (void)daemon_.Stop();
      thread_.join();
    }
  }
  void Start(const LibPunch::RELAYDAEMON_OPTIONS& options) {
    started_at_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this, options] {
      const int rc = daemon_.Start(options, &DaemonRun::OnPunch, this);
      std::lock_guard<std::mutex> lock(mu_);
      result_ = rc;
      cv_.notify_all();
    });
  }
  // The callback's info, once it came (null after `timeout_ms` without).
  std::optional<LibPunch::RELAYDAEMON_INFO> WaitPunch(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return punch_.has_value(); });
    return punch_;
  }
  std::optional<int> WaitReturned(int timeout_ms) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return result_.has_value(); });
    return result_;
  }
  // Milliseconds from Start to the callback.
  int64_t PunchMs() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::chrono::duration_cast<std::chrono::milliseconds>(punch_at_ - started_at_).count();
  }
  int callbacks() {
    std::lock_guard<std::mutex> lock(mu_);
    return callbacks_;
  }
  LibPunch::UdtRelayDaemon& daemon() { return daemon_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  static void OnPunch(LibPunch::RELAYDAEMON_INFO info, void* data) {
    auto* self = static_cast<DaemonRun*>(data);
    std::lock_guard<std::mutex> lock(self->mu_);
    self->punch_ = info;
    self->punch_at_ = std::chrono::steady_clock::now();
    ++self->callbacks_;
    self->cv_.notify_all();
  }

  LibPunch::UdtRelayDaemon daemon_;
  std::thread thread_;
  std::chrono::steady_clock::time_point started_at_{}, punch_at_{};
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<LibPunch::RELAYDAEMON_INFO> punch_;  // guarded by mu_
  std::optional<int> result_;                        // guarded by mu_
  int callbacks_ = 0;                                // guarded by mu_
};

// The relay service, two echo servers and (on demand) the NAS end.
struct PunchPeers {
  static constexpr const char* kServerId = "nas-84";

  // False with `*error` set when a peer cannot start.
  bool Start(std::string* error, const std::string& echo_list_override = "") {
    UDT::startup();
    if (!echo.Start(echo_addresses, 0, extra_addresses)) {
      *error = "echo servers";
      return false;
    }
    const std::string list = echo_list_override.empty() ? echo.EchoListJson() : echo_list_override;
    relayservice::ServiceOptions relay_options;
    relay_options.listen_address = relay_address;
    relay_options.extra_addresses = extra_addresses;
    if (!relay.Start(relay_options) ||
        !relay.LoadText("{\"echo_list\": " + list + "}", extra_addresses, error)) {
      if (error->empty()) *error = "relay service";
      return false;
    }
    return true;
  }
  bool StartNas(nasrelay::ConnectMode mode, uint16_t target_port, bool wait_for_client_handshake = true) {
    nasrelay::NasRelayOptions o;
    o.server_id = kServerId;
    o.mode = mode;
    o.target_port = target_port;
    o.wait_for_client_handshake = wait_for_client_handshake;
    for (const std::string& a : echo_addresses) {
      platform::datagrams::Ipv4Endpoint e;
      (void)platform::datagrams::MakeEndpoint(a, echo.port(), &e);
      o.echo_servers.push_back(e);
    }
    return nas.Start(o);
  }
  LibPunch::RELAYDAEMON_OPTIONS Options() const {
    LibPunch::RELAYDAEMON_OPTIONS o;
    o.globalServerUrl = "http://" + relay.endpoint() + "/Serv.php";
    o.fernlinkId = kServerId;
    o.serviceId = LibPunch::ID_LARKSPAN;
    return o;
  }

  // Where the peers listen: loopback, or addresses of a test's namespace
  // (listed in extra_addresses too).
  std::vector<std::string> echo_addresses = {"127.0.0.1", "127.0.0.2"};
  std::string relay_address = "127.0.0.1";
  std::vector<std::string> extra_addresses;

  relayservice::EchoServers echo;
  relayservice::RelayService relay;
  nasrelay::NasRelayEnd nas;
};

constexpr int kRelayHangMs = 120000;

// A punched relay to `target_port` behind the NAS end.
struct Relay {
  explicit Relay(uint16_t target_port, LibPunch::RELAYDAEMON_CONFIG config = {}) : run(config) {
    std::string error;
    ok = peers.Start(&error) && peers.StartNas(nasrelay::ConnectMode::kRendezvous, target_port);
    if (!ok) return;
    run.Start(peers.Options());
    const auto info = run.WaitPunch(kRelayHangMs);
    ok = info.has_value() && info->errCode == LibPunch::ERR_SUCCESS;
    if (info.has_value()) code = info->errCode;
    if (ok) port = info->tcpListenPort;
  }
  int Connect() const { return platform::sockets::ConnectBlocking("127.0.0.1", port); }
  bool NasSaw(uint16_t session, uint8_t event) {
    return peers.nas.WaitControlFrame(
        [&](const nasrelay::ControlFrame& f) { return f.session == session && f.event == event; }, kRelayHangMs);
  }
  // The session the NAS end opened last, once it has opened `count`.
  uint16_t WaitOpened(int count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRelayHangMs);
    while (peers.nas.OpenSessions() < count && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return peers.nas.LastOpenedSession();
  }

  PunchPeers peers;
  DaemonRun run;
  bool ok = false;
  int code = -1;  // the punch's errCode, -1 when no callback came
  int port = -1;
};

}  // namespace libpunchtest
