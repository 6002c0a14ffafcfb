// SyncerEventManager: the process-wide keeper of the syncer pools, one per
// backup task. A syncer pool queues the task's syncer events (initialise,
// reload filters, user updates, three-way merges, pulls, rescans, expands)
// by priority, higher first, then by the lower event id.
//
// The first event of a three-way merge of a folder is not queued but
// recorded in the task's event database (its scan_path_table), so that the
// merge survives a restart; the pool counts the recorded folders and, while
// no queued event is above pull priority, hands out a fresh merge event of
// the oldest recorded folder in place of the queued top. A folder leaves
// the table when a "final" merge event of it is done. A rescan of "/"
// drops every queued rescan of the same merge mode.
//
// Delayed redo: RedoEventAfter keeps an event out of the queue until its
// due time, or until ReleaseDelayedEvents takes it back earlier (the final
// step of a merge waits so for the task's server events, without holding
// the task's one syncer slot); the channel's delay timer makes the pool
// readable at the due time, so no thread waits out the delay. Meanwhile
// the pool hands out only queued events that would go before it (never a
// fresh merge event of a recorded folder, nor a pull behind the merge).
// Clear drops pending delays with the queue.
//
// A pool notes when the work of its task's start is over: its init event
// has been done (whatever its result) and afterwards, with no event in
// hand, the queue is empty and no merge folder is recorded. The init's
// first scan (a rescan or a pull) and every merge, rescan and pull it led
// to are then done; the file events they made are counted elsewhere
// (EventManager). The note stays for the pool's life.
//
// What the pools need of a backup task (its event database and sync mode)
// comes from the registry (Registry::getInstance()); a task the registry
// does not know is logged as "Can not find registry by session %llu.".
//
// Thread contract: the manager's mutex guards its index and is held across
// pool creation and every push; each pool guards its queue and count with
// its own mutex, taken by push, pull, done, redo and the readers. Lock
// order: manager mutex, pool mutex, then the registry's mutex (released
// at once), then the event database's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/event-db.h"
#include "client/event/custom-event-channel.h"
#include "client/event/event-handle.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/shared_pointer.h"
#include "lib/ustring/ustring.h"

class SyncerEventManager {
 public:
  // The part of a registered backup task that the pools use, copied from
  // its registry entry.
  struct SessionRef {
    uint64_t sess_id = 0;
    bool sync_mode = false;
    shared_pointer<FileEventDB> event_db;  // shared with the entry; never null when found
  };

  class EventPool : public CustomEventChannel {
   public:
    // Ordering of the queue: true when `a` goes after `b`.
    struct SyncerEventComparator {
      bool operator()(const EventHandle& a, const EventHandle& b) const;
    };
    using EventQueue = std::vector<EventHandle>;  // a heap by the comparator

    // Reloads the recorded merge folders of the task from its event
    // database.
    explicit EventPool(uint64_t sess_id);
    ~EventPool() override = default;

    // 1 when queued or recorded; 0 for a "first" merge event of a task
    // that is not registered; EVENT_DB_ERR_FAILED (logged) when the task's
    // event database refused to record a "first" merge event's folder.
    // Nothing is queued unless 1.
    [[nodiscard]] int PushEvent(const EventHandle& event) override;
    // 1 with `event` set when one was handed out, else 0. Always takes one
    // count off the channel.
    [[nodiscard]] int PullEvent(EventHandle& event) override;
    // 1, or 0 when a "final" merge event's folder could not be taken off
    // the table (the count is then unchanged).
    [[nodiscard]] int DoneEvent(const EventHandle& event) override;
    // Queues a copy again (same id, so same place); 1.
    [[nodiscard]] int RedoEvent(const EventHandle& event) override;
    // Queues a copy again once `delay_ms` (at least 0) have passed or
    // ReleaseDelayed is called, whichever comes first; 1.
    [[nodiscard]] int RedoEventAfter(const EventHandle& event, int delay_ms) override;
    // Queues every delayed event now.
    void ReleaseDelayed();
    // Events waiting out a delay.
    size_t GetDelayedEventCount();

