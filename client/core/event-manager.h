// EventManager: the process-wide keeper of the file-event pools, one per
// backup task. A pool (EventManager::EventPool) is the event channel that
// the scheduler's loop watches: it files the task's file events in the
// task's event tree (client/event-tree) and hands out the next event the
// tree lets run, plus a short list of events held back to be read from a
// volume shadow copy (EventManager::SnapShotEventPool).
//
// The pool converts each file event into a tree event when it is pushed,
// done or redone, and each tree event back into a new file event when it is
// pulled: the tree never sees a file event and the handlers never see a
// tree event.
//
// Held-back events count for the capacity in every mode but make the
// channel readable only in snapshot-done mode (one count per held event
// waiting to be handed out): switching to that mode makes the pool readable
// for them, switching away takes their readiness back, so a pool whose
// shadow copy never comes is not woken for events it cannot hand out.
//
// Flood guard: a pool refuses a local event while it holds `capacity`
// events (tree and held-back list together; server events always enter
// and count). After a refusal, the first done that leaves the tree with 127
// events or fewer issues one rescan of "/" (not a merge) into the task's
// syncer pool, so that what was dropped is found again.
//
// A file event of a class or file type the conversion tables do not know
// (an "add_event" without a type gives SFT_UNKNOWN) is refused at the push
// with an ERROR line; only a tree that hands back a type it was never given
// ends the process.
//
// Delayed redo: RedoEventAfter keeps a handed-out event running in the tree
// (its path stays busy) and arms the channel's delay timer; the pool's next
// pull at or after the due time takes it back as a redo, and the timer makes
// the channel readable at that time, so no thread waits out the delay.
// Pending delays go with their pool when it is cleared or deleted.
//
// Settle calls: WhenServerEventsSettle keeps a call for the moment the
// pool has no pending server event (GetPendingServerEventCount 0): the done
// or given-up redo that leaves it none runs it on that worker's thread once
// the pool's lock is released. Calls still waiting go with the pool,
// uncalled.
//
// The tree's observers are the two trackers the manager owns (the
// file-status tracker first, then the working tracker); they arrive through
// SetTrackers and run inside every tree operation under the pool's lock.
//
// Thread contract: the manager's mutex guards its pool index and is held
// across every call it makes into a pool or its trackers; a pool's mutex is
// held by every pool operation, which writes or reads the channel's count in
// the same critical section. Lock order: manager mutex, pool mutex, then the
// registry's mutex (released at once); from a pool's DoneEvent the rescan
// takes the syncer manager's and a syncer pool's mutex, and the trackers and
// the snapshot signal run under the pool's mutex. Nothing takes the
// manager's mutex while holding a pool's mutex. Workers reach a pool through
// the channel of their handle, without the manager's mutex; a pool is
// deleted only under the manager's mutex, once no worker or watcher can
// reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/event-tree/event-tree.h"
#include "client/event/custom-event-channel.h"
#include "client/event/event-handle.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

class EventScheduler;

class EventManager {
 public:
  // Every pool the manager makes refuses local events beyond this many.
  static constexpr size_t kPoolCapacity = 320000;
  // Invalid names remembered as reported (each at most a path's length, so
  // some tens of MiB at worst); beyond this many, none more is reported: a
  // tree of such names must not grow the engine without end.
  static constexpr size_t kMaxInvalidNamesKept = 10000;
  // After a refusal, the rescan is issued once the tree holds this many
  // events or fewer.
  static constexpr size_t kRescanAtOrBelow = 127;

  // What the manager asks of the two trackers it owns, beyond their tree
  // updates (the file-status tracker counts the paths being synchronised;
  // the working tracker aborts workers through the scheduler).
  class Trackers {
   public:
    virtual ~Trackers() = default;
    // The tree observers in the order every tree notifies them; borrowed
    // from this object, valid while it lives.
    virtual std::vector<LKEvent::EventTreeObserver*> GetObservers() = 0;
    virtual void SetEventScheduler(EventScheduler* scheduler) = 0;
    // The task's count of paths being synchronised.
    virtual int32_t GetSyncCount(uint64_t sess_id) = 0;
    // Forgets the task's count; every count for 0.
    virtual void ClearSyncCounter(uint64_t sess_id) = 0;
  };

