// RescanHandler: the main handler of a RescanEvent. It compares one folder
// of a backup task on disk with what the task's event database recorded
// for it, through the three-way merge helper with the database listing
// standing in for the server's (no server request is made), and so pushes
// an upload for every local addition or change and, for a recorded entry
// gone from disk, a removal on the server (or, in merge mode, a download
// of the recorded state). Every subfolder the comparison queues becomes a
// rescan event of its own with the same merge mode, so a rescan of "/"
// walks the whole tree one folder per event.
//
// Event content: "path" (task-relative folder, "/" or /a/b) and
// "merge_mode" (bool). A local listing that fails is never taken for an
// empty folder: see folder-scan-support.h for what becomes of the event.
//
// Thread contract: one background worker, one event (EventHandler);
// abortable for every reason but a pause.
#pragma once

#include "client/core/handlers/event-handler.h"

class RescanHandler : public EventHandler {
 public:
  // Abort reasons the handler accepts: REASON_MODIFIED, REASON_RELOAD,
  // REASON_REMOVE and REASON_SHUTDOWN.
  static constexpr int kAbortReasons = 29;

  EventHandler* Clone() const override { return CloneAs<RescanHandler>(); }
  // 0: compared and the subfolders issued, or not a valid node (nothing
  // done); -1 when aborted; the local listing's failure as settled by
  // FolderScan::SettleLocalListingFailure; -3 when the database listing
  // failed.
  [[nodiscard]] int Handle() override;
};
