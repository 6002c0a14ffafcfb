// Filling the client's records from reply elements, and the search filter's
// request keys.
#include <cstdlib>

#include "lib/protocol/proto-ui/larkspan.h"

namespace {

std::string Str(const PObject& v) { return v.asString().str(); }

}  // namespace

SupportedFileType Larkspan::ConvertFileType(const PObject& element) {
  if (element.hasMember("file_type")) {
    const std::string t = Str(element["file_type"]);
    if (t == "file") return SFT_REGULAR_FILE;
    if (t == "dir") return SFT_DIRECTORY;
    if (t == "symlink") return SFT_SYMBOLIC_LINK;
    return SFT_UNKNOWN;
  }
  if (element.hasMember("is_dir")) return element["is_dir"].asBool() ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  return SFT_UNKNOWN;
}

void Larkspan::ReadServerInfo(const PObject& reply, ServerInfo* info) {
  if (reply.hasMember("package_version")) {
    const PObject& p = reply["package_version"];
    info->package[0] = p["major"].asUInt32();
    info->package[1] = p["minor"].asUInt32();
    info->package[2] = p["build"].asUInt32();
  }
  if (reply.hasMember("bhm")) {
    const PObject& b = reply["bhm"];
    info->bhm[0] = b["major"].asUInt32();
    info->bhm[1] = b["minor"].asUInt32();
    info->bhm[2] = b["build"].asUInt32();
    info->bhm[3] = b["fix"].asUInt32();
    info->unique = Str(b["unique"]);
  }
  info->server_id = Str(reply["server_id"]);
  if (reply.hasMember("server_alias")) info->server_alias = Str(reply["server_alias"]);
  info->database_id = Str(reply["database_serial"]);
}

Larkspan::View Larkspan::ReadView(const PObject& element) {
  View v;
  v.view_id = element["view_id"].asUInt64();
  v.node_id = element.hasMember("node_id") ? element["node_id"].asUInt64() : v.view_id;
  v.name = Str(element["name"]);
  const std::string privilege = Str(element["privilege"]);
  v.privilege = privilege == "read-write" ? PRIV_RW : privilege == "read-only" ? PRIV_RO : PRIV_NA;
  v.version = element["version"].asInt32();
  v.share_priv_disabled = element["share_priv_disabled"].asBool();
  v.is_encryption = element["is_encryption"].asBool();
  v.is_mounted = element["is_mounted"].asBool();
  return v;
}

void Larkspan::ReadUserInfo(const PObject& reply, UserInfo* info) {
  info->uid = reply["uid"].asUInt32();
  info->gid = reply["gid"].asUInt32();
  info->is_admin_group = reply["is_admin_group"].asBool();
  for (const PObject& element : reply["view_list"].asArray()) info->view_list.push_back(ReadView(element));
}

Larkspan::Node Larkspan::ReadNode(const PObject& element, bool read_removed) {
  Node n;
  n.node_id = element["node_id"].asUInt64();
  n.sync_id = element["sync_id"].asUInt64();
  n.file_size = element["file_size"].asUInt64();
  n.mtime = element["mtime"].asUInt32();
  n.name = Str(element["name"]);
  n.hash = Str(element["file_hash"]);
  if (read_removed) n.is_removed = element["is_removed"].asUInt32() == 1;
  n.file_type = ConvertFileType(element);
  n.is_dir = n.file_type == SFT_DIRECTORY;
  return n;
}

Larkspan::NodeActivity Larkspan::ReadNodeActivity(const PObject& element) {
  NodeActivity a;
  a.timestamp = element["timestamp"].asInt32();
  a.activity_count = element["activity_count"].asInt32();
  return a;
}

Larkspan::VersionData Larkspan::ReadVersionData(const PObject& element, int32_t index, uint64_t view_id) {
  VersionData v;
  v.version_idx = index;
  v.hash = Str(element["file"]["hash"]);
  v.size = element["file"]["size"].asUInt64();
  v.mac_hash = Str(element["mac_attribute"]["hash"]);
  v.mac_size = element["mac_attribute"]["size"].asUInt64();
  v.mtime = element["mtime"]["mtime"].asUInt32();
  v.ctime = element["ctime"].asUInt32();
  v.sync_id = element["sync_id"].asUInt64();
  v.view_id = view_id;
  v.unix_uid = element["unix_perm"]["uid"].asUInt32();
  v.unix_gid = element["unix_perm"]["gid"].asUInt32();
  v.is_executable = element["exec_bit"]["exec_bit"].asBool();
  v.file_type = ConvertFileType(element);
  v.is_dir = v.file_type == SFT_DIRECTORY;
  v.is_remove = element["is_removed"].asBool();
  v.path = Str(element["path"]);
  v.computer_name = Str(element["client_id"]);
  return v;
}

void Larkspan::ReadDownloadLinkInfo(const PObject& reply, DownloadLinkInfo* info) {
  info->fern_link_redirect_server = Str(reply["fern_link"]["redirect_server"]);
  info->fern_link_host_id = Str(reply["fern_link"]["host_id"]);
  info->host_external_ip = Str(reply["host"]["external_ip"]);
  // A decimal number at the start of the text (blanks and a sign allowed);
  // anything else reads as 0.
  const std::string port = Str(reply["host"]["external_port"]);
  info->host_external_port = static_cast<uint32_t>(std::strtol(port.c_str(), nullptr, 10));
  info->host_use_https = reply["host"]["use_https"].asBool();
  info->link_id = Str(reply["link_id"]);
  info->download_link = Str(reply["sharing_url"]);
}

void Larkspan::AppendSearchFilter(const SearchNodeFilter& filter, PObject* request) {
  PObject& c = (*request)["search_criteria"];
  c["sort_direction"] = filter.sort_direction;
  c["file_type"] = filter.file_type;
  c["keyword"] = filter.keyword;
  c["sort_by"] = filter.sort_by;
  c["limit"] = filter.limit;
  c["offset"] = filter.offset;
  c["version_ctime_upper_bound"] = filter.version_ctime_upper_bound;
  c["version_ctime_lower_bound"] = filter.version_ctime_lower_bound;
  c["version_mtime_upper_bound"] = filter.version_mtime_upper_bound;
  c["version_mtime_lower_bound"] = filter.version_mtime_lower_bound;
  c["version_file_size_upper_bound"] = filter.version_file_size_upper_bound;
  c["version_file_size_lower_bound"] = filter.version_file_size_lower_bound;
  (*request)["list_removed"] = filter.list_removed;
  if (filter.file_type == "folder") (*request)["list_dir_only"] = true;
}
