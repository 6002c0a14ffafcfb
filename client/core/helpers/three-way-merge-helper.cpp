// The three listings of one folder and the debug text of an entry; the walk
// is in three-way-merge-cases.cpp.
#include "client/core/helpers/three-way-merge-helper.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/protocol-client.h"
#include "client/core/ui-ipc.h"
#include "client/event-db.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/protocol-builder.h"
#include "lib/protocol/stream.h"

namespace {

constexpr const char* kComponent = "syncer_debug";

// Only the root-only local listing needs this mapping. A kind outside the three, such as a FIFO,
// becomes SFT_UNKNOWN, and GetLocalFileList then leaves its size at 0.
SupportedFileType TypeOfKind(platform::NodeKind kind) {
  switch (kind) {
    case platform::NodeKind::kRegular: return SFT_REGULAR_FILE;
    case platform::NodeKind::kDirectory: return SFT_DIRECTORY;
    case platform::NodeKind::kSymlink: return SFT_SYMBOLIC_LINK;
    default: return SFT_UNKNOWN;
  }
}

// A name from the server may only ever name one entry inside the listed
// folder: it becomes part of a local path.
bool IsSafeEntryName(const ustring& name) {
  // The tests run on a view that carries its length, not on a C string, so a NUL inside the name
  // can be found instead of ending the text early. "a/b" and ".." are refused, while "..a" and
  // "a.b" pass.
  const std::string_view text = name.view();
  return !text.empty() && text != std::string_view(".") && text != std::string_view("..") &&
         text.find('/') == std::string_view::npos &&
         text.find('\0') == std::string_view::npos;
}

// A symbolic link to a folder does not count as a folder here, and neither does a path whose stat
// fails for whatever reason.
bool IsDirectory(const ustring& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path.str(), &info) == 0 && info.kind == platform::NodeKind::kDirectory;
}

// Fills everything the server knows of a node except m_name, which ReadServerReply settles before
// the call. m_local_attr keeps its zeroes.
void ReadNode(const PObject& node, ThreeWayMergeHelper::FileInfo* info) {
  info->m_file_type = PObjectHelper::GetSupportedFileType(node);
  info->m_file_hash = node["file_hash"].asString();
  info->m_file_size = node["file_size"].asUInt64();
  info->m_sync_id = node["sync_id"].asUInt64();
  info->m_max_sync_id = node["max_id"].asUInt64();
  ThreeWayMergeHelper::FileInfo::Attribute& attr = info->m_server_attr;
  attr.mtime = node["mtime"].asUInt32();
  attr.exec_bit = node["exec_bit"].asUInt32();
  attr.uid = node["unix_perm_uid"].asUInt32();
  attr.gid = node["unix_perm_gid"].asUInt32();
  attr.mode = node["unix_perm_mode"].asUInt32();
  attr.mac_attr_size = node["mac_attribute_size"].asUInt64();
  attr.mac_attr_hash = node["mac_attribute_hash"].asString();
  attr.quil_acl = node["quil_acl"].asString();
  attr.quil_acl_hash = node["quil_acl_hash"].asString();
  attr.share_priv_hash = node["share_priv_hash"].asString();
  attr.share_priv_deny_list = node["share_priv_deny_list"].asString();
  attr.share_priv_ro_list = node["share_priv_ro_list"].asString();
  attr.share_priv_rw_list = node["share_priv_rw_list"].asString();
  attr.share_priv_disabled = node["share_priv_disabled"].asInt32();
}

}  // namespace

// --- entries ------------------------------------------------------------------

FileAttributes ThreeWayMergeHelper::FileInfo::Attribute::Permissions() const {
  // The values are passed by position, so their order must follow that of FileAttributes. uid, gid
  // and mode share one type, and swapping two of them would still compile. mtime and the mac_attr
  // fields are not part of the result.
  return FileAttributes{exec_bit,
                        uid,
                        gid,
                        mode,
                        quil_acl,
                        quil_acl_hash,
                        static_cast<uint32_t>(share_priv_disabled),
                        share_priv_deny_list,
                        share_priv_ro_list,
                        share_priv_rw_list,
                        share_priv_hash};
}

