// UpdatePrivilegeHandler: the main handler of a UserUpdateEvent, issued by
// the long poll when the server reports changed privileges or profiles and
// by the init handler after it refreshed the user's information. It stores
// the user's administrator flag, user id and group text in the task's
// event database (UserPrivilegeStore: a changed group text has every
// privilege decision of the task taken anew), then reloads the task's
// selective-sync profiles when their digest differs from the server's
// (ProfileReload).
//
// The steps are independent: a failure of one does not stop the next.
// Handle returns 0, or the negative result of the profile reload (which the
// chain's error policy retries); a positive reload result counts as 0.
//
// Threads: a background worker of the scheduler, one syncer event of a task
// at a time. Registers for no abort reason.
#pragma once

#include "client/core/handlers/event-handler.h"
#include "lib/protocol/object.h"

class UpdatePrivilegeHandler : public EventHandler {
 public:
  UpdatePrivilegeHandler() = default;
  ~UpdatePrivilegeHandler() override = default;

  EventHandler* Clone() const override { return CloneAs<UpdatePrivilegeHandler>(); }
  [[nodiscard]] int Handle() override;

  // The profile operations on this handler's event and context (see
  // client/core/profile-reload.h).
  bool IsProfileChanged();
  [[nodiscard]] int ReloadProfile();
  [[nodiscard]] int UpdateProfile(PObject& reply);
  [[nodiscard]] int UpdateOnWriteProfile(PObject& reply);
  void CleanProfile(PObject& reply);
};
