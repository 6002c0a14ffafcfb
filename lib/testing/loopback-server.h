// Test helper: a TCP server on 127.0.0.1 at a port the kernel picks (port 0)
// that runs a handler for every accepted connection on a thread of its own.
// Stop() (or the destructor) unblocks the accept, shuts every open
// connection down so that blocked handlers return, joins all the threads and
// only then closes the descriptors: a handler never closes its descriptor.
// Start and Stop are called from one thread; handlers run on their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "lib/platform/socket.h"

namespace larkspan::testing {

class LoopbackServer {
 public:
  // Serves one connection; `connection` counts from 1 in accept order.
  using Handler = std::function<void(platform::sockets::Handle fd, int connection)>;

  LoopbackServer() = default;
  ~LoopbackServer() { Stop(); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Listens and starts accepting. False when no listener could be made.
  bool Start(Handler handler) {
    handler_ = std::move(handler);
    listener_ = platform::sockets::ListenLoopback("127.0.0.1", 0, &port_);
    if (listener_ < 0) return false;
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
  }

  void Stop() {
    if (!acceptor_.joinable()) return;
    stopping_ = true;
    (void)platform::sockets::Shutdown(listener_);  // wakes the blocked accept
    acceptor_.join();
    platform::sockets::Close(listener_);
    listener_ = platform::sockets::kInvalid;
    std::vector<std::thread> workers;
    std::vector<platform::sockets::Handle> open;
    {
      std::lock_guard<std::mutex> lock(mu_);
      for (platform::sockets::Handle fd : open_) (void)platform::sockets::Shutdown(fd);
      workers.swap(workers_);
      open.swap(open_);
    }
    for (std::thread& t : workers) t.join();
    for (platform::sockets::Handle fd : open) platform::sockets::Close(fd);
  }

  uint16_t port() const { return port_; }

 private:
  void AcceptLoop() {
    for (int connection = 1;; ++connection) {
      const platform::sockets::Handle fd = platform::sockets::Accept(listener_);
      if (fd < 0 || stopping_) {
        platform::sockets::Close(fd);
        return;
      }
      std::lock_guard<std::mutex> lock(mu_);
      open_.push_back(fd);
      workers_.emplace_back([this, fd, connection] { handler_(fd, connection); });
    }
  }

  Handler handler_;  // fixed by Start
  platform::sockets::Handle listener_ = platform::sockets::kInvalid;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  std::mutex mu_;
  std::vector<std::thread> workers_;   // guarded by mu_
  std::vector<platform::sockets::Handle> open_;  // guarded by mu_
};

}  // namespace larkspan::testing
