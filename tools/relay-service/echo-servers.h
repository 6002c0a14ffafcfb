// Stand-in for the relay service's UDP echo servers, on loopback (or inside
// a network namespace a test made). Every server listens on its own
// address and the one port all of them share (the echo list names one
// port for all its sites) and speaks the 148-byte echo record
// (client/libpunch/command.h).
//
// Pairing: a NAS end registers with code 2 and its server id; a client asks
// with code 1 and the same id. Each server answers the client (code 1) with
// the NAS's address and port as the server saw them, and tells the NAS
// (code 2) the client's, so that both ends learn the other's public
// endpoint. A client that asks before the NAS has registered is answered
// once it has.
//
// Faults, per server (SetFault): stay silent, answer with a record of
// another length, another code or a broken check, or answer from another
// socket ("from elsewhere").
//
// Thread-safety: Start and Stop from one thread; one thread serves all the
// servers; the accessors from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/datagram.h"

namespace relayservice {

enum class EchoFault {
  kNone,
  kSilent,
  kBadLength,
  kBadCode,
  kBadCheck,
  kFromElsewhere,
};

class EchoServers {
 public:
  EchoServers() = default;
  ~EchoServers() { Stop(); }
  EchoServers(const EchoServers&) = delete;
  EchoServers& operator=(const EchoServers&) = delete;

  // One server per address of `addresses` (loopback literals, or addresses
  // of `extra_addresses`), all on `port` (0: a free one). False when an
  // address is not allowed or a socket cannot be bound.
  [[nodiscard]] bool Start(const std::vector<std::string>& addresses, uint16_t port,
                           const std::vector<std::string>& extra_addresses = {});
  void Stop();

  uint16_t port() const { return port_; }
  // The "echo_list" reply that lists these servers.
  std::string EchoListJson() const;

  void SetFault(size_t server, EchoFault fault);
  // Records received by all servers with `code` (a client's 1, a NAS's 2).
  int RequestsWithCode(uint32_t code) const;
  // The ids received in client requests, in order.
  std::vector<std::string> ClientIds() const;

 private:
  struct Server {
    platform::datagrams::Handle fd = -1;
    std::string address;
    EchoFault fault = EchoFault::kNone;
  };
  void Serve();
  void Handle(size_t server, const platform::datagrams::Ipv4Endpoint& from, const char* bytes, long n);
  void Reply(size_t server, const platform::datagrams::Ipv4Endpoint& to, uint32_t code,
             const platform::datagrams::Ipv4Endpoint& about);

  uint16_t port_ = 0;
  platform::datagrams::Handle elsewhere_fd_ = -1;  // the "from elsewhere" sender
  std::thread thread_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex mu_;
  std::vector<Server> servers_;                    // sockets fixed after Start; faults guarded by mu_
  std::map<std::string, platform::datagrams::Ipv4Endpoint> nas_by_id_;  // guarded by mu_
  // Clients waiting for their NAS: id -> (server, client endpoint).
  std::multimap<std::string, std::pair<size_t, platform::datagrams::Ipv4Endpoint>> waiting_;  // guarded by mu_
  std::map<uint32_t, int> code_counts_;            // guarded by mu_
  std::vector<std::string> client_ids_;            // guarded by mu_
};

}  // namespace relayservice
