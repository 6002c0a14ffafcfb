#include "client/working-tracker.h"

#include "client/core/abort-filter.h"
#include "client/core/event-scheduler.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "working_tracker_debug";

}  // namespace

void WorkingTracker::SetEventScheduler(EventScheduler* scheduler) {
  LK_ASSERT(kLog, scheduler != NULL, "scheduler can't be null");
  scheduler_.store(scheduler, std::memory_order_release);
}

void WorkingTracker::Update(LKEvent::EventTree* tree, LKEvent::EventTreeNotification notification,
                            const LKEvent::Event& event) {
  LK_LOG(Logger::L_DEBUG, kLog, "Receive notification: %d - %s\n", static_cast<int>(notification),
         event.ToString().c_str());
  if (notification != LKEvent::NOTIFY_EVENT_ABORT) return;
  const uint64_t sess_id = tree->GetSessionId();
  LK_LOG(Logger::L_INFO, kLog, "Abort worker on session %llu, path '%s'.\n", static_cast<unsigned long long>(sess_id),
         event.GetPath().c_str());
  AbortFilter filter;
  filter.SetSession(sess_id);
  filter.SetPath(event.GetPath());
  filter.SetReason(AbortFilter::REASON_MODIFIED);
  // The tree marks the running event aborted for any newer event of the
  // path, a rescan that finds the file being uploaded included; only a
  // file that changed since its upload read it makes that upload pointless.
  // The newer event waits behind the running one either way.
  filter.SetSpareUnchangedSource(true);
  EventScheduler* scheduler = scheduler_.load(std::memory_order_acquire);
  if (scheduler != nullptr) scheduler->AbortWorker(filter);
}