  // Wakes the shadow-copy worker; called under the pool's lock when a
  // pool's last held-back event is done. Must not call into the managers.
  using SnapShotSignal = std::function<void()>;

  // The held-back events of one pool, oldest first, at most one per path.
  // Used only inside its pool, under the pool's lock.
  class SnapShotEventPool {
   public:
    class SnapShotEventHolder {
     public:
      enum Status { SNAPSHOT_EVENT_UNKNOW = 0, SNAPSHOT_EVENT_PROCESSING = 1, SNAPSHOT_EVENT_WAITING = 2 };
      Status m_status = SNAPSHOT_EVENT_WAITING;

      void SetEvent(const EventHandle& event) { m_event = event; }
      const EventHandle& GetEvent() const { return m_event; }

     private:
      EventHandle m_event;  // the pool's own copy
    };
    using SnapShotEventList = std::list<SnapShotEventHolder>;
    using EventPathSet = std::set<ustring>;

    // Appends a waiting copy unless the path is already held (INFO line).
    void Push(const EventHandle& event);
    // The first holder's event when it is waiting (it becomes processing);
    // false when the list is empty or its first holder is processing.
    bool Pop(EventHandle& out);
    // The first holder waits again when it has the event's path.
    void Redo(const EventHandle& event);
    // Removes the first, processing holder of a held-back event's path;
    // for a normal event, the held event of its path. True when the list
    // became empty through a held-back event's done (the worker is to be
    // woken).
    bool Done(const EventHandle& event);
    bool IsExist(const EventHandle& event) const;
    // Removes the first holder with `path`; the path set is the caller's.
    void RemoveByPath(const ustring& path);
    size_t Size() const { return event_list.size(); }
    // Holders waiting to be handed out (not processing).
    size_t WaitingCount() const;
    bool IsEmpty() const { return event_list.empty(); }
    // One ERROR entry, "SnpaShotEvent List: " and one line per holder.
    void Print() const;

   private:
    SnapShotEventList event_list;
    EventPathSet path_cache;  // the paths in event_list
  };

  class EventPool : public CustomEventChannel {
   public:
    enum PoolMode { POOL_MODE_NORMAL = 0, POOL_MODE_TAKING_SNAPSHOT = 1, POOL_MODE_DONE_SNAPSHOT = 2 };

    // An empty tree for the task, no held-back events, POOL_MODE_NORMAL,
    // not overflowed. `capacity` 0 means no limit.
    EventPool(uint64_t sess_id, size_t capacity);
    ~EventPool() override = default;

    // 1 accepted (the tree may still merge or drop it), 0 refused: not a
    // file event of a known class and file type (ERROR), a local event
    // beyond capacity, or a held-back event outside POOL_MODE_NORMAL.
    [[nodiscard]] int PushEvent(const EventHandle& event) override;
    // 1 with `event` set to a new handle (no channel) when one was handed
    // out, else 0.
    [[nodiscard]] int PullEvent(EventHandle& event) override;
    // 1; 0 (ERROR, nothing changed) for an event that cannot be converted.
    [[nodiscard]] int DoneEvent(const EventHandle& event) override;
    [[nodiscard]] int RedoEvent(const EventHandle& event) override;
    // Takes the event back as RedoEvent does once `delay_ms` (at least 0)
    // have passed; until then it stays running in the tree. 1; 0 (ERROR)
    // for an event that cannot be converted.
    [[nodiscard]] int RedoEventAfter(const EventHandle& event, int delay_ms) override;

    void AddObserver(LKEvent::EventTreeObserver* observer);
    void RemoveObserver(LKEvent::EventTreeObserver* observer);
    void SetSnapShotSignal(SnapShotSignal signal);

    void TakeSnapShot();
    void DoneSnapShot();
    void ReleaseSnapShot();
    PoolMode GetMode();
    size_t GetSnapShotEventCount();

