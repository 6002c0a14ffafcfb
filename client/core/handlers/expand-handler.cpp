/*
 * Handles one expand event by treating its folder as wholly new: the local listing is walked
 * against empty database and server listings. Handle checks the folder, lists and sorts it, walks
 * the entries, and last issues an expand event for each subfolder. The helper and Handle share
 * merge_context, whose scan_queue carries the subfolders from the walk to the final loop.
 */
#include "client/core/handlers/expand-handler.h"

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

int ExpandHandler::Handle() {
  SetAbortable(true, static_cast<AbortFilter::Reason>(kAbortReasons));
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const auto* expand = dynamic_cast<const ExpandEvent*>(event.Get());
  LK_ASSERT(kLog, expand != nullptr, "ExpandHandler got an event that is not an expand");
  const ustring path = expand->GetContent()["path"].asString();
  const int id = GetWorkerId();

  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Expand directory '%s'.", id, path.c_str_utf8());

  const Registry::Entry entry = context.GetEntry();
  const ustring full_path = FolderScan::FullPath(entry.local_path, path);
  // Checked before any listing, so a path that is not a valid node ends as success and never
  // counts as a failed listing.
  if (FilterHelper::IsValidNode(entry.local_path, full_path, entry.sync_temp_file) != 0) return 0;

  ThreeWayMergeHelper::Context merge_context;
  FolderScan::FillMergeContext(*this, path, merge_context);
  ThreeWayMergeHelper helper(merge_context);

  ThreeWayMergeHelper::FileInfoList local_list;
  const int rc = helper.GetLocalFileList(local_list);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Failed to list local files. (code: %d)", id, rc);
    // An interruption must return before the settling, which counts every code it gets as a failed
    // try: three aborts would otherwise give up a readable folder.
    if (rc == ERR_INT) return rc;
    return FolderScan::SettleLocalListingFailure(*this, path, rc);
  }
  ThreeWayMergeHelper::Sort(local_list);

  // Empty database and server listings: every entry is a local creation,
  // so the merge flag is never read.
  const ThreeWayMergeHelper::FileInfoList none;
  if (helper.WalkListings(local_list, none, none, true) == ERR_INT) {
    LK_LOG(Logger::L_NOTICE, kLog, "Syncer (%d): Interrupted while Expand on path '%s'", id, path.c_str_utf8());
    return ERR_INT;
  }

  // Reached only after an uninterrupted walk, so an aborted run issues no expand event here.
  for (const ThreeWayMergeHelper::DirInfo& folder : merge_context.scan_queue) {
    IssueExpandEvent(entry.sess_id, folder.m_path);
  }
  return 0;
}
