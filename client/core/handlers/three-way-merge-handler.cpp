/*
 * Carries a three-way merge from its first event through its subfolders to its closing step.
 * Handle sorts events by their content flags, and ThreeWayMerge lists and walks one folder, then
 * pushes a further event for each queued subfolder. State passes between events only through their
 * content, the task's event database and the pools. The max sync id is read before anything is
 * listed and stored only when no server event is pending. An event that has to wait is handed back
 * to its pool, so the worker is not blocked meanwhile.
 */
#include "client/core/handlers/three-way-merge-handler.h"

#include <memory>

#include "client/core/event-manager.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/handlers/folder-scan-support.h"
#include "client/core/helpers/event-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/three-way-merge-helper.h"
#include "client/core/protocol-client.h"
#include "client/core/syncer-event-manager.h"
#include "client/event-generator.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

constexpr const char* kLog = "syncer_debug";
// The server's "unknown failure" of these two requests; the engine's
// ERR_SYS, not the converted code.
constexpr uint32_t kServerSystemError = 0x7000;

// A flag of a between event's content: absent means true.
bool FlagOrTrue(const PObject& content, const char* key) {
  return content.hasMember(key) ? content[key].asBool() : true;
}

// The system error is picked out before the conversion because it must come back as ERR_SYS. Other
// codes go through the table, so an access denial, for example, becomes ERR_PERMISS.
[[nodiscard]] int ServerErrorCode(uint32_t code) {
  return code == kServerSystemError ? ERR_SYS : ProtoResp2ErrorCode(code);
}

}  // namespace

// This text is both what is stored and what later answers are compared with, so changing its
// format would make an unchanged super node look changed once for every task that has one stored.
ustring ThreeWayMergeHandler::SuperNodeText(const PObject& super_node) {
  return ustring(PObjectToJsonLine(super_node));
}

