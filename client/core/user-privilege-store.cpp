/*
 * Writes the user's admin flag, uid and groups into a task's event database and starts a rescan
 * when the groups change. The functions keep no state of their own: the stored group text is the
 * memory against which the next report is compared.
 */
#include "client/core/user-privilege-store.h"

#include "client/core/helpers/event-helper.h"
#include "client/event-db.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";

}  // namespace

// The result is never empty, even for no groups ("0 "), so StoreGroupSet can take an empty stored
// text to mean that none was stored.
std::string UserPrivilegeStore::GroupText(const PObject& group_ids) {
  if (!group_ids.isArray()) return "0 ";
  const PObject::array_type& ids = group_ids.asArray();
  std::string text = std::to_string(ids.size()) + " ";
  for (const PObject& id : ids) text += std::to_string(id.asUInt32()) + " ";
  return text;
}

int UserPrivilegeStore::StoreAdminFlag(const Registry::Entry& entry, bool is_admin) {
  LK_LOG(Logger::L_DEBUG, kLog, "User is admin '%d'", is_admin ? 1 : 0);
  shared_pointer<FileEventDB> db = entry.event_db;
  // A task without a database and a failed write end in the same error.
  if (db.get() == nullptr || db->updateConfigStrByKey("is_admin", is_admin ? "1" : "0") < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to update is_admin attribute");
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

int UserPrivilegeStore::StoreUid(const Registry::Entry& entry, uint32_t uid) {
  LK_LOG(Logger::L_DEBUG, kLog, "User is uid '%u'", uid);
  shared_pointer<FileEventDB> db = entry.event_db;
  if (db.get() == nullptr) return EVENT_DB_ERR_FAILED;
  return db->updateUid(uid);
}

bool UserPrivilegeStore::StoreGroupSet(const Registry::Entry& entry, const PObject& group_ids) {
  shared_pointer<FileEventDB> db = entry.event_db;
  if (db.get() == nullptr) return false;
  const std::string server_group = GroupText(group_ids);
  ustring stored;
  // A failed read counts as nothing stored, so it triggers no rescan.
  if (db->getConfigStrByKey("group", stored) < 0) stored = ustring();
  const std::string local_group = stored.str();
  LK_LOG(Logger::L_DEBUG, kLog, "local group = '%s', server_group = '%s'", local_group.c_str(),
         server_group.c_str());
  if (local_group == server_group) return false;
  (void)db->updateConfigStrByKey("group", server_group);
  // The first text stored for a task is no change of privileges.
  if (local_group.empty()) return false;
  // Reached for instance when "2 100 101 " was stored and "1 100 " arrives.
  LK_LOG(Logger::L_INFO, kLog, "Group change from '%s' to '%s'", local_group.c_str(), server_group.c_str());
  EventHelper::RescanACLEventDB(entry);
  EventHelper::ReloadLocalFilteredEvent(entry, "/", FilteredEvent::FILTERED_ACL);
  return true;
}
