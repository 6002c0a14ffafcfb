// WorkingTracker: stops work that has become pointless. When a task's
// event tree marks a running add or modify aborted (a newer local event
// of the same path arrived, or the removal or rename of a folder above it
// cleaned the path up), the tracker asks the scheduler to abort the worker
// that handles that path (task, path, REASON_MODIFIED), unless the file
// that worker reads is still as it read it (the same kind, size,
// modification time and identity): a second event for an unchanged file,
// which a rescan pushes for a file whose first upload runs, waits for that
// upload and then finds nothing to do.
//
// The file-event manager creates one tracker and registers it with every
// pool's tree after the file-status tracker; the tree calls Update inside
// the tree operation, under that pool's lock, on whatever thread performs
// it. The scheduler is set once, through the manager, when the scheduler is
// built; until then an abort notification only logs. Log lines go to
// "working_tracker_debug".
#pragma once

#include <atomic>

#include "client/event-tree/event-tree.h"

class EventScheduler;

class WorkingTracker : public LKEvent::EventTreeObserver {
 public:
  WorkingTracker() = default;
  ~WorkingTracker() override = default;

  // Keeps `scheduler` (not owned; it must outlive every later Update). A
  // null pointer is a programming error: EMERG, then abort.
  void SetEventScheduler(EventScheduler* scheduler);
  // Forgets the scheduler, which is about to be deleted; later abort
  // notifications only log.
  void ClearEventScheduler() { scheduler_.store(nullptr, std::memory_order_release); }

  void Update(LKEvent::EventTree* tree, LKEvent::EventTreeNotification notification,
              const LKEvent::Event& event) override;

 private:
  // Set once by the command thread, read by every pushing thread.
  std::atomic<EventScheduler*> scheduler_{nullptr};
};
