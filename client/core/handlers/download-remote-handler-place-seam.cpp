// Stand-in for the download handler's comparison, conflict and placing
// operations until their own file joins the build: the server's version
// always wins, the new file is renamed into place and the record takes the
// response. Replaced as a whole by download-remote-handler-place.cpp.
#include <filesystem>
#include <system_error>

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/event/file-event.h"

// Builds the part of the response that the event alone can give: path, type, versions and mtime.
// The content is left out, so for a file GetUnsatisfiedAttributes still finds "file" missing
// unless a local copy supplies it. CommitDatabaseDownload later reads these same members back.
void DownloadRemoteHandler::PrepareDownloadResponseFromEvent(const File& /*local_file*/, PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  response["path"] = context.GetPath();
  response["file_type"] = PObjectHelper::GetSupportedFileTypeString(event.GetFileType());
  response["sync_id"] = static_cast<uint64_t>(event.GetSyncId());
  response["max_id"] = static_cast<uint64_t>(event.GetMaxSyncId());
  response["mtime"]["mtime"] = static_cast<uint64_t>(event.GetFileMTime());
  response["mtime"]["refer"] = false;
}

// Reads the file's state from disk instead of trusting local_file, which may be older than the
// download. A missing file is no conflict, as there is nothing to lose.
int DownloadRemoteHandler::TestDownloadConflict(const File& local_file, const DBFileInfo& db_info,
                                                const PObject& /*response*/) {
  File fresh(local_file.GetPath(), true);
  if (!fresh.Exists()) return CONFLICT_NONE;
  // Without a recorded version there is nothing to compare with, so an existing file then counts
  // as changed.
  if (db_info.syncID != 0 && fresh.GetSize() == db_info.fileSize &&
      fresh.GetLastModifiedTime() == db_info.localFileModTime) {
    return CONFLICT_NONE;
  }
  return CONFLICT_CONTENT;
}

// Returning 0 lets ProcessDownloadDirectory go on to create the folder.
int DownloadRemoteHandler::HandleDownloadConflict(File&, const DBFileInfo&, const PObject&) { return 0; }

int DownloadRemoteHandler::HandleContentConflict(File&, const DBFileInfo&, const PObject&) { return 0; }

int DownloadRemoteHandler::MoveFileToTarget(const ustring& new_file, const PObject& /*response*/) {
  const std::filesystem::path target(GetContext().GetFullPath().str());
  std::error_code ec;
  // The result is not tested here: rename sets ec anew, and it fails by itself if the folder is
  // missing.
  std::filesystem::create_directories(target.parent_path(), ec);
  // Replaces an existing file at the target.
  std::filesystem::rename(new_file.str(), target, ec);
  return ec ? ERR_SYS : 0;
}

// A response without an mtime leaves the file's time alone and counts as success.
int DownloadRemoteHandler::UpdateModifyTime(const ustring& full_path, const PObject& response) {
  if (!response.hasMember("mtime")) return 0;
  File file(full_path, true);
  return file.SetLastModifiedTime(static_cast<uint32_t>(response["mtime"]["mtime"].asUInt64())) ? 0 : -1;
}

int DownloadRemoteHandler::CommitDatabaseDownload(const PObject& response, const DBFileInfo& dbinfo,
                                                  const ustring& sign_file) {
  EventContext& context = GetContext();
  DBFileInfo row = dbinfo;
  // Read after the file was put in place, so the row records its real size and time.
  const File local(context.GetFullPath(), true);
  row.isExist = 1;
  row.path = context.GetPath();
  row.syncID = response["sync_id"].asUInt64();
  row.maxSyncID = response["max_id"].asUInt64();
  const bool is_dir = PObjectHelper::GetSupportedFileType(response) == SFT_DIRECTORY;
  row.fileType = is_dir ? DBFileInfo::FT_DIRECTORY : DBFileInfo::FT_REGULAR_FILE;
  row.fileSize = is_dir ? 0 : local.GetSize();
  row.fileCheckSum = is_dir ? ustring() : response["file"]["hash"].asString();
  row.fileModTime = static_cast<uint32_t>(response["mtime"]["mtime"].asUInt64());
  // Kept apart from the server's time above, because TestDownloadConflict compares this value with
  // the disk.
  row.localFileModTime = local.GetLastModifiedTime();
  row.signaturePath = sign_file;
  return context.UpdateDatabaseInfo(row) == 0 ? 0 : -1;
}
