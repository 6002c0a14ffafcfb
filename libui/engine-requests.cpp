/*
 * Builds the engine's command maps from stored connections and tasks, one key at a time. Text held
 * as QString or std::string goes through U to become a ustring, and id lists go through IdArray.
 * The functions only fill and return values; apart from the path lookup in SessionConfigPath they
 * depend on their arguments alone, and the caller does the sending.
 */
#include "libui/engine-requests.h"

#include <QDir>

#include "libui/ShAPI-win.h"

namespace {

ustring U(const QString& text) { return ustring(text.toUtf8().toStdString()); }
ustring U(const std::string& text) { return ustring(text); }

// Keeps the order and any duplicates of the list. The ids are gathered in a plain array first and
// assigned to the PObject in one step.
PObject IdArray(const std::list<uint64_t>& ids) {
  PObject::array_type array;
  array.reserve(ids.size());
  for (uint64_t id : ids) array.emplace_back(id);
  PObject value;
  value = array;
  return value;
}

}  // namespace

void FillConnectionRecord(const ConnectionEntry& entry, const ProxyInfo& proxy, PObject* request) {
  const ConnectionInfo& c = entry.conn_info;
  // Only the keys below are written, so the caller can put "action" into the same map itself.
  PObject& r = *request;
  r["connection_id"] = c.conn_id;
  r["server_name"] = c.server_name;
  r["connection_mode"] = static_cast<int32_t>(c.c_mode);
  r["server_ip"] = c.server_ip;
  r["server_port"] = c.server_port;
  r["bh_id"] = c.bh_id;
  r["protocol_version"] = c.protocol_version;
  r["use_ssl"] = c.use_ssl;
  r["ssl_allow_untrust"] = c.ssl_allow_untrust;
  r["ssl_signature"] = c.ssl_signature;
  // The pin the sign-in stored: without it the engine would take any
  // certificate the CA bundle vouches for, also one that replaced the NAS's.
  r["ssl_certificate_sha256"] = c.ssl_certificate_sha256;
  // These values come from the `proxy` argument. Reading entry.proxy_info here instead would send
  // settings that the GUI does not apply.
  r["use_proxy"] = proxy.use_proxy;
  r["use_sys_proxy"] = proxy.use_sys_proxy;
  r["proxy_ip"] = U(proxy.proxy_ip);
  r["proxy_port"] = static_cast<int32_t>(proxy.proxy_port);
  r["proxy_username"] = U(proxy.user_name);
  r["proxy_password"] = U(proxy.password);
  r["proxy_domain"] = U(proxy.domain);
  r["proxy_host"] = U(proxy.host);
  r["tunnel_ip"] = U(entry.tunnel_info.tunnel_ip);
  r["tunnel_port"] = static_cast<int32_t>(entry.tunnel_info.tunnel_port);
  r["session"] = c.session;
  r["computer_name"] = c.computer_name;
  r["username"] = c.username;
  r["package_version"] = c.version_info.build_number;
  r["package_major"] = c.version_info.major;
  r["package_minor"] = c.version_info.minor;
}

ustring SessionConfigPath(const AppFolders& folders, uint64_t session_id) {
  // cleanPath drops a trailing slash before the parts are joined: data "/home/u/app/" and id 12
  // give "/home/u/app/session/12".
  ustring path = U(QDir::cleanPath(folders.data) + "/session" + "/" + QString::number(session_id, 10));
  toNativePath(path);
  return path;
}

PObject AddSessionRequest(const SessionInfo& task, bool sync_mode, const AppFolders& folders) {
  PObject r;
  r["action"] = "add_session";
  // A boolean here, but an integer in SyncPolicyReloadRequest under the same key; the two must not
  // be mixed up.
  r["sync_mode"] = sync_mode;
  r["session_id"] = task.id;
  r["connection_id"] = task.conn_id;
  r["share_name"] = task.share_name;
  r["view_id"] = task.view_id;
  r["node_id"] = task.node_id;
  r["sync_folder"] = task.sync_folder;
  r["remote_path"] = task.remote_path;
  r["config_path"] = SessionConfigPath(folders, task.id);
  r["read_only"] = task.is_read_only;
  r["sync_direction"] = task.sync_direction;
  r["ignore_local_remove"] = task.ignore_local_remove;
  r["conflict_policy"] = task.conflict_policy;
  r["rename_conflict"] = task.rename_conflict;
  // Cleaned after joining, so a base that ends in a slash leaves no double slash. Unlike
  // config_path, this path does not go through toNativePath.
  r["working_dir"] = U(QDir::cleanPath(folders.base + "/temp"));
  r["attribute_check_strength"] = task.attribute_check_strength;
  r["sync_temp_file"] = task.sync_temp_file;
  return r;
}

PObject ReloadSessionRequest(const SessionInfo& task) {
  PObject r;
  r["action"] = "reload_session";
  // "sync_mode" is left out of this form; only SyncPolicyReloadRequest sends it with a reload.
  r["session_id"] = task.id;
  r["sync_direction"] = task.sync_direction;
  r["ignore_local_remove"] = task.ignore_local_remove;
  r["conflict_policy"] = task.conflict_policy;
  r["rename_conflict"] = task.rename_conflict;
  r["attribute_check_strength"] = task.attribute_check_strength;
  r["sync_temp_file"] = task.sync_temp_file;
  r["do_reload_filter"] = true;
  return r;
}

PObject SyncPolicyReloadRequest(const SessionInfo& task, int sync_mode) {
  PObject r;
  r["action"] = "reload_session";
  r["session_id"] = task.id;
  r["sync_mode"] = static_cast<int32_t>(sync_mode);
  r["conflict_policy"] = task.conflict_policy;
  r["rename_conflict"] = task.rename_conflict;
  return r;
}

PObject PauseResumeListRequest(const char* action, const std::list<uint64_t>& connection_ids,
                               const std::list<uint64_t>& session_ids) {
  PObject r;
  r["action"] = action;
  // With both lists empty the request holds nothing but its action, so a caller with nothing to
  // pause or resume has to decide whether to send it.
  if (!connection_ids.empty()) r["connection_id_list"] = IdArray(connection_ids);
  if (!session_ids.empty()) r["session_id_list"] = IdArray(session_ids);
  return r;
}
