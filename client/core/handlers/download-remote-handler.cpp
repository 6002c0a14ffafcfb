#include "client/core/handlers/download-remote-handler.h"

#include <json/json.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/event-manager.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "client/core/helpers/path-confinement.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "lib/client-control/comparator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr const char* kRootPath = "/";
// The server's download refusals that the road treats itself.
constexpr uint32_t kErrObjectRemoved = 0x8001;
constexpr uint32_t kErrNoAccess = 0x8002;
constexpr uint32_t kErrNoAccessShare = 0x8003;
constexpr uint32_t kErrCategoryMask = 0xF000;
constexpr uint32_t kErrCategoryResume = 0xB000;
// Reload flags of the local held-back items once access is granted.
constexpr int kReloadAllBelow = FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS;
constexpr int kReloadRemovedBelow = kReloadAllBelow | FileEventDB::FILTER_FLAG_REMOVED_ONLY;

DBFileInfo::FileType RowTypeOf(SupportedFileType type) {
  switch (type) {
    case SFT_REGULAR_FILE: return DBFileInfo::FT_REGULAR_FILE;
    case SFT_DIRECTORY: return DBFileInfo::FT_DIRECTORY;
    case SFT_SYMBOLIC_LINK: return DBFileInfo::FT_SYMBOLIC_LINK;
    default: return DBFileInfo::FT_UNKNOWN;
  }
}

bool HoldsNul(const ustring& s) { return std::strlen(s.c_str_utf8()) != s.length(); }

std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The event's content identity and server side over `row`.
void TakeServerSide(const FileEvent& event, DBFileInfo& row) {
  row.isExist = 1;
  row.syncID = event.GetSyncId();
  row.maxSyncID = event.GetMaxSyncId();
  row.fileType = RowTypeOf(event.GetFileType());
  row.path = event.GetPath();
  row.fileSize = event.GetFileSize();
  row.fileCheckSum = event.GetFileHash();
  row.macHash = event.GetEaHash();
  row.serverExecBit = event.GetExecutionBit();
  const FileEvent::UnixMode mode = event.GetUnixMode();
  row.serverUnixUid = mode.GetUid();
  row.serverUnixGid = mode.GetGid();
  row.serverUnixMode = mode.GetMode();
  const FileEvent::QuilAcl acl = event.GetQuilAcl();
  row.serverAclAttribute = acl.GetAcl();
  row.serverAclHash = acl.GetHash();
  const FileEvent::SharePrivilege priv = event.GetSharePrivilege();
  row.serverSharePrivDisabled = priv.IsDisabled() ? 1 : 0;
  row.serverSharePrivDenyList = priv.GetDenyList();
  row.serverSharePrivRoList = priv.GetRoList();
  row.serverSharePrivRwList = priv.GetRwList();
  row.serverSharePrivHash = priv.GetHash();
}

// The part of `path` before its last "/"; "/" when that leaves nothing.
ustring ParentOf(const ustring& path) {
  const size_t slash = path.rfind('/');
  if (slash == ustring::npos || slash == 0) return ustring(kRootPath);
  return path.substr(0, slash);
}

}  // namespace

// --- Shared steps of both download handlers. ---

bool DownloadHandlerBase::IsConfinedServerPath() {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  if (path.empty() || path.c_str_utf8()[0] != '/' || HoldsNul(path)) return false;
  if (path == ustring("/")) return true;
  const ustring full_path = context.GetFullPath();
  // The engine's own working folder (received files, the recycle bin) is
  // never the server's to write, whatever the filter lists say.
  const ustring working = context.GetWorkingDirectory();
  if (!working.empty() && IsPathWithin(working.view(), full_path.view(), true)) return false;
  return IsPathWithin(context.GetLocalWatch().view(), full_path.view(), false);
}

