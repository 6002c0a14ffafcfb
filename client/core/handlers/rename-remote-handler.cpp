#include "client/core/handlers/rename-remote-handler.h"

#include <memory>

#include "client/core/event-context.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/handlers/remove-remote-handler.h"
#include "client/core/helpers/handler-helper.h"
#include "client/core/protocol-client.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/protocol/proto-client.h"
#include "lib/selective-sync/profile.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr int kRenameTimeoutSeconds = 90;

}  // namespace

ustring RenameRemoteHandler::ToPath() {
  const EventHandle event = GetContext().GetEvent();
  return static_cast<const FileRenameEvent*>(event.Get())->GetToPath();
}

ustring RenameRemoteHandler::DestinationFullPath() {
  const ustring to = ToPath();
  const ustring root = GetContext().GetLocalWatch();
  return to == "/" ? root : root + to;
}

ustring RenameRemoteHandler::RequestPath(const ustring& relative_path) {
  const ustring remote_root = GetContext().GetRemoteWatch();
  return remote_root == "/" ? relative_path : remote_root + relative_path;
}

ustring RenameRemoteHandler::DestinationRemotePath() {
  const ustring to = ToPath();
  const ustring remote_root = GetContext().GetRemoteWatch();
  if (remote_root == "/") return to;
  if (to == "/") return remote_root;
  return remote_root + to;
}

int RenameRemoteHandler::Handle() {
  EventContext& context = GetContext();
  File local_file(context.GetFullPath(), true);
  const EventHandle event = context.GetEvent();
  SetUINotification(new UINotify::NoopNotification(event, context.GetLocalWatch()));
  SetAbortable(false, AbortFilter::REASON_ALL);

  const Registry::Entry& entry = context.GetEntry();
  if (entry.sync_direction == ONE_WAY_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way downloading, fall back rename "
           "event.",
           GetWorkerId(), context.GetPath().c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    FallbackToDelAndAddEvents();
    return ERR_INT;
  }
  if (entry.ignore_local_remove || !IsServerSupportRename()) {
    FallbackToDelAndAddEvents();
    return ERR_INT;
  }
  int filter_type = 0;
  if (!TestEventFilter(filter_type)) return HandleFilteredEvent(filter_type);
  if (!TestOnWriteFilter(filter_type)) {
    LK_LOG(Logger::L_INFO, kLog, "file (%s) hit remote on write filter, (%d) ", context.GetFullPath().c_str_utf8(),
           filter_type);
    return ERR_NO_UPLOAD_PERM;
  }
  if (IsFakeEvent(local_file)) {
    FallbackToDelAndAddEvents();
    return ERR_INT;
  }
  bool is_modified = false;
  TestDestinationFileModification(is_modified);
  if (is_modified) {
    LK_LOG(Logger::L_NOTICE, kLog, "file (%s) status is not up-to-date before rename job starts.",
           DestinationFullPath().c_str_utf8());
    FallbackToDelAndAddEvents();
    return ERR_INT;
  }
  if (!IsEventTypeMatched(local_file) || IsBaseNameConflict()) {
    FallbackToDelAndAddEvents();
    return ERR_INT;
  }
  PObject response;
  int rc = SendRenameRequest(response);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to send rename rquest. (code: %d)", GetWorkerId(), rc);
    return rc;
  }
  if (response.hasMember("error")) return HandleRenameResponseError(response["error"]);
  rc = CommitDatabase(response);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to commit rename to DB. (code: %d)", GetWorkerId(), rc);
    return rc;
  }
  SetUINotification(new UINotify::RenameNotification(event, context.GetLocalWatch()));
  return 0;
}

bool RenameRemoteHandler::IsServerSupportRename() {
  return GetContext().GetConnectionInfo().version_info.build_number >= kFirstBuildWithRename;
}

bool RenameRemoteHandler::TestEventFilter(int& filter_type) {
  return TestEventFilterOnSource(filter_type) && TestEventFilterOnDestination(filter_type);
}

bool RenameRemoteHandler::TestEventFilterOnSource(int& filter_type) {
  return RemoveRemoteHandler::TestSourceFilter(*this, filter_type);
}