int ThreeWayMergeHandler::Handle() {
  SetAbortable(true, static_cast<AbortFilter::Reason>(kAbortReasons));
  EventContext& context = GetContext();
  const Registry::Entry entry = context.GetEntry();
  // GetEvent hands out a copy: changes go back with SetEvent.
  EventHandle event = context.GetEvent();
  // The cast is unchecked, so this handler must be bound to merge events only. The reference
  // content points into the event held by the local handle and is valid as long as that handle
  // keeps it.
  auto* merge_event = static_cast<ThreeWayMergeEvent*>(event.Get());
  PObject& content = merge_event->GetContent();
  const ustring path = content["path"].asString();
  LK_LOG(Logger::L_INFO, kLog, "Three-Way-Merge Handler on path '%s'.", path.c_str_utf8());

  // Build 3999 ends here and build 4000 goes on. The test comes before any request or push, so an
  // old server is asked for no listing and no separate final event is queued.
  if (context.GetConnectionInfo().version_info.build_number < kFirstMergeBuild) {
    LK_LOG(Logger::L_WARNING, kLog, "Server doesn't support three way merge. ignore it.");
    content["final"] = true;
    context.SetEvent(event);
    return 0;
  }

  // The flags give four routes. First without finish_ready prepares the merge and then compares,
  // first with finish_ready only compares, final closes the merge, and an event with none of them
  // compares a subfolder.
  const bool is_first = content["first"].asBool();
  const bool finish_ready = is_first && content["finish_ready"].asBool();
  if (is_first && !finish_ready) {
    LK_LOG(Logger::L_INFO, kLog, "Session #%llu start three-way merge.",
           static_cast<unsigned long long>(entry.sess_id));
    ThreeWayMergeEvent final_event(path);
    final_event.SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL);
    final_event.GetContent()["final"] = true;
    // The id is read before any listing, so it marks the start of the merge. Ids the server hands
    // out later, including those for this merge's own uploads, lie above it and are not covered by
    // the stored position.
    if (path == ustring("/") && entry.sync_direction != ONE_WAY_UPLOAD) {
      uint64_t max_sync_id = 0;
      const int rc = GetMaxSyncId(max_sync_id);
      if (rc < 0) {
        // Failure here does not stop the merge. The final event then carries no sync_id, and the
        // closing step leaves the pull position as it was.
        LK_LOG(Logger::L_WARNING, kLog, "Failed to get max sync id. (error=%d)", rc);
      } else {
        final_event.GetContent()["sync_id"] = max_sync_id;
      }
    }
    // The mark is written back before the folder is compared. If the comparison fails and the
    // event is retried, it skips this block, so no second final event is pushed and the max sync
    // id is not requested again.
    content["finish_ready"] = true;
    context.SetEvent(event);
    // Only a merge's first event can be refused; a final one is queued.
    (void)PushThreeWayMergeEvent(entry.sess_id, final_event);
  } else if (!is_first && content["final"].asBool()) {
    // Server events given up on are retried on their own and do not hold
    // the merge back, as they do not hold the next pull.
    const size_t pending = EventManager::getInstance().GetPendingServerEventCount(entry.sess_id);
    if (pending > 0) {
      LK_LOG(Logger::L_DEBUG, kLog, "session '%llu' still has %d server events. wait for it.",
             static_cast<unsigned long long>(entry.sess_id), static_cast<int>(pending));
      WaitForServerEvents(event);
      // ERR_INT keeps the event from counting as finished. The sync id below is not stored while
      // server events are pending.
      return ERR_INT;
    }
    LK_LOG(Logger::L_INFO, kLog, "session #%llu is up-to-date, mark three-way merge done.",
           static_cast<unsigned long long>(entry.sess_id));
    // The member is absent for a subfolder merge and after a failed request, so presence has to be
    // tested; a missing value must not be stored as a position.
    if (content.hasMember("sync_id") && entry.sync_direction != ONE_WAY_UPLOAD) {
      const int rc = UpdateMaxSyncId(content["sync_id"].asUInt64());
      if (rc < 0) LK_LOG(Logger::L_WARNING, kLog, "Failed to update sync id. (error=%d)", rc);
    }
    return 0;
  }

  // Final events have already returned, so only subfolder events are held back here. It is checked
  // before any listing, so a waiting folder files nothing.
  if (!is_first && WaitForBacklog(event)) return ERR_INT;

  const ustring full_path = FolderScan::FullPath(entry.local_path, path);
  // A filtered folder finishes with 0. For a first event the final event is already queued by now,
  // so the merge still gets closed.
  if (FilterHelper::IsValidNode(entry.local_path, full_path, entry.sync_temp_file) != 0) return 0;

  FailedListing failed = FailedListing::kNone;
  int rc = ThreeWayMerge(content["merge_mode"].asBool(), &failed);
  if (rc < 0) {
    LK_LOG(Logger::L_NOTICE, kLog, "Interrupted while three way merge on path. '%s'", path.c_str_utf8());
    // Only a failed local listing goes through the folder policy. Errors from the database, the
    // server or the super node query are returned unchanged.
    if (failed == FailedListing::kLocal) rc = FolderScan::SettleLocalListingFailure(*this, path, rc);
    return rc;
  }
  // A positive listing result is no success either: nothing was compared.
  return rc > 0 ? ERR_SYS : 0;
}

