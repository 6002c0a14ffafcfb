// What the folder-scanning syncer handlers (rescan, expand) share: the
// merge context of one folder of the handler's task, and what becomes of
// the event when the folder's local listing fails.
//
// A failed local listing is never taken for an empty folder (that would
// turn every recorded entry into a removal); the event ends with an error
// instead:
//   - the task folder is gone (an unmounted volume, a removed folder):
//     ERR_SYNCFOLDER_MISS, which the error table reports to the GUI as the
//     task's error and retries after its pause, for as long as it lasts;
//   - a folder below the task folder that the engine may not list
//     (ERR_NO_ACCESS_PERM): its path goes to the GUI as a "no_perm_file"
//     record, once for each state of the folder (its stamp is kept as a
//     left-out mark in the task's event database), and the event is done
//     with ERR_NO_ACCESS_PERM: no task error, and the folder waits for its
//     next change or the next rescan;
//   - the folder exists and cannot be read otherwise (an I/O error, or the
//     task folder itself without permission): the task's error
//     (ERR_SYNCFOLDER_MISS for the task folder itself, else ERR_IO) goes
//     to the GUI at the first failure, and the event is
//     retried until it has failed kMaxUnreadableTries times, then given up
//     (done) with a second report. A retried syncer event keeps its id and
//     its place at the top of its priority, so a folder that stays
//     unreadable would otherwise hold back the task's other scans for good.
//     The count travels in the event's content under kFailureCountKey.
//
// Thread contract: the handler's worker thread, during Handle().
#pragma once

#include "client/core/handlers/event-handler.h"
#include "client/core/helpers/three-way-merge-helper.h"
#include "lib/ustring/ustring.h"

namespace FolderScan {

// Failed listings of an unreadable folder after which its event is given up.
inline constexpr int kMaxUnreadableTries = 3;
// The content key of an event's count of failed listings.
inline constexpr const char* kFailureCountKey = "listing_failures";

// The full local path of the task-relative folder `path`: the task's
// local folder for "/", else the local folder followed by `path`.
ustring FullPath(const ustring& local_path, const ustring& path);

// Fills `out` for the folder `path` of the handler's task: a copy of its
// entry and connection, its worker id and abort flag, every listing asked
// for, children listed, an empty scan queue.
void FillMergeContext(EventHandler& handler, const ustring& path, ThreeWayMergeHelper::Context& out);

// Settles the event after the local listing of `path` failed with `rc`
// (negative, not ERR_INT) as the header says; the code for Handle() to
// return. May replace the context's event by a copy with a new count.
[[nodiscard]] int SettleLocalListingFailure(EventHandler& handler, const ustring& path, int rc);

}  // namespace FolderScan
