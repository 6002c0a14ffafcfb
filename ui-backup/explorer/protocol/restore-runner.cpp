#include "ui-backup/explorer/protocol/restore-runner.h"

#include <cerrno>
#include <string>

#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"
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

uint32_t PermissionsFromReply(const PObject& reply, bool is_folder) {
  const PObject& perm = reply["unix_perm"];
  if (perm.hasMember("mode")) {
    // The server's access layout: one hexadecimal digit per class.
    const uint64_t layout = perm["mode"].asUInt64();
    return static_cast<uint32_t>(((layout >> 8) & 7) << 6 | ((layout >> 4) & 7) << 3 | (layout & 7));
  }
  uint32_t mask = 022;
  (void)platform::ProcessUmask(&mask);
  return (is_folder ? 0777u : 0666u) & ~mask;
}

int PlacingFailureCode(int error, int place_code, const ustring& target) {
  if (place_code == -2 || error == ENOSPC || error == EDQUOT) return ERR_LOCAL_DISKFULL;
  const std::string folder = FolderOf(target.c_str_utf8());
  platform::NodeInfo info;
  if (error == ENOENT || error == ENOTDIR || platform::StatFollow(folder, &info) != 0 ||
      info.kind != platform::NodeKind::kDirectory) {
    return ERR_NOENT;
  }
  if (error == EACCES || error == EPERM || error == EROFS || platform::CheckAccess(folder, 2) != 0) {
    return ERR_PERMISS;
  }
  return -1;
}

int PlaceReceivedFile(const ustring& received, const ustring& target, const ustring& computer_name,
                      PlacedItem* placed) {
  const std::string target_path = target.c_str_utf8();
  platform::NodeInfo from_info;
  platform::NodeInfo folder_info;
  if (platform::StatNoFollow(received.c_str_utf8(), &from_info) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "FSRename from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
    return -1;
  }
  if (const int rc = platform::StatNoFollow(FolderOf(target_path), &folder_info);
      rc != 0 || folder_info.kind != platform::NodeKind::kDirectory) {
    LK_LOG(Logger::L_ERR, kLog, "FSRename from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
    placed->error = rc != 0 ? -rc : ENOTDIR;
    return -1;
  }
  // The complete content beside the target, on its file system.
  ustring staged = received;
  bool staged_is_copy = false;
  if (from_info.dev != folder_info.dev) {
    LK_LOG(Logger::L_INFO, kLog, "FSRename from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
    errno = 0;
    if (FSMktemp(ustring(FolderOf(target_path)), &staged) != 0) {
      placed->error = errno;
      LK_LOG(Logger::L_ERR, kLog, "FSCopy from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
      return -1;
    }
    staged_is_copy = true;
    errno = 0;
    const int copied = FSCopy(received, staged, false);
    if (copied != 0) {
      placed->error = errno;
      LK_LOG(Logger::L_ERR, kLog, "FSCopy from %s to %s fail.\n", received.c_str_utf8(), target.c_str_utf8());
      (void)FSRemove(staged, false);
      return copied == FS_ERR_DISK_FULL ? FS_ERR_DISK_FULL : -1;
    }
  }
  auto drop_staged = [&] {
    if (staged_is_copy) (void)FSRemove(staged, false);
  };
  // The file gets its mode and time while it has no name of the user's
  // yet, so it never stands at the target with the receive folder's 0600.
  if (const int rc = platform::SetPermissionsNoFollow(staged.c_str_utf8(), placed->mode); rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot set the mode of %s\n", staged.c_str_utf8());
    placed->error = -rc;
    drop_staged();
    return -1;
  }
  if (placed->set_mtime && FSUTime(staged, placed->mtime, placed->mtime) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to set mtime for %s\n", target.c_str_utf8());
    drop_staged();
    return -1;
  }
  // Local work is kept: whatever stands at the target moves aside first.
  platform::NodeInfo existing;
  if (platform::StatNoFollow(target_path, &existing) == 0) {
    if (const int rc = ConflictRename(target, computer_name, ustring(kConflictReason)); rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot move %s aside before the restore\n", target.c_str_utf8());
      placed->error = -rc;
      drop_staged();
      return -1;
    }
    placed->conflict_kept = true;
  }
  // Unsynced: a restore of many files in one folder would otherwise wait
  // for the folder's sync after every one; a restore cut by a crash is
  // run again.
  int rename_error = platform::RenameNoReplaceUnsynced(staged.c_str_utf8(), target_path);
  if (rename_error == -EINVAL || rename_error == -ENOSYS) {
    // The file system cannot rename without replacing: the file layer's
    // guarded test and move.
    int err = 0;
    const int fallback = FSRenameNoReplace(staged, target, &err);
    rename_error = fallback == 0 ? 0 : err != 0 ? err : -EEXIST;
  }
  const int moved = rename_error;
  if (moved != 0) {
    placed->error = -moved;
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
    const uint32_t mtime = reply["mtime"]["mtime"].asUInt32();
    if (reply["file_type"].asString() == ustring("file")) {
      const PObject& file = reply["data"]["file"];
      if (!file.isBinary() || file.asBinary().path.empty()) {
        LK_LOG(Logger::L_ERR, kLog, "restore reply without content for %s\n", target.c_str_utf8());
        code = -1;
      } else {
        PlacedItem placed;
        placed.mode = PermissionsFromReply(reply, false);
        placed.set_mtime = true;
        placed.mtime = mtime;
        const int rc = PlaceReceivedFile(file.asBinary().path, target, connection().conn_info.computer_name, &placed);
        if (placed.conflict_kept) setConflictKept();
        code = rc == 0 ? 0 : PlacingFailureCode(placed.error, rc, target);
      }
    } else {
      code = placeFolder(target, reply);
      if (code == 0 && FSUTime(target, mtime, mtime) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "failed to set mtime for %s\n", target.c_str_utf8());
        code = -1;
      }
    }
  }
  dropReceived(reply);
  ProtocolRunner::handleResult(code, reply);
}

int RestoreRunner::placeFolder(const ustring& target, const PObject& reply) {
  // A folder's contents follow it: whatever stands at its name and is no
  // folder (a file, or a link that would lead them elsewhere) moves aside
  // first.
  platform::NodeInfo existing;
  const bool exists = platform::StatNoFollow(target.c_str_utf8(), &existing) == 0;
  if (exists && existing.kind == platform::NodeKind::kDirectory) return 0;  // kept as it is
  if (exists) {
    if (const int rc = ConflictRename(target, connection().conn_info.computer_name, ustring(kConflictReason));
        rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot move %s aside before the restore\n", target.c_str_utf8());
      return PlacingFailureCode(-rc, -1, target);
    }
    setConflictKept();
  }
  if (const int rc = platform::MakeDir(target.c_str_utf8()); rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "FSMKDir failed for %s\n", target.c_str_utf8());
    return PlacingFailureCode(-rc, -1, target);
  }
  // A mode the server records; the owner keeps what the contents that
  // follow need (read, write and search).
  if (reply["unix_perm"].hasMember("mode")) {
    const uint32_t mode = PermissionsFromReply(reply, true) | 0700u;
    if (platform::SetPermissionsNoFollow(target.c_str_utf8(), mode) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "cannot set the mode of %s\n", target.c_str_utf8());
      return -1;
    }
  }
  return 0;
}
