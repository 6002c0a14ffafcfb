/*
 * Queues the sync events of each session and hands them to workers. A push passes through the
 * manager, which filters left-out paths and invalid names and checks the registry, and ends in the
 * session's pool. The pool keeps ordinary events in an event tree and snapshot events in a
 * held-back list that is served only while the snapshot copy is ready. An event pulled from a pool
 * is settled by a done or a redo, and the pool keeps its channel readable while there may be work.
 * Manager and pools have a mutex each, and manager methods take their own before the pool's.
 */
#include "client/core/event-manager.h"

#include <sys/types.h>

#include <string>
#include <utility>

#include "client/core/registry.h"
#include "client/core/ui-ipc.h"
#include "client/event-generator.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/log.h"
#include "lib/platform/clock.h"

namespace {

constexpr const char* kComponent = "event_mgr_debug";

// Compares the exact type id, so unlike a dynamic_cast it does not accept derived classes. The
// static_casts to FileRenameEvent further down rely on this check.
template <typename T>
bool IsA(const EventBase& event) {
  return event.GetType() == EventSystem::EventTrait<T>::type_id;
}

// Null for anything that is not a file event; callers use that as their type test.
const FileEvent* AsFileEvent(const EventHandle& handle) { return dynamic_cast<const FileEvent*>(handle.Get()); }

bool IsSnapShotEvent(const EventHandle& handle) {
  const FileEvent* event = AsFileEvent(handle);
  return event != nullptr && event->IsSnapShot();
}

// An empty path stands for a non-file event, so holders and events can be compared by path without
// a separate null check.
ustring PathOf(const EventHandle& handle) {
  const FileEvent* event = AsFileEvent(handle);
  return event != nullptr ? event->GetPath() : ustring();
}

// The cast matches the %llu in the log formats, also on platforms where uint64_t is unsigned long.
unsigned long long Id(uint64_t sess_id) { return static_cast<unsigned long long>(sess_id); }

// The tree type of a file event's class; EV_UNKNOWN outside the table.
LKEvent::Event::EventType TreeTypeOf(const EventBase& event) {
  if (IsA<FileAddEvent>(event)) return LKEvent::Event::EV_CREATE;
  if (IsA<FileModifyEvent>(event)) return LKEvent::Event::EV_MODIFY;
  if (IsA<FileRemoveEvent>(event)) return LKEvent::Event::EV_REMOVE;
  if (IsA<FileRenameEvent>(event)) return LKEvent::Event::EV_RENAME;
  if (IsA<ExpandDeleteEvent>(event)) return LKEvent::Event::EV_EXPAND_DELETE;
  return LKEvent::Event::EV_UNKNOWN;
}

// FTYPE_UNKNOWN for anything else; RefusalReason turns that into a refusal before the event
// reaches the tree.
LKEvent::Event::FileType TreeFileTypeOf(SupportedFileType type) {
  switch (type) {
    case SFT_REGULAR_FILE: return LKEvent::Event::FTYPE_FILE;
    case SFT_DIRECTORY: return LKEvent::Event::FTYPE_DIRECTORY;
    case SFT_SYMBOLIC_LINK: return LKEvent::Event::FTYPE_SYMBOLIC_LINK;
    default: return LKEvent::Event::FTYPE_UNKNOWN;
  }
}

}  // namespace

// ---- The held-back list ----

void EventManager::SnapShotEventPool::Push(const EventHandle& event) {
  // The path is the key: event_list keeps the order of arrival, path_cache answers whether a path
  // is held. A second event for a held path is dropped, even while the first one is being
  // processed.
  const ustring path = PathOf(event);
  if (path_cache.count(path) != 0) {
    LK_LOG(Logger::L_INFO, kComponent, "SnapShotEvent exist, do not push again, event [%s]\n",
           event.ToString().c_str_utf8());
    return;
  }
  SnapShotEventHolder holder;
  holder.m_status = SnapShotEventHolder::SNAPSHOT_EVENT_WAITING;
  holder.SetEvent(event);
  event_list.push_back(std::move(holder));
  path_cache.insert(path);
}

// Looks only at the front holder, so at most one held event is out at a time. With A and B
// waiting, the first call gives A and marks it as processing; the next returns false until Done
// removes A or Redo sets it back to waiting. The holder stays in the list meanwhile.
bool EventManager::SnapShotEventPool::Pop(EventHandle& out) {
  if (event_list.empty()) return false;
  SnapShotEventHolder& first = event_list.front();
  if (first.m_status != SnapShotEventHolder::SNAPSHOT_EVENT_WAITING) return false;
  out = first.GetEvent();
  out.AttachEventChannel(nullptr);
  first.m_status = SnapShotEventHolder::SNAPSHOT_EVENT_PROCESSING;
  LK_LOG(Logger::L_INFO, kComponent, "Pop snapshot event event [%s].\n", out.ToString().c_str_utf8());
  return true;
}

// Only the front can have been handed out, so an event with another path is ignored.
void EventManager::SnapShotEventPool::Redo(const EventHandle& event) {
  if (event_list.empty()) return;
  SnapShotEventHolder& first = event_list.front();
  if (PathOf(first.GetEvent()) != PathOf(event)) return;
  first.m_status = SnapShotEventHolder::SNAPSHOT_EVENT_WAITING;
  LK_LOG(Logger::L_INFO, kComponent, "Redo snapshot event [%s]\n", event.ToString().c_str_utf8());
}

// True only when finishing a snapshot event empties the list, which is the moment DoneEvent
// reports through the snapshot signal. An ordinary event of the same path takes the held one out
// as well but returns false, even if the list is empty afterwards.
bool EventManager::SnapShotEventPool::Done(const EventHandle& event) {
  if (event_list.empty()) return false;
  const ustring path = PathOf(event);
  if (IsSnapShotEvent(event)) {
    SnapShotEventHolder& first = event_list.front();
    // The front must have been popped and have this path; a stray or repeated done must not remove
    // an event that nobody has processed.
    if (first.m_status != SnapShotEventHolder::SNAPSHOT_EVENT_PROCESSING || PathOf(first.GetEvent()) != path) {
      LK_LOG(Logger::L_INFO, kComponent, "Can not Done SnapShotEvent [%s]\n", event.ToString().c_str_utf8());
      return false;
    }
    event_list.pop_front();
    path_cache.erase(path);
    LK_LOG(Logger::L_INFO, kComponent, "SnapShotEvent [%s] is DONE\n", event.ToString().c_str_utf8());
    return event_list.empty();
  }
  // The path was handled the normal way after all.
  if (path_cache.count(path) != 0) {
    // RemoveByPath has to run before the cache entry goes, as it returns early for a path that is
    // not in the cache.
    RemoveByPath(path);
    path_cache.erase(path);
  }
  return false;
}

