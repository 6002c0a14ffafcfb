/*
 * Turns requests about one path into file events and hands them to the EventManager singleton.
 * Most functions allocate an event, stamp it with the entry's task id and finish in PushLocal or
 * PushServer; forced downloads and server expand-deletes are first filled from the task's event
 * database. The return value depends on the route taken and does not tell whether the pool
 * accepted the event.
 */
#include "client/file-event-generator.h"

#include "client/core/event-manager.h"
#include "client/event/event-handle.h"
#include "lib/log.h"

namespace {

constexpr const char* kComponent = "worker_debug";

// The raw pointer goes straight into an EventHandle and nothing here deletes or touches the event
// afterwards, so pass a newly allocated one.
void PushLocal(FileEvent* event) { EventManager::getInstance().PushLocalEvent(EventHandle(event)); }
void PushServer(FileEvent* event) { EventManager::getInstance().PushServerEvent(EventHandle(event)); }

}  // namespace

int PushEvent(const Registry::Entry& entry, const FileEvent& event) {
  EventHandle handle(event);
  // Replaces whatever session the event came with: one that arrives with 999 goes out under the
  // task's own id.
  handle.SetSession(entry.sess_id);
  if (handle.IsServerEvent()) {
    EventManager::getInstance().PushServerEvent(handle);
  } else {
    EventManager::getInstance().PushLocalEvent(handle);
  }
  return 0;
}

int PushEvent(const Registry::Entry& entry, const FilteredEvent& record) {
  const EventHandle handle = FileEventDB::ToEvent(record, entry.sess_id);
  if (record.is_server) {
    EventManager::getInstance().PushServerEvent(handle);
    return 0;
  }
  // From here on only the path and file type of the converted record are used, and a new event is
  // built from them. The pointer belongs to the handle, which must stay alive until the push
  // returns.
  const auto* event = static_cast<const FileEvent*>(handle.Get());
  if (record.is_exist) return PushUploadEvent(entry, event->GetPath(), event->GetFileType());
  return PushDownloadEvent(entry, event->GetPath(), event->GetFileType());
}

int PushServerRemoveEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type,
                          uint64_t sync_id, uint64_t max_sync_id) {
  auto* event = new FileRemoveEvent(path);
  event->SetSession(entry.sess_id);
  event->SetFileType(file_type);
  event->SetSyncId(sync_id);
  event->SetMaxSyncId(max_sync_id);
  // No source was set on the event; pushing it as a server event is what makes it one.
  PushServer(event);
  return 1;
}

int PushLocalRemoveEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type) {
  auto* event = new FileRemoveEvent(path);
  event->SetSession(entry.sess_id);
  event->SetFileType(file_type);
  PushLocal(event);
  return 1;
}

int PushUploadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type) {
  auto* event = new FileModifyEvent(path);
  event->SetSession(entry.sess_id);
  event->SetFileType(file_type);
  PushLocal(event);
  return 1;
}

int PushDownloadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type) {
  auto* event = new FileAddEvent(path);
  CreateForceDownloadEvent(entry, path, file_type, *event);
  PushServer(event);
  return 1;
}

int PushExpandLocalDeleteEvent(const Registry::Entry& entry, const ustring& path) {
  auto* event = new ExpandDeleteEvent(path);
  event->SetSession(entry.sess_id);
  event->SetFileType(SFT_DIRECTORY);
  event->SetLocalSubDirRescan();
  PushLocal(event);
  return 1;
}

int PushExpandServerDeleteEvent(const Registry::Entry& entry, const ustring& path, uint64_t sync_id,
                                uint64_t max_sync_id) {
  auto* event = new ExpandDeleteEvent(path);
  CreateForceDownloadEvent(entry, path, SFT_DIRECTORY, *event);
  // Set after the fill, which would otherwise overwrite them with the record's ids: 8 and 9 passed
  // in win over a stored 70 and 71.
  event->SetSyncId(sync_id);
  event->SetMaxSyncId(max_sync_id);
  event->SetServerSubDirRescan();
  PushServer(event);
  return 1;
}

void CreateForceDownloadEvent(const Registry::Entry& entry, const ustring& path, SupportedFileType file_type,
                              FileEvent& event) {
  event.SetSession(entry.sess_id);
  event.SetFileType(file_type);
  event.SetForce(true);
  event.SetSource(EventBase::SOURCE_SERVER);

  // The entry is a copy: its database pointer is ours to use.
  shared_pointer<FileEventDB> db = entry.event_db;
  DBFileInfo info;
  // Any result but 1 counts as no record. Session, type, force and source are already set by then,
  // so a new event leaves with sync id 0, size 0 and an empty hash but is still a forced server
  // event.
  if (!db || db->getServerEventByPath(path, info) != 1) {
    LK_LOG(Logger::L_WARNING, kComponent, "force download event (%s) missing required info\n", path.c_str_utf8());
    return;
  }
  SetServerRecordAttributes(event, info);
}

void SetServerRecordAttributes(FileEvent& event, const DBFileInfo& info) {
  event.SetSyncId(info.syncID);
  event.SetMaxSyncId(info.maxSyncID);
  event.SetFileMTime(info.fileModTime);
  event.SetFileSize(info.fileSize);
  event.SetFileHash(info.fileCheckSum);
  event.SetEaHash(info.macHash);
  event.SetAttributes(info.LocalAttributes());
}
