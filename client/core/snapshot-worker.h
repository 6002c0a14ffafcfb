// SnapShotWorker: the engine task that serves the shadow-copy queue, one
// backup task at a time. Each pass: take the next task, switch its
// file-event pool to its taking-snapshot mode, ask the shadow-copy service
// for a copy of the volume (mount point) that holds the task's folder,
// switch the pool to snapshot-done mode so the workers read the held
// events from the copy, wait until none is held, switch the pool back and
// ask for the copy's deletion.
//
// The worker waits between passes (`time_interval_s`, 10 s by default)
// only while nothing is queued: a task queued by SnapShotHelper::Notify
// wakes it at once, so a held file is read from its copy within seconds.
// A task whose pool holds no event for a copy any more (its file was read
// the normal way meanwhile) is let go without one.
//
// The service: the one named by its port block (the machine's service,
// whose block only the superuser can make, or one of this user's own), and
// only when the program listening at the port is the block's owner's; an
// unprivileged user's program at the port is never sent anything.
//
// A failed take keeps the task current and puts the next attempt off: the
// first pause is `retry_base_ms` (Settings' "snapshot_retry_ms", 1 minute
// by default), each further failure doubles it up to 60 times that
// (1 hour); a take that works ends the pause. Meanwhile the held events
// stay held and their files are tried the normal way as well (the error
// policy redoes them), so each is read as soon as its holder lets go, and
// its held event goes with that read. When no service answers at all, the
// GUI's listener gets one task error record (ERR_LOCKED_FILE) and the log
// one ERROR line, until a take works again; later attempts log at DEBUG.
// A task the registry no longer knows is dropped, so the queue moves on. A
// stop after a successful take still switches the pool back and deletes
// the copy before the loop ends. The answer's "destination" must be an
// absolute path without "." or ".." components naming an existing folder.
//
// Thread contract: the loop runs on the task's thread, which alone reads
// and writes the retry state; Stop and SetAbort come from the command
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/core/snapshot-manager.h"
#include "client/task.h"

class EventManager;
class Registry;

class SnapShotWorker : public Task {
 public:
  // The longest pause after failures, as a multiple of the first.
  static constexpr int64_t kMaxRetryFactor = 60;

  // `pools` and `registry` must outlive the worker; null means the
  // process-wide ones. `block`: where the service's port is (the defaults).
  // `retry_base_ms` 0: Settings::getInstance().getSnapshotRetryMs().
  explicit SnapShotWorker(EventManager* pools = nullptr, Registry* registry = nullptr,
                          SnapShotServiceBlock block = {}, int time_interval_s = 10, int64_t retry_base_ms = 0);
  ~SnapShotWorker() override = default;

  [[nodiscard]] int Stop() override;
  [[nodiscard]] int SetAbort(bool abort) override;

  // 0 with the copy stored as the latest result; SNAPSHOT_ERR_FAILED when
  // the service or the path refused (logged); SNAPSHOT_ERR_NO_SERVICE when
  // no service answers (the step that failed logged at DEBUG only: the
  // loop reports a missing service once); SNAPSHOT_ERR_TASK_REMOVED when
  // the task is no longer registered.
  [[nodiscard]] int TakeProcessSnapShot(uint64_t sess_id);
  void RemoveLatelySnapShot();

 protected:
  void DoTask() override;

 private:
  // Back to normal, the copy deleted, no task current.
  void FinishCurrent();
  // Until there is work: at once when a task is current or queued and no
  // pause is running; else until the pause ends, or for a pass interval,
  // or until Notify or Stop wakes the worker.
  void WaitForWork();
  // Milliseconds left of the pause after a failure; 0 when none runs.
  int64_t RetryLeftMs() const;
  // After a failed take of `sess_id` with `rc`: the next, longer pause,
  // and the one report of a missing service.
  void NoteFailure(uint64_t sess_id, int rc);

  EventManager* const pools_;
  Registry* const registry_;
  const SnapShotServiceBlock block_;
  const int m_time_interval;
  const int64_t retry_base_ms_;
  int m_abort_flag = 0;         // read by the request's channel; set by Stop
  uint64_t m_current_index = 0; // the worker's thread only
  // The worker's thread only:
  int64_t retry_delay_ms_ = 0;      // the pause now running; 0: none
  int64_t retry_at_ms_ = 0;         // monotonic end of that pause
  bool absence_reported_ = false;   // a missing service was reported since the last take that worked
};
