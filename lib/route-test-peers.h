// Loopback peers for the route-finding tests: a server that answers the
// connection test (or holds it open without answering), and a fake control
// port of the connection relay program with scripted replies.
// Test-only; each peer serves every connection on a thread of its own and
// joins them all in Stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/channel/channel.h"
#include "lib/ipc.h"
#include "lib/platform/net-fd.h"
#include "lib/protocol/object.h"
#include "lib/protocol/proto-common.h"

namespace routetest {

// What one FakeNas replies and how it misbehaves; copied in before the accept thread starts and
// only read afterwards, so it needs no lock.
struct NasOptions {
  std::string server_id = "srv-1";
  // Sent under SPROTO_ID_SERIAL_NUMBER, not under an id with "database" in its name.
  std::string database_id = "db-1";
  uint8_t proto_version = 7;
  bool answer = true;   // false: read the request, never reply until Stop
  // With 2, the first and second connections are closed at once and the third is served.
  int drop_first = 0;   // close this many first connections unanswered
};

class FakeNas {
 public:
  ~FakeNas() { Stop(); }
  bool Start(const NasOptions& options, const std::string& address = "127.0.0.1") {
    uint16_t port = 0;
    const platform::NetFd fd = platform::NetListenLoopback(address, 0, &port);
    if (fd == platform::kNetInvalid) return false;
    return StartOnListener(options, fd, address, port);
  }
  // Serves on a listening socket made by the caller (an address inside a
  // test's network namespace); takes ownership of `fd`.
  bool StartOnListener(const NasOptions& options, platform::NetFd fd, const std::string& address, uint16_t port) {
    options_ = options;
    address_ = address;
    listener_ = fd;
    port_ = port;
    acceptor_ = std::thread([this] {
      for (;;) {
        const platform::NetFd fd = platform::NetAccept(listener_);
        // Tested before the result of accept is looked at, so the connection Stop makes to wake
        // this thread is neither counted nor served.
        if (stopping_) {
          platform::NetClose(fd);
          return;
        }
        if (fd == platform::kNetInvalid) continue;
        std::lock_guard<std::mutex> lock(mu_);
        // The old count is compared, so dropped connections still show up in connections().
        if (connections_++ < options_.drop_first) {
          platform::NetClose(fd);
          continue;
        }
        // Listed before its worker starts, so Serve finds the entry to erase and Stop can reach
        // the socket.
        open_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
      }
    });
    return true;
  }
  void Stop() {
    // Makes a second Stop, or one without a successful Start, do nothing; the destructor relies on
    // this.
    if (!acceptor_.joinable()) return;
    stopping_ = true;
    (void)platform::NetShutdownBoth(listener_);
    // A throwaway connection to the own port gets the accept thread out of a blocking NetAccept so
    // that it sees stopping_.
    platform::NetClose(platform::NetConnectBlocking(address_, port_));
    acceptor_.join();
    platform::NetClose(listener_);
    // The accept thread has ended by now, so no worker can be added. The threads are moved out and
    // joined without mu_, because Serve takes mu_ before it returns and would deadlock against a
    // join under the lock.
    std::vector<std::thread> workers;
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Ends a read in a worker whose client never sent its request.
      for (platform::NetFd fd : open_) (void)platform::NetShutdownBoth(fd);
      workers.swap(workers_);
    }
    cv_.notify_all();
    for (std::thread& t : workers) t.join();
  }
  uint16_t port() const { return port_; }
  int connections() {
    std::lock_guard<std::mutex> lock(mu_);
    return connections_;
  }

 private:
  void Serve(platform::NetFd fd) {
    Channel channel(8192);
    if (channel.Open(fd, false) != 0) return;
    uint16_t length = 0;
    uint8_t command = 0, version = 0;
    // Only the header is read and the command is not checked, so every request gets the connection
    // test reply.
    if (ProtoReadHeader(channel, length, command, version) == 0) {
      if (options_.answer) {
        (void)ProtoWriteHeader(channel, 0, SCMD_TEST_CONN);
        (void)ProtoWriteSection(channel, SPROTO_ID_RES, static_cast<uint8_t>(SPROTO_RES_OK));
        (void)ProtoWriteSection(channel, SPROTO_ID_PROTO_VERSION, options_.proto_version);
        (void)ProtoWriteSection(channel, SPROTO_ID_SERIAL_NUMBER, options_.database_id);
        (void)ProtoWriteSection(channel, SPROTO_ID_SERVER_ID, options_.server_id);
        (void)channel.FlushWrite(0);
      } else {
        // The wait gives up mu_ while it sleeps. Stop sets stopping_ and then takes mu_ before
        // notifying, so the wakeup cannot fall between the test and the sleep.
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return stopping_.load(); });
      }
    }
    {
      // Delisted before the close: a closed descriptor number can be reused, and Stop must not
      // shut down someone else's socket.
      std::lock_guard<std::mutex> lock(mu_);
      open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    }
    channel.Close();
  }

  NasOptions options_;
  std::string address_;
  platform::NetFd listener_ = platform::kNetInvalid;
  uint16_t port_ = 0;
  std::thread acceptor_;
  // Never set back to false, so an object is good for one Start and Stop.
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::thread> workers_;
  std::vector<platform::NetFd> open_;
  int connections_ = 0;
};

// The relay program's control port: one request, one scripted reply per
// connection.
class FakePunchd {
 public:
  using Script = std::function<PObject(const PObject& request)>;
  ~FakePunchd() { Stop(); }
  bool Start(Script script) {
    script_ = std::move(script);
    // The result is kept as the port, so tests should ask port() instead of assuming 42000.
    port_ = listener_.prepare(42000);
    if (port_ < 0) return false;
    IPCListener::Timeout t;
    t.tv_sec = 0;
    // 100000 microseconds is 0.1 s; the short timeout lets the loop return to its stopping_ test,
    // as Stop has no other way to wake it.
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
          // Recorded before the script runs, so a client that has its reply will find its request
          // in Actions() and Requests().
          requests_.push_back(request);
        }
        // Runs on the serving thread without mu_, so a script may call Actions(), but a slow one
        // holds up the next connection. A null result sends no reply.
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
    // Closed only after the join, since the loop uses the listener until it ends.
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
