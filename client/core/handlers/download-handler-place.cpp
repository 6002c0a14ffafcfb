// The download handlers' placing (DownloadHandlerBase): the conflict
// policies, placing the new file, and committing the path's new row.

#include <algorithm>
#include <cctype>
#include <string>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/handlers/download-remote-handler.h"
#include "client/core/handlers/download-texts.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "lib/file/path-confinement.h"
#include "client/core/helpers/edge-codes.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "lib/client-control/comparator.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

// Settles what stands at the event's path, puts the finished file there and records the result as
// the path's row. Placing runs the conflict test first: a negative answer ends it, while any other
// lets the rename follow, with a flag telling whether an existing item may be replaced. A rename
// that fails, except for an over-long name, hands the new content to the recycle folder. Conflict
// handling, time setting and commit read the same response object and the event context, so
// "file_type", "sync_id" and "max_id" must be filled in before they run.
constexpr const char* kLog = "worker_debug";

}  // namespace

// The later steps rely on these members: the conflict test compares "file_type" with the local
// item, and CommitDatabaseDownload copies "sync_id" and "max_id" into the row.
void DownloadHandlerBase::PrepareResponseHead(const FileEvent& event, PObject& response) {
  response["path"] = event.GetPath();
  response["file_type"] = PObjectHelper::GetSupportedFileTypeString(event.GetFileType());
  response["sync_id"] = event.GetSyncId();
  response["max_id"] = event.GetMaxSyncId();
}

// Turns the kind found by TestDownloadConflict into an action on the local item. The return value
// alone cannot say whether that item is still there, since 0 is returned both for a free path and
// for an item left in place; `local_in_place` carries that difference to the rename.
int DownloadHandlerBase::HandleDownloadConflict(File& local_file, const DBFileInfo& db_finfo,
                                                const PObject& response, bool* local_in_place) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  // Cleared before any return, so a caller that gets an error or a free path never reads
  // permission to replace something.
  if (local_in_place != nullptr) *local_in_place = false;
  if (!IsFileExist(full_path, false)) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Path '%s' does not exist, no need check conflict", GetWorkerId(),
           full_path.c_str_utf8());
    return 0;
  }
  const int kind = TestDownloadConflict(local_file, db_finfo, response);
  if (kind < 0) return kind;
  (void)local_file.Stat();
  switch (kind) {
    case CONFLICT_NONE:
      // The type is compared after the fresh Stat above. Equal types leave the old item in place
      // for the rename to replace; with a type change, such as a folder where a file is to go, the
      // old item has to leave the path first.
      if (PObjectHelper::GetSupportedFileType(response) == local_file.GetSupportedFileType()) {
        if (local_in_place != nullptr) *local_in_place = true;
        return 0;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): HandleDownloadConflict: no conflict with type jump", GetWorkerId());
      // The old item is renamed into the working directory, which frees the path in one step, even
      // for a folder with content.
      if (!FileHelper::RemoveByRename(local_file, context.GetWorkingDirectory())) {
        LK_LOG(Logger::L_ERR, kLog, "RemoveDirectory: Failed to remove '%s'", full_path.c_str_utf8());
        return ERR_SYS;
      }
      return MovedAsideResult();
    case CONFLICT_IGNORE:
    case CONFLICT_REMOVED:
      LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): HandleDownloadConflict: no conflict, keep going.", GetWorkerId());
      // Only CONFLICT_IGNORE leaves an item that may be replaced. For CONFLICT_REMOVED the flag
      // stays false, so an item that turns up at the path later blocks the rename.
      if (local_in_place != nullptr) *local_in_place = kind == CONFLICT_IGNORE;
      return 0;
    case CONFLICT_CONTENT:
      return HandleContentConflict(local_file, db_finfo, response);
    default: {
      // Case and type conflicts keep the local item under a conflict name
      // whatever the policy says: neither side's version is lost.
      const char* reason = kind == CONFLICT_CASE ? "CaseConflict" : "Conflict";
      FILE_INFO info;
      if (FSStat(full_path, &info, false) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Fail to get file stat info for '%s'", full_path.c_str_utf8());
        return ERR_SYS;
      }
      LK_LOG(Logger::L_INFO, kLog, "Worker (%d): HandleDownloadConflict: conflict occurs, resolve conflict first. (%s)",
             GetWorkerId(), reason);
      // The spelling reported by the file system is preferred, because in a case conflict the
      // item's real name differs from the event's path in its letters.
      const ustring spelled = info.path.empty() ? full_path : info.path;
      if (ConflictRename(spelled, context.GetConnectionInfo().computer_name, reason) < 0) return ERR_SYS;
      return MovedAsideResult();
    }
  }
}