// Pop marks only the front, so this is the list's size or one less. SyncHeldReadinessLocked uses
// it as the number of readiness counts the list deserves.
size_t EventManager::SnapShotEventPool::WaitingCount() const {
  size_t waiting = 0;
  for (const SnapShotEventHolder& holder : event_list) {
    if (holder.m_status == SnapShotEventHolder::SNAPSHOT_EVENT_WAITING) ++waiting;
  }
  return waiting;
}

bool EventManager::SnapShotEventPool::IsExist(const EventHandle& event) const {
  return path_cache.count(PathOf(event)) != 0;
}

// Erases the holder but leaves path_cache alone; the caller has to erase the path there, or later
// events for it would be taken as duplicates.
void EventManager::SnapShotEventPool::RemoveByPath(const ustring& path) {
  if (path_cache.count(path) == 0) return;
  for (auto it = event_list.begin(); it != event_list.end(); ++it) {
    if (PathOf(it->GetEvent()) == path) {
      event_list.erase(it);
      return;
    }
  }
}

// Builds one log record for the whole list, numbered from 0 in queue order.
void EventManager::SnapShotEventPool::Print() const {
  std::string text = "SnpaShotEvent List: ";
  size_t index = 0;
  for (const SnapShotEventHolder& holder : event_list) {
    text += "\n";
    text += std::to_string(index++);
    text += ": [";
    text += holder.GetEvent().ToString().str();
    text += "]";
  }
  LK_LOG(Logger::L_ERR, kComponent, "%s\n", text.c_str());
}

// ---- A pool ----

EventManager::EventPool::EventPool(uint64_t sess_id, size_t capacity)
    : session_id_(sess_id), capacity_(capacity), event_tree_(sess_id) {}

// Returns null when the event can be filed, otherwise a text for the log. It tests the same
// conditions that ConvertToTreeEvent asserts, so the public methods call it first and a bad event
// is refused instead of hitting those assertions.
const char* EventManager::EventPool::RefusalReason(const EventHandle& handle) {
  if (!handle) return "empty handle";
  const FileEvent* event = AsFileEvent(handle);
  if (event == nullptr) return "not a file event";
  if (TreeTypeOf(*event) == LKEvent::Event::EV_UNKNOWN) return "unknown event type";
  if (TreeFileTypeOf(event->GetFileType()) == LKEvent::Event::FTYPE_UNKNOWN) return "unknown file type";
  return nullptr;
}

// Turns an event into its tree form for push, done and redo alike. Workers get an event rebuilt
// from the tree by ConvertToEvent, so a field survives the trip only if both functions copy it;
// change them together.
LKEvent::Event EventManager::EventPool::ConvertToTreeEvent(const EventHandle& handle) {
  const FileEvent* event = AsFileEvent(handle);
  LK_ASSERT(kComponent, ::larkspan_log::FailTermination(event != nullptr), "Unknown event type. %d",
            handle ? handle.GetType() : 0);
  const LKEvent::Event::EventType type = TreeTypeOf(*event);
  LK_ASSERT(kComponent, ::larkspan_log::FailTermination(type != LKEvent::Event::EV_UNKNOWN),
            "Unknown event type. %d", event->GetType());
  const LKEvent::Event::FileType file_type = TreeFileTypeOf(event->GetFileType());
  LK_ASSERT(kComponent, ::larkspan_log::FailTermination(file_type != LKEvent::Event::FTYPE_UNKNOWN),
            "Unknown file type. %d", static_cast<int>(event->GetFileType()));

  LKEvent::Event tree(LKEvent::Event::EV_EMPTY, LKEvent::Event::SOURCE_UNKNOWN);
  tree.SetType(type);
  tree.SetFileType(file_type);
  tree.SetSource(event->IsServerEvent() ? LKEvent::Event::SOURCE_SERVER : LKEvent::Event::SOURCE_LOCAL);
  tree.SetSyncId(event->GetSyncId());
  tree.SetMaxSyncId(event->GetMaxSyncId());
  tree.SetSessionId(event->GetSession());
  tree.SetPath(event->GetPath().str());
  // Only a rename has a second path. The cast is valid because EV_RENAME comes from the exact type
  // check in TreeTypeOf.
  if (type == LKEvent::Event::EV_RENAME) tree.SetOptPath(static_cast<const FileRenameEvent*>(event)->GetToPath().str());
  tree.SetFlags(event->GetMode());
  tree.SetErrorCount(static_cast<uint32_t>(event->GetErrorCount()));

  LKEvent::EventMeta meta;
  meta.SetFileSize(event->GetFileSize());
  meta.SetFileModificationTime(event->GetFileMTime());
  meta.SetFileHash(event->GetFileHash().str());
  meta.SetMacAttributeHash(event->GetEaHash().str());
  meta.SetMacAttributeSize(event->GetEaSize());
  LKEvent::UnixPermission permission;
  const FileEvent::UnixMode unix_mode = event->GetUnixMode();
  permission.SetUid(unix_mode.GetUid());
  permission.SetGid(unix_mode.GetGid());
  permission.SetMode(unix_mode.GetMode());
  // The number becomes a flag here, and ConvertToEvent turns it back into 1 or 0: a value of 5
  // would come back as 1.
  permission.SetExecBit(event->GetExecutionBit() != 0);
  meta.SetUnixPermission(permission);
  LKEvent::QuilAcl acl;
  acl.SetAcl(event->GetQuilAcl().GetAcl().str());
  acl.SetHash(event->GetQuilAcl().GetHash().str());
  meta.SetQuilAcl(acl);
  const FileEvent::SharePrivilege privilege = event->GetSharePrivilege();
  LKEvent::SharePrivilege share;
  share.SetDisabled(privilege.IsDisabled());
  share.SetDenyList(privilege.GetDenyList().str());
  share.SetRoList(privilege.GetRoList().str());
  share.SetRwList(privilege.GetRwList().str());
  share.SetHash(privilege.GetHash().str());
  meta.SetSharePrivilege(share);
  tree.SetMetadata(meta);

  // The tree stores the opposite of the event's flag. Both branches set it, so the result does not
  // depend on how a new tree event starts out.
  if (event->IsMergeable()) {
    tree.RemoveAttributes(LKEvent::Event::EV_ATTR_NOT_MERGEABLE);
  } else {
    tree.AddAttributes(LKEvent::Event::EV_ATTR_NOT_MERGEABLE);
  }
  tree.SetRemoteRenameOpt(event->GetRemoteRename().GetOpt().str());
  return tree;
}