    // Tree size plus held-back events. Takes no lock: for callers that
    // hold it (the pool itself), or tests with no other thread.
    size_t GetSize() const;
    bool IsEmpty();
    size_t GetServerEventCount();
    // Server events not yet given up on: the tree's, less those waiting
    // out a delay after kServerEventTryLimit or more failed tries.
    size_t GetPendingServerEventCount();
    size_t GetLocalEventCount();
    // Keeps `call` to run once no server event is pending (see above) and
    // returns true; false, with `call` left to the caller, when none is
    // pending now. Any thread.
    [[nodiscard]] bool WhenServerEventsSettle(std::function<void()>& call);
    // Events waiting out a delay.
    size_t GetDelayedEventCount();
    bool IsOverflowed();
    uint64_t GetSessionId() const { return session_id_; }

    // Empties the tree and drops pending delays; the held-back list stays.
    void Clear();
    void Print();

    // Why `event` cannot be filed in a tree, or null when it can: empty,
    // not a file event, or a class or file type outside the conversion
    // tables.
    static const char* RefusalReason(const EventHandle& event);
    // The conversions. ConvertToTreeEvent requires an event RefusalReason
    // accepts; ConvertToEvent ends the process on a tree type or file type
    // the pool never files.
    static LKEvent::Event ConvertToTreeEvent(const EventHandle& event);
    static EventHandle ConvertToEvent(const LKEvent::Event& event);

   private:
    struct DelayedRedo {
      int64_t due_ms;   // platform::MonotonicMs
      EventHandle event;
    };

    // Settle calls taken out under the lock and run when it goes out of
    // scope, after the lock (declared before the lock guard).
    struct SettleCalls {
      std::vector<std::function<void()>> calls;
      ~SettleCalls() {
        for (auto& call : calls) call();
      }
    };
    size_t PendingServerEventCountLocked() const;
    // Moves the settle calls into `out` once no server event is pending.
    void TakeSettleCallsLocked(SettleCalls* out);
    void RedoLocked(const EventHandle& event);
    // Brings the channel's count for held-back events to what the mode
    // allows: one per waiting held event in POOL_MODE_DONE_SNAPSHOT, none
    // in the other modes (they count for the capacity only there).
    void SyncHeldReadinessLocked();
    // Takes back every delayed event that is due and re-arms the timer.
    void ReleaseDueRedoesLocked();
    void ArmForEarliestLocked();

    const uint64_t session_id_;
    const size_t capacity_;

    cat::ThreadMutex mutex_;
    LKEvent::EventTree event_tree_;          // guarded by mutex_
    SnapShotEventPool snapshot_list_;        // guarded by mutex_
    PoolMode m_mode = POOL_MODE_NORMAL;      // guarded by mutex_
    bool is_overflowed_ = false;             // guarded by mutex_
    std::multimap<int64_t, EventHandle> delayed_;  // by due time; guarded by mutex_
    SnapShotSignal snapshot_signal_;         // guarded by mutex_
    std::vector<std::function<void()>> settle_calls_;  // guarded by mutex_
    size_t held_readiness_ = 0;  // counts written for held events; guarded by mutex_
  };

  // The one manager, made on first use.
  static EventManager& getInstance();

  // Pools made by this manager refuse local events beyond `pool_capacity`.
  explicit EventManager(size_t pool_capacity = kPoolCapacity);
  ~EventManager();
  EventManager(const EventManager&) = delete;
  EventManager& operator=(const EventManager&) = delete;

  // Files a file event in its task's pool, made when missing for a task
  // the registry knows. False when refused at any step. A path that is not
  // valid UTF-8 cannot be named on the server: such a local path is
  // reported to the GUI once (its invalid bytes written as \xNN) and left
  // out; a rename to such a name is filed as the removal of the old name,
  // and a rename from one as a new item at the new name.
  bool PushEvent(const EventHandle& event);

