// The expand-delete handlers: when a whole folder disappears on one side,
// the engine does not trust one removal event for it. An expand-delete
// event is pushed for the folder instead, and one of these handlers turns
// it into events for the folder's direct children.
//
//   ExpandLocalDeleteHandler   (local source) lists the folder on disk and
//       its rows in the event database and pushes an event per difference:
//       uploads for what is new or changed, removals for what is gone. The
//       events are pushed only once both listings are complete, so an
//       aborted or failed listing pushes nothing. A folder that exists but
//       cannot be listed fails the event (ERR_IO): it is never taken for
//       empty; only a folder that is gone lists as empty.
//   ExpandServerDeleteHandler  (server source) pushes a server removal for
//       every direct child the database holds with a sync id not above the
//       event's, as it walks.
//
// Both then leave a CreateDirSelfEventCallback on the context.
// Thread contract: one worker thread, one event (EventHandler); the abort
// flag is tested before every folder entry.
#pragma once

#include "client/core/handlers/event-handler.h"
#include "client/flist.h"
#include "lib/ustring/ustring.h"

class ExpandLocalDeleteHandler : public EventHandler {
 public:
  EventHandler* Clone() const override { return CloneAs<ExpandLocalDeleteHandler>(); }
  // 0; ERR_INT when interrupted; ERR_IO when the folder cannot be listed.
  [[nodiscard]] int Handle() override;
  // The event asks for a local sub-folder rescan.
  bool FilterEvent() override;

  // Adds the folder's own entries (files, folders, links; never the
  // working folder) to `flist`. 0 at the end (a gone folder gives an empty
  // list); ERR_INT when the abort flag stopped it; ERR_IO when the folder
  // exists and cannot be listed.
  [[nodiscard]] int BuildLocalFileListWithoutResursive(const ustring& path, FileList& flist);
};

class ExpandServerDeleteHandler : public EventHandler {
 public:
  EventHandler* Clone() const override { return CloneAs<ExpandServerDeleteHandler>(); }
  // 0, or ERR_INT when interrupted (the removals pushed so far stay pushed).
  [[nodiscard]] int Handle() override;
  // The event asks for a server sub-folder rescan.
  bool FilterEvent() override;
};
