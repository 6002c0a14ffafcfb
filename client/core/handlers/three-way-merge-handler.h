// ThreeWayMergeHandler: the main handler of a ThreeWayMergeEvent. It
// brings one folder tree of a task into agreement by comparing, folder by
// folder, the local disk, the task's event database and the server
// (ThreeWayMergeHelper), and closes the merge.
//
// One merge of a requested folder is carried by three kinds of event, told
// apart by content and priority:
//   first   (62, "first" true): made by the syncer pool from the task's
//           scan_path_table. Handled once with "finish_ready" false: pushes
//           the merge's one final event (for "/" of a task that does not
//           only upload, carrying the server's max sync id read now as
//           "sync_id"), marks itself "finish_ready", then merges its folder.
//           A retried first event ("finish_ready" true) only merges.
//   between (61): one per subfolder the walk queued; merges that folder.
//           "scan_local", "scan_db", "scan_server" (absent: true) choose the
//           listings, "merge_mode" is copied from the event that queued it.
//   final   (60, "final" true): waits (-1) while the task's event pool
//           holds pending server events: the syncer pool keeps it aside
//           until the last of them is handled (at the latest after the
//           error policy's retry delay), without holding the task's
//           syncer slot; then it stores
//           "sync_id" as the task's pull position; when it is done the pool
//           takes the folder's scan path down by one.
// A server below build 4000 cannot merge: the event is marked final and
// finished, so that its scan path is freed.
//
// A listing that fails ends the event with its error (for the local one as
// FolderScan::SettleLocalListingFailure decides): nothing of that folder
// is pushed, nothing becomes a removal.
//
// The server's super node (first event of "/" when the task's remote path
// is not "/") is kept in the config value "super_node" as JSON text and
// compared as text; a change (not the first answer) makes the task judge
// its privileges anew.
//
// Thread contract: one executor task on a background worker uses a
// handler; the task's syncer events run one at a time. Log lines use the
// component "syncer_debug".
#pragma once

#include <cstdint>

#include "client/core/handlers/event-handler.h"
#include "lib/protocol/object.h"

class ThreeWayMergeHandler : public EventHandler {
 public:
  // Servers from this build on can merge.
  static constexpr int32_t kFirstMergeBuild = 4000;
  // A merge of a folder below the merge's first waits while the task's
  // tree holds more file events than this, and looks again after
  // kBacklogWaitMs (see Handle).
  static constexpr size_t kMaxWaitingFileEvents = 100000;
  static constexpr int kBacklogWaitMs = 250;
  static constexpr int kRequestTimeoutSeconds = 90;
  // The abort reasons of a merge: all but a pause.
  static constexpr int kAbortReasons = 29;

  ThreeWayMergeHandler() = default;
  EventHandler* Clone() const override { return CloneAs<ThreeWayMergeHandler>(); }
  // 0 when the event is finished (merged, skipped, or the merge closed);
  // -1 for a final event that waits for server events; otherwise the
  // negative result of ThreeWayMerge or of the failed listing's policy.
  [[nodiscard]] int Handle() override;

  // Compares the event's folder and pushes its subfolders as between
  // events. 0; -1 (ERR_INT) when the abort flag stopped the walk; else the
  // result of UpdateSuperNode or of a listing, unchanged (nothing pushed).
  [[nodiscard]] int ThreeWayMerge(bool merge_mode);
  // "get_max_sync_id" of the task's remote path: 0 with `max_sync_id` set;
  // the request's negative result; -3 for the server code 0x7000, else the
  // converted server code (`max_sync_id` unchanged on failure).
  [[nodiscard]] int GetMaxSyncId(uint64_t& max_sync_id);
  // Stores `sync_id` as the task's pull position: 0 or -3.
  [[nodiscard]] int UpdateMaxSyncId(uint64_t sync_id);
  // Queries the super node of the task's remote path and keeps its text:
  // 0; the request's negative result; -3 for 0x7000 or a reply without
  // "super_node"."node_list"; else the converted server code.
  [[nodiscard]] int UpdateSuperNode();

  // The stored form of a super-node answer: compact JSON (strings escaped).
  static ustring SuperNodeText(const PObject& super_node);

 private:
  enum class FailedListing { kNone, kLocal, kOther };
  [[nodiscard]] int ThreeWayMerge(bool merge_mode, FailedListing* failed);
  // Gives the final `event` back to its pool, to be queued again once the
  // task has no pending server event or after the retry delay
  // (ACTION_KEPT); without a pool, leaves it to the error policy.
  void WaitForServerEvents(const EventHandle& event);
  // Gives a merge of a folder below the first back to its pool for
  // kBacklogWaitMs when the task's tree holds more than
  // kMaxWaitingFileEvents events (ACTION_KEPT): true when it did. Without
  // a pool the merge goes on.
  bool WaitForBacklog(const EventHandle& event);
  // Sends `request` with the abort flag and the time-out; the client's result.
  [[nodiscard]] int SendRequest(const PObject& request, PObject& reply);
};