int DownloadHandlerBase::HandleLocalSide() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  const ustring full_path = context.GetFullPath();
  const ustring path = context.GetPath();

  File local_file(full_path, true);
  if (!local_file.CanRead()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Unable to handle locked/no permission file '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return ERR_LOCKED_FILE;
  }

  SetWorkingType(W_TYPE_DOWNLOAD);
  DBFileInfo record = context.GetDatabaseInfo();
  if (!local_file.Exists()) {
    record.Clear();
    context.SetDatabaseInfo(record);
    if (DropsRowOfMissingLocalItem(*event)) (void)context.RemoveLocalDatabaseInfo();
  }

  if (event->GetSyncId() <= record.syncID && !event->IsForce()) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' is already up-to-date (server echo).", GetWorkerId(),
           full_path.c_str_utf8());
    if (context.GetEventDatabaseSafe()->rmServerFilteredEvent(FilteredEvent::FILTERED_ALL, path, 0) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove server filtered entry path [%s]", GetWorkerId(),
             path.c_str_utf8());
      return ERR_SYS;
    }
    return 0;
  }

  if (IsFakeDownloadRemoteEvent(*event, local_file, record)) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Fake download event merged for '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return CommitDatabaseForFakeEvent(*event, record) < 0 ? ERR_SYS : 0;
  }

  if (!local_file.CanReadAndWrite()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Unable to handle locked/no permission file '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return ERR_LOCKED_FILE;
  }

  if (!HandlerHelper::IsEnoughFreeSpace(context.GetLocalWatch(), event->GetFileSize())) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): No enough free space to download '%s'.", GetWorkerId(),
           context.GetLocalWatch().c_str_utf8());
    return ERR_LOCAL_DISKFULL;
  }

  const int rc = HandleDownload(local_file, record);
  return rc > 0 ? 0 : rc;
}

// --- The road. ---

int DownloadRemoteHandler::Handle() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  LK_ASSERT(kLog, event != nullptr, "Download handler without a file event");
  const ustring full_path = context.GetFullPath();
  const ustring path = context.GetPath();
  Registry::Entry& entry = context.GetEntry();

  SetUINotification(new UINotify::NoopNotification(handle, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);

  // The path comes from the server: it must name an item inside the task
  // folder before anything local is asked about it.
  if (!IsConfinedServerPath()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Refuse server path '%s' outside the task folder.", GetWorkerId(),
           path.c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return ERR_INVAL;
  }

  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    if (event->IsForce()) {
      const int rc = RecordEqualOneWayItem();
      if (rc < 0) return rc;
    }
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way uploading, ignore event.",
           GetWorkerId(), full_path.c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    return 0;
  }

  int filter_type = 0;
  if (TestDownloadRemoteFilter(filter_type) != 1) return HandleFilteredEvent(filter_type);

  const int privilege = RunPrivilegeCheck();
  if (privilege != 1) return privilege;

  const int root = HandleDownloadRootFolder();
  if (root < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Handle download root folder failed");
    return ERR_SYS;
  }
  if (root > 0) {
    LK_LOG(Logger::L_INFO, kLog, "Commit server root folder event and abort.");
    return 0;
  }

  return HandleLocalSide();
}

int DownloadRemoteHandler::RecordEqualOneWayItem() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  if (!event.IsRegularFile()) return 0;
  int filter_type = 0;
  if (TestDownloadRemoteFilter(filter_type) != 1) return 0;

  const ustring full_path = context.GetFullPath();
  const File local_file(full_path, true);
  if (!local_file.IsFile() || local_file.GetSize() != event.GetFileSize()) return 0;
  ustring hash;
  if (FileHelper::CalculateMd4FromFile(full_path, hash, context.GetAbortFlagValue()) != 0) return 0;
  if (AsciiLower(hash.c_str_utf8()) != AsciiLower(event.GetFileHash().c_str_utf8())) return 0;

  // The local file is the server's version: record it as synced, with the
  // local file's own time, so that the next rescan finds it unchanged.
  DBFileInfo row = context.GetDatabaseInfo();
  const bool had_record = row.syncID != 0;
  TakeServerSide(event, row);
  row.signaturePath = ustring();
  uint32_t local_mtime = local_file.GetLastModifiedTime();
  if (context.GetEntry().isMSDOS) local_mtime &= ~1u;
  row.localFileModTime = local_mtime;
  if (!had_record) row.fileModTime = event.GetFileMTime();
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): One-way upload: '%s' equals the server version, recorded as synced.",
         GetWorkerId(), full_path.c_str_utf8());
  return CommitDatabase(row) < 0 ? ERR_SYS : 0;
}

