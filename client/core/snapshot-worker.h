// SnapShotWorker: the engine task that serves the shadow-copy queue, one
// backup task at a time. Each pass (after `time_interval_s`, 10 s by
// default): take the next task, switch its file-event pool to its
// taking-snapshot mode, ask the shadow-copy service for a copy of the
// volume (mount point) that holds the task's folder, switch the pool to
// snapshot-done mode so the workers read the held events from the copy,
// wait until none is held, switch the pool back and ask for the copy's
// deletion.
//
// A failed take keeps the task current, so it is tried again next pass; a
// task the registry no longer knows is dropped, so the queue moves on. A
// stop after a successful take still switches the pool back and deletes
// the copy before the loop ends. The answer's "destination" must be an
// absolute path without "." or ".." components naming an existing folder.
//
// Thread contract: the loop runs on the task's thread; Stop and SetAbort
// come from the command thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/core/snapshot-manager.h"
#include "client/task.h"

class EventManager;
class Registry;

class SnapShotWorker : public Task {
 public:
  // `pools` and `registry` must outlive the worker; null means the
  // process-wide ones. `block`: where the service's port is (the defaults).
  explicit SnapShotWorker(EventManager* pools = nullptr, Registry* registry = nullptr,
                          SnapShotServiceBlock block = {}, int time_interval_s = 10);
  ~SnapShotWorker() override = default;

  [[nodiscard]] int Stop() override;
  [[nodiscard]] int SetAbort(bool abort) override;

  // 0 with the copy stored as the latest result; SNAPSHOT_ERR_FAILED on
  // failure; SNAPSHOT_ERR_TASK_REMOVED when the task is no longer registered.
  [[nodiscard]] int TakeProcessSnapShot(uint64_t sess_id);
  void RemoveLatelySnapShot();

 protected:
  void DoTask() override;

 private:
  // Back to normal, the copy deleted, no task current.
  void FinishCurrent();

  EventManager* const pools_;
  Registry* const registry_;
  const SnapShotServiceBlock block_;
  const int m_time_interval;
  int m_abort_flag = 0;         // read by the request's channel; set by Stop
  uint64_t m_current_index = 0; // the worker's thread only
};
