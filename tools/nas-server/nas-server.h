// The stand-in NAS: a real server on 127.0.0.1 that speaks what the NAS
// speaks to this system's clients. Each connection carries legacy packet
// headers; after a header with payload length 0 comes one request message
// (PStream), answered with the fault plan's keep-alive messages and then
// one reply, on the same connection, until the client hangs up:
//   command 11 (connection test): header 11 and the sections result (1),
//     protocol version (kTestConnectionVersion), database id and server id;
//   command 20: the TLS handshake at once, no reply;
//   command 22 with "encrypt_channel": a reply (or the "error" map when
//     refused), then the TLS handshake;
//   any other command: the request's "action" picks an entry of the action
//     table; unknown actions, failed sign-ins and missing or unknown
//     sessions are refused with the "error" map {"code", "reason"}.
// The engine's session layer (session-layer.h) adds "connect", "alive" on
// every reply, "@proto" body messages and "encrypt_channel" under command
// 1 too; counters.h counts connections, bytes and requests.
// Each view belongs to one account (storage.h): a signed-in request on a
// view of another account is refused as if the view did not exist, so no
// account sees or changes another's files, versions or registrations.
// Sessions are random tokens handed out by "auth" and checked on every
// action that needs a signed-in user (a request may also carry "username",
// "password" and "otp" instead). The action table is open: later features
// register their actions with RegisterAction before Start.
//
// Until a connection has signed in (a session or credentials accepted), its
// requests are read with the value stream's small pre-sign-in limits, and
// all its reading (requests and the TLS handshake) must end within
// kPreSignInReadSeconds of its start: the accept thread shuts down a
// connection past it, so slow clients cannot hold every worker; the
// command-32 upload may carry up to kMaxUploadBytes of file data in a
// buffer. Files ("binary" values) are taken only from a signed-in
// connection, streamed to the storage's incoming folder without a cap.
//
// Threading: Start spawns an accept thread; connections are served by a
// pool of at most kMaxConnections threads, started as they are needed and
// kept for the next connection, so the server serves that many at a time
// (further connections wait in the listen queue). RegisterAction is called
// before Start; Stop (or the destructor) ends all of them. The server certificate is process-wide (one server TLS identity
// per process at a time).
#pragma once

#include <atomic>
#include <chrono>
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

#include "lib/protocol/error-codes/server-codes.h"
#include "lib/protocol/object.h"
#include "tools/nas-server/accounts.h"
#include "tools/nas-server/counters.h"
#include "tools/nas-server/faults.h"
#include "tools/nas-server/request-log.h"
#include "tools/nas-server/received-digests.h"
#include "tools/nas-server/storage.h"

namespace nas {

// The protocol version the connection test answers with.
inline constexpr uint8_t kTestConnectionVersion = 70;

struct ServerOptions {
  std::string data_dir;    // must exist
  int port = 0;            // 0: any free port
  std::string cert_path;   // empty: data_dir/cert.pem, made at first start
  std::string key_path;    // empty: data_dir/key.pem
  FaultPlan faults;        // from the command line; faults.conf adds to it
  // Identity to answer with; empty keeps the one stored in nas.db (made at
  // first start). A non-empty value replaces the stored one.
  std::string server_id;
  std::string database_id;
  // A listening socket made by the caller (on an address of a network
  // namespace the caller made itself), taken over by Start and closed by
  // Stop; -1: listen on 127.0.0.1 at `port`.
  int listener_fd = -1;
};

class NasServer;

// What an action sees of its request.
struct ActionContext {
  NasServer* server = nullptr;
  const Account* account = nullptr;  // null for actions without sign-in
  std::string session;               // the session used, if any
  uint8_t command = 0;               // header command byte
  SessionPlan plan;                  // the session layer's plan for this request
  // True once the client has hung up or sent more while its request is
  // held; for actions that wait (the long poll). Empty for a request that
  // did not come over a connection.
  std::function<bool()> client_gone;
  // The files the request brought that were digested (and synced) as
  // they arrived; null for a request that did not come over a connection.
  const ReceivedDigests* received = nullptr;
};

struct Action {
  bool needs_sign_in = true;
  // The action works on the request's "view_id": the server refuses the
  // request with SPROTO_ERR_INVALID_VIEW_ID unless that view is the signed-
  // in account's (a missing view id is view 0, which nobody owns). Any
  // signed-in request that carries "view_id" is checked the same way; an
  // action that takes view ids elsewhere checks them with OwnsView.
  // Fills `*reply` (a map) and returns 0, or returns a server error code
  // with `*reason` set; the server then sends the "error" map.
  std::function<unsigned(const ActionContext&, const PObject& request, PObject* reply, std::string* reason)> run;
  bool uses_view = false;
};

class NasServer {
 public:
  static constexpr size_t kMaxConnections = 64;
  static constexpr uint32_t kMaxUploadBytes = 64u << 20;   // one file's whole contents
  static constexpr int kPreSignInReadSeconds = 20;


