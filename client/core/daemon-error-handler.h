// The engine's error table: what becomes of an event after a failure and
// whom the failure concerns, by engine error code (error-codes.h), and the
// re-check of connection failures.
//
//   GetErrorString      the text of a code (a positive code gives the text
//                       of its negative; "Unknown error" past magnitude 47)
//   ErrorType           whom the failure concerns
//   ErrorAction         what becomes of the event
//   DaemonErrorHandler  the table from code to (type, action) and its use
//
// The worker error handler and the long poller each own a
// DaemonErrorHandler and call HandleError with every failure. A connection
// failure is first re-checked: the route is found again (a forced search or
// the plain test, then the server's identity and version), so a moved
// route becomes a plain retry (-2), a replaced or changed server a
// connection error of its own (-36, -10, -33), and only a confirmed failure
// keeps its code.
//
// Threading: the table is fixed after construction; HandleError changes
// nothing of the handler. The re-check runs on the caller's thread, which
// must hold no channel slot. Log lines go to "worker_debug".
#pragma once

#include <cstdint>
#include <vector>

#include "client/core/connection.h"
#include "lib/protocol/error-codes/error-codes.h"

// The text of `code`, UTF-16. Static storage.
const char16_t* GetErrorString(int code);
// The same text, UTF-8, for "%s" in log lines.
const char* GetErrorStringUtf8(int code);

enum ErrorType {
  ERR_TYPE_NONE = 0,        // the event at hand only
  ERR_TYPE_SESSION = 1,     // the backup task
  ERR_TYPE_CONNECTION = 2,  // the server connection
  ERR_TYPE_FILE = 3,        // the file itself (held by another program)
};

enum ErrorAction {
  ACTION_DEFAULT = 0,      // no decision yet; the value a caller starts with
  ACTION_DONE = 1,         // the event is finished, not retried
  ACTION_REDO = 2,         // the event is retried after a pause
  ACTION_REDO_NOWAIT = 3,  // the event is retried at once
  ACTION_KEPT = 4,         // the handler gave the event back to its pool itself
};

class DaemonErrorHandler {
 public:
  struct ErrorDetail {
    ErrorType type = ERR_TYPE_NONE;
    ErrorAction action = ACTION_DEFAULT;
  };

  // The table for the codes 0 to -46.
  DaemonErrorHandler();
  ~DaemonErrorHandler();

  // Enters (type, action) for `err` (0 or negative); a positive code is
  // refused (CRIT "AddErrorDetail: invalid parameter '%d'").
  void AddErrorDetail(int err, ErrorAction action, ErrorType type);
  // True with `type` and `action` set when `err` is in the table; else
  // false (logged at CRIT), both untouched.
  bool GetErrorDetail(int err, ErrorType& type, ErrorAction& action) const;
  // Classifies `err` into `type` and `action` (in-out). With `type`
  // ERR_TYPE_CONNECTION passed in, the code is first re-checked on
  // `connection` (VerifyConnectionError). An unknown code is a retry of
  // type ERR_TYPE_NONE.
  void HandleError(int err, Connection& connection, ErrorType& type, ErrorAction& action) const;
  // Re-checks the route of a connection failure and returns the code to use
  // in its place: -2, -36, -10, -33 or `err_origin`.
  [[nodiscard]] int VerifyConnectionError(int err_origin, Connection& connection) const;

  void SetTaskId(int32_t id) { task_id = id; }
  int32_t GetTaskId() const { return task_id; }
  // Borrowed; stops the re-check once non-zero. Null: never.
  void SetAbortFlag(const int* flag) { abort_flag = flag; }

 private:
  std::vector<ErrorDetail> error_details;  // indexed by the negated code
  int32_t task_id = -1;
  const int* abort_flag = nullptr;
};