int DownloadRemoteHandler::RunPrivilegeCheck() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring path = context.GetPath();

  std::set<uint32_t> groups;
  if (GetGroupSet("group", groups) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get group set");
    return ERR_SYS;
  }
  bool is_admin = false;
  if (GetisAdminGroupMember(is_admin) < 0) return ERR_SYS;
  if (is_admin) {
    LK_LOG(Logger::L_INFO, kLog, "user is local admin group member, pass permission check");
    return 1;
  }

  ACL_API::ACL::PRIVILEGE_SET privilege = ACL_API::ACL::PRIV_NA;
  if (HandleACLPrivilegeCheck(groups, privilege) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to check permission. path [%s]", path.c_str_utf8());
    if (!context.GetEventDatabaseSafe()->HasParentServerFiltered(FilteredEvent::FILTERED_ACL, path)) {
      // Retried every few seconds until the chain can be built: the GUI
      // shows the item as one the engine cannot reach meanwhile.
      SetUINotification(new UINotify::NoAccessNotification(handle, context.GetLocalWatch()));
      return ERR_SYS;
    }
    LK_LOG(Logger::L_INFO, kLog, "Path '%s' match prefix in server_filter_table, marked it as no access permission",
           path.c_str_utf8());
    privilege = ACL_API::ACL::PRIV_NA;
  }

  if (privilege == ACL_API::ACL::PRIV_NA) {
    if (context.GetEventDatabaseSafe()->setFilteredEvent(
            FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_ACL)) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "setFilteredEvent: failed to update server filtered database");
      return ERR_SYS;
    }
    LK_LOG(Logger::L_INFO, kLog, "Path [%s] has no permission to access", path.c_str_utf8());
    return ERR_NO_ACCESS_PERM;
  }

  LK_LOG(Logger::L_INFO, kLog, "Path [%s] has permission to access, download it", path.c_str_utf8());
  if (ReloadServerACLFilteredEvent() < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ACL change: Push re-download server event for path '%s' failed", path.c_str_utf8());
    return ERR_SYS;
  }
  int reload_flags = 0;
  if (privilege == ACL_API::ACL::PRIV_RW) {
    reload_flags = kReloadAllBelow;
  } else if (event.IsDirectory() && dynamic_cast<const FileModifyEvent*>(&event) != nullptr) {
    reload_flags = kReloadRemovedBelow;
  }
  if (reload_flags != 0) {
    auto* callback = new ReloadLocalACLFilteredEventCallback();
    callback->SetReloadAttribute(reload_flags);
    callback->SetReloadPath(path);
    SetErrorCallback(callback);
  }
  if (event.IsDirectory()) {
    std::vector<FilteredEvent> held;
    if (context.GetEventDatabaseSafe()->getServerFilteredEvent(FilteredEvent::FILTERED_ACL, path, 0, held) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to dump server event for session '%llu'. path [%s]... ",
             static_cast<unsigned long long>(context.GetSessionId()), path.c_str_utf8());
      return ERR_SYS;
    }
    if (!held.empty()) IssueSyncerThreeWayMergeEvent(context.GetSessionId(), path, !context.GetEntry().sync_mode);
  }
  return 1;
}

