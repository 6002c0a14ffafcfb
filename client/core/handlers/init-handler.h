// InitHandler: the main handler of a task's InitEvent, its first syncer
// work after its registry entry was made. It checks that the task's event
// database answers, refreshes the user's privileges, group set and
// selective-sync profiles from servers above build 4099 (a UserUpdateEvent
// with what the server answered), re-arms the merges that the task's
// scan_path_table still holds, and starts the task by its sync direction:
// a pull from sync id 0 followed by a rescan (two-way), a rescan of "/"
// (one-way upload) or a pull alone (one-way download). Every merge flag
// it issues is the negation of the task's sync_mode.
//
// Thread contract: one executor task on a background worker uses a
// handler. Log lines use the component "worker_debug"; the login token is
// left out of the logged request.
#pragma once

#include <cstdint>

#include "client/core/handlers/event-handler.h"
#include "lib/protocol/object.h"

class InitHandler : public EventHandler {
 public:
  // Servers above this build answer "query_user_info" for the task.
  static constexpr int32_t kLastBuildWithoutUserQuery = 4099;
  static constexpr int kRequestTimeoutSeconds = 90;

  InitHandler() = default;
  EventHandler* Clone() const override { return CloneAs<InitHandler>(); }
  // 0 when the first syncer event was issued; -3 when the sync id cannot
  // be read or the scan paths cannot be re-armed; the negative result of
  // UpdateConnectionInfo (nothing issued, nothing re-armed).
  [[nodiscard]] int Handle() override;

  // Queries the user and issues a UserUpdateEvent with what the reply
  // holds (nothing when it holds none of it). 0, or QueryUserInfo's code.
  [[nodiscard]] int UpdateConnectionInfo();
  // One "query_user_info" request: 0 with the reply in `response`; the
  // request's negative result; or the converted code of the reply's
  // "error".
  [[nodiscard]] int QueryUserInfo(PObject& response);

  // The first element of `list` whose "view_id" (unsigned 64-bit) equals
  // `view_id`, or a null value.
  static PObject MatchOne(uint64_t view_id, const PObject& list);
};
