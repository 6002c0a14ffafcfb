#include "client/core/handlers/remove-remote-handler.h"

#include <strings.h>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/event-context.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/protocol-client.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/selective-sync/profile.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr int kRemoveTimeoutSeconds = 90;

const FileEvent& FileEventOf(EventContext& context, EventHandle& holder) {
  holder = context.GetEvent();
  return *EventContext::AsFileEvent(holder);
}

}  // namespace

int RemoveRemoteHandler::Handle() {
  EventContext& context = GetContext();
  File local_file(context.GetFullPath(), true);
  int filter_type = 0;
  EventHandle event = context.GetEvent();
  SetUINotification(new UINotify::NoopNotification(event, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);

  const Registry::Entry& entry = context.GetEntry();
  if (entry.sync_direction == ONE_WAY_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way downloading, ignore event.",
           GetWorkerId(), context.GetPath().c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    return 0;
  }
  if (!TestRemoveRemoteFilter(filter_type)) return HandleFilteredEvent(filter_type);
  if (!TestOnWriteFilter(filter_type)) {
    LK_LOG(Logger::L_INFO, kLog, "File '%s' hits server on write filter (%d).", context.GetFullPath().c_str_utf8(),
           filter_type);
    return ERR_NO_UPLOAD_PERM;
  }
  if (entry.ignore_local_remove) {
    const int rc = context.CommitRemoveDatabase();
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to update local event database. (code: %d)", GetWorkerId(),
             rc);
      return ERR_SYS;
    }
    return 0;
  }

  const DBFileInfo db_finfo = context.GetDatabaseInfo();
  if (IsFakeRemoveRemoteEvent(local_file) || !IsEventTypeMatched(local_file)) return 0;

  int rc = SendRemoveRequest(db_finfo);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove remote.", GetWorkerId());
    return rc;
  }
  rc = context.CommitRemoveDatabase();
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to update local event database. (code: %d)", GetWorkerId(), rc);
    return ERR_SYS;
  }
  SetUINotification(new UINotify::RemoveNotification(event, context.GetLocalWatch()));
  return 0;
}

bool RemoveRemoteHandler::TestRemoveRemoteFilter(int& filter_type) { return TestSourceFilter(*this, filter_type); }

bool RemoveRemoteHandler::TestSourceFilter(EventHandler& handler, int& filter_type) {
  EventContext& context = handler.GetContext();
  const int worker_id = handler.GetWorkerId();
  const ustring path_text = context.GetPath();
  const char* path = path_text.c_str_utf8();
  // The item is gone: a link standing in its place does not make it one
  // the system never backs up.
  filter_type = FilterHelper::TestSystemFilterOfGoneItem(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (system): '%s' (blocked: %d).", worker_id, path,
           filter_type);
    SetSystemFilterType(filter_type);
    return false;
  }
  filter_type = FilterHelper::TestCommonFilter(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (session): '%s' (blocked: %d).", worker_id, path,
           filter_type);
    return false;
  }
  EventHandle holder;
  const FileEvent& event = FileEventOf(context, holder);
  const DBFileInfo record = context.GetDatabaseInfo();
  if (!event.IsDirectory() && !event.IsSymbolicLink() && record.syncID != 0) {
    // The local file is gone: its recorded size is the one to test.
    if (BlackList2* black_list = context.GetBlackList()) {
      filter_type = black_list->TestFileSize(record.fileSize);
      if (filter_type != 0) {
        LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (session): '%s' (blocked: %d).", worker_id,
               path, filter_type);
        return false;
      }
    }
    if (ProfileSet* server_lists = context.ServerBlackLists()) {
      filter_type = server_lists->TestFileSize(record.fileSize);
      if (filter_type != 0) {
        LK_LOG(Logger::L_WARNING, kLog, "Worker(%d): Filtered Event (server): '%s' (blocked: %d).", worker_id,
               path, filter_type);
        return false;
      }
    }
  }
  return true;
}

bool RemoveRemoteHandler::TestOnWriteFilter(int& filter_type) {
  EventContext& context = GetContext();
  ProfileSet* profiles = context.ServerOnWriteProfileLists();
  if (profiles == nullptr) return true;
  const ustring remote_path = context.GetRemotePath();
  const uint64_t length = remote_path.str().size();
  EventHandle holder;
  const FileEvent& event = FileEventOf(context, holder);
  if (event.IsDirectory()) {
    filter_type = FilterHelper::TestDirectoryRemote(*profiles, remote_path, length);
  } else {
    filter_type = FilterHelper::TestFileRemote(*profiles, remote_path, length);
    if (filter_type == 0) filter_type = profiles->TestFileSize(context.GetDatabaseInfo().fileSize);
  }
  return filter_type == 0;
}

