// FileStatusTracker: keeps the outside world informed of which paths are
// being synchronised. When a path of a task's event tree gets its first
// pending event, the tracker records the path as syncing in the
// file-status database and tells larkspan-ui ("syncing_file"); when a
// folder's clean-up drops a path's events, it deletes the path's row and
// tells the GUI ("noop_file"); and it counts, per task, the paths being
// synchronised, which the status command reports.
//
// The tree calls Update inside its operations, under the task's pool lock
// (and, for pushes through the file-event manager, the manager's mutex).
// Neither the database write nor the GUI notification runs there: the row
// goes to the file-status database's writer and the notification to the
// engine's notification sender, both queues that return at once. The
// workers' notification handler writes the outcome of the same path into
// the same two queues later, so a path's row and its notifications follow
// the order of its events: a handled path never keeps a stale "syncing"
// row, and the GUI hears of "syncing_file" before the path's outcome.
//
// Rows hold the task's local folder followed directly by the path inside
// the task ("/" separators; the task's root is the folder itself).
//
// Counts: one per task, guarded by counter_mu_, never below 0 (an
// up-to-date or removal of a path that was never counted, for example after
// ClearSyncCounter, leaves 0). Log lines go to "file_status_tracker_debug".
//
// Lock order: the pool's lock (held by the caller), then the registry's
// mutex (released at once), then counter_mu_; the two queues' locks are
// leaves.
#pragma once

#include <cstdint>
#include <map>

#include "client/core/ui-ipc.h"
#include "client/event-tree/event-tree.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

class FileStatusTracker : public LKEvent::EventTreeObserver {
 public:
  using SyncStatusCounter = std::map<uint64_t, int32_t>;

  // An empty counter map.
  FileStatusTracker();
  ~FileStatusTracker() override;

  void Update(LKEvent::EventTree* tree, LKEvent::EventTreeNotification notification,
              const LKEvent::Event& event) override;

  // The two path actions: queue the row's write (or deletion) and the
  // GUI's notification. A rename's "from" half writes no row, its "to" half
  // sends nothing.
  void MarkPathSyncing(const ustring& local_path, const LKEvent::Event& event);
  void MarkPathRemoved(const ustring& local_path, const LKEvent::Event& event);

  // SyncingEvent2FStatDB's result for a row that was not written.
  static constexpr int kRowNotWritten = -1;
  // Writes the syncing row of `path` now: 0, or kRowNotWritten (ERROR) when
  // it was not written.
  int SyncingEvent2FStatDB(const ustring& path, bool is_dir);
  // The GUI's record of a tree event; ends the process (CRIT) for a type
  // the tree never reports (unknown, any, a rename's "to" half).
  static Event ConvertToEvent(const LKEvent::Event& event);

  // The task's count (an entry with 0 is made for a task not yet counted).
  int32_t GetSyncCount(uint64_t sess_id);
  // Forgets the task's count; every count for 0.
  void ClearSyncCounter(uint64_t sess_id);

  // Returns once every database write and notification queued before the
  // call is done.
  void WaitIdle();
  // Notifications queued or being sent (by any sender of the engine).
  size_t GetPendingNotificationCount() { return UI_IPC::GetQueuedSendCount(); }

 private:
  void AddToCount(uint64_t sess_id, int32_t delta);

  cat::ThreadMutex counter_mu_;
  SyncStatusCounter counter_;  // guarded by counter_mu_
};
