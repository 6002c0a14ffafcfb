// Counters of the stand-in NAS, for tests and benchmarks: connections
// accepted, bytes in and out (as the kernel counts them: TLS and headers
// included), requests per action, per header command and per action and
// command, the flags of the last request body per action and the last
// device identity seen in "connect", the bytes of uploaded contents stored
// (a version's whole size once it is committed), the long polls held right now and the
// last "long_poll" request (its session token removed), and the password
// checks made (each a PBKDF2 run for a hashed account; a request signed in
// with a session makes none), and the TLS handshakes made and how many of
// them resumed a client's earlier session. Readable in-process (Get) and from the
// stats file the server publishes ("key=value" lines:
// accepted_connections, password_checks, tls_handshakes, tls_resumed, bytes_in, bytes_out, stored_bytes, bytes_in.<action>,
// bytes_out.<action>, file_bytes.<action>, requests.<action>,
// commands.<n>, requests.<action>.<n>, body_flags.<action>,
// last_device_uuid, held_long_polls; the last long poll only in-process).
//
// Publishing: Publish(true) returns once the file holds every count made
// before the call (the server calls it before a reply leaves, so a client
// holding its reply finds its request counted); callers that come while a
// write runs share the next one. Publish(false) only asks for the file to
// be brought up to date within kLazyPublishMs (the traffic of a reply once
// it has left): the next request's write usually covers it. Before
// StartPublishing and after StopPublishing, Publish writes at once.
// Thread-safe: the counts are guarded by mu_, the publishing by publish_mu_
// (never taken inside mu_), the file's write by file_mu_ (taken before mu_,
// which it holds only while the counts are read).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "lib/protocol/object.h"

namespace nas {

class ServerCounters {
 public:
  struct Snapshot {
    uint64_t accepted_connections = 0;
    uint64_t password_checks = 0;   // sign-ins checked against the accounts
    uint64_t tls_handshakes = 0;    // TLS conversions that finished
    uint64_t tls_resumed = 0;       // of those, the ones that resumed a session
    uint64_t bytes_in = 0;
    uint64_t bytes_out = 0;
    uint64_t stored_bytes = 0;      // contents of uploads committed, whole sizes
    std::map<std::string, uint64_t> bytes_in_by_action;    // by action
    std::map<std::string, uint64_t> bytes_out_by_action;   // by action
    std::map<std::string, uint64_t> file_bytes_by_action;  // contents sent, by action
    std::map<std::string, uint64_t> requests;             // by action
    std::map<int, uint64_t> commands;                     // by header command
    std::map<std::string, uint64_t> requests_by_command;  // "<action>.<n>"
    std::map<std::string, std::string> body_flags;        // by action: "1,1,0"
    std::string last_device_uuid;
    uint64_t held_long_polls = 0;
    PObject last_long_poll;  // null before the first
  };

  void CountConnection();
  void CountTlsHandshake(bool resumed);
  void CountPasswordCheck();
  void CountRequest(const std::string& action, int command, const std::string& body_flags);
  // Traffic of one request of `action` (empty: outside a request).
  void AddBytes(const std::string& action, uint64_t in, uint64_t out);
  // File contents a reply of `action` sends.
  void AddFileBytes(const std::string& action, uint64_t n);
  // An upload's contents of `n` bytes were committed as a version.
  void AddStoredBytes(uint64_t n);
  void SetDeviceUuid(const std::string& uuid);
  // A long poll begins its hold (`request` is kept without "session") /
  // ends it.
  void BeginLongPoll(const PObject& request);
  void EndLongPoll();
  Snapshot Get();
  // Rewrites `path` (through a temporary file and a rename). 0 or -1.
  [[nodiscard]] int WriteFile(const std::string& path);

  static constexpr std::chrono::milliseconds kLazyPublishMs{20};

  ServerCounters() = default;
  ~ServerCounters();
  ServerCounters(const ServerCounters&) = delete;
  ServerCounters& operator=(const ServerCounters&) = delete;

  // Starts the writer of `path` for Publish(false).
  void StartPublishing(const std::string& path);
  // Brings the file up to date (see above); `wait`: before returning.
  void Publish(bool wait);
  // Writes what is still unwritten and ends the writer. Idempotent.
  void StopPublishing();

 private:
  // With publish_mu_ held in `lock`: writes once unless a write runs, else
  // waits for it. Returns with the lock held.
  void WriteOnce(std::unique_lock<std::mutex>& lock);
  void PublishLoop();

  std::mutex mu_;
  Snapshot counts_;  // guarded by mu_
  std::mutex file_mu_;  // the stats file's writer; taken before mu_

  // Each side is woken only when it waits for something: a request's
  // write costs no wake-up of the writer thread, whose pause simply runs
  // out when a request's write covered it.
  std::mutex publish_mu_;
  std::condition_variable write_done_cv_;  // a write ended; for callers waiting on it
  std::condition_variable loop_cv_;        // work or the stop, for an idle writer thread
  std::string publish_path_;               // guarded by publish_mu_; "" before the start
  uint64_t asked_ = 0;                     // publications asked for, guarded by publish_mu_
  uint64_t written_ = 0;                   // of those, the ones the file holds
  bool writing_ = false;                   // a write runs
  bool loop_idle_ = false;                 // the writer thread waits for work
  bool publish_stop_ = false;
  std::thread publisher_;
};

}  // namespace nas