// The reverse of ConvertToTreeEvent: creates a new event of the class that matches the tree type
// and fills it from the tree's fields.
EventHandle EventManager::EventPool::ConvertToEvent(const LKEvent::Event& tree) {
  FileEvent* event = nullptr;
  const ustring path(tree.GetPath());
  switch (tree.GetType()) {
    case LKEvent::Event::EV_CREATE: event = new FileAddEvent(path); break;
    case LKEvent::Event::EV_MODIFY: event = new FileModifyEvent(path); break;
    case LKEvent::Event::EV_REMOVE: event = new FileRemoveEvent(path); break;
    case LKEvent::Event::EV_RENAME: event = new FileRenameEvent(path, ustring(tree.GetOptPath())); break;
    case LKEvent::Event::EV_EXPAND_DELETE: event = new ExpandDeleteEvent(path); break;
    default:
      // The code after the switch dereferences event, so an unknown type must not get past this
      // assertion.
      LK_ASSERT(kComponent, ::larkspan_log::FailTermination(false), "Unknown event type. %d\n",
                static_cast<int>(tree.GetType()));
  }
  // The handle takes the object over before it is filled; event remains as a plain pointer to the
  // same object for the setters below.
  EventHandle handle(event);
  event->SetSource(tree.IsServerEvent() ? EventBase::SOURCE_SERVER : EventBase::SOURCE_LOCAL);
  switch (tree.GetFileType()) {
    case LKEvent::Event::FTYPE_FILE: event->SetFileType(SFT_REGULAR_FILE); break;
    case LKEvent::Event::FTYPE_DIRECTORY: event->SetFileType(SFT_DIRECTORY); break;
    case LKEvent::Event::FTYPE_SYMBOLIC_LINK: event->SetFileType(SFT_SYMBOLIC_LINK); break;
    default: LK_ASSERT(kComponent, ::larkspan_log::FailTermination(false), "Unknown file type.\n");
  }
  event->SetSyncId(tree.GetSyncId());
  event->SetMaxSyncId(tree.GetMaxSyncId());
  event->SetSession(tree.GetSessionId());
  event->SetMode(tree.GetFlags());
  event->SetMergeable(tree.IsMergeable());
  event->SetErrorCount(static_cast<int32_t>(tree.GetErrorCount()));

  const LKEvent::EventMeta& meta = tree.GetMetadata();
  event->SetFileSize(meta.GetFileSize());
  event->SetFileMTime(meta.GetFileModificationTime());
  event->SetFileHash(ustring(meta.GetFileHash()));
  event->SetEaHash(ustring(meta.GetMacAttributeHash()));
  event->SetEaSize(meta.GetMacAttributeSize());
  const LKEvent::UnixPermission& permission = meta.GetUnixPermisssion();
  FileEvent::UnixMode unix_mode;
  unix_mode.SetUid(permission.GetUid());
  unix_mode.SetGid(permission.GetGid());
  unix_mode.SetMode(permission.GetMode());
  event->SetUnixMode(unix_mode);
  event->SetExecutionBit(permission.GetExecBit() ? 1 : 0);
  FileEvent::QuilAcl acl;
  acl.SetAcl(ustring(meta.GetQuilAcl().GetAcl()), ustring(meta.GetQuilAcl().GetHash()));
  event->SetQuilAcl(acl);
  const LKEvent::SharePrivilege& share = meta.GetSharePrivilege();
  FileEvent::SharePrivilege privilege;
  privilege.SetDisabled(share.IsDisabled());
  privilege.SetDenyList(ustring(share.GetDenyList()));
  privilege.SetRoList(ustring(share.GetRoList()));
  privilege.SetRwList(ustring(share.GetRwList()));
  privilege.SetHash(ustring(share.GetHash()));
  event->SetSharePrivilege(privilege);
  event->GetRemoteRename().SetOpt(ustring(tree.GetRemoteRenameOpt()));
  return handle;
}

// Returns 1 when the event was taken and 0 when it was refused or dropped. The order of the checks
// matters: snapshot events leave before the overflow test, so they are never dropped for lack of
// room. A snapshot event whose path is already held also gets 1.
int EventManager::EventPool::PushEvent(const EventHandle& event) {
  cat::LockGuard guard(mutex_);
  if (const char* reason = RefusalReason(event)) {
    // Outside input can get here ("add_event" without a type); the event
    // is refused, the engine lives on.
    LK_LOG(Logger::L_ERR, kComponent, "Refuse event of session %llu (%s): %s\n", Id(session_id_), reason,
           event ? event.ToString().c_str_utf8() : "");
    return 0;
  }
  if (IsSnapShotEvent(event)) {
    // New snapshot events are taken only in normal mode. While a copy is being made or used the
    // list can therefore only shrink, and its last done is reached.
    if (m_mode != POOL_MODE_NORMAL) {
      LK_LOG(Logger::L_INFO, kComponent, "EventPool is not in NORMAL mode, skip this SnapShotEvent, event = '%s'\n",
             event.ToString().c_str_utf8());
      return 0;
    }
    // Held until the shadow copy is there: counted for the capacity, but
    // the channel becomes readable for it only in snapshot-done mode.
    snapshot_list_.Push(event);
    SyncHeldReadinessLocked();
    return 1;
  }
  // Only local events are dropped, since a rescan can find them again; capacity 0 means no limit.
  // Held events count as well: with capacity 100 and 99 events in tree and list together the next
  // one fits, with 100 it is dropped. The flag makes DoneEvent ask for the rescan.
  if (event.IsLocalEvent() && capacity_ != 0 && GetSize() + 1 > capacity_) {
    LK_LOG(Logger::L_WARNING, kComponent, "Event overflow. Droping this local event and do rescan later.\n");
    is_overflowed_ = true;
    return 0;
  }
  (void)event_tree_.Push(ConvertToTreeEvent(event));
  (void)ProduceReadable();
  return 1;
}