    void ReloadThreeWayMergeScanCount();
    // Under the lock: drops every queued rescan whose merge mode is
    // `merge_mode`, whatever its path.
    void ClearRescanEvents(bool merge_mode);
    bool PopFromDB(uint64_t sess_id, EventHandle& out);
    static EventHandle GenerateThreeWayMergeEvent(uint64_t sess_id, const ustring& path, bool merge_mode);

    // Removes every queued event; the recorded folders stay.
    void Clear();
    bool IsEmpty();
    size_t GetSize();
    uint64_t GetSessionId();
    void SetSessionId(uint64_t sess_id);
    // Unlocked; every change here happens under the pool's lock.
    int GetScanCount() const { return scan_count_.load(); }
    void IncScanCount() { ++scan_count_; }
    void DecScanCount() { --scan_count_; }
    // True once the work of the task's start is over (see above).
    bool HasStarted() const { return started_.load(); }
    // INFO lines of the queue, in queue order.
    void Dump();
    // The queued events in hand-out order (a copy), for diagnostics.
    std::vector<EventHandle> Snapshot();

   private:
    void ClearRescanEventsLocked(bool merge_mode);
    // Queues the delayed events due by `now_ms` (all of them for
    // INT64_MAX) and re-arms the timer for the rest.
    void ReleaseDelayedLocked(int64_t now_ms);
    // True while a delayed event would be handed out before anything the
    // pool holds now: the pool then hands out nothing.
    bool IsHeldForDelayedLocked() const;
    // Under the lock, with no event of the pool in hand: notes the end of
    // the start's work when it is over.
    void NoteIfStartedLocked();
    // The task's registry entry, in part; false (ERROR) when the registry
    // does not know it or it has no event database.
    static bool Lookup(uint64_t sess_id, SessionRef& out);

    cat::ThreadMutex mutex_;
    EventQueue priority_event_queue_;  // guarded by mutex_
    std::multimap<int64_t, EventHandle> delayed_;  // by due time (platform::MonotonicMs); guarded by mutex_
    size_t withheld_counts_ = 0;  // counts taken by pulls held for delayed_, raised again at release; guarded by mutex_
    uint64_t session_id_;              // guarded by mutex_
    std::atomic<int> scan_count_{0};   // changed under mutex_; read anywhere
    bool init_done_ = false;           // guarded by mutex_
    std::atomic<bool> started_{false};  // set under mutex_; read anywhere
  };

  static SyncerEventManager* GetInstance();

  // Files the event in its task's pool (made when missing): 0, or
  // EVENT_DB_ERR_FAILED (logged) when the task's event database refused to
  // record a merge folder's first event; that merge then does not run
  // unless the caller pushes it again.
  [[nodiscard]] int PushEvent(const EventHandle& event);
  // True once the work of the task's start is over; false for a task
  // without a pool (no init issued yet).
  bool HasStarted(uint64_t sess_id);
  // The task's pool, made when missing. Stays valid until the pool is
  // cleared or the manager is cleared.
  EventPool* GetEventPool(uint64_t sess_id);
  // The task's pool's ReleaseDelayed; nothing for a task without a pool.
  void ReleaseDelayedEvents(uint64_t sess_id);
  void Clear();
  void ClearSessionEventPool(uint64_t sess_id);
  void Lock() { mutex_.Lock(); }
  void Unlock() { mutex_.Unlock(); }

  SyncerEventManager() = default;
  ~SyncerEventManager();
  SyncerEventManager(const SyncerEventManager&) = delete;
  SyncerEventManager& operator=(const SyncerEventManager&) = delete;

 private:
  using EventPoolIndex = std::map<uint64_t, std::unique_ptr<EventPool>>;
  EventPool* FindOrCreateLocked(uint64_t sess_id);

  cat::ThreadMutex mutex_;
  EventPoolIndex pool_index_;  // guarded by mutex_
};
