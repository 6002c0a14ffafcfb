#include "client/core/syncer-event-manager.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "client/core/registry.h"
#include "client/event/event-type.h"
#include "client/event/user-event.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/log.h"
#include "lib/platform/clock.h"

namespace {

constexpr const char* kComponent = "syncer_event_mgr_debug";

template <typename T>
bool IsA(const EventHandle& handle) {
  return handle && handle.GetType() == EventSystem::EventTrait<T>::type_id;
}

const UserEvent* AsUserEvent(const EventHandle& handle) { return dynamic_cast<const UserEvent*>(handle.Get()); }

bool ContentFlag(const EventHandle& handle, const char* key) {
  const UserEvent* event = AsUserEvent(handle);
  return event != nullptr && event->GetContent()[key].asBool();
}

ustring ContentPath(const EventHandle& handle) {
  const UserEvent* event = AsUserEvent(handle);
  return event != nullptr ? event->GetContent()["path"].asString() : ustring();
}

}  // namespace

bool SyncerEventManager::EventPool::SyncerEventComparator::operator()(const EventHandle& a,
                                                                       const EventHandle& b) const {
  const int pa = static_cast<int>(a.Get()->GetPriority());
  const int pb = static_cast<int>(b.Get()->GetPriority());
  if (pa != pb) return pa < pb;
  return a.GetId() > b.GetId();
}

SyncerEventManager::EventPool::EventPool(uint64_t sess_id) : session_id_(sess_id) { ReloadThreeWayMergeScanCount(); }

bool SyncerEventManager::EventPool::Lookup(uint64_t sess_id, SessionRef& out) {
  Registry::Entry entry;
  if (Registry::getInstance().Find(sess_id, entry) && entry.event_db) {
    out.sess_id = entry.sess_id;
    out.sync_mode = entry.sync_mode;
    out.event_db = entry.event_db;
    return true;
  }
  LK_LOG(Logger::L_ERR, kComponent, "Can not find registry by session %llu.\n",
         static_cast<unsigned long long>(sess_id));
  return false;
}

void SyncerEventManager::EventPool::ReloadThreeWayMergeScanCount() {
  cat::LockGuard guard(mutex_);
  SessionRef ref;
  if (!Lookup(session_id_, ref)) return;
  if (ref.event_db->resetThreeWayMergeEventRefCnt(1) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to resetThreeWayMergeEventRefCnt for session %llu\n",
           static_cast<unsigned long long>(session_id_));
    (void)ref.event_db->clearThreeWayMergeEvent();
  }
  int count = 0;
  if (ref.event_db->countThreeWayMergeEvent(count) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Count three-way merge scan event failed. clear scan_path_table...\n");
    (void)ref.event_db->clearThreeWayMergeEvent();
    count = 0;
  }
  scan_count_ = count;
  for (int i = 0; i < count; ++i) (void)ProduceReadable();
  LK_LOG(Logger::L_INFO, kComponent, "Session '%llu' reload three-way merge scan event count = %d\n",
         static_cast<unsigned long long>(session_id_), scan_count_.load());
}

int SyncerEventManager::EventPool::PushEvent(const EventHandle& event) {
  cat::LockGuard guard(mutex_);
  if (!event) return 0;
  LK_LOG(Logger::L_DEBUG, kComponent, "PushEvent: %s\n", event.ToString().c_str_utf8());
  if (IsA<ThreeWayMergeEvent>(event) && ContentFlag(event, "first")) {
    SessionRef ref;
    if (!Lookup(event.GetSession(), ref)) return 0;
    if (ref.event_db->setThreeWayMergeEvent(ContentPath(event)) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Set three-way merge scan event failed.\n");
      return EVENT_DB_ERR_FAILED;
    }
    ++scan_count_;
    LK_LOG(Logger::L_INFO, kComponent, "Push event in three way merge scan table (count = %d)\n", scan_count_.load());
    (void)ProduceReadable();
    return 1;
  }
  if (IsA<RescanEvent>(event) && ContentPath(event) == ustring("/")) {
    LK_LOG(Logger::L_INFO, kComponent, "New root rescan comming, clear old one.\n");
    ClearRescanEventsLocked(ContentFlag(event, "merge_mode"));
  }
  priority_event_queue_.push_back(EventHandle(*event.Get()));
  std::push_heap(priority_event_queue_.begin(), priority_event_queue_.end(), SyncerEventComparator());
  (void)ProduceReadable();
  return 1;
}

