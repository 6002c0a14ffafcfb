// The refresh of a "pull_event" reply: the user's admin flag, id and
// groups, the task folder's super node and the selective-sync profiles.
// A changed group set or super node has the task's server records and its
// held-back local items judged again; a first stored value only stores.
#include <string>

#include "client/core/event-context.h"
#include "client/core/handlers/pull-event-handler.h"
#include "client/core/handlers/three-way-merge-handler.h"
#include "client/core/helpers/event-helper.h"
#include "client/core/profile-reload.h"
#include "client/core/user-privilege-store.h"
#include "client/event-db.h"
#include "client/event-generator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

}  // namespace

ustring PullEventHandler::SuperNodeText(const PObject& super_node) {
  // One writer for the stored text, so the merge's and the pull's values
  // compare equal when the super node is.
  return ThreeWayMergeHandler::SuperNodeText(super_node);
}

int PullEventHandler::ReloadGroupSet(const PObject& reply) {
  const Registry::Entry& entry = GetContext().GetEntry();
  if (entry.event_db.get() == nullptr) return 0;
  // The same store as the update-privilege handler's, so each compares
  // with what the other stored last.
  if (reply.hasMember("is_admin")) (void)UserPrivilegeStore::StoreAdminFlag(entry, reply["is_admin"].asBool());
  if (reply.hasMember("uid")) (void)UserPrivilegeStore::StoreUid(entry, reply["uid"].asUInt32());
  if (reply.hasMember("group")) (void)UserPrivilegeStore::StoreGroupSet(entry, reply["group"]);
  return 0;
}

int PullEventHandler::ReloadSuperNode(const PObject& reply) {
  if (!reply.hasMember("super_node") || !reply["super_node"].hasMember("node_list")) return 0;
  EventContext& context = GetContext();
  const Registry::Entry& entry = context.GetEntry();
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) return 0;
  const ustring server_super = SuperNodeText(reply["super_node"]);
  ustring local_super;
  if (db->getConfigStrByKey("super_node", local_super) < 0) local_super.clear();
  LK_LOG(Logger::L_DEBUG, kLog, "server_super_str = '%s'", server_super.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "local_super_str = '%s'", local_super.c_str_utf8());
  if (local_super.str() == server_super.str()) return 0;
  (void)db->updateConfigStrByKey("super_node", server_super);
  if (local_super.empty()) return 0;
  LK_LOG(Logger::L_INFO, kLog, "Super node change from '%s' to '%s'", local_super.c_str_utf8(),
         server_super.c_str_utf8());
  EventHelper::RescanACLEventDB(entry);
  EventHelper::ReloadLocalFilteredEvent(entry, "/", FilteredEvent::FILTERED_ACL);
  if (IssueSyncerThreeWayMergeEvent(entry.sess_id, "/", !entry.sync_mode) != 0) {
    // The merge the change needs was not recorded (logged): the old super
    // node goes back, so that the next reply finds the change again.
    (void)db->updateConfigStrByKey("super_node", local_super);
    return ERR_SYS;
  }
  return 0;
}

int PullEventHandler::ReloadServerFilter(const PObject& reply) {
  EventContext& context = GetContext();
  if (!ProfileReload::IsPullReplyChanged(reply, context.GetEntry())) return 0;
  const int rc = ProfileReload::ReloadProfile(context);
  return rc < 0 ? rc : 0;
}