bool RenameRemoteHandler::TestEventFilterOnDestination(int& filter_type) {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const FileEvent& file_event = *EventContext::AsFileEvent(event);
  const Registry::Entry& entry = context.GetEntry();
  const int32_t build = context.GetConnectionInfo().version_info.build_number;
  const ustring to = ToPath();
  const char* path = to.c_str_utf8();

  FilterContext filter(file_event.IsDirectory(), to, DestinationFullPath(), DestinationRemotePath(), build);
  filter.SetLocalWatch(entry.local_path);
  if (WhiteListCpp* list = context.GetWhiteList()) filter.SetWhiteList(*list);
  if (BlackList2* list = context.GetBlackList()) filter.SetBlackList(*list);
  if (ProfileSet* set = context.ServerBlackLists()) filter.SetProfileSet(*set);
  filter.SetSyncTempFile(entry.sync_temp_file);

  filter_type = FilterHelper::TestSystemFilter(filter);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (system): '%s' (blocked: %d)", GetWorkerId(), path,
           filter_type);
    SetSystemFilterType(filter_type);
    return false;
  }
  filter_type = FilterHelper::TestCommonFilter(filter);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (session): '%s' (blocked: %d).", GetWorkerId(), path,
           filter_type);
    return false;
  }
  if (file_event.IsDirectory() || file_event.IsSymbolicLink()) return true;
  const uint64_t size = context.GetDatabaseInfo().fileSize;
  if (BlackList2* system_list = BlackList2::getInstance(build, 0)) {
    filter_type = system_list->TestFileSize(size);
    if (filter_type != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (system): '%s' (blocked: %d).", GetWorkerId(),
             path, filter_type);
      SetSystemFilterType(filter_type);
      return false;
    }
  }
  if (BlackList2* black_list = context.GetBlackList()) {
    filter_type = black_list->TestFileSize(size);
    if (filter_type != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (session): '%s' (blocked: %d).", GetWorkerId(),
             path, filter_type);
      return false;
    }
  }
  if (ProfileSet* server_lists = context.ServerBlackLists()) {
    filter_type = server_lists->TestFileSize(size);
    if (filter_type != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (session): '%s' (blocked: %d).", GetWorkerId(),
             path, filter_type);
      return false;
    }
  }
  return true;
}

namespace {

// The on-write profiles' verdict on one remote path; 0 passes.
[[nodiscard]] int OnWriteResult(ProfileSet& profiles, const FileEvent& event, const ustring& remote_path,
                                const DBFileInfo& record) {
  const uint64_t length = remote_path.str().size();
  if (event.IsDirectory()) return FilterHelper::TestDirectoryRemote(profiles, remote_path, length);
  int result = FilterHelper::TestFileRemote(profiles, remote_path, length);
  if (result == 0 && record.syncID != 0) result = profiles.TestFileSize(record.fileSize);
  return result;
}

}  // namespace

bool RenameRemoteHandler::TestOnWriteFilter(int& filter_type) {
  return TestOnWriteFilterOnSource(filter_type) && TestOnWriteFilterOnDestination(filter_type);
}

bool RenameRemoteHandler::TestOnWriteFilterOnSource(int& filter_type) {
  EventContext& context = GetContext();
  ProfileSet* profiles = context.ServerOnWriteProfileLists();
  if (profiles == nullptr) return true;
  const EventHandle event = context.GetEvent();
  filter_type =
      OnWriteResult(*profiles, *EventContext::AsFileEvent(event), context.GetRemotePath(), context.GetDatabaseInfo());
  return filter_type == 0;
}

bool RenameRemoteHandler::TestOnWriteFilterOnDestination(int& filter_type) {
  EventContext& context = GetContext();
  ProfileSet* profiles = context.ServerOnWriteProfileLists();
  if (profiles == nullptr) return true;
  const EventHandle event = context.GetEvent();
  filter_type =
      OnWriteResult(*profiles, *EventContext::AsFileEvent(event), DestinationRemotePath(), context.GetDatabaseInfo());
  return filter_type == 0;
}

void RenameRemoteHandler::TestDestinationFileModification(bool& is_modified) {
  const File destination(DestinationFullPath(), true);
  if (!destination.Exists()) {
    is_modified = true;
    return;
  }
  EventContext& context = GetContext();
  is_modified = FileHelper::LocallyModified(context, destination, context.GetDatabaseInfo());
}

void RenameRemoteHandler::FallbackToDelAndAddEvents() {
  EventContext& context = GetContext();
  const ustring to = ToPath();
  LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Fallback rename event to delete and add events for path '%s' to '%s'.",
         GetWorkerId(), context.GetPath().c_str_utf8(), to.c_str_utf8());
  SetErrorAction(ACTION_REDO_NOWAIT);
  const EventHandle event = context.GetEvent();
  if (EventContext::AsFileEvent(event)->IsDirectory()) IssueExpandEvent(context.GetSessionId(), to);
}

int RenameRemoteHandler::HandleFilteredEvent(int) {
  EventContext& context = GetContext();
  SetUINotification(new UINotify::FilterNotification(context.GetEvent(), context.GetLocalWatch()));
  FallbackToDelAndAddEvents();
  return ERR_INT;
}

