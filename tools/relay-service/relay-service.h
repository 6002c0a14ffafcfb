// Stand-in for the relay service on loopback: answers the JSON commands
// posted to "/Serv.php" ("get_server_info", "request_tunnel",
// "get_site_list", and the global server's "get_echo_list") over HTTP or
// HTTPS (a fresh self-signed certificate for 127.0.0.1, or PEM files), from
// a small JSON configuration:
//
//   {
//     "servers": { "<id>": <get_server_info reply>, ... },
//     "tunnels": { "<id>": <request_tunnel reply>, ... },
//     "site_list": <get_site_list reply>,
//     "echo_list": <get_echo_list reply>, e.g.
//                  {"errno": 0, "sites": ["127.0.0.1"], "port": 7000}
//     "unknown": <reply for an id not listed>      (default {"errno": 4})
//   }
//
// A reply entry may instead be {"_raw": "<body>"} (sent as it is, for
// replies that are not JSON) or {"_stall": true} (the request is read and
// never answered until Stop, for abort tests).
//
// Only loopback addresses are handed out: every address-like member of
// the configuration ("ip", "address", "relay_ip", "relay_dualstack",
// "https_ip", "ddns", "control_host", and every text of a "sites" array)
// must be a loopback literal,
// "localhost", or one of `extra_addresses` (addresses inside a network
// namespace that a test made); Load refuses anything else.
//
// Thread-safety: Load, Start and Stop from one thread; each connection is
// served on a thread of its own, joined by Stop; Requests from any thread.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform/socket.h"
#include "tools/tunnel-endpoint/tls-context.h"

namespace relayservice {

struct ServiceOptions {
  std::string listen_address = "127.0.0.1";   // a loopback literal
  uint16_t port = 0;                          // 0: a free port
  bool use_tls = false;
  std::string cert_path;                      // empty: self-signed
  std::string key_path;
  std::vector<std::string> extra_addresses;   // allowed besides loopback
};

class RelayService {
 public:
  RelayService() = default;
  ~RelayService() { Stop(); }
  RelayService(const RelayService&) = delete;
  RelayService& operator=(const RelayService&) = delete;

  // Takes the configuration (replacing the earlier one). False with
  // `*error` set when it is not an object or hands out an address that is
  // not allowed.
  [[nodiscard]] bool Load(const Json::Value& config, const std::vector<std::string>& extra_addresses,
                          std::string* error);
  [[nodiscard]] bool LoadText(const std::string& json_text, const std::vector<std::string>& extra_addresses,
                              std::string* error);

  // Listens and starts accepting. False when the listener or the TLS
  // context cannot be made or the listen address is not loopback.
  [[nodiscard]] bool Start(const ServiceOptions& options);
  // Stops accepting, releases stalled requests, cuts open connections and
  // joins their threads.
  void Stop();

  uint16_t port() const { return port_; }
  // "127.0.0.1:<port>", the endpoint form the client takes.
  std::string endpoint() const;
  // The certificate in PEM (TLS mode), for clients to trust.
  const std::string& certificate_pem() const { return cert_pem_; }
  // Every request object received so far, in order (unparsable bodies
  // appear as null values).
  std::vector<Json::Value> Requests();
  // Requests whose "command" is `command`.
  size_t CountCommand(const std::string& command);
  // The raw body of every request received so far, in order, as it came.
  std::vector<std::string> RawBodies();

 private:
  void Serve(platform::sockets::Handle fd);
  // The body to answer for `request`; false when the request stalls.
  bool Answer(const Json::Value& request, const std::string& raw_body, std::string* body);
  void Track(platform::sockets::Handle fd, bool add);

  ServiceOptions options_;
  tunnelendpoint::SslCtxPtr ctx_;
  std::string cert_pem_;
  platform::sockets::Handle listener_ = platform::sockets::kInvalid;
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};

  std::mutex mu_;
  std::condition_variable stop_cv_;            // wakes stalled requests
  Json::Value config_;                         // guarded by mu_
  std::vector<std::thread> workers_;           // guarded by mu_
  std::vector<platform::sockets::Handle> open_;          // guarded by mu_
  std::vector<Json::Value> requests_;          // guarded by mu_
  std::vector<std::string> raw_bodies_;        // guarded by mu_
};

// Checks that every address-like member in `value` is allowed (see above).
// False with the offending text in `*bad`.
bool OnlyAllowedAddresses(const Json::Value& value, const std::vector<std::string>& extra, std::string* bad);

}  // namespace relayservice
