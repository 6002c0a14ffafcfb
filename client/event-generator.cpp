/*
 * Each request becomes one heap-allocated event, stamped with session and priority and handed to
 * the SyncerEventManager singleton inside an EventHandle. Functions that take a path run it
 * through PathAccepted before allocating, so a refused path leaves no event behind.
 * PushThreeWayMergeEvent bypasses Issue, which would overwrite the priority it has to keep.
 */
#include "client/event-generator.h"

#include "client/core/syncer-event-manager.h"
#include "client/event/event-handle.h"
#include "lib/log.h"

namespace {

constexpr const char* kComponent = "worker_debug";

bool PathAccepted(const ustring& path, bool allow_empty) {
  // The validity test comes first, so allow_empty cannot let a malformed path through: with true,
  // "" passes and "/\xFF" still fails.
  if (ustring::is_valid(path) && (allow_empty || !path.empty())) return true;
  LK_LOG(Logger::L_WARNING, kComponent, "Invalid character in event path\n");
  return false;
}

// The pool's result: only a merge's first event can be refused (its folder
// not recorded), so the other requests drop it.
int Issue(uint64_t sess_id, UserEvent* event, EventBase::Priority priority) {
  // Session and priority must be in place before the push, after which the event may already be in
  // use elsewhere.
  event->SetSession(sess_id);
  event->SetPriority(priority);
  return SyncerEventManager::GetInstance()->PushEvent(EventHandle(event));
}

}  // namespace

void IssueSyncerInitEvent(uint64_t sess_id) { (void)Issue(sess_id, new InitEvent(), EventBase::PRI_INIT_EVENT); }

void IssueSyncerReloadFilterEvent(uint64_t sess_id, bool merge_mode) {
  (void)Issue(sess_id, new ReloadFilterEvent(merge_mode), EventBase::PRI_RELOAD_FILTER_EVENT);
}

void IssueSyncerUserUpdateEvent(uint64_t sess_id, const PObject& content) {
  (void)Issue(sess_id, new UserUpdateEvent(content), EventBase::PRI_UPDATE_PRIVILEGE_EVENT);
}

int IssueSyncerThreeWayMergeEvent(uint64_t sess_id, const ustring& path, bool merge_mode) {
  if (!PathAccepted(path, false)) return 0;
  auto* event = new ThreeWayMergeEvent(path);
  event->GetContent()["first"] = true;
  if (merge_mode) event->GetContent()["merge_mode"] = true;
  return Issue(sess_id, event, EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST);
}

void IssueSyncerPullEvent(uint64_t sess_id, uint64_t sync_id, bool rescan_later, bool merge_mode) {
  auto* event = new PullEvent(sync_id, rescan_later);
  // With rescan_later the flag is stored even when false; without it the key is absent and reads
  // back as null.
  if (rescan_later) event->GetContent()["merge_mode"] = merge_mode;
  (void)Issue(sess_id, event, EventBase::PRI_PULL_EVENT);
}

void IssueRescanEvent(uint64_t sess_id, const ustring& path, bool merge_mode) {
  if (!PathAccepted(path, true)) return;
  (void)Issue(sess_id, new RescanEvent(path, merge_mode), EventBase::PRI_RESCAN_EVENT);
}

void IssueExpandEvent(uint64_t sess_id, const ustring& path) {
  if (!PathAccepted(path, true)) return;
  (void)Issue(sess_id, new ExpandEvent(path, false), EventBase::PRI_EXPAND_EVENT);
}

int PushThreeWayMergeEvent(uint64_t sess_id, const ThreeWayMergeEvent& event) {
  if (!PathAccepted(event.GetContent()["path"].asString(), false)) return 0;
  // The caller's event is const, so the task id goes on a clone.
  auto* copy = static_cast<UserEvent*>(event.Clone());
  copy->SetSession(sess_id);
  return SyncerEventManager::GetInstance()->PushEvent(EventHandle(copy));
}
