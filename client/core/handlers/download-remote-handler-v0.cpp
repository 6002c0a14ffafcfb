#include "client/core/handlers/download-remote-handler-v0.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "client/core/handlers/download-texts.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/event/file-event.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using download_texts::SameHash;
using download_texts::LastComponent;

constexpr const char* kLog = "worker_debug";
constexpr const char* kRootPath = "/";

// The class name of `object` as the compiler's type information spells it.
std::string TypeNameOf(const EventHandler& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                    &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(mangled);
}

}  // namespace

// --- The road. ---

int DownloadRemoteHandlerV0::Handle() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  LK_ASSERT(kLog, event != nullptr, "Download handler without a file event");
  LK_LOG(Logger::L_ERR, kLog, "Handle event by '%s'", TypeNameOf(*this).c_str());
  const ustring full_path = context.GetFullPath();
  Registry::Entry& entry = context.GetEntry();

  SetUINotification(new UINotify::NoopNotification(handle, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);

  // An older server reports the task folder itself like any item; it has
  // nothing to record there, and the local folder is never touched.
  if (HandleDownloadRootFolder() == 1) {
    LK_LOG(Logger::L_INFO, kLog, "Commit server root folder event and abort.");
    return 0;
  }

  // The path comes from the server: it must name an item inside the task
  // folder before anything local is asked about it.
  if (!IsConfinedServerPath()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Refuse server path '%s' outside the task folder.", GetWorkerId(),
           context.GetPath().c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return ERR_INVAL;
  }

  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way uploading, ignore event.",
           GetWorkerId(), full_path.c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    return 0;
  }

  int filter_type = 0;
  if (TestDownloadRemoteFilter(filter_type) != 1) return HandleFilteredEvent(filter_type);

  return HandleLocalSide();
}

int DownloadRemoteHandlerV0::HandleDownloadRootFolder() {
  EventContext& context = GetContext();
  if (context.GetPath() != ustring(kRootPath)) return 0;
  LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Ignore root folder event: sess_id = '%llu'", GetWorkerId(),
         static_cast<unsigned long long>(context.GetEvent().GetSession()));
  return 1;
}

// --- Echoes and the response from the event. ---

bool DownloadRemoteHandlerV0::IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file,
                                                        const DBFileInfo& db_info) {
  if (db_info.syncID == 0 || event.IsForce() || !local_file.Exists()) return false;
  if (FileHelper::LocallyModified(GetContext(), local_file, db_info)) return false;
  bool types_agree = false;
  switch (db_info.fileType) {
    case DBFileInfo::FT_REGULAR_FILE:
      types_agree = event.IsRegularFile() && event.GetFileSize() == db_info.fileSize &&
                    SameHash(event.GetFileHash(), db_info.fileCheckSum);
      break;
    case DBFileInfo::FT_DIRECTORY: types_agree = event.IsDirectory(); break;
    case DBFileInfo::FT_SYMBOLIC_LINK: types_agree = event.IsSymbolicLink(); break;
    default: types_agree = event.GetFileType() == SFT_UNKNOWN; break;
  }
  // The exact second: an older server's time is never rounded to FAT's.
  return types_agree && event.GetFileMTime() == db_info.fileModTime;
}

void DownloadRemoteHandlerV0::PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  PrepareResponseHead(event, response);

  if (event.IsRegularFile() && CanMergeFilePart(local_file, event)) {
    PObject& part = response["file"];
    part["refer_local"] = true;
    part["size"] = event.GetFileSize();
    part["hash"] = event.GetFileHash();
  }

  PObject& mtime = response["mtime"];
  const DBFileInfo row = context.GetDatabaseInfo();
  if (CanMergeMtime(local_file, event, context.GetEntry())) {
    mtime["refer_local"] = true;
    mtime["mtime"] = event.GetFileMTime();
  } else if (row.syncID != 0 && row.fileModTime == event.GetFileMTime()) {
    mtime["refer"] = true;
  } else {
    mtime["refer"] = false;
    mtime["mtime"] = event.GetFileMTime();
  }
}

