#include "client/core/callbacks/event-callbacks.h"

#include <memory>
#include <vector>

#include "client/core/event-context.h"
#include "client/core/event-manager.h"
#include "client/event-generator.h"
#include "client/file-event-generator.h"
#include "client/event/file-event.h"
#include "lib/file/file.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";

}  // namespace

void CreateEventCallback::SetServerRemoveEvent(const ustring& path, SupportedFileType file_type, uint64_t sync_id,
                                               uint64_t max_id) {
  type_ = EV_SERVER_REMOVE;
  path_ = path;
  file_type_ = file_type;
  sync_id_ = sync_id;
  max_id_ = max_id;
}

void CreateEventCallback::SetLocalRemoveEvent(const ustring& path, SupportedFileType file_type) {
  type_ = EV_LOCAL_REMOVE;
  path_ = path;
  file_type_ = file_type;
}

void CreateEventCallback::SetUploadEvent(const ustring& path, SupportedFileType file_type) {
  type_ = EV_UPLOAD;
  path_ = path;
  file_type_ = file_type;
}

void CreateEventCallback::SetDownloadEvent(const ustring& path, SupportedFileType file_type) {
  type_ = EV_DOWNLOAD;
  path_ = path;
  file_type_ = file_type;
}

void CreateEventCallback::SetExpandLocalDeleteEvent(const ustring& path) {
  type_ = EV_EXPAND_LOCAL_DELETE;
  path_ = path;
}

void CreateEventCallback::SetExpandServerDeleteEvent(const ustring& path, uint64_t sync_id, uint64_t max_id) {
  type_ = EV_EXPAND_SERVER_DELETE;
  path_ = path;
  sync_id_ = sync_id;
  max_id_ = max_id;
}

void CreateEventCallback::Exec(EventContext& context) {
  const Registry::Entry entry = context.GetEntry();
  switch (type_) {
    case EV_SERVER_REMOVE:
      (void)PushServerRemoveEvent(entry, path_, file_type_, sync_id_, max_id_);
      break;
    case EV_LOCAL_REMOVE:
      (void)PushLocalRemoveEvent(entry, path_, file_type_);
      break;
    case EV_UPLOAD:
      (void)PushUploadEvent(entry, path_, file_type_);
      if (file_type_ == SFT_DIRECTORY) IssueExpandEvent(entry.sess_id, path_);
      break;
    case EV_DOWNLOAD:
      (void)PushDownloadEvent(entry, path_, file_type_);
      break;
    case EV_EXPAND_LOCAL_DELETE:
      (void)PushExpandLocalDeleteEvent(entry, path_);
      break;
    case EV_EXPAND_SERVER_DELETE:
      (void)PushExpandServerDeleteEvent(entry, path_, sync_id_, max_id_);
      break;
  }
}

void CreateDirSelfEventCallback::Exec(EventContext& context) { CreateDirSelfEvent(context); }

void CreateDirSelfEvent(EventContext& context) {
  const EventHandle event = context.GetEvent();
  if (!event || event.GetType() != EventSystem::EventTrait<ExpandDeleteEvent>::type_id) {
    Logger::LogMsg(Logger::L_ERR, kLog, "CreateDirSelfEvent: not an expand delete event.\n");
    return;
  }
  Logger::LogMsg(Logger::L_DEBUG, kLog, "CreateDirSelfEvent event: %s\n", event.ToString().c_str_utf8());
  const auto& expand = *static_cast<const ExpandDeleteEvent*>(event.Get());
  const Registry::Entry entry = context.GetEntry();
  const ustring path = context.GetPath();

  if (expand.IsLocalSubDirRescanWithStat() || expand.IsServerSubDirRescanWithStat()) {
    if (File(context.GetFullPath()).Exists()) {
      (void)PushUploadEvent(entry, path, SFT_DIRECTORY);
      Logger::LogMsg(Logger::L_INFO, kLog, "CreateDirSelfEvent: upload [%s].\n", path.c_str_utf8());
    } else {
      (void)PushDownloadEvent(entry, path, SFT_DIRECTORY);
      Logger::LogMsg(Logger::L_INFO, kLog, "CreateDirSelfEvent: download [%s].\n", path.c_str_utf8());
    }
    return;
  }

  EventHandle self(event);
  static_cast<FileEvent*>(self.Get())->SetMode(0);
  if (self.IsServerEvent()) {
    EventManager::getInstance().PushServerEvent(self);
  } else {
    EventManager::getInstance().PushLocalEvent(self);
  }
  Logger::LogMsg(Logger::L_INFO, kLog, "CreateDirSelfEvent: create self event [%s].\n", self.ToString().c_str_utf8());
}

void ReloadLocalACLFilteredEventCallback::Exec(EventContext& context) {
  const uint64_t sess_id = context.GetSessionId();
  Logger::LogMsg(Logger::L_INFO, kLog,
                 "ReloadLocalACLFilteredEventCallback: reload local filtered events from database for session "
                 "'%llu'. path [%s]\n",
                 static_cast<unsigned long long>(sess_id), reload_path_.c_str_utf8());
  std::vector<FilteredEvent> items;
  if (context.GetEventDatabaseSafe()->getLocalFilteredEvent(FilteredEvent::FILTERED_ACL, reload_path_, reload_flag_,
                                                            items) < 0) {
    Logger::LogMsg(Logger::L_WARNING, kLog, "failed to load local event for session '%llu'. path [%s]... \n",
                   static_cast<unsigned long long>(sess_id), reload_path_.c_str_utf8());
    return;
  }
  const Registry::Entry entry = context.GetEntry();
  for (const FilteredEvent& item : items) {
    Logger::LogMsg(Logger::L_INFO, kLog, "Push Local filtered event for path [%s]\n", item.path.c_str_utf8());
    (void)PushEvent(entry, item);
  }
}