  // `path` with every byte that is not part of valid UTF-8 written as
  // \xNN (two upper-case hex digits), for the GUI to show.
  static std::string EscapedInvalidName(const std::string& path);
  // A copy marked SOURCE_SERVER / SOURCE_LOCAL, pushed.
  void PushServerEvent(const EventHandle& event);
  void PushLocalEvent(const EventHandle& event);
  // A copy marked F_SNAPSHOT, pushed; false when the pool refused it.
  bool PushSnapShotEvent(const EventHandle& event);

  // The task's pool, made when missing (without asking the registry);
  // valid until the pool or the manager is cleared.
  EventPool* GetEventPool(uint64_t sess_id);

  // Takes ownership of the trackers: their observers join every pool's
  // tree (existing pools too, replacing the previous trackers'), and the
  // scheduler given before is handed on. Null removes them.
  void SetTrackers(std::unique_ptr<Trackers> trackers);
  // Hands the scheduler to the working tracker (kept for trackers set
  // later).
  void SetEventScheduler(EventScheduler* scheduler);
  // Given to every pool, existing ones too.
  void SetSnapShotSignal(SnapShotSignal signal);

  void TakeSnapShot(uint64_t sess_id);
  void DoneTakeSnapShot(uint64_t sess_id);
  void ReleaseSnapShot(uint64_t sess_id);
  bool HasSnapShotEvent(uint64_t sess_id);
  size_t GetServerEventCount(uint64_t sess_id);
  // The pool's GetPendingServerEventCount: what a task's next pull waits
  // for. A server event that failed this many times is still retried but
  // no longer waited for.
  static constexpr int32_t kServerEventTryLimit = 10;
  size_t GetPendingServerEventCount(uint64_t sess_id);
  // The task's pool's WhenServerEventsSettle; `call` runs at once when the
  // task has no pool. Not under any pool's lock.
  void WhenServerEventsSettle(uint64_t sess_id, std::function<void()> call);
  size_t GetTotalEventCount(uint64_t sess_id);
  // 0 without trackers.
  int32_t GetSyncingPathCount(uint64_t sess_id);

  // Empties and deletes the task's pool (pending delays and held-back
  // events with it) and clears its tracker count.
  void ClearSessionEventPool(uint64_t sess_id);
  // Deletes every pool and clears every tracker count.
  void Clear();
  void Print(uint64_t sess_id);

  void Lock() { mutex_.Lock(); }
  void Unlock() { mutex_.Unlock(); }

 private:
  using EventPoolIndex = std::map<uint64_t, std::unique_ptr<EventPool>>;

  EventPool* FindOrCreateLocked(uint64_t sess_id);
  // The pool of the task, or null after the "is not exist" line at
  // `missing_level`.
  EventPool* FindLocked(uint64_t sess_id, int missing_level);
  void SwitchSnapShotMode(uint64_t sess_id, EventPool::PoolMode mode, const char* mode_text);

  // The event to file for `event` whose path (or rename target) is not
  // valid UTF-8, empty when nothing is to be filed; reports the invalid
  // name once.
  EventHandle WithoutInvalidName(const EventHandle& event);
  // Whether `event` is a local creation or change of a path reported as
  // left out by an earlier run whose item is unchanged since (its mark goes
  // when the item changed). Takes the registry's lock only.
  static bool IsUnchangedLeftOut(const EventHandle& event);
  // Marks local `path` of task `sess_id` as left out, with its item's
  // stamp now (FileEventDB::setLeftOut).
  static void MarkLeftOut(uint64_t sess_id, const ustring& path);

  const size_t pool_capacity_;

  // Taken alone, never with mutex_; the GUI is told outside it.
  std::mutex invalid_names_mutex_;
  // Task and path of every invalid name already reported; guarded by
  // invalid_names_mutex_, at most kMaxInvalidNamesKept entries.
  std::set<std::pair<uint64_t, std::string>> invalid_names_reported_;

  cat::ThreadMutex mutex_;
  EventPoolIndex pool_index_;           // guarded by mutex_
  std::unique_ptr<Trackers> trackers_;  // guarded by mutex_
  EventScheduler* scheduler_ = nullptr; // borrowed; guarded by mutex_
  SnapShotSignal snapshot_signal_;      // guarded by mutex_
};