// Reduces the policy to two outcomes: "overwrite_server" keeps the local file and stops the
// download with a negative code, and every other value clears the path for the server's version.
// `rename_conflict` matters only in the second outcome, where it chooses between a conflict name
// and removal.
int DownloadHandlerBase::HandleContentConflict(File& local_file, const DBFileInfo& db_finfo,
                                               const PObject& response) {
  EventContext& context = GetContext();
  Registry::Entry& entry = context.GetEntry();
  std::string policy = entry.conflict_policy.c_str_utf8();
  const ustring local_path = local_file.GetPath();
  LK_LOG(Logger::L_INFO, kLog, "HandleContentConflict: path %s with policy %s, rename_conflict %s",
         local_path.c_str_utf8(), policy.c_str(), entry.rename_conflict ? "true" : "false");

  // Replaces the local copy of the policy, not the registry entry, with one of the two plain ones.
  // With server time 1000 and local time 1001 the local file wins; at 1000 and 1000 the test is
  // false and the server's version wins. Without a server time nothing can be compared, and
  // nothing is touched.
  if (policy == "compare_mtime") {
    if (!response.hasMember("mtime")) return ERR_SYS;
    const uint32_t server_mtime = response["mtime"]["mtime"].asUInt32();
    const uint32_t local_mtime = local_file.GetLastModifiedTime();
    LK_LOG(Logger::L_INFO, kLog, "local mtime: %u", local_mtime);
    LK_LOG(Logger::L_INFO, kLog, "server mtime: %u", server_mtime);
    policy = server_mtime < local_mtime ? "overwrite_server" : "overwrite_client";
  }

  if (policy == "overwrite_server") {
    // The local version wins: the server's version is recorded as synced
    // and the local file, which differs from the row, is uploaded over it.
    LK_LOG(Logger::L_INFO, kLog, "Conflict occurs and need to overwrite server, commit db anyway");
    // The empty signature name makes the commit drop the path's old signature file and store none.
    // The upload is queued only after the row is written, so a failed commit leaves no callback
    // behind.
    if (CommitDatabaseDownload(response, db_finfo, ustring()) < 0) return ERR_SYS;
    auto* upload = new CreateEventCallback();
    upload->SetUploadEvent(context.GetPath(), static_cast<SupportedFileType>(local_file.GetSupportedFileType()));
    SetErrorCallback(upload);
    SetErrorAction(ACTION_DONE);
    // Negative although the conflict is settled: MoveFileToTarget must stop here, or it would put
    // the server's file over the local one that has just won.
    return ERR_INT;
  }

  if (entry.rename_conflict) {
    if (ConflictRename(local_path, context.GetConnectionInfo().computer_name, "Conflict") < 0) return ERR_SYS;
    return MovedAsideResult();
  }
  // Without `rename_conflict` no conflict copy is kept beside the new file; the local item goes to
  // the working directory.
  if (!FileHelper::RemoveByRename(local_file, context.GetWorkingDirectory())) {
    LK_LOG(Logger::L_ERR, kLog, "RemoveDirectory: Failed to remove '%s'", local_path.c_str_utf8());
    return ERR_SYS;
  }
  return MovedAsideResult();
}

// --- Placing. ---