int DownloadHandlerBase::HandleDownloadResponseError(uint32_t error_code) {
  const ustring full_path = GetContext().GetFullPath();
  if (error_code == kErrObjectRemoved) {
    LK_LOG(Logger::L_INFO, kLog, "DownloadRemote: Object %s is removed, fake event, abort anyway.",
           full_path.c_str_utf8());
    return 0;
  }
  if (error_code == kErrNoAccess || error_code == kErrNoAccessShare) {
    LK_LOG(Logger::L_ERR, kLog, "DownloadRemote: Object %s has no access permission, ignore event.",
           full_path.c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return ERR_INT;
  }
  if ((error_code & kErrCategoryMask) == kErrCategoryResume) return ERR_INT;
  const int code = HandlerHelper::ConvertResponseErrorToHandlerError(error_code);
  LK_LOG(Logger::L_ERR, kLog, "DownloadRemote: Bad response: %s", ErrorCodeText(code));
  return code;
}

// --- Filters, root folder and echoes. ---

bool DownloadRemoteHandler::DropsRowOfMissingLocalItem(const FileEvent& event) const { return !event.IsDirectory(); }

bool DownloadRemoteHandler::TakesSizeTests(const FileEvent& event) const { return event.IsRegularFile(); }

int32_t DownloadRemoteHandler::SystemSizeListBuild() {
  return GetContext().GetConnectionInfo().version_info.build_number;
}

int DownloadHandlerBase::TestDownloadRemoteFilter(int& filter_type) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring path = context.GetPath();
  filter_type = 0;
  if (!IsConfinedServerPath()) return -1;
  const char* text = path.c_str_utf8();
  const uint64_t size = event.GetFileSize();

  int code = FilterHelper::TestSystemFilter(context);
  if (code != 0) {
    filter_type = code;
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (system): '%s'. (blocked: %d).", text, code);
    SetSystemFilterType(filter_type);
    return 0;
  }
  code = FilterHelper::TestCommonFilter(context);
  if (code != 0) {
    filter_type = code;
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (session): '%s'. (blocked: %d).", text, code);
    SetSessionFilterType(filter_type);
    return 0;
  }
  if (!TakesSizeTests(event)) return 1;

  if (BlackList2* system_list = BlackList2::getInstance(SystemSizeListBuild(), 0)) {
    code = system_list->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (system): '%s'. (blocked: %d)", text, code);
      SetSystemFilterType(filter_type);
      return 0;
    }
  }
  if (BlackList2* task_list = context.GetBlackList()) {
    code = task_list->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (session): '%s'. (blocked: %d)", text, code);
      SetSessionFilterType(filter_type);
      return 0;
    }
  }
  if (ProfileSet* profiles = context.ServerBlackLists()) {
    code = profiles->TestFileSize(size);
    if (code != 0) {
      filter_type = code;
      LK_LOG(Logger::L_WARNING, kLog, "Filtered Event(server profile): '%s'. (blocked: %d)", text, code);
      return 0;
    }
  }
  if (size >= kMsDosLargestFile && context.GetEntry().isMSDOS) {
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event: '%s'. (file system is not support large file)", text);
    filter_type = kFilterFileSize;
    SetSystemFilterType(filter_type);
    return 0;
  }
  return 1;
}

int DownloadHandlerBase::HandleFilteredEvent(int filter_type) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  SetUINotification(new UINotify::FilterNotification(handle, context.GetLocalWatch()));
  if (context.GetEventDatabaseSafe()->setFilteredEvent(
          FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_SELECTIVE_SYNC)) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "setFilteredEvent: failed to update server filtered database");
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' cannot pass filter testing '%d'.", GetWorkerId(),
         context.GetFullPath().c_str_utf8(), filter_type);
  return 0;
}

int DownloadRemoteHandler::HandleDownloadRootFolder() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  if (!event.IsDirectory() || context.GetPath() != ustring(kRootPath)) return 0;
  LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Ignore root folder event: sess_id = '%llu'", GetWorkerId(),
         static_cast<unsigned long long>(context.GetSessionId()));
  if (!event.IsServerEvent()) return 1;

  DBFileInfo row;
  TakeServerSide(event, row);
  row.fileModTime = event.GetFileMTime();
  row.localFileModTime = 0;
  row.execBit = row.serverExecBit;
  row.unixUid = row.serverUnixUid;
  row.unixGid = row.serverUnixGid;
  row.unixMode = row.serverUnixMode;
  row.aclAttribute = row.serverAclAttribute;
  row.aclHash = row.serverAclHash;
  row.sharePrivDisabled = row.serverSharePrivDisabled;
  row.sharePrivDenyList = row.serverSharePrivDenyList;
  row.sharePrivRoList = row.serverSharePrivRoList;
  row.sharePrivRwList = row.serverSharePrivRwList;
  row.sharePrivHash = row.serverSharePrivHash;
  const int rc = context.UpdateDatabaseInfo(row);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CommitDatabase: Failed to update local event database. Error code = %d", rc);
    return -1;
  }
  return 1;
}

