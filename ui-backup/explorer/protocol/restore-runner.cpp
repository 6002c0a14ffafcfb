#include "ui-backup/explorer/protocol/restore-runner.h"

#include <string>

#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/proto-client.h"
#include "lib/protocol/protocol-builder.h"

namespace {

constexpr char kLog[] = "default_component";
// The reason a replaced local item's conflict name carries.
constexpr char kConflictReason[] = "Conflict";

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int PlaceReceivedFile(const ustring& received, const ustring& target, const ustring& computer_name) {
  const std::string target_path = target.c_str_utf8();
  platform::NodeInfo from_info;
  platform::NodeInfo folder_info;
  if (platform::StatNoFollow(received.c_str_utf8(), &from_info) != 0 ||
      platform::StatNoFollow(FolderOf(target_path), &folder_info) != 0 ||
      folder_info.kind != platform::NodeKind::kDirectory) {
    LK_LOG(Logger::L_ERR, kLog, "FSRename from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
    return -1;
  }
  // The complete content beside the target, on its file system.
  ustring staged = received;
  bool staged_is_copy = false;
  if (from_info.dev != folder_info.dev) {
    LK_LOG(Logger::L_INFO, kLog, "FSRename from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
    if (FSMktemp(ustring(FolderOf(target_path)), &staged) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "FSCopy from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
      return -1;
    }
    staged_is_copy = true;
    const int copied = FSCopy(received, staged, false);
    if (copied != 0) {
      LK_LOG(Logger::L_ERR, kLog, "FSCopy from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
      (void)FSRemove(staged, false);
      return copied == FS_ERR_DISK_FULL ? FS_ERR_DISK_FULL : -1;
    }
  }
  auto drop_staged = [&] {
    if (staged_is_copy) (void)FSRemove(staged, false);
  };
  // Local work is kept: whatever stands at the target moves aside first.
  platform::NodeInfo existing;
  if (platform::StatNoFollow(target_path, &existing) == 0) {
    if (ConflictRename(target, computer_name, ustring(kConflictReason)) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot move %s aside before the restore\n", target.c_str_utf8());
      drop_staged();
      return -1;
    }
  }
  const int moved = FSRenameNoReplace(staged, target);
  if (moved != 0) {
    LK_LOG(Logger::L_ERR, kLog, "FSRename from %s to %s fail.\n", staged.c_str_utf8(), target.c_str_utf8());
    drop_staged();
    return -1;
  }
  return 0;
}

RestoreRunner::RestoreRunner(uint64_t view_id, uint64_t sync_id, uint64_t node_id, const QString& location,
                             const ConnectionEntry& connection, uint64_t announced_bytes)
    : ProtocolRunner(connection, location, announced_bytes), view_id_(view_id), sync_id_(sync_id), node_id_(node_id) {}

void RestoreRunner::makeRequest() {
  ProtocolFactory factory;
  factory.SetVersionBuilderNumber(connection().conn_info.version_info.build_number);
  factory.SetSession(connection().conn_info.session);
  factory.SetViewId(view_id_);
  factory.BuildProtocol("restore", request());
  request()["node_id"] = node_id_;
  request()["view_id"] = view_id_;
  request()["sync_id"] = sync_id_;
  request()["direct_download"] = 1;
  LK_LOG(Logger::L_DEBUG, kLog, "makeRequest done\n");
}

int RestoreRunner::runProtocol(PObject& reply) { return exchange(&ProtoRestore, reply); }

void RestoreRunner::handleResult(int code, const PObject& reply) {
  if (code == 0) {
    const ustring target(location().toUtf8().constData());
    if (reply["file_type"].asString() == ustring("file")) {
      const PObject& file = reply["data"]["file"];
      if (!file.isBinary() || file.asBinary().path.empty()) {
        LK_LOG(Logger::L_ERR, kLog, "restore reply without content for %s\n", target.c_str_utf8());
        code = -1;
      } else {
        code = PlaceReceivedFile(file.asBinary().path, target, connection().conn_info.computer_name);
      }
    } else {
      // A folder's contents follow it: whatever stands at its name and is
      // no folder (a file, or a link that would lead them elsewhere) moves
      // aside first.
      platform::NodeInfo existing;
      if (platform::StatNoFollow(target.c_str_utf8(), &existing) == 0 &&
          existing.kind != platform::NodeKind::kDirectory &&
          ConflictRename(target, connection().conn_info.computer_name, ustring(kConflictReason)) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "cannot move %s aside before the restore\n", target.c_str_utf8());
        code = -1;
      } else if (FSMKDir(target, false) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "FSMKDir failed for %s\n", target.c_str_utf8());
        code = -1;
      }
    }
    if (code == 0) {
      const uint32_t mtime = reply["mtime"]["mtime"].asUInt32();
      if (FSUTime(target, mtime, mtime) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "failed to set mtime for %s\n", target.c_str_utf8());
        code = -1;
      }
    }
  }
  dropReceived(reply);
  ProtocolRunner::handleResult(code, reply);
}
