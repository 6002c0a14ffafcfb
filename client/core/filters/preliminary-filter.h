// PreliminaryFilter: the first handler of every file-event chain. Before
// the main handler runs it drops what must not reach the server or the
// local folder: a local event on the task's root folder, any event of a
// paused task (tried again later), every event while the task's local
// folder is gone or unreadable, events below the top level of a task that
// does not recurse, and symbolic links. A rule that applies ends the main
// chain (Handle returns -1) and leaves an action, or the error -17, for the
// error handler.
#pragma once

#include "client/core/connection.h"
#include "client/core/handlers/event-handler.h"
#include "client/core/registry.h"
#include "client/event/event-handle.h"

class PreliminaryFilter : public EventHandler {
 public:
  PreliminaryFilter() = default;
  ~PreliminaryFilter() override = default;

  EventHandler* Clone() const override;
  // -1 when a rule applied, else 0.
  int Handle() override;

  // Each rule: true when it applies (the event is to be dropped).
  bool FilterLocalRootEvent(const EventHandle& event, const Registry::Entry& entry);
  bool FilterPauseSession(const EventHandle& event, const Registry::Entry& entry);
  bool FilterLocalWatchNotExist(const EventHandle& event, const Registry::Entry& entry);
  bool FilterEventForNoRecursive(const EventHandle& event, const Registry::Entry& entry);
  // `connection_info` is not consulted.
  bool FilterSymbolicLink(const EventHandle& event, const ustring& full_path, const ConnectionInfo& connection_info);
};
