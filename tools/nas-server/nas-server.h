// The stand-in NAS: a real server on 127.0.0.1 that speaks what the NAS
// speaks to this system's clients. Each connection carries legacy packet
// headers; after a header with payload length 0 comes one request message
// (PStream), answered with the fault plan's keep-alive messages and then
// one reply, on the same connection, until the client hangs up:
//   command 11 (connection test): header 11 and the sections result (1),
//     protocol version (70), database id and server id;
//   command 20: the TLS handshake at once, no reply;
//   command 22 with "encrypt_channel": a reply (or the "error" map when
//     refused), then the TLS handshake;
//   any other command: the request's "action" picks an entry of the action
//     table; unknown actions, failed sign-ins and missing or unknown
//     sessions are refused with the "error" map {"code", "reason"}.
// Sessions are random tokens handed out by "auth" and checked on every
// action that needs a signed-in user (a request may also carry "username",
// "password" and "otp" instead). The action table is open: later features
// register their actions with RegisterAction before Start.
//
// Until a connection has signed in (a session or credentials accepted), its
// requests are read with the value stream's small pre-sign-in limits; the
// upload command may carry up to kMaxUploadBytes of file data.
//
// Threading: Start spawns an accept thread; connections are served by a
// pool of at most kMaxConnections threads, started as they are needed and
// kept for the next connection, so the server serves that many at a time
// (further connections wait in the listen queue). RegisterAction is called
// before Start; Stop (or the destructor) ends all of them. The server certificate is process-wide (one server TLS identity
// per process at a time).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/protocol/object.h"
#include "tools/nas-server/accounts.h"
#include "tools/nas-server/faults.h"
#include "tools/nas-server/storage.h"

namespace nas {

struct ServerOptions {
  std::string data_dir;    // must exist
  int port = 0;            // 0: any free port
  std::string cert_path;   // empty: data_dir/cert.pem, made at first start
  std::string key_path;    // empty: data_dir/key.pem
  FaultPlan faults;        // from the command line; faults.conf adds to it
};

class NasServer;

// What an action sees of its request.
struct ActionContext {
  NasServer* server = nullptr;
  const Account* account = nullptr;  // null for actions without sign-in
  std::string session;               // the session used, if any
  uint8_t command = 0;               // header command byte
};

struct Action {
  bool needs_sign_in = true;
  // Fills `*reply` (a map) and returns 0, or returns a server error code
  // with `*reason` set; the server then sends the "error" map.
  std::function<unsigned(const ActionContext&, const PObject& request, PObject* reply, std::string* reason)> run;
};

class NasServer {
 public:
  static constexpr size_t kMaxConnections = 64;
  static constexpr uint32_t kMaxUploadBytes = 64u << 20;   // one file's whole contents


  NasServer();
  ~NasServer();  // Stop()
  NasServer(const NasServer&) = delete;
  NasServer& operator=(const NasServer&) = delete;

  void RegisterAction(const std::string& name, Action action);

  // Loads the accounts and storage, makes the certificate if needed and
  // starts listening. 0, or -1 with `*error` set.
  [[nodiscard]] int Start(const ServerOptions& options, std::string* error);
  // Closes the listener and every connection and joins the threads.
  void Stop();

  uint16_t port() const { return port_; }
  const std::string& cert_path() const { return cert_path_; }
  Storage& storage() { return storage_; }
  const Accounts& accounts() const { return accounts_; }

  // A fresh session for `user` (random hex token).
  std::string NewSession(const std::string& user);
  // Forgets `token` when it is a session of `user`: later requests with
  // it are refused as unknown. Another user's session stays.
  void EndSession(const std::string& token, const std::string& user);

 private:
  void AcceptLoop();
  void Serve(int fd);
  // One thread of the pool: serves connections until Stop.
  void WorkerLoop();
  void RegisterBuiltins();
  FaultPlan CurrentFaults();
  const Account* SessionAccount(const std::string& token);

  ServerOptions options_;                 // fixed after Start
  std::string cert_path_, key_path_;      // fixed after Start
  std::map<std::string, Action> actions_; // fixed after Start
  Accounts accounts_;                     // fixed after Start
  Storage storage_;                       // locks itself
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};     // read by every server thread
  std::thread accept_thread_;

  std::mutex mu_;                          // guards the members below
  std::set<int> open_fds_;                 // accepted, not yet closed
  std::vector<std::thread> workers_;       // the pool
  std::deque<int> waiting_fds_;            // accepted, no worker yet
  size_t idle_workers_ = 0;
  std::condition_variable work_changed_;   // a connection came or ended, or Stop
  std::map<std::string, std::string> sessions_;  // token -> user
};

}  // namespace nas
