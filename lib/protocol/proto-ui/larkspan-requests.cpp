// The request operations of the protocol client: each one checks its
// preconditions before any connection is made, builds its request with the
// envelope of the factory, exchanges it on a fresh connection and reads the
// reply's records. Lists are appended to, never cleared.
#include "lib/log.h"
#include "lib/protocol/proto-common.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/utility-lock.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";

ProtocolFactory Factory(int32_t build, uint64_t view_id) {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(build);
  factory.SetViewId(view_id);
  return factory;
}

// The array under `key`, or null when the reply has none (or holds
// something else there).
const PObject::array_type* ArrayMember(const PObject& reply, const char* key) {
  if (!reply.hasMember(key) || !reply[key].isArray()) return nullptr;
  return &reply[key].asArray();
}

}  // namespace

bool Larkspan::CheckAddress() {
  if (!m_ip.empty()) return true;
  SetError(ERROR_INVALID_ARGUMENT, "missing server ip address");
  return false;
}

bool Larkspan::CheckCredentials() {
  if (!m_session.empty() || !m_user.empty() || !m_password.empty()) return true;
  SetError(ERROR_INVALID_ARGUMENT, "missing authentication info");
  return false;
}

bool Larkspan::CheckSession() {
  if (!m_session.empty()) return true;
  SetError(ERROR_INVALID_ARGUMENT, "missing authentication info");
  return false;
}

bool Larkspan::CheckArgument(bool ok) {
  if (ok) return true;
  SetError(ERROR_INVALID_ARGUMENT, "invalid arguments");
  return false;
}

int Larkspan::Exchange(uint8_t command, const PObject& request, PObject& reply) {
  if (RunProtocol(command, request, reply) != 0) return -1;
  return CheckReplyError(reply);
}

// --- Server, sign-in and sessions ---

int Larkspan::QueryServer(ServerInfo& server_info) {
  ClearError();
  if (!CheckAddress()) return -1;
  PObject request;
  ProtocolFactory().BuildProtocol("query_server_info", request);
  request["get_all"] = true;
  PObject reply;
  if (Exchange(SCMD_QUERY_SERVER_INFO, request, reply) != 0) return -1;
  ReadServerInfo(reply, &server_info);
  return 0;
}

int Larkspan::AuthSession(const AuthInfo& info, std::string& session, std::string& ssl_signature) {
  ClearError();
  if (!CheckCredentials() || !CheckAddress()) return -1;
  if (info.client_name.empty()) {
    SetError(ERROR_INVALID_ARGUMENT, "missing client name");
    return -1;
  }
  ProtocolFactory factory = Factory(server_version, 0);
  factory.SetDeviceUUID(DeviceUUID::GetInstance().GetUUID());
  PObject request;
  factory.BuildProtocol("auth", request);
  AppendAuthInfo(request);
  request["client"] = info.client_name.c_str();
  request["dry_run"] = info.dry_run;
  request["renew_session"] = info.renew_session.c_str();
  PObject reply;
  const int rc = RunProtocol(SCMD_AUTH_2, request, reply);
  // The caller gets the certificate the server presented even when it did
  // not match the pin, so that it can ask the user about the change.
  if (m_ssl_encrypt_channel) ssl_signature = m_ssl_current_signature;
  if (rc != 0 || CheckReplyError(reply) != 0) return -1;
  // A sign-in that hands out no session has not signed anybody in (a dry
  // run makes none and answers with an empty one).
  if (!reply.hasMember("session") || !reply["session"].isString() ||
      (!info.dry_run && reply["session"].asStringRef().empty())) {
    SetError(ERROR_SERVER_INTERNAL, "sign-in reply without a session");
    return -1;
  }
  session = reply["session"].asString().str();
  return 0;
}

int Larkspan::QueryUser(UserInfo& user_info) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials()) return -1;
  PObject request;
  Factory(server_version, 0).BuildProtocol("query_user_info", request);
  AppendAuthInfo(request);
  request["get_view"] = true;
  PObject reply;
  if (Exchange(SCMD_LIST_VIEW, request, reply) != 0) return -1;
  ReadUserInfo(reply, &user_info);
  return 0;
}