int RemoveRemoteHandler::HandleFilteredEvent(int filter_type) {
  EventContext& context = GetContext();
  EventHandle holder;
  const FileEvent& event = FileEventOf(context, holder);
  SetUINotification(new UINotify::FilterNotification(holder, context.GetLocalWatch()));
  if (IsSystemFilterType(filter_type)) return 0;
  if (!FileEventDB::IsValidFilterType(filter_type)) {
    LK_LOG(Logger::L_WARNING, kLog, "filter type %d is not accepted", filter_type);
    return 0;
  }
  const FilteredEvent record = FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_SELECTIVE_SYNC);
  if (context.GetEventDatabaseSafe()->setFilteredEvent(record) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker(%d): Failed to setFilteredEvent for session '%llu', path '%s' .",
           GetWorkerId(), static_cast<unsigned long long>(context.GetSessionId()), context.GetPath().c_str_utf8());
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' cannot pass filter testing.", GetWorkerId(),
         context.GetPath().c_str_utf8());
  return 0;
}

bool RemoveRemoteHandler::IsFakeRemoveRemoteEvent(const File&) {
  EventContext& context = GetContext();
  if (context.GetDatabaseInfo().syncID != 0) return false;
  const ustring path = context.GetPath();
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Path '%llu:%s' can't be removed (event db has no record).",
         GetWorkerId(), static_cast<unsigned long long>(context.GetViewId()), path.c_str_utf8());
  if (context.GetEventDatabaseSafe()->rmLocalFilteredEvent(FilteredEvent::FILTERED_ALL, path,
                                                           FileEventDB::FILTER_FLAG_INCLUDE_CHILD) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "RemoveRemote: Failed to remove ACL filtered local event [%s]", path.c_str_utf8());
  }
  return true;
}

bool RemoveRemoteHandler::IsEventTypeMatched(const File& local_file) {
  if (!local_file.Exists()) return true;
  // A link, a FIFO, a socket or a device is never backed up: one standing
  // at the path is no item of the backup, so the recorded one is gone.
  if (local_file.IsSymbolicLink() || local_file.GetSupportedFileType() == SFT_UNKNOWN) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Path '%s' holds an item that is not backed up: remove it remotely.",
           GetWorkerId(), GetContext().GetPath().c_str_utf8());
    return true;
  }
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Path '%s' exists, but should be deleted.", GetWorkerId(),
         path.c_str_utf8());
  EventHandle holder;
  if (!FileEventOf(context, holder).IsDirectory()) return false;
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Expand local delete event for '%s'.", GetWorkerId(), path.c_str_utf8());
  auto* callback = new CreateEventCallback();
  callback->SetExpandLocalDeleteEvent(path);
  SetErrorAction(ACTION_DONE);
  SetErrorCallback(callback);
  return false;
}

int RemoveRemoteHandler::QueryUnchangedVersion(EventHandler& handler, const DBFileInfo& record,
                                               const ustring& remote_path, uint64_t* sync_id, uint64_t* max_id) {
  EventContext& context = handler.GetContext();
  if (record.IsDir() || record.fileCheckSum.empty() ||
      context.GetConnectionInfo().version_info.build_number < kFirstBuildWithQueryNode) {
    return 0;
  }
  PObject ask;
  context.GetProtocolFactory().BuildProtocol("query_node", ask);
  ask["path"] = remote_path;
  PObject reply;
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetAbortFlag(context.GetAbortFlagValue());
  const int rc = client->Request(ask, reply, kRemoveTimeoutSeconds);
  if (rc < 0) return rc;
  if (reply.hasMember("error") || !reply["node"].isMap()) return 0;
  const PObject& node = reply["node"];
  const SupportedFileType recorded = record.IsSymbolicLink() ? SFT_SYMBOLIC_LINK : SFT_REGULAR_FILE;
  const ustring hash = node["file_hash"].asString();
  if (PObjectHelper::GetSupportedFileType(node) != recorded || node["sync_id"].asUInt64() == 0 ||
      node["file_size"].asUInt64() != record.fileSize || hash.empty() ||
      strcasecmp(hash.c_str_utf8(), record.fileCheckSum.c_str_utf8()) != 0) {
    return 0;
  }
  *sync_id = node["sync_id"].asUInt64();
  *max_id = node["max_id"].asUInt64();
  return 1;
}

