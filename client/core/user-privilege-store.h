// UserPrivilegeStore: what the server reports about the user of a backup
// task, kept in the task's event database: "is_admin" ("1" or "0"), "uid"
// and "group" (the group text below). The update-privilege handler (from a
// UserUpdateEvent) and the pull-event handler (from each "pull_event"
// reply) store the same values in the same form, so either compares equal
// with what the other stored last.
//
// Group text: the number of ids in decimal and one blank, then each id in
// the server's order in decimal followed by one blank: "2 100 101 ", and
// "0 " for none. It is compared as text, so a new order is a change.
//
// A changed group text, when one was stored before, has the task's
// privileges judged anew: every server-side record is pushed again as a
// server file event (EventHelper::RescanACLEventDB) and the local items
// that access rights held back are pushed again
// (EventHelper::ReloadLocalFilteredEvent of "/", FILTERED_ACL). The first
// text stored for a task triggers nothing.
//
// Threads: any; the database and the pools lock for themselves. Log lines
// go to "worker_debug".
#pragma once

#include <string>

#include "client/core/registry.h"
#include "lib/protocol/object.h"

class UserPrivilegeStore {
 public:
  // The group text of `group_ids` (an array of unsigned 32-bit ids; any
  // other value counts as empty).
  static std::string GroupText(const PObject& group_ids);

  // Logs "User is admin '%d'" and stores "1" or "0" under "is_admin". 0, or
  // EVENT_DB_ERR_FAILED after the ERROR line "Failed to update is_admin
  // attribute".
  [[nodiscard]] static int StoreAdminFlag(const Registry::Entry& entry, bool is_admin);

  // Logs "User is uid '%u'" and stores the id (updateUid); its result
  // (EVENT_DB_ERR_FAILED for a task without an event database).
  [[nodiscard]] static int StoreUid(const Registry::Entry& entry, uint32_t uid);

  // Builds the group text, logs "local group = '%s', server_group = '%s'"
  // and, when it differs from the stored one, stores it; when a text was
  // stored before, logs "Group change from '%s' to '%s'" and runs both
  // privilege passes (above). True when the passes ran. A task without an
  // event database stores nothing.
  static bool StoreGroupSet(const Registry::Entry& entry, const PObject& group_ids);
};