void SyncerEventManager::EventPool::ClearRescanEvents(bool merge_mode) {
  cat::LockGuard guard(mutex_);
  ClearRescanEventsLocked(merge_mode);
}

void SyncerEventManager::EventPool::ClearRescanEventsLocked(bool merge_mode) {
  EventQueue kept;
  kept.reserve(priority_event_queue_.size());
  for (EventHandle& queued : priority_event_queue_) {
    if (IsA<RescanEvent>(queued) && ContentFlag(queued, "merge_mode") == merge_mode) {
      (void)ConsumeReadable(false);
      continue;
    }
    kept.push_back(std::move(queued));
  }
  // Removing from a heap keeps no order guarantee; rebuild it. The order
  // of what stays is fixed by the comparator alone (priority, then id).
  std::make_heap(kept.begin(), kept.end(), SyncerEventComparator());
  priority_event_queue_ = std::move(kept);
}

int SyncerEventManager::EventPool::PullEvent(EventHandle& out) {
  cat::LockGuard guard(mutex_);
  ReleaseDelayedLocked(platform::MonotonicMs());
  int result = 0;
  if (IsHeldForDelayedLocked()) {
    // The delayed event goes first once it is back (a merge's final step
    // before the next pull, and no fresh merge event of its folder in its
    // place); the count taken here comes back with it.
    (void)ConsumeReadable(false);
    ++withheld_counts_;
    return 0;
  }
  if (!priority_event_queue_.empty()) {
    out = EventHandle(*priority_event_queue_.front().Get());
    const bool above_pull = static_cast<int>(out.Get()->GetPriority()) > EventBase::PRI_PULL_EVENT;
    if (!above_pull && scan_count_ != 0) {
      result = PopFromDB(out.GetSession(), out) ? 1 : 0;
    } else {
      std::pop_heap(priority_event_queue_.begin(), priority_event_queue_.end(), SyncerEventComparator());
      priority_event_queue_.pop_back();
      result = 1;
    }
  } else if (scan_count_ != 0) {
    result = PopFromDB(session_id_, out) ? 1 : 0;
  }
  (void)ConsumeReadable(false);
  if (result == 1) LK_LOG(Logger::L_DEBUG, kComponent, "PullEvent: %s\n", out.ToString().c_str_utf8());
  if (result == 0) NoteIfStartedLocked();
  return result;
}

void SyncerEventManager::EventPool::NoteIfStartedLocked() {
  if (!init_done_ || started_ || !priority_event_queue_.empty() || scan_count_ != 0) return;
  started_ = true;
  LK_LOG(Logger::L_INFO, kComponent, "Session '%llu' has done the work of its start.\n",
         static_cast<unsigned long long>(session_id_));
}

bool SyncerEventManager::EventPool::PopFromDB(uint64_t sess_id, EventHandle& out) {
  SessionRef ref;
  if (!Lookup(sess_id, ref)) return false;
  FileEventDB::ScanEvent scan;
  if (ref.event_db->getThreeWayMergeEvent(scan) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Get three-way merge scan event failed.\n");
    return false;
  }
  out = GenerateThreeWayMergeEvent(ref.sess_id, scan.path, !ref.sync_mode);
  return true;
}

EventHandle SyncerEventManager::EventPool::GenerateThreeWayMergeEvent(uint64_t sess_id, const ustring& path,
                                                                     bool merge_mode) {
  auto* event = new ThreeWayMergeEvent(path);
  event->SetSession(sess_id);
  event->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST);
  event->GetContent()["first"] = true;
  if (merge_mode) event->GetContent()["merge_mode"] = true;
  return EventHandle(event);
}