void ThreeWayMergeHandler::WaitForServerEvents(const EventHandle& event) {
  // The pool keeps the event out of its queue until the task's last pending
  // server event is handled, or the error table's retry delay passes; the
  // task's syncer slot is free meanwhile, and the merge ends as soon as it
  // may instead of a whole retry later. Without a pool (a direct call) the
  // error table's retry does it.
  CustomEventChannel* pool = event.GetEventChannel();
  // Both ways out leave the error action untouched, so the ERR_INT returned by Handle is then
  // treated by the ordinary error policy.
  if (pool == nullptr || pool->RedoEventAfter(event, ErrorHandler::kRedoDelayMs) == 0) return;
  // Set only once the pool has accepted the event, since it says that the event is already being
  // kept.
  GetContext().SetErrorAction(ACTION_KEPT);
  const uint64_t sess_id = event.GetSession();
  // The callback is registered after the pool holds the event, so there is something to release.
  // It copies sess_id because it may run after this handler is gone.
  EventManager::getInstance().WhenServerEventsSettle(
      sess_id, [sess_id] { SyncerEventManager::GetInstance()->ReleaseDelayedEvents(sess_id); });
}

bool ThreeWayMergeHandler::WaitForBacklog(const EventHandle& event) {
  // A merge lists a folder and files an event for every file to upload in
  // it, much faster than the workers upload them: over a tree of a million
  // files the merge ran far ahead, and the waiting events (about 560 bytes
  // each in the tree) took most of the engine's memory. Folders wait while
  // there is plenty to do; the workers never run dry, and the merge still
  // ends after its last folder, since the pool hands out nothing behind a
  // delayed event meanwhile (the final step among it).
  const uint64_t sess_id = event.GetSession();
  // The limit itself still passes: with 100000 events the folder is merged, with 100001 it waits.
  if (EventManager::getInstance().GetTotalEventCount(sess_id) <= kMaxWaitingFileEvents) return false;
  CustomEventChannel* pool = event.GetEventChannel();
  // If the pool does not take the event, the merge goes on despite the backlog instead of leaving
  // the event with no one to queue it again.
  if (pool == nullptr || pool->RedoEventAfter(event, kBacklogWaitMs) == 0) return false;
  LK_LOG(Logger::L_DEBUG, kLog, "session #%llu has over %zu file events waiting; the merge waits.",
         static_cast<unsigned long long>(sess_id), kMaxWaitingFileEvents);
  GetContext().SetErrorAction(ACTION_KEPT);
  return true;
}

int ThreeWayMergeHandler::ThreeWayMerge(bool merge_mode) { return ThreeWayMerge(merge_mode, nullptr); }