bool DownloadRemoteHandler::IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file,
                                                      const DBFileInfo& db_info) {
  if (db_info.syncID == 0 || event.IsForce() || !local_file.Exists()) return false;
  EventContext& context = GetContext();
  if (FileHelper::LocallyModified(context, local_file, db_info)) return false;

  Comparator::Attribute recorded;
  recorded.SetFileType(db_info.GetSupportedFileType());
  recorded.SetSize(db_info.fileSize);
  recorded.SetFileHash(db_info.fileCheckSum.c_str_utf8());
  recorded.SetMtime(db_info.fileModTime);
  Comparator::Attribute server;
  server.SetFileType(event.GetFileType());
  server.SetSize(event.GetFileSize());
  server.SetFileHash(event.GetFileHash().c_str_utf8());
  server.SetMtime(event.GetFileMTime());
  Comparator comparator(Comparator::IS_FAKE_DOWNLOAD_REMOTE_EVENT, context.GetEntry().attribute_check_strength);
  comparator.SetAttribute(recorded, server);
  return comparator.CompareResult() == Comparator::RESULT_OK;
}

int DownloadHandlerBase::CommitDatabaseForFakeEvent(const FileEvent& server_event, const DBFileInfo& db_info) {
  DBFileInfo row = db_info;
  TakeServerSide(server_event, row);
  // A read row names where its signature lies; a written one names a file
  // to move there. The signature stays where it is.
  row.signaturePath = ustring();
  return CommitDatabase(row);
}

int DownloadHandlerBase::CommitDatabase(const DBFileInfo& record) {
  if (GetContext().UpdateDatabaseInfo(record) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CommitDatabase: Failed to update local event database.");
    return -1;
  }
  return 0;
}

bool DownloadRemoteHandler::IsRenameSourcePassFilter(const ustring& source_path) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  Registry::Entry& entry = context.GetEntry();
  const bool is_root = source_path == ustring(kRootPath);
  const ustring full_path = is_root ? entry.local_path : entry.local_path + source_path;
  const ustring remote_watch = context.GetRemoteWatch();
  ustring remote_path;
  if (remote_watch == ustring(kRootPath)) {
    remote_path = source_path;
  } else if (is_root) {
    remote_path = remote_watch;
  } else {
    remote_path = remote_watch + source_path;
  }
  FilterContext filter(event.IsDirectory(), source_path, full_path, remote_path,
                       context.GetConnectionInfo().version_info.build_number);
  filter.SetLocalWatch(entry.local_path);
  filter.white_list = entry.white_list.get();
  filter.black_list = entry.black_list.get();
  filter.profile_set = entry.server_black_lists.get();
  filter.SetSyncTempFile(entry.sync_temp_file);
  if (FilterHelper::TestSystemFilter(filter) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "rename source path '%s', remote path '%s' can't pass system filter",
           full_path.c_str_utf8(), remote_path.c_str_utf8());
    return false;
  }
  if (FilterHelper::TestCommonFilter(filter) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "rename source path '%s', remote path '%s' can't pass common filter",
           full_path.c_str_utf8(), remote_path.c_str_utf8());
    return false;
  }
  return true;
}

// --- Privileges. ---

int DownloadRemoteHandler::GetGroupSet(const ustring& group_name, std::set<uint32_t>& group_set) {
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey(group_name, text) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get user's group set");
    return -1;
  }
  if (text.empty()) return 0;
  std::istringstream stream(text.c_str_utf8());
  long long count = 0;
  if (!(stream >> count)) return 0;
  // A count larger than the ids that follow reads the ids present.
  for (long long i = 0; i < count; ++i) {
    unsigned long long id = 0;
    if (!(stream >> id) || id > UINT32_MAX) break;
    group_set.insert(static_cast<uint32_t>(id));
  }
  return 0;
}