// Returns 1 with an event in out, or 0 when there is nothing to hand out now. Which store is
// served depends on the mode: the held list in snapshot-done mode, otherwise the tree.
int EventManager::EventPool::PullEvent(EventHandle& out) {
  cat::LockGuard guard(mutex_);
  // Comes first so that an event whose delay has just ended can be handed out by this same call.
  ReleaseDueRedoesLocked();
  if (m_mode == POOL_MODE_DONE_SNAPSHOT) {
    // Held events start only after the tree events already handed out are finished. No readiness
    // is consumed here, so the channel still shows that there is work.
    if (event_tree_.GetProcessingEventCount() > 0) {
      LK_LOG(Logger::L_INFO, kComponent, "In snapshot done mode, wait until all processing events are done\n");
      return 0;
    }
    if (snapshot_list_.Pop(out)) {
      LK_LOG(Logger::L_INFO, kComponent, "Pop snapshot event [%s]\n", out.ToString().c_str_utf8());
      // Pop moved one event from waiting to processing, so the list now deserves one count less:
      // with 3 waiting before, the counts go from 3 to 2.
      SyncHeldReadinessLocked();
      return 1;
    }
    LK_LOG(Logger::L_DEBUG, kComponent,
           "In DoneSnapShot mode but no snapshot event left to be processed, maybe some other workers are "
           "processing it ?\n");
    return 0;
  }
  LKEvent::Event chosen;
  // Pop can fail although the tree is not empty. The call then ends with 0 and leaves the
  // readiness as it is, because only an empty tree drains it.
  if (!event_tree_.IsEmpty() && event_tree_.Pop(chosen)) {
    out = ConvertToEvent(chosen);
    LK_LOG(Logger::L_INFO, kComponent, "PullEvent: %s\n", out.ToString().c_str_utf8());
    (void)ConsumeReadable(false);
    return 1;
  }
  // Held events write no count outside snapshot-done mode, so an empty
  // tree drains what is left (merged, dropped events) even while some wait.
  if (event_tree_.IsEmpty()) (void)ConsumeReadable(true);
  return 0;
}

// Settles an event that was handed out. The held list and the tree are updated first; the rescan,
// the readiness, the signal and the settle calls then work from the new counts.
int EventManager::EventPool::DoneEvent(const EventHandle& event) {
  // Declared before the guard and so destroyed after it: the calls collected in it are released
  // only once the pool's mutex is free. Swapping the two lines would keep the mutex locked at that
  // point.
  SettleCalls settled;
  cat::LockGuard guard(mutex_);
  if (const char* reason = RefusalReason(event)) {
    LK_LOG(Logger::L_ERR, kComponent, "Can not done event of session %llu (%s).\n", Id(session_id_), reason);
    return 0;
  }
  LK_LOG(Logger::L_INFO, kComponent, "DoneEvent: %s\n", event.ToString().c_str_utf8());
  const bool list_emptied = snapshot_list_.Done(event);
  // A held-back event's done also settles the head event of its path and
  // source in the tree, when the path still has one.
  (void)event_tree_.Done(ConvertToTreeEvent(event));
  // Tested after the tree's Done, so the event just finished no longer counts. The rescan waits
  // until the tree has drained far enough to have room for what it finds, and clearing the flag
  // makes one overflow lead to one rescan.
  if (is_overflowed_ && event_tree_.GetSize() <= kRescanAtOrBelow) {
    IssueRescanEvent(session_id_, ustring("/"), false);
    is_overflowed_ = false;
  }
  // A pull may have found nothing to hand out in a tree that was not empty; raising the channel
  // again makes a worker look once more. Surplus counts are drained by a pull that meets an empty
  // tree.
  if (!event_tree_.IsEmpty()) (void)ProduceReadable();
  SyncHeldReadinessLocked();
  NoteSettled();
  // Runs with the pool's mutex held, after the list and the readiness are up to date.
  if (list_emptied && snapshot_signal_) snapshot_signal_();
  TakeSettleCallsLocked(&settled);
  return 1;
}

// The caller holds the mutex and has had the event checked by RefusalReason. A snapshot event goes
// back to waiting in the list, anything else goes back to the tree.
void EventManager::EventPool::RedoLocked(const EventHandle& event) {
  LK_LOG(Logger::L_INFO, kComponent, "RedoEvent: %s\n", event.ToString().c_str_utf8());
  if (IsSnapShotEvent(event)) {
    LK_LOG(Logger::L_INFO, kComponent, "Redo snapshot event [%s]\n", event.ToString().c_str_utf8());
    snapshot_list_.Redo(event);
    SyncHeldReadinessLocked();
    return;
  }
  (void)event_tree_.Redo(ConvertToTreeEvent(event));
  (void)ProduceReadable();
}

// Brings the counts raised for held events in line with the list. Three waiting events in
// snapshot-done mode take held_readiness_ from 0 to 3; in the other modes the target is 0, so the
// three are taken back. Call it after each change of the mode or the list.
void EventManager::EventPool::SyncHeldReadinessLocked() {
  const size_t wanted = m_mode == POOL_MODE_DONE_SNAPSHOT ? snapshot_list_.WaitingCount() : 0;
  while (held_readiness_ < wanted) {
    const int rc = ProduceReadable();
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to raise the readiness of session %llu: %d\n", Id(session_id_), rc);
      // held_readiness_ still tells what was really raised, so the next call tries only the counts
      // that are missing.
      return;
    }
    ++held_readiness_;
  }
  while (held_readiness_ > wanted) {
    (void)ConsumeReadable(false);
    --held_readiness_;
  }
}