bool RenameRemoteHandler::IsFakeEvent(const File&) {
  EventContext& context = GetContext();
  if (context.GetDatabaseInfo().syncID != 0) return false;
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Path '%llu:%s' can't be renamed (event db has no record).",
         GetWorkerId(), static_cast<unsigned long long>(context.GetViewId()), context.GetPath().c_str_utf8());
  return true;
}

bool RenameRemoteHandler::IsEventTypeMatched(const File& local_file) {
  if (!local_file.Exists()) return true;
  LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Path '%s' exists, but should be renamed.", GetWorkerId(),
         GetContext().GetPath().c_str_utf8());
  return false;
}

bool RenameRemoteHandler::IsBaseNameConflict() {
  const ustring to = ToPath();
  const std::string base = FileHelper::GetBaseName(to).str();
  if (base.empty()) return false;
  if (base.back() == ' ') {
    LK_LOG(Logger::L_WARNING, kLog, "TestBaseNameConflict: WhiteSpaceConflict '%s'.", to.c_str_utf8());
    return true;
  }
  if (base.back() == '.') {
    LK_LOG(Logger::L_WARNING, kLog, "TestBaseNameConflict: TailCharacterConflict '%s'.", to.c_str_utf8());
    return true;
  }
  return false;
}

int RenameRemoteHandler::SendRenameRequest(PObject& response) {
  EventContext& context = GetContext();
  const DBFileInfo record = context.GetDatabaseInfo();
  PObject request;
  context.GetProtocolFactory().BuildProtocol("rename", request);
  request["sync_id"] = record.syncID;
  request["max_id"] = record.maxSyncID;
  request["src_path"] = RequestPath(context.GetPath());
  request["dst_path"] = RequestPath(ToPath());
  LK_LOG(Logger::L_DEBUG, kLog, "Worker (%d): Send rename request: %s", GetWorkerId(),
         ProtoMaskedText(request).c_str_utf8());
  // No abort flag: a rename that reached the server is always committed.
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  const int rc = client->Request(request, response, kRenameTimeoutSeconds);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to send rename request. (code: %d, reason: %s)", GetWorkerId(),
           rc, GetErrorStringUtf8(rc));
    return rc;
  }
  return 0;
}

int RenameRemoteHandler::HandleRenameResponseError(const PObject& error) {
  EventContext& context = GetContext();
  const uint64_t code = error["code"].asUInt64();
  const ustring reason = error["reason"].asString();
  const ustring to = ToPath();
  switch (code) {
    case SPROTO_ERR_INTERNAL:
    case SPROTO_ERR_UPLOAD:
    case SPROTO_ERR_UPLOAD_NO_ACCESS:
    case SPROTO_ERR_UPLOAD_NO_PERMISSION:
    case SPROTO_ERR_REMOVE_NOFILE:
    case SPROTO_ERR_REMOVE_MODIFIED:
    case SPROTO_ERR_REMOVE_NO_ACCESS:
    case SPROTO_ERR_REMOVE_NO_PERM:
    case SPROTO_ERR_REMOVE_FILTERED:
      LK_LOG(Logger::L_ERR, kLog,
             "Worker (%d): Failed to rename remote object from path '%s' to '%s'. (sproto code: %llu, reason: %s)",
             GetWorkerId(), context.GetPath().c_str_utf8(), to.c_str_utf8(), static_cast<unsigned long long>(code),
             reason.c_str_utf8());
      break;
    default: {
      const int mapped = HandlerHelper::ConvertResponseErrorToHandlerError(static_cast<uint32_t>(code));
      LK_LOG(Logger::L_ERR, kLog,
             "Worker (%d): Failed to rename remote object from path '%s' to '%s'. (code: %d, reason: %s)",
             GetWorkerId(), context.GetPath().c_str_utf8(), to.c_str_utf8(), mapped, reason.c_str_utf8());
      break;
    }
  }
  FallbackToDelAndAddEvents();
  return ERR_INT;
}

int RenameRemoteHandler::CommitDatabase(const PObject& response) {
  EventContext& context = GetContext();
  const uint64_t sync_id = response["sync_id"].asUInt64();
  const uint64_t max_id = response["max_id"].asUInt64();
  const ustring from = context.GetPath();
  const ustring to = ToPath();
  LK_LOG(Logger::L_DEBUG, kLog,
         "Worker (%d): Rename remote object from '%s' to '%s' successed. (new sync_id: %llu, max_id: %llu)",
         GetWorkerId(), from.c_str_utf8(), to.c_str_utf8(), static_cast<unsigned long long>(sync_id),
         static_cast<unsigned long long>(max_id));
  const int rc = context.RenameDatabaseInfo(from, to, sync_id, max_id);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to rename database information. (code: %d)", GetWorkerId(), rc);
    return ERR_SYS;
  }
  return 0;
}