// The reverse of Permissions(). mtime and the mac_attr fields keep their values, so GetDBFileList
// has to set those on its own.
void ThreeWayMergeHelper::FileInfo::Attribute::SetPermissions(const FileAttributes& a) {
  exec_bit = a.exec_bit;
  uid = a.unix_uid;
  gid = a.unix_gid;
  mode = a.unix_mode;
  quil_acl = a.acl;
  quil_acl_hash = a.acl_hash;
  share_priv_disabled = static_cast<int>(a.share_priv_disabled);
  share_priv_deny_list = a.share_priv_deny_list;
  share_priv_ro_list = a.share_priv_ro_list;
  share_priv_rw_list = a.share_priv_rw_list;
  share_priv_hash = a.share_priv_hash;
}

// The three share privilege lists and the disabled flag are left out of the text, so two entries
// that differ only in these print alike.
std::string ThreeWayMergeHelper::FileInfo::Attribute::ToString() const {
  return "{mtime: " + std::to_string(mtime) + ", exec_bit: " + std::to_string(exec_bit) +
         ", uid:" + std::to_string(uid) + ", gid: " + std::to_string(gid) + ", mode: " + std::to_string(mode) +
         ", mac_attr_size: " + std::to_string(mac_attr_size) + ", mac_attr_hash: '" + mac_attr_hash.str() +
         "', acl: '" + quil_acl.str() + "', acl_hash: '" + quil_acl_hash.str() + "', share_priv_hash: '" +
         share_priv_hash.str() + "'}";
}

ustring ThreeWayMergeHelper::FileInfo::ToString() const {
  const std::string text = "name = " + m_name.str() + ", file_type = " + std::to_string(static_cast<int>(m_file_type)) +
                           ", file_hash = " + m_file_hash.str() + ", file_size = " + std::to_string(m_file_size) +
                           ", sync_id = " + std::to_string(m_sync_id) +
                           ", max_sync_id = " + std::to_string(m_max_sync_id) +
                           ", server_attr: " + m_server_attr.ToString() + ", local_attr: " + m_local_attr.ToString();
  return ustring(text);
}

// --- paths --------------------------------------------------------------------

ustring ThreeWayMergeHelper::GetPrefix() const {
  // The root becomes an empty string because callers put a "/" or a path that ends without one in
  // front of the rest: "" + "/" + "x" gives "/x", where "/" would give "//x".
  const ustring& path = context_.current_dir_info.m_path;
  return path == "/" ? ustring() : path;
}

ustring ThreeWayMergeHelper::GetScanPath(const ustring& name) const {
  const ustring prefix = GetPrefix();
  // Without this case the folder "/a" itself would come out as "/a/". The root needs no case of
  // its own, as "" + "/" + "" is already "/".
  if (!prefix.empty() && name.empty()) return prefix;
  return prefix + "/" + name;
}

ustring ThreeWayMergeHelper::GetServerPath() const {
  const ustring& path = context_.current_dir_info.m_path;
  const ustring& remote = context_.entry.remote_path;
  // Either side being "/" adds nothing to the path, so the other side is the whole answer; if both
  // are "/", the result is "/". Otherwise both begin with a slash and can simply be joined:
  // "/backup" + "/a" gives "/backup/a".
  if (path == "/") return remote;
  if (remote == "/") return path;
  return remote + path;
}

// --- local listing ------------------------------------------------------------

ustring LocalFileListBuilder::GetRelativePath(const ustring& full_path, uint32_t length) {
  // Only the length is looked at, so the caller must pass a path that lies in the folder `length`
  // was taken from. With "/t" (2 bytes), "/t/a/x" gives "/a/x" with its leading slash, and "/t"
  // itself gives "/".
  if (full_path.length() <= length) return ustring("/");
  return full_path.substr(length);
}