// Puts the event back at once; RedoEventAfter is the delayed form. Returns 0 only when the event
// is refused.
int EventManager::EventPool::RedoEvent(const EventHandle& event) {
  cat::LockGuard guard(mutex_);
  if (const char* reason = RefusalReason(event)) {
    LK_LOG(Logger::L_ERR, kComponent, "Can not redo event of session %llu (%s).\n", Id(session_id_), reason);
    return 0;
  }
  RedoLocked(event);
  NoteSettled();
  return 1;
}

// Keeps a copy of the event until its delay ends. The tree or the held list is not told before
// then, so it goes on treating the event as handed out and does not give it to another worker.
int EventManager::EventPool::RedoEventAfter(const EventHandle& event, int delay_ms) {
  SettleCalls settled;
  cat::LockGuard guard(mutex_);
  if (const char* reason = RefusalReason(event)) {
    LK_LOG(Logger::L_ERR, kComponent, "Can not redo event of session %llu (%s).\n", Id(session_id_), reason);
    return 0;
  }
  // A negative delay counts as none: at 5000 ms a delay of 300 is due at 5300, a delay of -1 at
  // 5000.
  const int64_t due_ms = platform::MonotonicMs() + (delay_ms > 0 ? delay_ms : 0);
  LK_LOG(Logger::L_INFO, kComponent, "RedoEvent in %d ms: %s\n", delay_ms, event.ToString().c_str_utf8());
  EventHandle copy(event);
  copy.AttachEventChannel(nullptr);
  // Keyed by due time, so the earliest redo is at begin(); the timer and the release loop depend
  // on that order.
  delayed_.emplace(due_ms, std::move(copy));
  ArmForEarliestLocked();
  // A server event given up on no longer counts as pending.
  TakeSettleCallsLocked(&settled);
  return 1;
}

// One timer serves all delayed events and is set for the earliest. Call it after each change of
// delayed_, or the timer fires for an event that is gone or too late for a new one.
void EventManager::EventPool::ArmForEarliestLocked() {
  const int rc = delayed_.empty() ? DisarmDelay() : ArmDelay(delayed_.begin()->first);
  if (rc < 0) LK_LOG(Logger::L_ERR, kComponent, "Failed to set the redo timer of session %llu: %d\n",
                     Id(session_id_), rc);
}

void EventManager::EventPool::ReleaseDueRedoesLocked() {
  if (delayed_.empty()) return;
  // Read once, before the loop. At 1000, events due at 900 and 1000 are released, one due at 1200
  // stays and the timer is set for it.
  const int64_t now_ms = platform::MonotonicMs();
  bool released = false;
  while (!delayed_.empty() && delayed_.begin()->first <= now_ms) {
    // The redo reads the stored handle by reference, so the entry may be erased only afterwards.
    RedoLocked(delayed_.begin()->second);
    delayed_.erase(delayed_.begin());
    released = true;
  }
  if (released) ArmForEarliestLocked();
}

void EventManager::EventPool::AddObserver(LKEvent::EventTreeObserver* observer) {
  cat::LockGuard guard(mutex_);
  event_tree_.AddObserver(observer);
}

void EventManager::EventPool::RemoveObserver(LKEvent::EventTreeObserver* observer) {
  cat::LockGuard guard(mutex_);
  event_tree_.RemoveObserver(observer);
}

void EventManager::EventPool::SetSnapShotSignal(SnapShotSignal signal) {
  cat::LockGuard guard(mutex_);
  snapshot_signal_ = std::move(signal);
}

// While the copy is being made the held events give no readiness, and new snapshot events are
// refused; tree events are still handed out.
void EventManager::EventPool::TakeSnapShot() {
  cat::LockGuard guard(mutex_);
  m_mode = POOL_MODE_TAKING_SNAPSHOT;
  SyncHeldReadinessLocked();
}

// From here pulls serve the held list only, and the channel gets one count for each waiting event.
void EventManager::EventPool::DoneSnapShot() {
  cat::LockGuard guard(mutex_);
  m_mode = POOL_MODE_DONE_SNAPSHOT;
  SyncHeldReadinessLocked();
}

// Back to serving the tree. Events still in the held list stay there but lose their readiness
// until the next copy is done.
void EventManager::EventPool::ReleaseSnapShot() {
  cat::LockGuard guard(mutex_);
  m_mode = POOL_MODE_NORMAL;
  SyncHeldReadinessLocked();
}

EventManager::EventPool::PoolMode EventManager::EventPool::GetMode() {
  cat::LockGuard guard(mutex_);
  return m_mode;
}

size_t EventManager::EventPool::GetSnapShotEventCount() {
  cat::LockGuard guard(mutex_);
  return snapshot_list_.Size();
}

// Takes no lock, because PushEvent calls it with the mutex held. Held events are part of the size
// and so use up capacity.
size_t EventManager::EventPool::GetSize() const { return event_tree_.GetSize() + snapshot_list_.Size(); }

// Asks the tree only: the answer can be true while snapshot events are still held, unlike a
// GetSize of 0.
bool EventManager::EventPool::IsEmpty() {
  cat::LockGuard guard(mutex_);
  return event_tree_.IsEmpty();
}

size_t EventManager::EventPool::GetServerEventCount() {
  cat::LockGuard guard(mutex_);
  return event_tree_.GetServerEventCount();
}

size_t EventManager::EventPool::GetPendingServerEventCount() {
  cat::LockGuard guard(mutex_);
  return PendingServerEventCountLocked();
}

// True means the call was moved into the pool and will be handed over later. False means nothing
// is pending and call is untouched, so the caller has to run it. Test and store share one lock, so
// a done cannot slip in between and leave the call waiting.
bool EventManager::EventPool::WhenServerEventsSettle(std::function<void()>& call) {
  cat::LockGuard guard(mutex_);
  if (PendingServerEventCountLocked() == 0) return false;
  settle_calls_.push_back(std::move(call));
  return true;
}

// Moves the calls out once no server event is pending. The swap empties the pool's list, as both
// callers pass a fresh object, so a call is handed over only once.
void EventManager::EventPool::TakeSettleCallsLocked(SettleCalls* out) {
  if (settle_calls_.empty() || PendingServerEventCountLocked() != 0) return;
  out->calls.swap(settle_calls_);
}

