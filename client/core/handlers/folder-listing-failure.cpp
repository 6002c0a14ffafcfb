/*
 * Decides how an event ends after its folder could not be listed. Success and interruption pass
 * straight through; a missing task folder gets its own code; other failures are counted in the
 * event's content and end the event at the last try. The count lives in the event because a retry
 * is a new handling that keeps no other state.
 */
#include "client/core/handlers/folder-listing-failure.h"

#include "client/core/ui-ipc.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"

int FolderListingFailure::Settle(EventHandler& handler, const char* component, int rc) {
  if (rc >= 0 || rc == ERR_INT) return rc;
  EventContext& context = handler.GetContext();
  const Registry::Entry entry = context.GetEntry();
  EventHandle event = context.GetEvent();
  auto* user_event = dynamic_cast<UserEvent*>(event.Get());
  if (user_event == nullptr) return rc;
  PObject& content = user_event->GetContent();
  const ustring path = content["path"].asString();

  // Tests the task folder, not the folder that failed, and does so before counting: an unmounted
  // task uses up no tries.
  platform::DirReader reader;
  if (reader.Open(entry.local_path.c_str_utf8()) != 0) {
    LK_LOG(Logger::L_ERR, component, "Syncer (%d): Task folder '%s' is missing or unreadable; listing of '%s' waits.",
           handler.GetWorkerId(), entry.local_path.c_str_utf8(), path.c_str_utf8());
    return ERR_SYNCFOLDER_MISS;
  }

  const uint64_t failures = content["listing_failures"].asUInt64() + 1;
  content["listing_failures"] = failures;
  context.SetEvent(event);
  // The error table reports no plain I/O failure to the GUI; this one
  // concerns the user, who can mend the folder's permissions.
  const int never_abort = 0;
  (void)UI_IPC::ReportSessionErrorToUI(entry.conn_id, entry.sess_id, rc, &never_abort);
  // With kMaxTries at 3, counts 1 and 2 return here with the error action untouched; count 3 goes
  // on to ACTION_DONE.
  if (failures < static_cast<uint64_t>(kMaxTries)) {
    LK_LOG(Logger::L_WARNING, component, "Syncer (%d): Failed to list folder '%s' (%d), try %llu of %d.",
           handler.GetWorkerId(), path.c_str_utf8(), rc, static_cast<unsigned long long>(failures), kMaxTries);
    return rc;
  }
  LK_LOG(Logger::L_ERR, component, "Syncer (%d): Failed to list folder '%s' (%d) %d times; give it up.",
         handler.GetWorkerId(), path.c_str_utf8(), rc, kMaxTries);
  handler.SetErrorAction(ACTION_DONE);
  return rc;
}