int DownloadRemoteHandler::GetisAdminGroupMember(bool& is_admin) {
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey("is_admin", text) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get \"is_admin\" from config table");
    return -1;
  }
  std::istringstream stream(text.c_str_utf8());
  long long value = 0;
  if (!(stream >> value)) value = 0;
  is_admin = value != 0;
  return 0;
}

int DownloadRemoteHandler::HandleACLPrivilegeCheck(const std::set<uint32_t>& current_group,
                                                   ACL_API::ACL::PRIVILEGE_SET& new_perm) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  FileEventDB* db = context.GetEventDatabaseSafe();
  LK_LOG(Logger::L_INFO, kLog, "current_event: '%s'", event.ToString().c_str_utf8());

  ACL_API::ACL::UserInfo user;
  if (db->getUid(user.uid) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get uid");
    return -1;
  }
  user.gids = current_group;

  const ustring path = context.GetPath();
  ACL_API::ACL::Privilege item;
  item.acl = event.GetQuilAcl().GetAcl().c_str_utf8();
  item.path = path.c_str_utf8();
  item.unix_perm.uid = event.GetUnixMode().GetUid();
  item.unix_perm.gid = event.GetUnixMode().GetGid();
  item.unix_perm.mode = event.GetUnixMode().GetMode();
  item.level = 0;
  item.is_dir = event.IsDirectory();

  DBFileInfo known;
  const int found = db->getServerEventByPath(path, known);
  if (found < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get base server entry. path [%s]", path.c_str_utf8());
    return -1;
  }
  const bool is_home = context.GetEntry().share_name == ustring("home");
  ACL_API::ACL chain;
  if (found == 1) {
    if (PreparePropagateACL(path, 0, chain) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to query path [%s] acl hierachy", path.c_str_utf8());
      return -1;
    }
    chain.UpdateLevelInfo(0, item);
    if (is_home) AdjustACLForSyncHome(chain, user);
    if (!chain.IsAccessible(user, 0)) {
      new_perm = ACL_API::ACL::PRIV_NA;
    } else if (chain.IsWritable(user)) {
      new_perm = ACL_API::ACL::PRIV_RW;
    } else if (chain.IsReadable(user)) {
      new_perm = ACL_API::ACL::PRIV_RO;
    } else {
      new_perm = ACL_API::ACL::PRIV_NA;
    }
  } else {
    if (path != ustring(kRootPath)) {
      const ustring parent = ParentOf(path);
      if (PreparePropagateACL(parent, 1, chain) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to query prefix [%s] acl hierachy", parent.c_str_utf8());
        return -1;
      }
    }
    chain.AddPrivilege(item);
    if (is_home) AdjustACLForSyncHome(chain, user);
    // A new item is created by this user's engine: never judged read-only.
    new_perm = chain.IsAccessible(user, 0) ? ACL_API::ACL::PRIV_RW : ACL_API::ACL::PRIV_NA;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "ACL: '%s'", chain.ToString().c_str());
  LK_LOG(Logger::L_INFO, kLog, "new perm: %d", static_cast<int>(new_perm));
  return 0;
}

int DownloadRemoteHandler::PreparePropagateACL(const ustring& path, int level, ACL_API::ACL& acl) {
  FileEventDB* db = GetContext().GetEventDatabaseSafe();
  ustring current = path;
  int n = level;
  for (;;) {
    if (current.empty()) current = ustring(kRootPath);
    DBFileInfo row;
    const int found = db->getServerEventByPath(current, row);
    if (found < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to get server info. path [%s]", current.c_str_utf8());
      return -1;
    }
    if (found == 0) {
      LK_LOG(Logger::L_WARNING, kLog, "No server record is found. path [%s]", current.c_str_utf8());
      return -1;
    }
    ACL_API::ACL::Privilege privilege;
    privilege.acl = row.aclAttribute.c_str_utf8();
    privilege.path = current.c_str_utf8();
    privilege.unix_perm.uid = row.unixUid;
    privilege.unix_perm.gid = row.unixGid;
    privilege.unix_perm.mode = row.unixMode;
    privilege.level = n;
    privilege.is_dir = row.IsDir();
    acl.AddPrivilege(privilege);
    if (current == ustring(kRootPath)) {
      if (AppendSuperNode(n + 1, acl) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to append super node info");
        return -1;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "PreparePropagateACL acl chain = '%s'", acl.ToString().c_str());
      return 0;
    }
    const size_t slash = current.rfind('/');
    current = slash == ustring::npos ? ustring() : current.substr(0, slash);
    ++n;
  }
}

