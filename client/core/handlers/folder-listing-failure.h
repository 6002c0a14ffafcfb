// FolderListingFailure: what the syncer handlers that list one folder of a
// task (three-way merge, rescan, expand) do when the folder's local listing
// failed. A failed listing is never an empty one: nothing of the folder is
// pushed or removed, the event ends with an error that reaches the GUI, and
// the event is retried or given up:
//
//   - The task folder itself is missing or cannot be opened (unmounted,
//     removed, mode 000): ERR_SYNCFOLDER_MISS, a task error that the error
//     policy reports to the GUI and retries after its pause, for as long
//     as the folder stays away.
//   - Another folder cannot be listed (EACCES, EIO) while the task folder
//     is there: the failure is reported to the GUI as a task error and the
//     event is retried, up to kMaxTries handlings in all; then it is given
//     up (done). A redone syncer event keeps its id and its place on top of
//     its priority, so a folder that stays unreadable would otherwise hold
//     back every other syncer event of the task at or below that priority.
//     The count of failed handlings travels in the event's content as
//     "listing_failures".
//
// Thread contract: called by the handler on its worker thread, from Handle.
#pragma once

#include "client/core/handlers/event-handler.h"

class FolderListingFailure {
 public:
  // Handlings of one event whose listing fails before it is given up.
  static constexpr int kMaxTries = 3;

  // Settles the failed local listing of the handler's event, whose
  // content "path" names the folder; `rc` is the listing's result. Returns
  // the code the handler returns: `rc` unchanged when it is 0 or ERR_INT
  // (an abort is no failure of the folder), ERR_SYNCFOLDER_MISS for a
  // missing task folder, else `rc`, with the event marked done
  // (ACTION_DONE) on its last try. Log lines go to `component`.
  [[nodiscard]] static int Settle(EventHandler& handler, const char* component, int rc);
};