int RemoveRemoteHandler::SendRemoveRequest(const DBFileInfo& db_finfo) {
  EventContext& context = GetContext();
  PObject request;
  context.GetProtocolFactory().BuildProtocol("remove", request);
  request["sync_id"] = db_finfo.syncID;
  request["max_id"] = db_finfo.maxSyncID;
  const ustring remote_root = context.GetRemoteWatch();
  request["path"] = remote_root == "/" ? context.GetPath() : remote_root + context.GetPath();

  PObject reply;
  std::unique_ptr<ProtocolClient> client = context.GetProtocolClient();
  client->SetAbortFlag(context.GetAbortFlagValue());
  int rc = client->Request(request, reply, kRemoveTimeoutSeconds);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove remote object (%s). %s.", GetWorkerId(),
           context.GetFullPath().c_str_utf8(), GetErrorStringUtf8(rc));
    return rc;
  }
  // A folder's rename gives every item below it a new version on the
  // server, while the record keeps the one it had: the server then takes
  // the removal for one of an item changed since. When the server's item
  // still holds the recorded content, the removal is sent once more with
  // the server's version.
  uint64_t server_sync_id = 0;
  uint64_t server_max_id = 0;
  if (reply.hasMember("error") && reply["error"]["code"].asUInt32() == SPROTO_ERR_REMOVE_MODIFIED &&
      QueryUnchangedVersion(*this, db_finfo, request["path"].asString(), &server_sync_id, &server_max_id) == 1) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): '%s' is unchanged on the server at version %llu; remove it there.",
           GetWorkerId(), context.GetPath().c_str_utf8(), static_cast<unsigned long long>(server_sync_id));
    request["sync_id"] = server_sync_id;
    request["max_id"] = server_max_id;
    reply = PObject();
    rc = client->Request(request, reply, kRemoveTimeoutSeconds);
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove remote object (%s). %s.", GetWorkerId(),
             context.GetFullPath().c_str_utf8(), GetErrorStringUtf8(rc));
      return rc;
    }
  }
  if (reply.hasMember("error")) {
    const int result = HandleRemoveResponseError(reply["error"]["code"].asUInt32(), db_finfo);
    return result <= 0 ? result : 0;
  }
  return 0;
}

int RemoveRemoteHandler::HandleRemoveResponseError(uint32_t error_code, const DBFileInfo& db_finfo) {
  EventContext& context = GetContext();
  const int mapped = HandlerHelper::ConvertResponseErrorToHandlerError(error_code);
  const ustring path = context.GetPath();
  EventHandle holder;
  const FileEvent& event = FileEventOf(context, holder);
  switch (error_code) {
    case SPROTO_ERR_REMOVE_NOFILE:
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Fake event on '%s' ... how did you do that? remove local entry anyway.",
             GetWorkerId(), path.c_str_utf8());
      return 0;
    case SPROTO_ERR_REMOVE_MODIFIED:
      LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Object '%s' on the server is modified, abort anyway.",
             GetWorkerId(), path.c_str_utf8());
      if (db_finfo.IsDir()) {
        LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Fail to remove directory '%s', rescan directory it.",
               GetWorkerId(), path.c_str_utf8());
        IssueRescanEvent(context.GetSessionId(), path, true);
        SetErrorAction(ACTION_DONE);
        return ERR_INT;
      }
      return 0;
    case SPROTO_ERR_REMOVE_NO_ACCESS:
    case SPROTO_ERR_REMOVE_NO_PERM:
    case SPROTO_ERR_REMOVE_FILTERED: {
      LK_LOG(Logger::L_INFO, kLog, "RemoveRemote: no permission to remove path '%s'", path.c_str_utf8());
      const FilteredEvent::FilterType kind = error_code == SPROTO_ERR_REMOVE_FILTERED
                                                 ? FilteredEvent::FILTERED_SELECTIVE_SYNC
                                                 : FilteredEvent::FILTERED_ACL;
      FileEventDB* db = context.GetEventDatabaseSafe();
      if (db->setFilteredEvent(FileEventDB::ToFilteredEvent(event, kind)) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "setFilteredEvent failed for path '%s'", path.c_str_utf8());
        return ERR_SYS;
      }
      if (event.IsDirectory() && db->expandLocalFilteredEvent(path) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "expandLocalAclFilteredEvent failed for path '%s'", path.c_str_utf8());
        return ERR_SYS;
      }
      SetErrorAction(ACTION_DONE);
      return ERR_INT;
    }
    default:
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove '%s'. %s", GetWorkerId(),
             context.GetFullPath().c_str_utf8(), GetErrorStringUtf8(mapped));
      return mapped;
  }
}
