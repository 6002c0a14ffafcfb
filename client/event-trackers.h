// EventTrackers: the two observers of every task's event tree, as the
// file-event manager owns them: the file-status tracker (first) and the
// working tracker (second). The engine makes one at start-up and gives it
// to EventManager::SetTrackers.
//
// Threading: as the two trackers; the manager calls SetEventScheduler,
// GetSyncCount and ClearSyncCounter under its own mutex.
#pragma once

#include <vector>

#include "client/core/event-manager.h"
#include "client/file-status-tracker.h"
#include "client/working-tracker.h"

class EventTrackers : public EventManager::Trackers {
 public:
  EventTrackers() = default;
  ~EventTrackers() override = default;

  std::vector<LKEvent::EventTreeObserver*> GetObservers() override { return {&file_status_, &working_}; }
  // Null (the scheduler is being deleted) clears the working tracker's.
  void SetEventScheduler(EventScheduler* scheduler) override {
    if (scheduler != nullptr) {
      working_.SetEventScheduler(scheduler);
    } else {
      working_.ClearEventScheduler();
    }
  }
  int32_t GetSyncCount(uint64_t sess_id) override { return file_status_.GetSyncCount(sess_id); }
  void ClearSyncCounter(uint64_t sess_id) override { file_status_.ClearSyncCounter(sess_id); }

  FileStatusTracker& file_status() { return file_status_; }
  WorkingTracker& working() { return working_; }

 private:
  FileStatusTracker file_status_;
  WorkingTracker working_;
};
