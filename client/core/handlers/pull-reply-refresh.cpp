// The refresh of a "pull_event" reply: the user's admin flag, id and
// groups, the task folder's super node and the selective-sync profiles.
// A changed group set or super node has the task's server records and its
// held-back local items judged again; a first stored value only stores.
#include <json/json.h>

#include <mutex>
#include <string>

#include "client/core/event-context.h"
#include "client/core/handlers/pull-event-handler.h"
#include "client/core/helpers/event-helper.h"
#include "client/event-db.h"
#include "client/event-generator.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";

std::mutex& ProfileHooksMutex() {
  static std::mutex mutex;
  return mutex;
}

PullEventHandler::ProfileHooks& ProfileHooksSlot() {
  static PullEventHandler::ProfileHooks hooks;  // guarded by ProfileHooksMutex()
  return hooks;
}

PullEventHandler::ProfileHooks GetProfileHooks() {
  std::lock_guard<std::mutex> guard(ProfileHooksMutex());
  return ProfileHooksSlot();
}

Json::Value JsonOf(const PObject& value) {
  if (value.isMap()) {
    Json::Value out(Json::objectValue);
    for (const auto& [key, member] : value.asMap()) out[key.str()] = JsonOf(member);
    return out;
  }
  if (value.isArray()) {
    Json::Value out(Json::arrayValue);
    for (const PObject& element : value.asArray()) out.append(JsonOf(element));
    return out;
  }
  if (value.isInteger()) return Json::Value(static_cast<Json::UInt64>(value.asUInt64()));
  if (value.isString()) return Json::Value(value.asStringRef().str());
  return Json::Value();
}

}  // namespace

void PullEventHandler::SetProfileHooks(ProfileHooks hooks) {
  std::lock_guard<std::mutex> guard(ProfileHooksMutex());
  ProfileHooksSlot() = std::move(hooks);
}

ustring PullEventHandler::GroupText(const PObject& groups) {
  std::string text;
  size_t count = 0;
  std::string ids;
  if (groups.isArray()) {
    for (const PObject& group : groups.asArray()) {
      ids += std::to_string(group.asUInt32()) + " ";
      ++count;
    }
  }
  text = std::to_string(count) + " " + ids;
  return ustring(text);
}

ustring PullEventHandler::SuperNodeText(const PObject& super_node) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return ustring(Json::writeString(writer, JsonOf(super_node)));
}

int PullEventHandler::ReloadGroupSet(const PObject& reply) {
  EventContext& context = GetContext();
  const Registry::Entry& entry = context.GetEntry();
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) return 0;
  if (reply.hasMember("is_admin")) {
    const bool is_admin = reply["is_admin"].asBool();
    LK_LOG(Logger::L_DEBUG, kLog, "User is admin '%d'", is_admin ? 1 : 0);
    if (db->updateConfigStrByKey("is_admin", is_admin ? "1" : "0") < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to update is_admin attribute");
    }
  }
  if (reply.hasMember("uid")) (void)db->updateUid(reply["uid"].asUInt32());
  if (reply.hasMember("group")) {
    const ustring server_group = GroupText(reply["group"]);
    ustring local_group;
    if (db->getConfigStrByKey("group", local_group) < 0) local_group.clear();
    LK_LOG(Logger::L_DEBUG, kLog, "local group = '%s', server_group = '%s'", local_group.c_str_utf8(),
           server_group.c_str_utf8());
    if (local_group.str() != server_group.str()) {
      (void)db->updateConfigStrByKey("group", server_group);
      if (!local_group.empty()) {
        LK_LOG(Logger::L_INFO, kLog, "Group change from '%s' to '%s'", local_group.c_str_utf8(),
               server_group.c_str_utf8());
        EventHelper::RescanACLEventDB(entry);
        EventHelper::ReloadLocalFilteredEvent(entry, "/", FilteredEvent::FILTERED_ACL);
      }
    }
  }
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
  IssueSyncerThreeWayMergeEvent(entry.sess_id, "/", !entry.sync_mode);
  return 0;
}

int PullEventHandler::ReloadServerFilter(const PObject& reply) {
  const ProfileHooks hooks = GetProfileHooks();
  if (!hooks.is_changed || !hooks.reload || !hooks.is_changed(*this, reply)) return 0;
  const int rc = hooks.reload(*this);
  return rc < 0 ? rc : 0;
}