void LocalFileListBuilder::ReportBeyondPathLimit(const ustring& relative, const DIR_ENTRY& entry) {
  // Logged before the mark is looked up, so the line appears on each pass even when the GUI is not
  // told again.
  LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (system): '%s' is longer than the system allows",
         relative.c_str_utf8());
  // The item cannot be named, so its stamp is what the listing says of it.
  // An unchanged item already reported (by another pass over the tree or
  // an earlier run) is not reported again.
  const bool is_dir = entry.type == FT_DIR;
  const ustring stamp(std::to_string(static_cast<int>(entry.type)) + ":" + std::to_string(entry.size) + ":" +
                      std::to_string(entry.mtime));
  FileEventDB* db = reg.event_db.get();
  ustring marked;
  // Only a stored mark equal to the stamp ends the method here. With no database, no mark or a
  // failed lookup the item is reported, and an item whose size or mtime has changed gets another
  // stamp and is reported anew.
  if (db != nullptr && db->getLeftOut(relative, marked) == 1 && marked == stamp) return;
  Event event;
  event.m_path = relative;
  event.m_sess_id = reg.sess_id;
  event.m_file_type = is_dir ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  (void)UI_IPC::ReportNoopFileEventToUI(event, nullptr);
  // Marked after the report: an engine killed in between reports it again
  // rather than never.
  if (db != nullptr && db->setLeftOut(relative, stamp) != 0) {
    // The listing goes on without the mark; the cost is that a later pass reports the same item
    // again.
    LK_LOG(Logger::L_WARNING, kComponent, "Failed to mark '%s' as left out.", relative.c_str_utf8());
  }
}

// True keeps the entry out. The tests go from the entry's kind and the working folder to the
// system filter and then the task's own filters, and the first hit decides.
bool LocalFileListBuilder::IsIgnored(const DIR_ENTRY& entry, const ustring& full_path) {
  if (entry.type != FT_FILE && entry.type != FT_DIR && entry.type != FT_SLINK) return true;
  // The engine's own working folder (received files, the recycle bin) lies
  // inside the task folder but is never part of the backup.
  if (!reg.working_dir.empty() && full_path == reg.working_dir) return true;
  // The filters want paths relative to the task folder, hence watch_root_len and not root_len.
  // With local_path "/t" and remote_path "/backup", "/t/a/x" has the relative path "/a/x" and the
  // remote path "/backup/a/x".
  const ustring relative = GetRelativePath(full_path, watch_root_len);
  const ustring remote = relative == "/" ? reg.remote_path
                         : reg.remote_path == "/" ? relative
                                                  : reg.remote_path + relative;
  FilterContext filter(entry.type == FT_DIR, relative, full_path, remote, ThreeWayMergeHelper::kLocalFilterBuild);
  filter.SetLocalWatch(reg.local_path);
  // The lists are optional: a null one is simply not handed to the filter.
  if (reg.white_list) filter.SetWhiteList(*reg.white_list);
  if (reg.black_list) filter.SetBlackList(*reg.black_list);
  if (reg.server_black_lists) filter.SetProfileSet(*reg.server_black_lists);
  filter.SetSyncTempFile(reg.sync_temp_file);
  // Every entry lies in the one folder listed: that folder is judged once,
  // each entry then by its own listed kind.
  const ustring folder = full_path.substr(0, full_path.str().rfind('/'));
  if (folder_checked_ != folder) {
    folder_checked_ = folder;
    // A folder no longer than local_path is the task folder itself and passes without the node
    // test. For 100 entries of "/t/a" the test runs at the first one, and the stored answer serves
    // the other 99.
    folder_valid_ = folder.length() <= reg.local_path.length() ||
                    FilterHelper::IsValidNode(reg.local_path, folder, reg.sync_temp_file) == 0;
  }
  // If the folder failed its test, the filter does not get this hint and has to judge the entry's
  // path without it.
  if (folder_valid_) filter.SetListedInValidFolder(entry.type == FT_SLINK);
  int reason = FilterHelper::TestSystemFilter(filter);
  if (reason != 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "path '%s' blacked by system filter in LocalFileListBuilder (reason: %d)",
           full_path.c_str_utf8(), reason);
    // Of the system filter's refusals, only an over-long path is shown to the user; the others end
    // in the debug log.
    if (FilterHelper::IsBeyondPathLimit(reason, full_path)) ReportBeyondPathLimit(relative, entry);
    return true;
  }
  reason = FilterHelper::TestCommonFilter(filter);
  if (reason != 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "path '%s' blacked by common filter in LocalFileListBuilder (reason: %d)",
           full_path.c_str_utf8(), reason);
    return true;
  }
  return false;
}