int ThreeWayMergeHandler::ThreeWayMerge(bool merge_mode, FailedListing* failed) {
  FailedListing unused = FailedListing::kNone;
  // Binding to a local when the caller passed null lets the code below record the failing side
  // without testing the pointer each time.
  FailedListing& failed_listing = failed != nullptr ? *failed : unused;
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const PObject& content = static_cast<const ThreeWayMergeEvent*>(event.Get())->GetContent();

  ThreeWayMergeHelper::DirInfo dir;
  dir.m_path = content["path"].asString();
  dir.m_scan_local = FlagOrTrue(content, "scan_local");
  dir.m_scan_db = FlagOrTrue(content, "scan_db");
  dir.m_scan_server = FlagOrTrue(content, "scan_server");
  dir.m_root_only = false;

  ThreeWayMergeHelper::Context merge;
  FolderScan::FillMergeContext(*this, dir.m_path, merge);
  ThreeWayMergeHelper helper(merge);

  // Only a first event can compare the folder alone. A first event for /d with no root_only
  // compares /d itself and queues /d again; that second event, not being first, compares the
  // children.
  if (content["first"].asBool()) {
    dir.m_root_only = FlagOrTrue(content, "root_only");
    // This runs ahead of the listings, so a changed super node is dealt with before the folder is
    // compared. On failure nothing has been listed or pushed yet.
    if (dir.m_path == ustring("/") && merge.entry.remote_path != ustring("/")) {
      const int rc = UpdateSuperNode();
      if (rc < 0) {
        failed_listing = FailedListing::kOther;
        return rc;
      }
    }
  }
  merge.current_dir_info = dir;

  ThreeWayMergeHelper::FileInfoList local_list;
  ThreeWayMergeHelper::FileInfoList db_list;
  ThreeWayMergeHelper::FileInfoList server_list;
  // A side that is switched off keeps an empty list. A listing that fails returns instead, so that
  // it cannot pass for an empty folder and turn records into removals.
  if (dir.m_scan_local) {
    const int rc = helper.GetLocalFileList(local_list);
    if (rc != 0) {
      failed_listing = FailedListing::kLocal;
      return rc;
    }
    ThreeWayMergeHelper::Sort(local_list);
  }
  if (dir.m_scan_db) {
    const int rc = helper.GetDBFileList(db_list);
    if (rc != 0) {
      failed_listing = FailedListing::kOther;
      return rc;
    }
    ThreeWayMergeHelper::Sort(db_list);
  }
  if (dir.m_scan_server) {
    const int rc = helper.GetServerFileList(server_list);
    if (rc == 0) {
      ThreeWayMergeHelper::Sort(server_list);
    } else if (rc == ERR_PERMISS) {
      LK_LOG(Logger::L_WARNING, kLog, "No permission to list server. Use db list directly.");
      // The records are already sorted, so the copy needs no sort. With the server side equal to
      // the records, nothing appears changed or removed there: an unchanged, recorded x.txt files
      // no event.
      server_list = db_list;
    } else if (rc == ERR_QUERY_PATH_NOT_FOUND) {
      // The server list stays empty on purpose, so recorded entries count as gone from the server.
      // The same unchanged x.txt now files one server event.
      LK_LOG(Logger::L_WARNING, kLog,
             "Get server list failed because node is deleted by someone. Treat as null list");
    } else {
      failed_listing = FailedListing::kOther;
      return rc;
    }
  }

  const int walk = helper.WalkListings(local_list, db_list, server_list, merge_mode);
  // Returning before the queue is drained means that a stopped walk creates no subfolder events.
  if (walk != 0) return walk;

  const uint64_t sess_id = merge.entry.sess_id;
  while (!merge.scan_queue.empty()) {
    // Copied, not referenced, because pop_front destroys the front element while its fields are
    // still needed below.
    const ThreeWayMergeHelper::DirInfo next = merge.scan_queue.front();
    merge.scan_queue.pop_front();
    ThreeWayMergeEvent between(next.m_path);
    // This priority, 61, lies above the final event's 60, which lets subfolders go ahead of the
    // final event although that one was pushed earlier.
    between.SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN);
    PObject& between_content = between.GetContent();
    between_content["scan_local"] = next.m_scan_local;
    between_content["scan_db"] = next.m_scan_db;
    between_content["scan_server"] = next.m_scan_server;
    between_content["root_only"] = next.m_root_only;
    between_content["merge_mode"] = merge_mode;
    // Only a merge's first event can be refused; one between is queued.
    (void)PushThreeWayMergeEvent(sess_id, between);
  }
  return 0;
}

int ThreeWayMergeHandler::SendRequest(const PObject& request, PObject& reply) {
  EventContext& context = GetContext();
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  // The flag must be set before the request starts, so that an abort can reach a call that may
  // otherwise last up to the time-out of 90 seconds.
  client->SetAbortFlag(context.GetAbortFlagValue());
  return client->Request(request, reply, kRequestTimeoutSeconds);
}