// Counts the tree's server events without those that wait for a delayed redo after reaching the
// try limit. With 5 server events, 2 of them delayed at the limit, 3 are pending.
size_t EventManager::EventPool::PendingServerEventCountLocked() const {
  size_t given_up = 0;
  for (const auto& [due_ms, event] : delayed_) {
    const auto* file_event = dynamic_cast<const FileEvent*>(event.Get());
    if (file_event != nullptr && event.IsServerEvent() && file_event->GetErrorCount() >= kServerEventTryLimit) {
      ++given_up;
    }
  }
  const size_t count = event_tree_.GetServerEventCount();
  // Unsigned subtraction would wrap to a huge number if more events were given up than the tree
  // counts, so the result stops at 0.
  return count > given_up ? count - given_up : 0;
}

size_t EventManager::EventPool::GetLocalEventCount() {
  cat::LockGuard guard(mutex_);
  return event_tree_.GetLocalEventCount();
}

size_t EventManager::EventPool::GetDelayedEventCount() {
  cat::LockGuard guard(mutex_);
  return delayed_.size();
}

bool EventManager::EventPool::IsOverflowed() {
  cat::LockGuard guard(mutex_);
  return is_overflowed_;
}

// Empties the tree and the delayed redoes; with none left, ArmForEarliestLocked stops the timer.
// The held list and the mode are not touched.
void EventManager::EventPool::Clear() {
  cat::LockGuard guard(mutex_);
  event_tree_.Clear();
  delayed_.clear();
  ArmForEarliestLocked();
}

void EventManager::EventPool::Print() {
  cat::LockGuard guard(mutex_);
  event_tree_.Print();
}

// ---- The manager ----

EventManager& EventManager::getInstance() {
  // Created on first use; the language makes that initialization thread-safe.
  static EventManager manager;
  return manager;
}

EventManager::EventManager(size_t pool_capacity) : pool_capacity_(pool_capacity) {}

// The pools go first because they keep plain pointers to observers that belong to trackers_. Clear
// takes the mutex itself and is therefore called before the guard.
EventManager::~EventManager() {
  Clear();
  cat::LockGuard guard(mutex_);
  trackers_.reset();
}

// Needs the manager's mutex. A new pool gets the current observers and the snapshot signal before
// it enters the map, so its first event is already tracked.
EventManager::EventPool* EventManager::FindOrCreateLocked(uint64_t sess_id) {
  auto it = pool_index_.find(sess_id);
  if (it != pool_index_.end()) return it->second.get();
  auto pool = std::make_unique<EventPool>(sess_id, pool_capacity_);
  if (trackers_) {
    for (LKEvent::EventTreeObserver* observer : trackers_->GetObservers()) pool->AddObserver(observer);
  }
  pool->SetSnapShotSignal(snapshot_signal_);
  return pool_index_.emplace(sess_id, std::move(pool)).first->second.get();
}

// Never creates a pool. The log level is up to the caller: counting events of a session without a
// pool is ordinary, switching its mode deserves a warning.
EventManager::EventPool* EventManager::FindLocked(uint64_t sess_id, int missing_level) {
  auto it = pool_index_.find(sess_id);
  if (it != pool_index_.end()) return it->second.get();
  LK_LOG(missing_level, kComponent, "Event pool of session '%llu' is not exist.\n", Id(sess_id));
  return nullptr;
}

// True only when the pool took the event. The filters for left-out and invalid names run before
// the manager's mutex is taken, so their database and UI work does not hold up other callers.
bool EventManager::PushEvent(const EventHandle& event) {
  if (!event) {
    LK_LOG(Logger::L_WARNING, kComponent, "Event is not valid, drop it.\n");
    return false;
  }
  EventHandle filed = event;
  if (const FileEvent* file_event = AsFileEvent(event)) {
    if (IsUnchangedLeftOut(event)) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Path '%s' of session %llu was left out and is unchanged.\n",
             EscapedInvalidName(file_event->GetPath().str()).c_str(), Id(event.GetSession()));
      return false;
    }
    bool valid = ustring::is_valid(file_event->GetPath());
    if (valid && IsA<FileRenameEvent>(*file_event))
      valid = ustring::is_valid(static_cast<const FileRenameEvent*>(file_event)->GetToPath());
    if (!valid) {
      // The event may be replaced by another one: from here filed is what is queued, while event
      // serves only for the session lookup.
      filed = WithoutInvalidName(event);
      if (!filed) return false;
    }
  }
  cat::LockGuard guard(mutex_);
  Registry::Entry entry;
  // Only the existence of the entry matters. Checked before FindOrCreateLocked, so pushing to an
  // unknown session leaves no pool behind.
  if (!Registry::getInstance().Find(event.GetSession(), entry)) {
    LK_LOG(Logger::L_ERR, kComponent, "Can not find registry by session %llu.\n", Id(event.GetSession()));
    return false;
  }
  EventPool* pool = FindOrCreateLocked(filed.GetSession());
  LK_LOG(Logger::L_INFO, kComponent, "PushEvent = [%s].\n", filed.ToString().c_str_utf8());
  return pool->PushEvent(filed) == 1;
}

// Makes a path printable: well-formed UTF-8 is copied and each other byte becomes \x and two hex
// digits, so "a", 0xFF, "b" turns into "a\xFFb". A backslash in the name is not escaped, so the
// text is for display and cannot be turned back.
std::string EventManager::EscapedInvalidName(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0;
  const size_t n = path.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(path[i]);
    // The length of a well-formed sequence at i (no overlong forms, no
    // surrogates, nothing above U+10FFFF), or 0.
    size_t length = 0;
    if (c < 0x80) {
      length = 1;
    } else {
      // Number of bytes that must follow the first. It stays 0 for bytes that cannot start a
      // sequence, such as a lone 0x80 to 0xBF, 0xC0, 0xC1 or anything above 0xF4.
      size_t need = 0;
      unsigned lo = 0x80, hi = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
      }
      bool ok = need > 0;
      for (size_t k = 1; ok && k <= need; ++k) {
        // A sequence cut off by the end of the path is not well-formed: a final 0xE2 0x82 comes
        // out as "\xE2\x82", one byte per round.
        if (i + k >= n) {
          ok = false;
          break;
        }
        const auto t = static_cast<unsigned char>(path[i + k]);
        // Only the second byte has the narrower range.
        ok = t >= (k == 1 ? lo : 0x80u) && t <= (k == 1 ? hi : 0xBFu);
      }
      length = ok ? need + 1 : 0;
    }
    // Skips only the one bad byte, so text right behind it is kept: 0xE2 followed by "A" gives
    // "\xE2A".
    if (length == 0) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      ++i;
    } else {
      out.append(path, i, length);
      i += length;
    }
  }
  return out;
}

