// ReloadFilterHandler: the main handler of a ReloadFilterEvent (the GUI's
// "reload_session", a pull that caught up with the server, reloaded
// selective-sync profiles). It re-applies the task's filters with
// ReplaceFilter (client/core/filter-utils.h) in the event's merge mode.
//
// A failed reload is logged and reported to the GUI as a task error
// (ERR_SYS); the event is done either way (Handle returns 0), since a
// rerun would meet the same filters: the next reload event retries.
//
// Threads: a background worker of the scheduler, one syncer event of a task
// at a time. Registers for no abort reason.
#pragma once

#include "client/core/handlers/event-handler.h"

class ReloadFilterHandler : public EventHandler {
 public:
  ReloadFilterHandler() = default;
  ~ReloadFilterHandler() override = default;

  EventHandler* Clone() const override { return CloneAs<ReloadFilterHandler>(); }
  // Always 0.
  [[nodiscard]] int Handle() override;
};