int SyncerEventManager::EventPool::DoneEvent(const EventHandle& event) {
  cat::LockGuard guard(mutex_);
  if (!event) return 1;
  LK_LOG(Logger::L_DEBUG, kComponent, "DoneEvent: %s\n", event.ToString().c_str_utf8());
  if (IsA<InitEvent>(event)) init_done_ = true;
  if (IsA<ThreeWayMergeEvent>(event) && ContentFlag(event, "final")) {
    SessionRef ref;
    if (!Lookup(event.GetSession(), ref)) return 0;
    if (ref.event_db->rmThreeWayMergeEvent(ContentPath(event)) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Decrease count or remove three-way merge scan event failed.\n");
      return 0;
    }
    --scan_count_;
    LK_LOG(Logger::L_INFO, kComponent, "Done event in three way merge scan table (count = %d)\n",
           scan_count_.load());
  }
  // One event of a pool is handled at a time: with this one done, nothing
  // else of the pool is in hand.
  NoteIfStartedLocked();
  return 1;
}

int SyncerEventManager::EventPool::RedoEvent(const EventHandle& event) {
  cat::LockGuard guard(mutex_);
  if (!event) return 1;
  LK_LOG(Logger::L_DEBUG, kComponent, "RedoEvent: %s\n", event.ToString().c_str_utf8());
  priority_event_queue_.push_back(EventHandle(*event.Get()));
  std::push_heap(priority_event_queue_.begin(), priority_event_queue_.end(), SyncerEventComparator());
  (void)ProduceReadable();
  return 1;
}

int SyncerEventManager::EventPool::RedoEventAfter(const EventHandle& event, int delay_ms) {
  cat::LockGuard guard(mutex_);
  if (!event) return 1;
  LK_LOG(Logger::L_DEBUG, kComponent, "RedoEvent in %d ms: %s\n", delay_ms, event.ToString().c_str_utf8());
  const int64_t due_ms = platform::MonotonicMs() + (delay_ms > 0 ? delay_ms : 0);
  delayed_.emplace(due_ms, EventHandle(*event.Get()));
  const int rc = ArmDelay(delayed_.begin()->first);
  if (rc < 0) LK_LOG(Logger::L_ERR, kComponent, "Failed to set the redo timer of session %llu: %d\n",
                     static_cast<unsigned long long>(session_id_), rc);
  return 1;
}

bool SyncerEventManager::EventPool::IsHeldForDelayedLocked() const {
  if (delayed_.empty()) return false;
  if (priority_event_queue_.empty()) return true;
  const EventHandle* first_delayed = &delayed_.begin()->second;
  for (const auto& [due_ms, event] : delayed_) {
    if (SyncerEventComparator()(*first_delayed, event)) first_delayed = &event;
  }
  // The queue's top would go after the delayed event.
  return SyncerEventComparator()(priority_event_queue_.front(), *first_delayed);
}

void SyncerEventManager::EventPool::ReleaseDelayed() {
  cat::LockGuard guard(mutex_);
  ReleaseDelayedLocked(INT64_MAX);
}

void SyncerEventManager::EventPool::ReleaseDelayedLocked(int64_t now_ms) {
  if (delayed_.empty()) return;
  bool released = false;
  while (!delayed_.empty() && delayed_.begin()->first <= now_ms) {
    priority_event_queue_.push_back(std::move(delayed_.begin()->second));
    std::push_heap(priority_event_queue_.begin(), priority_event_queue_.end(), SyncerEventComparator());
    delayed_.erase(delayed_.begin());
    (void)ProduceReadable();
    released = true;
  }
  if (!released) return;
  for (; withheld_counts_ > 0; --withheld_counts_) (void)ProduceReadable();
  const int rc = delayed_.empty() ? DisarmDelay() : ArmDelay(delayed_.begin()->first);
  if (rc < 0) LK_LOG(Logger::L_ERR, kComponent, "Failed to set the redo timer of session %llu: %d\n",
                     static_cast<unsigned long long>(session_id_), rc);
}