// A run of the engine reports each left-out path once; the mark lets the
// next runs (a restart rescans every file) stay quiet about it until it
// changes. Only a new or changed item is looked up: a removal or a rename
// always goes on.
bool EventManager::IsUnchangedLeftOut(const EventHandle& event) {
  // The event must be a file event, as the pointer is used without a test; PushEvent makes sure of
  // that.
  const FileEvent* file_event = AsFileEvent(event);
  if (!event.IsLocalEvent() || !(IsA<FileAddEvent>(*file_event) || IsA<FileModifyEvent>(*file_event))) return false;
  Registry::Entry entry;
  if (!Registry::getInstance().Find(event.GetSession(), entry) || !entry.event_db) return false;
  const ustring path = file_event->GetPath();
  ustring stamp;
  if (entry.event_db->getLeftOut(path, stamp) != 1) return false;
  // An empty stamp never counts as a match. If the item now has another stamp, the mark is
  // outdated: it is removed and the event goes on as usual.
  if (!stamp.empty() && stamp == FileEventDB::LeftOutStampOf(entry.local_path + path)) return true;
  (void)entry.event_db->rmLeftOut(path);
  return false;
}

void EventManager::MarkLeftOut(uint64_t sess_id, const ustring& path) {
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry) || !entry.event_db) return;
  // Built from the same local_path + path as in IsUnchangedLeftOut; the two must stay alike or a
  // stored stamp would never match. Without a stamp no mark is set.
  const ustring stamp = FileEventDB::LeftOutStampOf(entry.local_path + path);
  if (!stamp.empty()) (void)entry.event_db->setLeftOut(path, stamp);
}

// Called when at least one name of a file event is not valid UTF-8. Logs it, reports a local one
// once, and returns the event to file instead, or an empty handle when nothing can be synced.
EventHandle EventManager::WithoutInvalidName(const EventHandle& event) {
  const FileEvent* file_event = AsFileEvent(event);
  const FileRenameEvent* rename = IsA<FileRenameEvent>(*file_event) ? static_cast<const FileRenameEvent*>(file_event)
                                                                     : nullptr;
  const ustring from = file_event->GetPath();
  const bool from_valid = ustring::is_valid(from);
  // A valid first name means the bad one is the target, so the event is a rename and the pointer
  // is not null. If both names are invalid, the old one is reported.
  const std::string invalid = from_valid ? rename->GetToPath().str() : from.str();
  const std::string shown = EscapedInvalidName(invalid);
  LK_LOG(Logger::L_WARNING, kComponent, "Path '%s' of session %llu is not valid UTF-8, left out.\n", shown.c_str(),
         Id(event.GetSession()));

  // Only the local side has such names; each is reported once.
  if (event.IsLocalEvent()) {
    bool first = false;
    {
      // Guards only the set of reported names and is released before the database and UI calls
      // below.
      std::lock_guard<std::mutex> hold(invalid_names_mutex_);
      // Once the set is full, further names are neither marked nor reported, which bounds its
      // memory. Below the limit the insert succeeds only the first time for a session and name.
      if (invalid_names_reported_.size() < kMaxInvalidNamesKept) {
        first = invalid_names_reported_.emplace(event.GetSession(), invalid).second;
      }
    }
    if (first) {
      // The mark needs the raw name, as that is what lies on disk; the report to the UI carries
      // the escaped one.
      MarkLeftOut(event.GetSession(), ustring(invalid));
      ::Event report;
      report.m_path = ustring(shown);
      report.m_sess_id = event.GetSession();
      report.m_file_type = file_event->GetFileType();
      (void)UI_IPC::ReportNoopFileEventToUI(report, nullptr);
    }
  }

  // Without a rename there is no valid name left to work with. The same holds for a rename where
  // both names are invalid.
  if (rename == nullptr) return EventHandle();
  const bool to_valid = ustring::is_valid(rename->GetToPath());
  if (!from_valid && !to_valid) return EventHandle();
  // A rename to an invalid name takes the old name away; a rename from
  // one brings a new item.
  FileEvent* replacement = from_valid ? static_cast<FileEvent*>(new FileRemoveEvent(from))
                                      : static_cast<FileEvent*>(new FileAddEvent(rename->GetToPath()));
  // The replacement is a new event: session, source and file type are carried over, the other
  // details of the rename are not.
  replacement->SetSession(event.GetSession());
  replacement->SetSource(file_event->IsServerEvent() ? EventBase::SOURCE_SERVER : EventBase::SOURCE_LOCAL);
  replacement->SetFileType(file_event->GetFileType());
  if (!from_valid) replacement->SetWatcherSeen(true);
  return EventHandle(replacement);
}

void EventManager::PushServerEvent(const EventHandle& event) {
  // An empty handle still goes to PushEvent, which logs and drops it; setting the source below
  // would need an event.
  if (!event) {
    (void)PushEvent(event);
    return;
  }
  EventHandle copy(event);
  // Overrides whatever source the event carried. As a server event it skips the capacity limit and
  // the left-out check.
  copy.Get()->SetSource(EventBase::SOURCE_SERVER);
  (void)PushEvent(copy);
}

void EventManager::PushLocalEvent(const EventHandle& event) {
  if (!event) {
    (void)PushEvent(event);
    return;
  }
  EventHandle copy(event);
  // As a local event it can be dropped on overflow, and it goes through the left-out check and the
  // report of invalid names.
  copy.Get()->SetSource(EventBase::SOURCE_LOCAL);
  (void)PushEvent(copy);
}

bool EventManager::PushSnapShotEvent(const EventHandle& event) {
  EventHandle copy(event);
  // An event that is not a file event passes unmarked and is refused by the pool. A marked one is
  // taken only while the pool is in normal mode.
  if (auto* file_event = dynamic_cast<FileEvent*>(copy.Get())) file_event->SetSnapShot(true);
  return PushEvent(copy);
}