int ThreeWayMergeHandler::GetMaxSyncId(uint64_t& max_sync_id) {
  EventContext& context = GetContext();
  const Registry::Entry entry = context.GetEntry();
  PObject request;
  context.GetProtocolFactory().BuildProtocol("get_max_sync_id", request);
  request["path"] = entry.remote_path;
  PObject reply;
  const int rc = SendRequest(request, reply);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Get_max_sync_id failed '%s' with view id '%llu' node id '%llu' remote path '%s'.",
           entry.remote_path.c_str_utf8(), static_cast<unsigned long long>(entry.view_id),
           static_cast<unsigned long long>(entry.node_id), entry.remote_path.c_str_utf8());
    return rc;
  }
  // A request that went through can still carry a refusal inside the reply, so rc alone does not
  // prove success.
  if (reply.hasMember("error")) {
    const uint32_t code = reply["error"]["code"].asUInt32();
    LK_LOG(Logger::L_ERR, kLog, "Failed to get max sync id. (code: %d, reason: %s)", static_cast<int>(code),
           reply["error"]["reason"].asString().c_str_utf8());
    return ServerErrorCode(code);
  }
  const uint64_t value = reply["max_sync_id"].asUInt64();
  LK_LOG(Logger::L_DEBUG, kLog, "GetMaxSyncId: %llu", static_cast<unsigned long long>(value));
  // The output is written only here, after both failure checks, so a caller's value survives every
  // error return.
  max_sync_id = value;
  return 0;
}

int ThreeWayMergeHandler::UpdateMaxSyncId(uint64_t sync_id) {
  const int rc = GetContext().GetEventDatabaseSafe()->setSyncId(sync_id);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ThreeWayMergeHelper: Failed to update sync_id. (code: %d)", rc);
    return ERR_SYS;
  }
  return 0;
}

int ThreeWayMergeHandler::UpdateSuperNode() {
  EventContext& context = GetContext();
  const Registry::Entry entry = context.GetEntry();
  PObject request;
  context.GetProtocolFactory().BuildProtocol("query_node", request);
  request["path"] = entry.remote_path;
  request["get_node_info"] = false;
  request["get_super_node"] = true;
  request["sync_id"] = static_cast<uint64_t>(0);
  PObject reply;
  const int rc = SendRequest(request, reply);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "query super node failed '%s' with view id '%llu' node id '%llu' remote path '%s'.",
           entry.remote_path.c_str_utf8(), static_cast<unsigned long long>(entry.view_id),
           static_cast<unsigned long long>(entry.node_id), entry.remote_path.c_str_utf8());
    return rc;
  }
  if (reply.hasMember("error")) {
    const uint32_t code = reply["error"]["code"].asUInt32();
    LK_LOG(Logger::L_ERR, kLog, "Failed to query super node. (code: %d, reason: %s)", static_cast<int>(code),
           reply["error"]["reason"].asString().c_str_utf8());
    return ServerErrorCode(code);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "GetSuperNode: %s", reply.toString().c_str_utf8());
  // An incomplete answer is rejected before the stored text is touched; saving it would make the
  // next good answer look like a change.
  if (!reply.hasMember("super_node") || !reply["super_node"].hasMember("node_list")) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid super node response. %s", reply.toString().c_str_utf8());
    return ERR_SYS;
  }

  const ustring server_text = SuperNodeText(reply["super_node"]);
  FileEventDB* db = context.GetEventDatabaseSafe();
  ustring local_text;
  // A failed read is treated like an empty value. The server's text is then stored as a first
  // answer, without judging the records again.
  if (db->getConfigStrByKey("super_node", local_text) < 0) local_text.clear();
  LK_LOG(Logger::L_DEBUG, kLog, "server_super_str = '%s'", server_text.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "local_super_str = '%s'", local_text.c_str_utf8());
  // From nothing to A, the text is only stored; from A to A, nothing happens; from A to B, the
  // text is stored and the records are judged again.
  if (server_text != local_text) {
    (void)db->updateConfigStrByKey("super_node", server_text);
    if (!local_text.empty()) {
      LK_LOG(Logger::L_INFO, kLog, "Super node change from '%s' to '%s'", local_text.c_str_utf8(),
             server_text.c_str_utf8());
      // Recorded items are filed again as server events, so that files synced under the old
      // privileges are checked against the new ones.
      EventHelper::RescanACLEventDB(entry);
      EventHelper::ReloadLocalFilteredEvent(entry, "/", FilteredEvent::FILTERED_ACL);
    }
  }
  return 0;
}
