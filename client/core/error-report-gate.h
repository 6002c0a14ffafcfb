// ErrorReportGate: which of the engine's error records reach larkspan-ui.
// A record is sent when the error state of a connection or of a file
// changes, not at each retry of the same failure: the GUI acts on every
// record (an authentication failure pauses the connection), and a task of
// thousands of pending files would otherwise send thousands a second.
//
// Two kinds of state:
//  - a connection's: a failure every request of the connection meets
//    alike. Server-wide: the codes of connection type (the server refuses
//    the session or the account, its identity or version changed, its
//    certificate). Local: the engine's own disk is full
//    (ERR_LOCAL_DISKFULL), which no file of any task gets past. One record
//    when the connection's state becomes a code it did not hold; while it
//    holds one, the records of its files are held back, since they would
//    only repeat the connection's. A server-wide state ends when the
//    connection answers (the long poll) or some work of it succeeds, a
//    local one only when work succeeds (the poll writes no database);
//    both end when the GUI links or reloads the connection, so its next
//    failure is told again.
//  - a file's (its task and path) for the records that name a file, and a
//    task's (its task and the empty path) for the task's records, which
//    name none: one record when the file or the task fails with a code
//    other than the one last told for it; the file's state ends when its
//    work succeeds, the task's when any work of the task succeeds.
//
// Callers: the worker's error handler and the long poller ask before each
// record and report successes; the command thread forgets a removed task
// or connection. Thread-safe: every method takes mu_, a leaf lock; nothing
// is sent or logged under it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "libquilcat/lib/lock/thread-mutex.h"

class ErrorReportGate {
 public:
  // The process-wide gate.
  static ErrorReportGate& getInstance();

  ErrorReportGate() = default;
  ErrorReportGate(const ErrorReportGate&) = delete;
  ErrorReportGate& operator=(const ErrorReportGate&) = delete;

  // A failure with `code` of task `sess_id`'s file `path` ("" for a record
  // of the task, which names no file) on connection `conn_id`;
  // `connection_type`: the error table gives the code the connection type.
  // True when its record is to be sent now; the state is taken as told
  // either way.
  [[nodiscard]] bool ShouldReport(uint64_t conn_id, uint64_t sess_id, const std::string& path, int code,
                                  bool connection_type);
  // The connection answered a request: its server-wide state ends.
  void ConnectionAnswered(uint64_t conn_id);
  // Work of task `sess_id` on `path` succeeded: the file's state, the
  // task's and both states of its connection end.
  void Succeeded(uint64_t conn_id, uint64_t sess_id, const std::string& path);
  // The connection was linked or reloaded (a new session, route or
  // server), or removed: its states end.
  void ForgetConnection(uint64_t conn_id);
  // The task was removed: the states of its files end.
  void ForgetTask(uint64_t sess_id);

 private:
  struct ConnectionState {
    int server_code = 0;  // 0: no server-wide failure
    int local_code = 0;   // 0: no local failure
  };

  cat::ThreadMutex mu_;
  std::map<uint64_t, ConnectionState> connections_;              // guarded by mu_; by connection id
  std::map<std::pair<uint64_t, std::string>, int> file_codes_;   // guarded by mu_; (task, path) to the code told
};
