// ErrorHandler: the first finally handler of every chain. It turns the
// chain's outcome into the event's fate in its pool (done, redo after a
// pause, redo at once), prepares the GUI notification of permission
// outcomes, reports task, connection and locked-file errors to the GUI,
// hands a locked local file to the shadow-copy queue, and last runs the
// follow-up callback a handler left in the context, whatever the outcome.
//
// A handler's own action (SetErrorAction) is used as it is: no table, no
// log line, no report. Otherwise the error table decides.
//
// Redo after a pause: a file event goes back to its pool with a delay of
// kRedoDelayMs and the worker is free at once, so a locked file or a paused
// task never holds a worker while other tasks wait. A syncer event is put
// back and the worker waits kRedoDelayMs (ended early by an abort), which
// keeps the task's syncer events one at a time. A server file event that
// keeps failing is reported after EventManager::kServerEventTryLimit tries
// and from then on stops holding the task's next pull back.
//
// Reports go through the ErrorReportGate: a record only when the error
// state of the connection or of the file changes, never at each retry of
// the same failure; a chain without error ends both states.
#pragma once

#include <cstdint>
#include <functional>

#include "client/core/daemon-error-handler.h"
#include "client/core/handlers/event-handler.h"

class ErrorHandler : public EventHandler {
 public:
  static constexpr int kRedoDelayMs = 3000;

  // Queues a task for a shadow copy after a locked file's event was held
  // back for it. The shadow-copy worker sets it once at start-up; unset,
  // the held-back event waits for the task's next copy.
  using SnapShotNotify = std::function<void(uint64_t sess_id)>;
  static void SetSnapShotNotify(SnapShotNotify notify);

  ErrorHandler() = default;
  ~ErrorHandler() override = default;

  EventHandler* Clone() const override;
  // Always 0, so the finally chain goes on.
  [[nodiscard]] int Handle() override;

  // Logs, classifies and reports `err`; the action to take.
  ErrorAction HandleError(int err);
  // 0, or ERR_INT (logged) when the pool refused.
  [[nodiscard]] int DoneEvent();
  // `wait`: after the pause (a file event's by its pool, a syncer event's
  // on this thread).
  void RedoEvent(bool wait);
  void HandleErrorCallback();
  void ReportErorrToUI(int error_code, ErrorType error_type);

 private:
  // The locked-file branch of a local file event.
  void HandleLockedFile();
  // Counts one more failed try of the context's server file event (kept
  // with the event across redoes); at EventManager::kServerEventTryLimit
  // the failure is logged and reported to the GUI once.
  void CountServerEventTry();

  DaemonErrorHandler error_handler_;
  // Never raised: the GUI reports always run to their end.
  int abort_flag_ = 0;
};