int LocalFileListBuilder::Handle(const DIR_ENTRY& entry, const ustring& full_path) {
  ThreeWayMergeHelper::FileInfo info;
  FileList::Attribute attr;
  (void)FileHelper::GetNameAndAttribute(entry, full_path, info.m_name, attr);
  // The last branch can take what is left for a link because IsIgnored refuses every kind but
  // these three.
  info.m_file_type = entry.type == FT_FILE ? SFT_REGULAR_FILE
                     : entry.type == FT_DIR ? SFT_DIRECTORY
                                            : SFT_SYMBOLIC_LINK;
  info.m_file_size = attr.size;
  info.m_local_attr.mtime = attr.mtime;
  LK_LOG(Logger::L_DEBUG, kComponent, "LocalFileListBuilder add: %s", info.ToString().c_str_utf8());
  list->push_back(std::move(info));
  return 0;
}

int ThreeWayMergeHelper::GetLocalFileList(FileInfoList& list) {
  const Registry::Entry& entry = context_.entry;
  // For the root the prefix is empty, so the folder equals local_path without a slash at the end.
  // The lengths given to the builder below count on that.
  const ustring folder = entry.local_path + GetPrefix();
  // The folder's own entry comes from a single stat. It keeps the empty name and does not pass
  // through IsIgnored, so the filters have no say in it.
  if (context_.current_dir_info.m_root_only) {
    platform::NodeInfo node;
    const int rc = platform::StatNoFollow(folder.str(), &node);
    // ENOTDIR means that something above the entry is no longer a folder, so the entry is as gone
    // as with ENOENT. Other errors, such as EACCES, say nothing about whether it exists and are
    // handled as failures below.
    if (rc == -ENOENT || rc == -ENOTDIR) {
      // A vanished subfolder lists as empty; a vanished task folder (an
      // unmounted volume) is no listing at all, or "/" itself would look
      // removed locally.
      if (GetPrefix().empty() || !IsDirectory(entry.local_path)) {
        LK_LOG(Logger::L_ERR, kComponent, "Syncer (%d): the task folder '%s' is gone.", context_.id,
               entry.local_path.c_str_utf8());
        return ERR_IO;
      }
      return 0;
    }
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Syncer (%d): failed to read '%s'. (errno: %d)", context_.id,
             folder.c_str_utf8(), -rc);
      return ERR_IO;
    }
    FileInfo info;
    info.m_file_type = TypeOfKind(node.kind);
    // What a file system gives as the size of a folder says nothing of its content, so a folder's
    // size stays 0 here as in the other listings.
    if (info.IsRegularFile() || info.IsSymbolicLink()) info.m_file_size = node.size_bytes;
    info.m_local_attr.mtime = static_cast<uint32_t>(node.mtime_s);
    // FAT stores times in steps of two seconds, so the lowest bit is cleared: 1001 becomes 1000.
    // The walk below does the same through WALK_OPT_CUT_MTIME, and both must agree or one file
    // would show two times.
    if (entry.isMSDOS) info.m_local_attr.mtime &= ~1u;
    LK_LOG(Logger::L_DEBUG, kComponent, "LocalFileListBuilder add: %s", info.ToString().c_str_utf8());
    list.push_back(std::move(info));
    return 0;
  }

  // The builder appends straight to `list`, so a walk that stops midway can leave entries in it.
  // Only a return of 0 makes the list a full listing.
  LocalFileListBuilder builder(&list, entry, static_cast<uint32_t>(folder.length()),
                               static_cast<uint32_t>(entry.local_path.length()));
  // Only direct children are listed. Deeper levels come later, through the subfolders that the
  // merge puts in scan_queue.
  int flags = FileHelper::WALK_OPT_EXT_INFO | FileHelper::WALK_OPT_NO_RECURRSIVE;
  if (entry.isMSDOS) flags |= FileHelper::WALK_OPT_CUT_MTIME;
  const int rc = FileHelper::Walk(folder, builder, flags, context_.abort_flag, entry.local_path);
  // ERR_INT is negative as well, so it has to be tested before the general failure. An abort is a
  // normal end and is logged as a notice, not as an error.
  if (rc == ERR_INT) {
    LK_LOG(Logger::L_NOTICE, kComponent, "Interrupted while building local list '%s'.", folder.c_str_utf8());
    return ERR_INT;
  }
  if (rc < 0) {
    // The walk logged why; an unreadable folder is not an empty one.
    LK_LOG(Logger::L_ERR, kComponent, "Syncer (%d): failed to build local list '%s'. (code: %d)", context_.id,
           folder.c_str_utf8(), rc);
    return rc;
  }
  return 0;
}

