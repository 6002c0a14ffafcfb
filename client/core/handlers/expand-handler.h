// ExpandHandler: the main handler of an ExpandEvent. It turns a local
// folder that is new to the backup task into upload work: every entry of
// the folder on disk, files and folders alike, gets an upload event
// (through the three-way merge helper with empty database and server
// listings, so every entry is a local creation), and every subfolder
// becomes an expand event of its own, one folder per event. The event
// database is not read.
//
// Event content: "path" (task-relative folder, "/" or /a/b); "sync_mode"
// is not read. A local listing that fails is settled as
// folder-scan-support.h says.
//
// Thread contract: one background worker, one event (EventHandler);
// abortable for every reason but a pause.
#pragma once

#include "client/core/handlers/event-handler.h"

class ExpandHandler : public EventHandler {
 public:
  // REASON_MODIFIED, REASON_RELOAD, REASON_REMOVE and REASON_SHUTDOWN.
  static constexpr int kAbortReasons = 29;

  EventHandler* Clone() const override { return CloneAs<ExpandHandler>(); }
  // 0: every entry handed on and the subfolders issued, or not a valid
  // node (nothing done); -1 when aborted; the local listing's failure as
  // settled by FolderScan::SettleLocalListingFailure.
  [[nodiscard]] int Handle() override;
};