int DownloadHandlerBase::MoveFileToTarget(const ustring& new_file, const PObject& response) {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  // "/data/a/b.txt" gives the parent "/data/a". A path without a slash, or with its only slash in
  // front, gives an empty parent, and folder making is skipped.
  const size_t slash = full_path.rfind('/');
  const ustring parent = slash == ustring::npos ? ustring() : full_path.substr(0, slash);

  File local_file(full_path, true);
  bool local_in_place = false;
  const int conflict = HandleDownloadConflict(local_file, context.GetDatabaseInfo(), response, &local_in_place);
  // Tested before the parent folder is made, so a refused download leaves no new folder behind.
  // Positive results mean the item was moved aside, and placing goes on.
  if (conflict < 0) return conflict;

  if (!parent.empty() && !HandlerHelper::IsDriveRoot(parent) && !File::CreateDirectoryW(parent)) {
    LK_LOG(Logger::L_ERR, kLog, "MoveFileToTarget: Cannot create parent directory '%s' of '%s'.",
           parent.c_str_utf8(), full_path.c_str_utf8());
    OnParentFolderNotMade(parent);
    return ERR_SYS;
  }

  LK_LOG(Logger::L_DEBUG, kLog, "MoveFileToTarget: Rename '%s' -> '%s'", new_file.c_str_utf8(),
         full_path.c_str_utf8());
  // Only the item that the conflict test judged may be replaced. Where it
  // found none (or moved it aside), an item that appears now is the user's
  // and is never overwritten.
  const int rc = MoveFileW(new_file, full_path, local_in_place);
  if (rc == 0) return 0;
  LK_LOG(Logger::L_ERR, kLog, "MoveFileToTarget: Cannot rename from '%s' -> '%s'.", new_file.c_str_utf8(),
         full_path.c_str_utf8());
  // Returns ahead of the recycle step, which would take `new_file` away from the caller.
  if (rc == kErrNameTooLong) {
    // The event ends with nothing placed: the GUI lists the item as one
    // the engine cannot reach, so the server's file does not vanish
    // unnoticed.
    SetUINotification(new UINotify::NoAccessNotification(context.GetEvent(), context.GetLocalWatch()));
    return kErrNameTooLong;
  }
  // The size and checksum recorded with the kept copy come from the response, so a later try can
  // find the content by checksum instead of receiving it again. The result of keeping it is
  // ignored: the caller gets the rename's failure.
  const PObject& server_file = response["file"];
  const PObject& mac = response["mac_attribute"];
  (void)MoveFileToRecycleBin(new_file, server_file["size"].asUInt64(), server_file["hash"].asString(),
                             response.hasMember("mac_attribute") ? mac["hash"].asString() : ustring());
  if (rc == ERR_CONFLICT_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): '%s' appeared while downloading; the event is tried again.",
           GetWorkerId(), full_path.c_str_utf8());
    return ERR_CONFLICT_DOWNLOAD;
  }
  return ERR_SYS;
}

int DownloadHandlerBase::MoveFileW(const ustring& src, const ustring& dst, bool replace_existing) {
  const int rc = replace_existing ? FSRename(src, dst) : FSRenameNoReplace(src, dst);
  if (rc == 0) return 0;
  LK_LOG(Logger::L_ERR, kLog, "MoveFile: fail to rename '%s' -> '%s'.", src.c_str_utf8(), dst.c_str_utf8());
  return CodeFromFileOp(rc);
}

// Uses up `src_file` on every path: it is either moved into the recycle folder or deleted, so the
// caller must not use that name afterwards.
int DownloadHandlerBase::MoveFileToRecycleBin(const ustring& src_file, uint64_t file_size,
                                              const ustring& file_hash, const ustring& mac_hash) {
  EventContext& context = GetContext();
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Missing databasehandle.");
    (void)FSRemove(src_file, false);
    return ERR_INT;
  }
  const ustring kept_name = File::CreateTempFilePath(ustring());
  if (kept_name.empty()) {
    (void)FSRemove(src_file, false);
    return ERR_INT;
  }
  const ustring recycle = context.GetRecycleBinDir();
  // Joined without a separator, so one of the two parts has to supply it. The database gets only
  // the bare name, not this full path.
  const ustring kept_path = recycle + kept_name;
  // The folder is made first because it may not exist yet. The rename refuses to replace, so a
  // name clash cannot destroy content that was kept earlier.
  if (FSMKDir(recycle, true) != 0 || FSRenameNoReplace(src_file, kept_path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Failed to move from '%s' to '%s'.", src_file.c_str_utf8(),
           kept_path.c_str_utf8());
    (void)FSRemove(src_file, false);
    return ERR_INT;
  }
  const int rc = db->addFileToRecycleBin(kept_name, context.GetPath(), file_size, file_hash, mac_hash);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "moveFileToRecycleBin: Failed to addFileToRecycleBin '%s'.", kept_name.c_str_utf8());
  } else if (rc == 1) {
    LK_LOG(Logger::L_DEBUG, kLog, "file has existed in recycle bin with hash '%s'\n.", file_hash.c_str_utf8());
  }
  // Covers the duplicate (1) as well as database errors: in both cases no row names the new copy,
  // and it would stay in the folder unrecorded.
  if (rc != 0) (void)FSRemove(kept_path, false);
  return rc;
}