// --- database listing ---------------------------------------------------------

int ThreeWayMergeHelper::GetDBFileList(FileInfoList& list) {
  const ustring& folder = context_.current_dir_info.m_path;
  FileEventDB* db = context_.entry.event_db.get();
  if (db == nullptr) {
    LK_LOG(Logger::L_ERR, kComponent, "Syncer (%d): no event database.", context_.id);
    return ERR_SYS;
  }
  std::vector<DBFileInfo> records;
  // Rows are read into a vector of their own first, so a failed query returns before `list` is
  // touched.
  if (db->getFolderRows(folder, context_.current_dir_info.m_root_only, records) < 0) return ERR_SYS;
  for (const DBFileInfo& record : records) {
    FileInfo info;
    // The folder's own row gets the empty name, as in the other two listings, so that the walk can
    // pair them. Any other row keeps its last part: "/a/b" becomes "b".
    info.m_name = record.path == folder ? ustring() : FileHelper::GetBaseName(record.path);
    info.m_file_type = record.GetSupportedFileType();
    info.m_file_hash = record.fileCheckSum;
    info.m_file_size = record.fileSize;
    info.m_sync_id = record.syncID;
    info.m_max_sync_id = record.maxSyncID;
    // One record describes both sides as of the last sync. Times and permissions are stored per
    // side, but there is a single macHash, which goes to both.
    FileInfo::Attribute& server = info.m_server_attr;
    server.mtime = record.fileModTime;
    server.mac_attr_hash = record.macHash;
    server.SetPermissions(record.ServerAttributes());
    FileInfo::Attribute& local = info.m_local_attr;
    local.mtime = record.localFileModTime;
    local.mac_attr_hash = record.macHash;
    local.SetPermissions(record.LocalAttributes());
    LK_LOG(Logger::L_DEBUG, kComponent, "GetDBFileList: %s", info.ToString().c_str_utf8());
    // Each entry goes in at the front, so the list is the reverse of the query's order: rows "b",
    // "a" become "a", "b".
    list.push_front(std::move(info));
  }
  return 0;
}

// --- server listing -----------------------------------------------------------