int DownloadRemoteHandler::AppendSuperNode(int level, ACL_API::ACL& acl) {
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey("super_node", text) < 0 || text.empty()) return 0;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string json = text.c_str_utf8();
  std::istringstream stream(json);
  if (!Json::parseFromStream(builder, stream, &root, &errors)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to parse super node info '%s': (%s)", json.c_str(), errors.c_str());
    return -1;
  }
  if (!root.isObject() || !root.isMember("node_list") || !root["node_list"].isArray()) {
    LK_LOG(Logger::L_ERR, kLog, "super node format mismatch!!");
    return -1;
  }
  const Json::Value& nodes = root["node_list"];
  for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
    const Json::Value& node = nodes[i];
    // A member of the wrong kind reads as empty or 0, as a member that was
    // not sent does.
    auto number = [&node](const char* key) -> uint32_t {
      const Json::Value& v = node.isObject() ? node[key] : Json::Value::nullSingleton();
      return v.isUInt() ? v.asUInt() : (v.isInt() && v.asInt() >= 0 ? static_cast<uint32_t>(v.asInt()) : 0u);
    };
    ACL_API::ACL::Privilege privilege;
    const Json::Value& rule = node.isObject() ? node["quillmar_acl"] : Json::Value::nullSingleton();
    privilege.acl = rule.isString() ? rule.asString() : std::string();
    privilege.unix_perm.uid = number("uid");
    privilege.unix_perm.gid = number("gid");
    privilege.unix_perm.mode = number("unix_mode");
    privilege.is_dir = true;
    privilege.level = level + static_cast<int>(i);
    acl.AddPrivilege(privilege);
  }
  return 0;
}

void DownloadRemoteHandler::AdjustACLForSyncHome(ACL_API::ACL& acl, const ACL_API::ACL::UserInfo& user_info) {
  LK_LOG(Logger::L_INFO, kLog, "Add owner_full_control to user %d", static_cast<int>(user_info.uid));
  ACL_API::ACLRule::Entry owner;
  owner.type = ACL_API::QUILSDK_ACL_USER;
  owner.id = user_info.uid;
  owner.perm = ACL_API::QUILSDK_ACL_PERM_FULL_CONTROL;
  owner.inherit = ACL_API::QUILSDK_ACL_INHERIT_FILE | ACL_API::QUILSDK_ACL_INHERIT_DIR;
  owner.is_allow = true;
  owner.level = 0;
  if (IsSubfolderSync()) {
    acl.AddACEToRoot(owner);
  } else {
    acl.AddACE(kRootPath, owner);
  }
}

bool DownloadRemoteHandler::IsSubfolderSync() { return GetContext().GetEntry().remote_path != ustring(kRootPath); }

int DownloadRemoteHandler::ReloadServerACLFilteredEvent() {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  const unsigned long long sess_id = context.GetSessionId();
  LK_LOG(Logger::L_INFO, kLog,
         "ReloadServerACLFilteredEvent: reload server filtered events from database for session '%llu'. path [%s]",
         sess_id, path.c_str_utf8());
  std::vector<FilteredEvent> held;
  if (context.GetEventDatabaseSafe()->getServerFilteredEvent(
          FilteredEvent::FILTERED_ACL, path, FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS,
          held) < 0) {
    LK_LOG(Logger::L_WARNING, kLog, "failed to dump server event for session '%llu'. path [%s]... ", sess_id,
           path.c_str_utf8());
    return -1;
  }
  for (const FilteredEvent& record : held) {
    LK_LOG(Logger::L_DEBUG, kLog, "path = '%s', sync_id = %llu", record.path.c_str_utf8(),
           static_cast<unsigned long long>(record.sync_id));
    EventManager::getInstance().PushServerEvent(FileEventDB::ToEvent(record, sess_id));
  }
  return 0;
}