int DownloadHandlerBase::UpdateModifyTime(const ustring& full_path, const PObject& response) {
  if (!response.hasMember("mtime")) {
    LK_LOG(Logger::L_DEBUG, kLog, "UpdateModifyTime: Last motify time is not provided.");
    return 0;
  }
  const PObject& part = response["mtime"];
  uint32_t mtime = part["mtime"].asUInt32();
  // "refer" without "refer_local" means the time is unchanged, and the stored row's time is used
  // in place of the part's own value. With "refer" true, "refer_local" false and a row time of
  // 5000, the file gets 5000 whatever "mtime" says.
  if (!part["refer_local"].asBool() && part["refer"].asBool()) {
    LK_LOG(Logger::L_DEBUG, kLog, "UpdateModifyTime: Last motify time is not changed.");
    mtime = GetContext().GetDatabaseInfo().fileModTime;
  }
  File target(full_path, true);
  if (!target.SetLastModifiedTime(mtime)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to write mtime for '%s'.", full_path.c_str_utf8());
    return ERR_INT;
  }
  return 0;
}

// --- Commit. ---

int DownloadHandlerBase::CommitDatabaseDownload(const PObject& response, const DBFileInfo& dbinfo,
                                                const ustring& sign_file) {
  EventContext& context = GetContext();
  // Starts from the old row, so whatever is not set below, such as the checksum of a file whose
  // response has no "file" part, keeps its stored value.
  DBFileInfo row = dbinfo;
  row.isExist = 1;
  row.syncID = response["sync_id"].asUInt64();
  row.maxSyncID = response["max_id"].asUInt64();
  const SupportedFileType type = PObjectHelper::GetSupportedFileType(response);
  row.SetSupportedFileType(type);
  if (CommitsContentIdentity(type)) {
    if (response.hasMember("file")) {
      row.fileSize = response["file"]["size"].asUInt64();
      row.fileCheckSum = response["file"]["hash"].asString();
    }
  } else {
    row.fileSize = 0;
    row.fileCheckSum = ustring();
  }
  if (response.hasMember("mtime")) {
    const PObject& part = response["mtime"];
    // The exact opposite of the test in UpdateModifyTime; otherwise the row keeps its old time.
    // The two must change together, or the file's time and the row's would part.
    if (part["refer_local"].asBool() || !part["refer"].asBool()) row.fileModTime = part["mtime"].asUInt32();
  }
  // Both times get the same value, without reading the file. When the local version has won a
  // conflict, the row therefore holds the server's time, not that of the file on disk.
  row.localFileModTime = row.fileModTime;
  if (response.hasMember("mac_attribute")) row.macHash = response["mac_attribute"]["hash"].asString();
  // What the reply leaves out is empty: the row holds the server's state.
  row.SetServerAttributes(PObjectHelper::ReplyAttributes(response, FileAttributes()));
  row.path = context.GetPath();

  // An unchanged name is skipped, since deleting it would remove the signature the new row points
  // to. A failed removal is only logged and does not stop the commit.
  if (!dbinfo.signaturePath.empty() && dbinfo.signaturePath != sign_file) {
    if (FSRemove(dbinfo.signaturePath, false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to remove local signature %s", dbinfo.signaturePath.c_str_utf8());
    }
  }
  row.signaturePath = sign_file;
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Commit Database: %s", GetWorkerId(),
         row.ToPObject().toString().c_str_utf8());
  return CommitDatabase(row);
}