int ThreeWayMergeHelper::GetServerFileList(FileInfoList& list) {
  const ConnectionInfo info = context_.connection.getConnectionInfo();
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(info.version_info.build_number);
  factory.SetSession(info.session);
  factory.SetViewId(context_.entry.view_id);

  const ustring server_path = GetServerPath();
  const bool root_only = context_.current_dir_info.m_root_only;
  PObject request;
  // A root-only listing asks for one node and its reply holds "node"; a folder listing gets
  // "node_list". ReadServerReply has to be given the same root_only flag to look for the right
  // one.
  factory.BuildProtocol(root_only ? "query_node" : "list", request);
  request["path"] = server_path;
  if (!root_only) {
    request["list_dir_only"] = false;
    request["merge_local"] = false;
  }

  PObject reply;
  {
    // The client works on this stream through a pointer, so the stream is declared first and
    // destroyed last. Both are gone before the reply, which is declared outside the block, is
    // read.
    PStream stream;
    ProtocolClient client(&stream, context_.connection);
    client.SetAbortFlag(context_.abort_flag);
    const int rc = client.Request(request, reply, kRequestTimeoutSeconds);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "list server node failed '%s' with view id '%llu'.",
             server_path.c_str_utf8(), static_cast<unsigned long long>(context_.entry.view_id));
      return rc;
    }
  }
  // The request went through, but the server may still have turned it down. That answer is
  // translated into one of the client's own error codes.
  if (reply.hasMember("error")) {
    const PObject& error = reply["error"];
    const uint32_t code = error["code"].asUInt32();
    LK_LOG(Logger::L_ERR, kComponent, "Failed to list node. (code: %d, reason: %s)", static_cast<int>(code),
           error["reason"].asString().c_str_utf8());
    return ProtoResp2ErrorCode(code);
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "GetServerFileList: %s", reply.toString().c_str_utf8());
  return ReadServerReply(reply, root_only, server_path, list);
}

int ThreeWayMergeHelper::ReadServerReply(const PObject& reply, bool root_only, const ustring& server_path,
                                         FileInfoList& list) const {
  // Entries gather here and reach `list` only once every node has passed. If the last of fifty
  // nodes is refused, the caller's list is as it was.
  FileInfoList read;
  auto add = [&](const PObject& node, bool must_be_folder) {
    FileInfo info;
    const ustring path = node["path"].asString();
    // A node at the requested path is the folder itself: its "name" is not read, and the entry
    // keeps the empty name.
    if (path != server_path) {
      const ustring name = node["name"].asString();
      if (must_be_folder || !IsSafeEntryName(name)) {
        LK_LOG(Logger::L_ERR, kComponent,
               "Syncer (%d): refused server node (path: '%s', name: '%s') in the listing of '%s'.", context_.id,
               path.c_str_utf8(), name.c_str_utf8(), server_path.c_str_utf8());
        return false;
      }
      info.m_name = name;
    }
    ReadNode(node, &info);
    LK_LOG(Logger::L_DEBUG, kComponent, "Syncer (%d): GetServerFileList: %s", context_.id,
           info.ToString().c_str_utf8());
    read.push_back(std::move(info));
    return true;
  };
  // Only the listed folder may answer a root-only request, hence the `true` below, which refuses a
  // node with another path. A reply without "node" still gives one entry, with an empty name and
  // an unknown type, instead of an empty list.
  if (root_only) {
    if (!reply.hasMember("node")) {
      read.emplace_back();
    } else if (!add(reply["node"], true)) {
      return ERR_PROTO;
    }
  } else if (reply.hasMember("node_list")) {
    const PObject::array_type& nodes = reply["node_list"].asArray();
    for (const PObject& node : nodes) {
      if (!add(node, false)) return ERR_PROTO;
    }
  }
  // The nodes are moved over without copying. A reply with neither "error" nor "node_list" also
  // arrives here, with nothing to add, and reads as an empty folder.
  list.splice(list.end(), read);
  return 0;
}
