#include "client/core/handlers/ui-notify-handler.h"

#include <iterator>

#include "client/event/file-event.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";

// By UINotificationType value.
constexpr int kFileStatusOfNotification[] = {
    FSTAT_SYNCED,     // UI_NOTIFY_NONE
    FSTAT_UNSUPPORT,  // UI_NOTIFY_FILTERED
    FSTAT_SYNCED,     // UI_NOTIFY_SERVER_MODIFY
    FSTAT_UNKNOWN,    // UI_NOTIFY_SERVER_REMOVE
    FSTAT_SYNCED,     // UI_NOTIFY_CLIENT_MODIFY
    FSTAT_UNKNOWN,    // UI_NOTIFY_CLIENT_REMOVE
    FSTAT_READ_ONLY,  // UI_NOTIFY_READ_ONLY
    FSTAT_NO_PERM,    // UI_NOTIFY_NO_ACCESS_PERM
    FSTAT_SYNCED,     // UI_NOTIFY_CLIENT_RENAME
    FSTAT_SYNCED,     // UI_NOTIFY_SERVER_RENAME
};

}  // namespace

UINotifyHandler::UINotifyHandler() : notifier_(std::make_unique<UINotify::DeskTopAppUINotifier>()) {}

EventHandler* UINotifyHandler::Clone() const { return CloneAs<UINotifyHandler>(); }

int UINotifyHandler::FileStatusOf(UINotificationType type) {
  const int index = static_cast<int>(type);
  if (index < 0 || index >= static_cast<int>(std::size(kFileStatusOfNotification))) return FSTAT_SYNCED;
  return kFileStatusOfNotification[index];
}

int UINotifyHandler::Handle() {
  if (GetContext().GetErrorAction() != ACTION_DONE) return 0;
  ProcessUINotification();
  UpdateFileStatus();
  return 0;
}

void UINotifyHandler::ProcessUINotification() {
  EventContext& context = GetContext();
  notifier_->SetAbortFlag(context.GetAbortFlagValue());
  (void)notifier_->Notify(context.GetUINotification());
}

void UINotifyHandler::UpdateFileStatus() {
  UINotify::Notification* notification = GetContext().GetUINotification();
  const int status = FileStatusOf(notification != nullptr ? notification->ToUINotificationType() : UI_NOTIFY_NONE);
  std::list<FileStatusInfo> entries;
  PrepareFileStatusList(status, entries);
  UpdateFileStatus(status, entries);
}

void UINotifyHandler::PrepareFileStatusList(int notify_status, std::list<FileStatusInfo>& entry_list) {
  if (notify_status != FSTAT_READ_ONLY && notify_status != FSTAT_NO_PERM) return;
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const FileEvent* file_event = EventContext::AsFileEvent(event);

  FileStatusInfo own;
  own.path = context.GetFullPath();
  own.fileType = file_event != nullptr && file_event->IsDirectory() ? SFT_DIR1 : SFT_FILE1;
  own.syncStatus = notify_status;
  entry_list.push_back(own);
  if (notify_status != FSTAT_NO_PERM) return;

  std::vector<FilteredEvent> items;
  const ustring path = context.GetPath();
  if (context.GetEventDatabaseSafe()->getServerFilteredEvent(FilteredEvent::FILTERED_ACL, path,
                                                             FileEventDB::FILTER_FLAG_INCLUDE_CHILD, items) < 0) {
    Logger::LogMsg(Logger::L_WARNING, kLog, "failed to dump server event for session '%llu'. path [%s]... \n",
                   static_cast<unsigned long long>(context.GetSessionId()), path.c_str_utf8());
    return;
  }
  ServerFilteredEventToFileStatusInfo(notify_status, items, entry_list);
}

void UINotifyHandler::ServerFilteredEventToFileStatusInfo(int notify_status, const std::vector<FilteredEvent>& ev_list,
                                                          std::list<FileStatusInfo>& entry_list) {
  const ustring local_root = GetContext().GetLocalWatch();
  for (const FilteredEvent& item : ev_list) {
    FileStatusInfo info;
    info.path = local_root + item.path;
    info.fileType = item.file_type == FilteredEvent::FT_DIRECTORY ? SFT_DIR1 : SFT_FILE1;
    info.syncStatus = notify_status;
    entry_list.push_back(info);
  }
}

void UINotifyHandler::UpdateFileStatus(int notify_status, const std::list<FileStatusInfo>& status_entry_list) {
  if (notify_status == FSTAT_READ_ONLY || notify_status == FSTAT_NO_PERM) {
    for (const FileStatusInfo& info : status_entry_list) {
      if (FileStatusDB::setFileSyncStat(info) != 0) {
        Logger::LogMsg(Logger::L_ERR, kLog, "Failed to set event into FStatDB at path [%s], status %d\n",
                       info.path.c_str_utf8(), info.syncStatus);
      }
    }
    return;
  }
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const FileEvent* file_event = EventContext::AsFileEvent(event);
  if (file_event == nullptr) return;
  ustring path = file_event->GetPath();
  if (event.GetType() == EventSystem::EventTrait<FileRenameEvent>::type_id) {
    path = static_cast<const FileRenameEvent*>(file_event)->GetToPath();
  }
  // Named as the file-status tracker names the path's syncing row (the
  // task's root is the folder itself), so that the row goes.
  (void)FileStatusDB::rmFileStatByPath(FileStatusDB::RowPath(context.GetLocalWatch(), path));
}