  NasServer();
  ~NasServer();  // Stop()
  NasServer(const NasServer&) = delete;
  NasServer& operator=(const NasServer&) = delete;

  void RegisterAction(const std::string& name, Action action);
  // The action registered as `name`, or null.
  const Action* FindAction(const std::string& name) const;
  // Called with a signed-in request's header message before its body is
  // read: the map it returns is what the first body message is received
  // into (a binary member with a path receives into that file), or null.
  using BodyPreparer = std::function<PObject(const std::string& action, const PObject& header, const Account&)>;
  void SetBodyPreparer(BodyPreparer preparer);
  // Removes the files received for `request` that the action left in the
  // incoming folder (partial uploads kept for a resume excepted).
  void DropReceivedFiles(const PObject& request);

  // Loads the accounts and storage, makes the certificate if needed and
  // starts listening. 0, or -1 with `*error` set.
  [[nodiscard]] int Start(const ServerOptions& options, std::string* error);
  // Closes the listener and every connection and joins the threads.
  void Stop();

  uint16_t port() const { return port_; }
  const std::string& data_dir() const { return options_.data_dir; }
  const std::string& cert_path() const { return cert_path_; }
  Storage& storage() { return storage_; }
  const Accounts& accounts() const { return accounts_; }
  // Connections, bytes and requests so far; also in stats_path().
  ServerCounters& counters() { return counters_; }
  std::string stats_path() const { return options_.data_dir + "/stats.conf"; }
  // One JSON line per request (request-log.h), beside the stats file.
  std::string request_log_path() const { return options_.data_dir + "/requests.log"; }

  // True from Stop on; actions that wait end their wait.
  bool stopping() const { return stopping_.load(); }
  // The fault plan now: the command line's, with faults.conf on top.
  FaultPlan CurrentFaults();
  // True when `view_id` exists and belongs to `account`.
  bool OwnsView(const Account& account, uint64_t view_id);

  // A fresh session for `user` (random hex token), signed in with the
  // client name `client`.
  std::string NewSession(const std::string& user, const std::string& client = {});
  // The client name that session `token` signed in with, also after the
  // session ended; "" for a token this run of the server never gave.
  std::string SessionClient(const std::string& token);
  // Forgets `token` when it is a session of `user`: later requests with
  // it are refused as unknown. Another user's session stays.
  void EndSession(const std::string& token, const std::string& user);

 private:
  void AcceptLoop();
  void Serve(int fd);
  // Blocks the connection's thread until Stop (the "hold" fault).
  void HoldUntilStopped();
  // Sends the plan's keep-alives for `action`, then `reply` and its body
  // messages `body` (TakeReplyBody), held or cut where the plan says.
  // False when the connection is to be dropped (a failure, a cut, the
  // client gone or the server stopping during a hold).
  bool SendReply(Channel& channel, const FaultPlan& faults, PObject reply, const PObject& body,
                 const std::string& action = "");
  // One thread of the pool: serves connections until Stop.
  void WorkerLoop();
  void RegisterBuiltins();
  const Account* SessionAccount(const std::string& token);
  // The read deadline of connection `fd` before sign-in: armed while the
  // worker reads, disarmed while it answers and once it signed in.
  void ArmReadDeadline(int fd, std::chrono::steady_clock::time_point deadline);
  void DisarmReadDeadline(int fd);
  // Shuts down the connections whose armed deadline has passed.
  void CutLateReaders();

  ServerOptions options_;                 // fixed after Start
  std::string cert_path_, key_path_;      // fixed after Start
  std::map<std::string, Action> actions_; // fixed after Start
  BodyPreparer body_preparer_;            // fixed after Start
  Accounts accounts_;                     // fixed after Start
  Storage storage_;                       // locks itself
  ServerCounters counters_;               // locks itself
  RequestLog request_log_;                // locks itself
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
  std::condition_variable stopped_cv_;     // signalled by Stop, for "hold"
  int connections_seen_ = 0;               // accepted so far, for "drop_first"
  std::map<std::string, std::string> sessions_;  // token -> user
  // Never shrinks: stored versions name the session that stored them.
  std::map<std::string, std::string> session_clients_;  // token -> client name
  std::map<int, std::chrono::steady_clock::time_point> read_deadlines_;  // fds of open_fds_ only
};

}  // namespace nas
