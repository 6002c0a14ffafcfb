// PullEventHandler: the main handler of a task's PullEvent. It brings the
// task up to date with the server, one "pull_event" page per event: it
// settles the sync id to pull from (the greater of the stored one and the
// event's "next_sync_id", stored when the event's is greater), asks the
// server for the changes since then, refreshes the user's values, the
// folder's super node and the profiles from the same reply
// (pull-reply-refresh.cpp), pushes each change the event database does
// not hold yet as a server file event and queues the next page. A reply
// whose "next_sync_id" equals the requested one ends the chain: the task
// is subscribed to the long poll again and, with "rescan_later", its
// filters are reloaded and its folder rescanned.
//
// A page waits (-1, a redo by the error policy) while the task is paused
// or its event pool still holds server events that have not been given
// up on (EventManager::GetPendingServerEventCount), so the sync id of a
// page is stored only once its changes were applied: an engine stopped
// mid-page pulls the page again and drops what it already applied.
//
// Server records are outside input: a record whose "path" or
// "rename"."opt" is not a clean task-relative path (a leading "/", no
// empty, "." or ".." component, no NUL or backslash) is dropped with an
// ERROR line, so no later handler sees a name that leaves the folder.
//
// Thread contract: runs on the background executor, one syncer event of a
// task at a time; no state between events.
#pragma once

#include "client/core/handlers/event-handler.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class FileEvent;

class PullEventHandler : public EventHandler {
 public:
  // The text of the task's config value "super_node": the reply's map as
  // JSON (strings escaped).
  static ustring SuperNodeText(const PObject& super_node);

  // A task-relative path as the engine accepts it from the server: "/", or
  // "/" followed by names, none empty, "." or "..", with no NUL byte or
  // backslash anywhere.
  static bool IsCleanServerPath(const ustring& path);

  PullEventHandler() = default;
  EventHandler* Clone() const override { return CloneAs<PullEventHandler>(); }
  // 0 when the pull ran or was dropped (one-way upload); -1 (ERR_INT)
  // while paused or server events are pending; else the first negative
  // code of the steps.
  [[nodiscard]] int Handle() override;

  // Settles the event's "next_sync_id" against the stored sync id (see the
  // top). Always 0.
  [[nodiscard]] int PrepareNextSyncId();
  // The "pull_event" request; the reply in `*response`. The request's
  // negative code unchanged, or for a reply with "error" its converted
  // (negative) code; else the request's result.
  [[nodiscard]] int PullEventFromServer(PObject& response);
  // True when `record`'s "committer"."session_id" is exactly this
  // connection's session.
  bool IsEventServerEcho(const PObject& record);
  // Up to date: subscription, filter reload and rescan; else the page's
  // file events and the next PullEvent. Always 0.
  [[nodiscard]] int ProcessPulledEvents(const PObject& response);

  // The refresh from the reply. The first always 0; the second 0, or
  // ERR_SYS with the stored super node kept when the merge its change needs
  // could not be recorded; the third 0 or the negative result of the
  // profile reload.
  [[nodiscard]] int ReloadGroupSet(const PObject& reply);
  [[nodiscard]] int ReloadSuperNode(const PObject& reply);
  [[nodiscard]] int ReloadServerFilter(const PObject& reply);

 private:
  // The file event of one record, or null (after its ERROR line) for a
  // record whose paths are not clean.
  FileEvent* BuildFileEvent(const PObject& record);
  // Applies the decision table to one built event; true when pushed.
  bool ProcessRecord(const PObject& record, FileEvent* event);
};
