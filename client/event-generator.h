// The event generator: free functions through which the engine asks for a
// backup task's syncer work. Each builds one syncer event, gives it the
// task's id and its priority, and pushes it into the task's syncer pool
// (SyncerEventManager). They keep no state and hold no lock of their own;
// any thread may call them.
//
// Rescan, expand and merge requests check their path first: a path that is
// not valid UTF-8 (and, for merges, an empty path) is dropped with the
// WARNING "Invalid character in event path" under "worker_debug".
#pragma once

#include <cstdint>

#include "client/event/user-event.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

void IssueSyncerInitEvent(uint64_t sess_id);
void IssueSyncerReloadFilterEvent(uint64_t sess_id, bool merge_mode);
// `content`: the changed privileges, group set or profile from the server.
void IssueSyncerUserUpdateEvent(uint64_t sess_id, const PObject& content);
// The first event of a merge of `path` ("first" true, "merge_mode" true
// only when `merge_mode`). 0 (also for a path dropped as above), or
// EVENT_DB_ERR_FAILED when the task's event database refused to record the
// folder (logged): that merge does not run unless it is asked for again.
[[nodiscard]] int IssueSyncerThreeWayMergeEvent(uint64_t sess_id, const ustring& path, bool merge_mode);
// "merge_mode" is set only when `rescan_later`.
void IssueSyncerPullEvent(uint64_t sess_id, uint64_t sync_id, bool rescan_later, bool merge_mode);
void IssueRescanEvent(uint64_t sess_id, const ustring& path, bool merge_mode);
void IssueExpandEvent(uint64_t sess_id, const ustring& path);
// Pushes a copy of `event` (its priority and content unchanged) for the
// task, after the check of its content "path". Results as above.
[[nodiscard]] int PushThreeWayMergeEvent(uint64_t sess_id, const ThreeWayMergeEvent& event);