bool DownloadRemoteHandlerV0::CanMergeFilePart(const File& local_file, const FileEvent& event) {
  if (!local_file.Exists() || !local_file.IsFile() || !event.IsRegularFile()) return false;
  // The size first: a file of another size is never read.
  if (local_file.GetSize() != event.GetFileSize()) return false;
  ustring hash;
  if (FileHelper::CalculateMd4FromFile(local_file.GetPath(), hash, GetContext().GetAbortFlagValue()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to calculate file hash of '%s'", local_file.GetPath().c_str_utf8());
    return false;
  }
  return SameHash(hash, event.GetFileHash());
}

bool DownloadRemoteHandlerV0::CanMergeMtime(const File& local_file, const FileEvent& event,
                                            const Registry::Entry& entry) {
  if (!local_file.Exists()) return false;
  uint32_t server_mtime = event.GetFileMTime();
  // FAT keeps even seconds: the server's odd second is the same moment.
  if (entry.isMSDOS) server_mtime &= ~1u;
  return local_file.GetLastModifiedTime() == server_mtime;
}

// --- Conflicts. ---

int DownloadRemoteHandlerV0::TestDownloadConflict(const File& local_file, const DBFileInfo& db_info,
                                                  const PObject& response) {
  const ustring full_path = GetContext().GetFullPath();
  const SupportedFileType server_type = PObjectHelper::GetSupportedFileType(response);
  const PObject& server_file = response["file"];
  const uint64_t server_size = server_file["size"].asUInt64();
  const ustring server_hash = server_file["hash"].asString();

  FILE_INFO info;
  if (FSStat(full_path, &info, false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get file info for '%s' (caseless)", full_path.c_str_utf8());
    return ERR_INT;
  }
  const bool exists = info.isExist;
  const ustring asked = LastComponent(full_path);
  std::string disk_path = info.path.str();
  for (char& c : disk_path) {
    if (c == '\\') c = '/';
  }
  const ustring disk = exists ? LastComponent(ustring(disk_path)) : asked;
  // A volume that folds case may report the spelling that was asked for;
  // the case-sensitive existence test tells then.
  const bool case_differs = exists && (disk != asked || !IsFileExist(full_path, true));
  const bool has_base = db_info.syncID != 0;
  const SupportedFileType local_type = static_cast<SupportedFileType>(local_file.GetSupportedFileType());

  // The base: has the local item changed since the stored row?
  bool changed = false;
  if (!has_base) {
    if (exists) {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base doesn't appear in database.", asked.c_str_utf8());
      changed = true;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base is not changed.", asked.c_str_utf8());
    }
  } else if (!exists) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base is vanished.");
    changed = true;
  } else if (case_differs) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base case changed ('%s' <-> '%s')", asked.c_str_utf8(),
           disk.c_str_utf8());
    changed = true;
  } else if (local_file.IsDirectory()) {
    if (db_info.fileType == DBFileInfo::FT_REGULAR_FILE) {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base appears a FILE in database, but now it's a directory.");
      changed = true;
    } else if (server_type != SFT_DIRECTORY) {
      // Judged "unchanged", the folder would be removed to make room for
      // the server's item, and with it every file inside that was never
      // synced: it is kept under a conflict name instead.
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base is a directory, but the server's version is not.");
      return CONFLICT_TYPE;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base is unchanged.");
    }
  } else if (db_info.fileType == DBFileInfo::FT_DIRECTORY) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base appears a DIR in database, but now it is a file.");
    changed = true;
  } else if (local_file.IsFile() && local_file.GetSize() != db_info.fileSize) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base file is modified. (size not match)");
    changed = true;
  }

  // A changed base: the local item against the server's version.
  bool check = false;
  if (changed) {
    if (!exists) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path does not exist: '%s'", full_path.c_str_utf8());
      return CONFLICT_REMOVED;
    }
    if (case_differs) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path case does not match: '%s' <-> '%s'", disk.c_str_utf8(),
             asked.c_str_utf8());
      return CONFLICT_CASE;
    }
    if (server_type != local_type) return CONFLICT_TYPE;
    if (local_file.IsFile() && local_file.GetSize() != server_size) return CONFLICT_CONTENT;
    check = true;
  }

  // The content: the local file's MD4 against the row's.
  ustring local_hash;
  const bool local_is_file = local_file.Exists() && local_file.IsFile();
  if (local_is_file) {
    // Runs to its end: no abort flag here.
    if (FileHelper::CalculateMd4FromFile(local_file.GetPath(), local_hash, nullptr) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "CheckBasisFile: Failed to calculate checksum for basis file");
      return ERR_SYS;
    }
    if (has_base && !SameHash(local_hash, db_info.fileCheckSum)) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is locally modified");
      check = true;
    }
  }
  if (!check) return CONFLICT_NONE;

  // A changed local item: only one that already equals the server's
  // version is no conflict.
  if (!IsFileExist(local_file.GetPath(), true)) return CONFLICT_CONTENT;
  if (server_type == SFT_DIRECTORY) {
    if (local_file.IsDirectory()) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis is now directory, ignore modification.");
      return CONFLICT_IGNORE;
    }
    return CONFLICT_CONTENT;
  }
  if (local_is_file && SameHash(local_hash, server_hash)) {
    LK_LOG(Logger::L_INFO, kLog,
           "CheckBasisFile: Basis file is the same as the remote file, we are done. Basis [%s], New [%s]",
           local_hash.c_str_utf8(), server_hash.c_str_utf8());
    return CONFLICT_IGNORE;
  }
  return CONFLICT_CONTENT;
}

// --- Where the shared steps differ. ---

bool DownloadRemoteHandlerV0::DropsRowOfMissingLocalItem(const FileEvent& event) const {
  return event.IsRegularFile();
}

bool DownloadRemoteHandlerV0::TakesSizeTests(const FileEvent& event) const { return !event.IsDirectory(); }

int DownloadRemoteHandlerV0::AcceptLocalFileAsNewContent(File& /*fresh*/, const DBFileInfo& /*record*/,
                                                         const PObject& response) {
  (void)UpdateModifyTime(GetContext().GetFullPath(), response);
  return 0;
}

void DownloadRemoteHandlerV0::SetCommittedNotification() {
  EventContext& context = GetContext();
  SetUINotification(new UINotify::ModifyNotification(context.GetEvent(), context.GetLocalWatch()));
}