// Creates the pool if needed, without asking the registry. The manager keeps ownership: the
// pointer is valid until the session is cleared or Clear runs.
EventManager::EventPool* EventManager::GetEventPool(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  return FindOrCreateLocked(sess_id);
}

void EventManager::SetTrackers(std::unique_ptr<Trackers> trackers) {
  // Declared outside the locked block so that the old trackers are destroyed after the mutex is
  // released, and after each pool has dropped its pointers to their observers.
  std::unique_ptr<Trackers> old;
  {
    cat::LockGuard guard(mutex_);
    for (auto& [id, pool] : pool_index_) {
      if (trackers_) {
        for (LKEvent::EventTreeObserver* observer : trackers_->GetObservers()) pool->RemoveObserver(observer);
      }
      if (trackers) {
        for (LKEvent::EventTreeObserver* observer : trackers->GetObservers()) pool->AddObserver(observer);
      }
    }
    old = std::move(trackers_);
    trackers_ = std::move(trackers);
    // A scheduler set earlier is passed on here, and SetEventScheduler passes a later one, so the
    // two setters may be called in either order.
    if (trackers_ && scheduler_ != nullptr) trackers_->SetEventScheduler(scheduler_);
  }
}

void EventManager::SetEventScheduler(EventScheduler* scheduler) {
  cat::LockGuard guard(mutex_);
  scheduler_ = scheduler;
  if (trackers_) trackers_->SetEventScheduler(scheduler);
}

void EventManager::SetSnapShotSignal(SnapShotSignal signal) {
  cat::LockGuard guard(mutex_);
  // Kept for pools created later; the existing ones get their copy in the loop.
  snapshot_signal_ = std::move(signal);
  for (auto& [id, pool] : pool_index_) pool->SetSnapShotSignal(snapshot_signal_);
}

// Common path of the three mode changes below. A session without a pool is only logged, since no
// events could be waiting there.
void EventManager::SwitchSnapShotMode(uint64_t sess_id, EventPool::PoolMode mode, const char* mode_text) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_WARNING);
  if (pool == nullptr) return;
  switch (mode) {
    case EventPool::POOL_MODE_TAKING_SNAPSHOT: pool->TakeSnapShot(); break;
    case EventPool::POOL_MODE_DONE_SNAPSHOT: pool->DoneSnapShot(); break;
    case EventPool::POOL_MODE_NORMAL: pool->ReleaseSnapShot(); break;
  }
  LK_LOG(Logger::L_INFO, kComponent, "Switch event pool %llu to '%s'\n", Id(sess_id), mode_text);
}

// First of three steps, followed by DoneTakeSnapShot when the copy is there and ReleaseSnapShot
// when it is no longer needed.
void EventManager::TakeSnapShot(uint64_t sess_id) {
  SwitchSnapShotMode(sess_id, EventPool::POOL_MODE_TAKING_SNAPSHOT, "taking snapshot mode");
}

void EventManager::DoneTakeSnapShot(uint64_t sess_id) {
  SwitchSnapShotMode(sess_id, EventPool::POOL_MODE_DONE_SNAPSHOT, "take snapshot done mode");
}

void EventManager::ReleaseSnapShot(uint64_t sess_id) {
  SwitchSnapShotMode(sess_id, EventPool::POOL_MODE_NORMAL, "normal mode");
}

bool EventManager::HasSnapShotEvent(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_WARNING);
  return pool != nullptr && pool->GetSnapShotEventCount() > 0;
}

size_t EventManager::GetServerEventCount(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_DEBUG);
  if (pool == nullptr) return 0;
  const size_t count = pool->GetServerEventCount();
  LK_LOG(Logger::L_DEBUG, kComponent, "Session %llu has %zd server events.\n", Id(sess_id), static_cast<ssize_t>(count));
  return count;
}

size_t EventManager::GetPendingServerEventCount(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_DEBUG);
  if (pool == nullptr) return 0;
  const size_t count = pool->GetPendingServerEventCount();
  LK_LOG(Logger::L_DEBUG, kComponent, "Session %llu has %zd pending server events.\n", Id(sess_id),
         static_cast<ssize_t>(count));
  return count;
}

// Runs the call at once when the session has no pool or nothing pending; otherwise the pool keeps
// it. The pool moves from call only when it returns true, so it is still usable below.
void EventManager::WhenServerEventsSettle(uint64_t sess_id, std::function<void()> call) {
  {
    cat::LockGuard guard(mutex_);
    EventPool* pool = FindLocked(sess_id, Logger::L_DEBUG);
    if (pool != nullptr && pool->WhenServerEventsSettle(call)) return;
  }
  // Outside the block, so the manager's mutex is free and the call may use the manager.
  call();
}

// Covers the events in the tree, not the held ones. The pool's lock is released between the two
// counts, so a worker may change the total in between.
size_t EventManager::GetTotalEventCount(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_DEBUG);
  if (pool == nullptr) return 0;
  return pool->GetServerEventCount() + pool->GetLocalEventCount();
}

int32_t EventManager::GetSyncingPathCount(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  return trackers_ ? trackers_->GetSyncCount(sess_id) : 0;
}

void EventManager::ClearSessionEventPool(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  auto it = pool_index_.find(sess_id);
  if (it == pool_index_.end()) {
    LK_LOG(Logger::L_WARNING, kComponent, "Event pool of session '%llu' is not exist.\n", Id(sess_id));
    return;
  }
  // Empties the tree while the observers are still attached, then destroys the pool. The session's
  // sync counter is reset last, when no event of this pool can change it.
  it->second->Clear();
  pool_index_.erase(it);
  if (trackers_) trackers_->ClearSyncCounter(sess_id);
}

void EventManager::Clear() {
  cat::LockGuard guard(mutex_);
  // Destroys the pools, so pointers from GetEventPool become invalid. Trackers, scheduler and
  // signal stay and apply to pools created afterwards.
  pool_index_.clear();
  if (trackers_) trackers_->ClearSyncCounter(0);
}

void EventManager::Print(uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  EventPool* pool = FindLocked(sess_id, Logger::L_WARNING);
  if (pool != nullptr) pool->Print();
}