int Larkspan::RegisterSession(const std::vector<RegisterSessionInfo>& session_list, bool mark_readonly) {
  ClearError();
  if (!CheckAddress() || !CheckSession()) return -1;
  PObject request;
  Factory(server_version, 0).BuildProtocol("register_session", request);
  AppendAuthInfo(request);
  PObject::array_type list;
  for (const RegisterSessionInfo& entry : session_list) {
    PObject item;
    item["relative_path"] = entry.relative_path.c_str();
    item["view_id"] = entry.view_id;
    list.push_back(item);
  }
  request["session_list"] = list;
  request["mark_readonly"] = mark_readonly;
  PObject reply;
  return Exchange(SCMD_REQUEST, request, reply);
}

int Larkspan::UnlinkConnection() {
  ClearError();
  if (!CheckAddress() || !CheckSession()) return -1;
  PObject request;
  Factory(server_version, 0).BuildProtocol("unlink_connection", request);
  AppendAuthInfo(request);
  PObject reply;
  return Exchange(SCMD_REQUEST, request, reply);
}

int Larkspan::QueryBackup(uint64_t view_id, std::vector<std::string>& path_list) {
  ClearError();
  if (!CheckAddress() || !CheckSession()) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("query_backup_task", request);
  AppendAuthInfo(request);
  PObject reply;
  if (Exchange(SCMD_REQUEST, request, reply) != 0) return -1;
  if (const PObject::array_type* tasks = ArrayMember(reply, "task_list")) {
    for (const PObject& task : *tasks) path_list.push_back(task["relative_path"].asString().str());
  }
  return 0;
}

// --- Folder listing and activity ---

int Larkspan::ListNodeRequest(PObject& request, uint64_t view_id, bool read_removed, std::vector<Node>& node_list,
                              int* file_count) {
  (void)view_id;
  AppendAuthInfo(request);
  PObject reply;
  if (Exchange(SCMD_LIST, request, reply) != 0) return -1;
  if (const PObject::array_type* nodes = ArrayMember(reply, "node_list")) {
    for (const PObject& node : *nodes) node_list.push_back(ReadNode(node, read_removed));
  }
  if (file_count != nullptr) *file_count = reply["total_count"].asInt32();
  return 0;
}

int Larkspan::ListNode(uint64_t view_id, const std::string& path, SearchNodeFilter filter,
                       std::vector<Node>& node_list, int& file_count) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && !path.empty())) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list", request);
  request["path"] = path.c_str();
  request["merge_local"] = false;
  AppendSearchFilter(filter, &request);
  request["list_dir_only"] = filter.file_type == "folder";
  return ListNodeRequest(request, view_id, true, node_list, &file_count);
}

int Larkspan::ListNode(uint64_t view_id, uint64_t node_id, SearchNodeFilter filter, std::vector<Node>& node_list,
                       int& file_count) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0)) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list", request);
  request["node_id"] = node_id;
  request["merge_local"] = false;
  AppendSearchFilter(filter, &request);
  request["list_dir_only"] = filter.file_type == "folder";
  return ListNodeRequest(request, view_id, true, node_list, &file_count);
}

int Larkspan::ListNode(uint64_t view_id, const std::string& path, bool dir_only, std::vector<Node>& node_list) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && !path.empty())) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list", request);
  request["path"] = path.c_str();
  request["list_dir_only"] = dir_only;
  request["merge_local"] = true;
  return ListNodeRequest(request, view_id, false, node_list, nullptr);
}