size_t SyncerEventManager::EventPool::GetDelayedEventCount() {
  cat::LockGuard guard(mutex_);
  return delayed_.size();
}

void SyncerEventManager::EventPool::Clear() {
  cat::LockGuard guard(mutex_);
  priority_event_queue_.clear();
  if (!delayed_.empty()) {
    delayed_.clear();
    (void)DisarmDelay();
  }
  withheld_counts_ = 0;
}

bool SyncerEventManager::EventPool::IsEmpty() {
  cat::LockGuard guard(mutex_);
  return priority_event_queue_.empty();
}

size_t SyncerEventManager::EventPool::GetSize() {
  cat::LockGuard guard(mutex_);
  return priority_event_queue_.size();
}

uint64_t SyncerEventManager::EventPool::GetSessionId() {
  cat::LockGuard guard(mutex_);
  return session_id_;
}

void SyncerEventManager::EventPool::SetSessionId(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  session_id_ = sess_id;
}

std::vector<EventHandle> SyncerEventManager::EventPool::Snapshot() {
  cat::LockGuard guard(mutex_);
  EventQueue copy = priority_event_queue_;
  std::vector<EventHandle> ordered;
  ordered.reserve(copy.size());
  while (!copy.empty()) {
    std::pop_heap(copy.begin(), copy.end(), SyncerEventComparator());
    ordered.push_back(std::move(copy.back()));
    copy.pop_back();
  }
  return ordered;
}

void SyncerEventManager::EventPool::Dump() {
  const int count = scan_count_;
  const std::vector<EventHandle> ordered = Snapshot();
  LK_LOG(Logger::L_INFO, kComponent, "Dump syner event manager events. (scan count: %d)\n", count);
  for (const EventHandle& event : ordered)
    LK_LOG(Logger::L_INFO, kComponent, "\t%s\n", event.ToString().c_str_utf8());
}

SyncerEventManager* SyncerEventManager::GetInstance() {
  static SyncerEventManager instance;
  return &instance;
}

SyncerEventManager::~SyncerEventManager() { Clear(); }

SyncerEventManager::EventPool* SyncerEventManager::FindOrCreateLocked(uint64_t sess_id) {
  auto it = pool_index_.find(sess_id);
  if (it == pool_index_.end())
    it = pool_index_.emplace(sess_id, std::make_unique<EventPool>(sess_id)).first;
  return it->second.get();
}

int SyncerEventManager::PushEvent(const EventHandle& event) {
  if (!event) return 0;
  int rc;
  {
    cat::LockGuard guard(mutex_);
    rc = FindOrCreateLocked(event.GetSession())->PushEvent(event);
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "PushEvent: %s\n", event.ToString().c_str_utf8());
  // The pool has logged the refusal; the event's maker retries or reports
  // it, since a merge folder that is not recorded is never merged.
  return rc < 0 ? rc : 0;
}

bool SyncerEventManager::HasStarted(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  auto it = pool_index_.find(sess_id);
  return it != pool_index_.end() && it->second->HasStarted();
}

SyncerEventManager::EventPool* SyncerEventManager::GetEventPool(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  return FindOrCreateLocked(sess_id);
}

void SyncerEventManager::ReleaseDelayedEvents(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  auto it = pool_index_.find(sess_id);
  if (it != pool_index_.end()) it->second->ReleaseDelayed();
}

void SyncerEventManager::Clear() {
  cat::LockGuard guard(mutex_);
  pool_index_.clear();
}

void SyncerEventManager::ClearSessionEventPool(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  auto it = pool_index_.find(sess_id);
  if (it == pool_index_.end()) {
    LK_LOG(Logger::L_WARNING, kComponent, "Event pool of session '%llu' is not exist.\n",
           static_cast<unsigned long long>(sess_id));
    return;
  }
  it->second->Clear();
  pool_index_.erase(it);
}
