/*
 * Compares one folder of a task on disk with its database records and files what differs. The
 * event's path is joined to the task's local root and filtered, then both sides are listed, sorted
 * and walked. The walk leaves subfolders in merge_context.scan_queue, and these become new events
 * only after it has ended without interruption.
 */
#include "client/core/handlers/rescan-handler.h"

#include "client/core/handlers/folder-scan-support.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/three-way-merge-helper.h"
#include "client/event-generator.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {
constexpr const char* kLog = "worker_debug";
}  // namespace

int RescanHandler::Handle() {
  SetAbortable(true, static_cast<AbortFilter::Reason>(kAbortReasons));
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const auto* rescan = dynamic_cast<const RescanEvent*>(event.Get());
  // dynamic_cast yields null for an event of another type, so this check has to come before rescan
  // is first used.
  LK_ASSERT(kLog, rescan != nullptr, "RescanHandler got an event that is not a rescan");
  const bool merge_mode = rescan->IsMergeMode();
  const ustring path = rescan->GetPath();
  const int id = GetWorkerId();

  LK_LOG(Logger::L_INFO, kLog, "Syncer (%d): Rescan directory '%s'. (merge_mode: %d)", id, path.c_str_utf8(),
         merge_mode ? 1 : 0);

  const Registry::Entry entry = context.GetEntry();
  const ustring full_path = FolderScan::FullPath(entry.local_path, path);
  if (FilterHelper::IsValidNode(entry.local_path, full_path, entry.sync_temp_file) != 0) return 0;

  ThreeWayMergeHelper::Context merge_context;
  FolderScan::FillMergeContext(*this, path, merge_context);
  ThreeWayMergeHelper helper(merge_context);

  ThreeWayMergeHelper::FileInfoList local_list;
  ThreeWayMergeHelper::FileInfoList db_list;
  int rc = helper.GetLocalFileList(local_list);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Failed to list local files. (code: %d)", id, rc);
    // An abort is passed on as it is, so that a stop request is not settled as a folder that could
    // not be listed.
    if (rc == ERR_INT) return rc;
    return FolderScan::SettleLocalListingFailure(*this, path, rc);
  }
  rc = helper.GetDBFileList(db_list);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Failed to list db files. (code: %d)", id, rc);
    return rc;
  }
  // Both lists get the same order before the walk. One sort of db_list serves two sides, because
  // it is passed as both the records and the server.
  ThreeWayMergeHelper::Sort(local_list);
  ThreeWayMergeHelper::Sort(db_list);

  // The database listing also stands for the server's: every "server"
  // entry equals its record, so only local-side cases arise.
  if (helper.WalkListings(local_list, db_list, db_list, merge_mode) == ERR_INT) {
    LK_LOG(Logger::L_NOTICE, kLog, "Syncer (%d): Interrupted while Rescan on path '%s'", id, path.c_str_utf8());
    return ERR_INT;
  }

  for (const ThreeWayMergeHelper::DirInfo& folder : merge_context.scan_queue) {
    IssueRescanEvent(entry.sess_id, folder.m_path, merge_mode);
  }
  return 0;
}