int Larkspan::ListActivityRequest(PObject& request, uint64_t view_id, uint64_t start, uint64_t end,
                                  uint32_t interval, int32_t tz_offset, std::vector<NodeActivity>& activity_list) {
  (void)view_id;
  request["list_activity"] = true;
  request["activity_start_date"] = start;
  request["activity_end_date"] = end;
  request["activity_interval"] = interval;
  request["activity_tz_offset"] = tz_offset;
  AppendAuthInfo(request);
  PObject reply;
  if (Exchange(SCMD_LIST, request, reply) != 0) return -1;
  if (const PObject::array_type* items = ArrayMember(reply, "activity_list")) {
    for (const PObject& item : *items) activity_list.push_back(ReadNodeActivity(item));
  }
  return 0;
}

int Larkspan::ListActivity(uint64_t view_id, const std::string& path, uint64_t activity_start_date,
                           uint64_t activity_end_date, uint32_t activity_interval, int32_t activity_tz_offset,
                           std::vector<NodeActivity>& activity_list) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && !path.empty())) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list", request);
  request["path"] = path.c_str();
  return ListActivityRequest(request, view_id, activity_start_date, activity_end_date, activity_interval,
                             activity_tz_offset, activity_list);
}

int Larkspan::ListActivity(uint64_t view_id, uint64_t node_id, uint64_t activity_start_date,
                           uint64_t activity_end_date, uint32_t activity_interval, int32_t activity_tz_offset,
                           std::vector<NodeActivity>& activity_list) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && node_id != 0)) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list", request);
  request["node_id"] = node_id;
  return ListActivityRequest(request, view_id, activity_start_date, activity_end_date, activity_interval,
                             activity_tz_offset, activity_list);
}

// --- Versions, sharing links and folders ---

int Larkspan::ListVersionRequest(PObject& request, uint64_t view_id, std::vector<VersionData>& version_list) {
  AppendAuthInfo(request);
  PObject reply;
  if (Exchange(SCMD_LIST_VERSION, request, reply) != 0) return -1;
  if (const PObject::array_type* items = ArrayMember(reply, "items")) {
    int32_t index = 0;
    for (const PObject& item : *items) version_list.push_back(ReadVersionData(item, ++index, view_id));
  }
  return 0;
}

int Larkspan::ListVersion(uint64_t view_id, const std::string& path, std::vector<VersionData>& version_list) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && !path.empty())) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list_version", request);
  request["path"] = path.c_str();
  return ListVersionRequest(request, view_id, version_list);
}

int Larkspan::ListVersion(uint64_t view_id, uint64_t node_id, std::vector<VersionData>& version_list) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0)) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("list_version", request);
  request["node_id"] = node_id;
  return ListVersionRequest(request, view_id, version_list);
}

int Larkspan::GetDownloadLink(uint64_t view_id, const std::string& path, DownloadLinkInfo& link_info) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials()) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("get_link", request);
  request["path"] = path.c_str();
  request["host"] = m_ip.c_str();
  request["use_ssl"] = m_ssl_encrypt_channel;
  AppendAuthInfo(request);
  PObject reply;
  if (Exchange(SCMD_SHARE_LINK, request, reply) != 0) return -1;
  ReadDownloadLinkInfo(reply, &link_info);
  return 0;
}

int Larkspan::UploadEmptyFolder(uint64_t view_id, const std::string& path, uint64_t& node_id) {
  ClearError();
  if (!CheckAddress() || !CheckCredentials() || !CheckArgument(view_id != 0 && !path.empty())) return -1;
  PObject request;
  Factory(server_version, view_id).BuildProtocol("upload", request);
  request["path"] = path.c_str();
  request["sync_id"] = int32_t{0};
  request["max_id"] = int32_t{0};
  request["is_dir"] = true;
  request["file_type"] = "dir";
  AppendAuthInfo(request);
  PObject reply;
  // The server takes folder creation under this command, not a transfer one.
  if (Exchange(SCMD_LONG_POLLING, request, reply) != 0) return -1;
  if (reply.hasMember("node_id")) node_id = reply["node_id"].asUInt64();
  LK_LOG(Logger::L_DEBUG, kLog, "folder created, node id %llu\n", static_cast<unsigned long long>(node_id));
  return 0;
}
