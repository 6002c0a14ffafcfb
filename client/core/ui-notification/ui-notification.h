// Outcomes of handled file events, for larkspan-ui.
//
// A handler of the worker pipeline describes what became of a file event
// by attaching one UINotify::Notification to the event's context (the last
// one attached wins); the notification handler that ends every chain gives
// it to a UINotify::Notifier, which turns it into one of the records of
// client/core/ui-ipc.h. The notification's kind also tells the notification
// handler which file status to record (ToUINotificationType).
//
// Kinds, their NotifyType, their event type and the record they are sent
// as: NoopNotification (NOTIFY_NONE, EV_EMPTY, "noop_file"),
// FilterNotification (NOTIFY_FILTER, EV_EMPTY, "noop_file"),
// ModifyNotification (NOTIFY_MODIFY, EV_MODIFY, "recent_file"),
// RemoveNotification (NOTIFY_REMOVE, EV_REMOVE, "recent_file"),
// RenameNotification (NOTIFY_RENAME, EV_RENAME, "recent_file"),
// NoAccessNotification (NOTIFY_NOACCESS, EV_EMPTY, "no_perm_file"),
// ReadOnlyNotification (NOTIFY_READONLY, EV_EMPTY, "readonly_file").
//
// Threading: built, attached and sent on the worker thread that handles
// the event; no state is shared. A notifier keeps only the abort flag its
// user sets before each Notify.
#pragma once

#include <cstdint>

#include "client/event/event-handle.h"
#include "lib/file/supported-file-type.h"
#include "lib/ustring/ustring.h"

// The kind as the file-status bookkeeping sees it.
enum UINotificationType {
  UI_NOTIFY_NONE = 0,
  UI_NOTIFY_FILTERED = 1,
  UI_NOTIFY_SERVER_MODIFY = 2,
  UI_NOTIFY_SERVER_REMOVE = 3,
  UI_NOTIFY_CLIENT_MODIFY = 4,
  UI_NOTIFY_CLIENT_REMOVE = 5,
  UI_NOTIFY_READ_ONLY = 6,
  UI_NOTIFY_NO_ACCESS_PERM = 7,
  UI_NOTIFY_CLIENT_RENAME = 8,
  UI_NOTIFY_SERVER_RENAME = 9,
};

namespace UINotify {

class Notification {
 public:
  enum NotifyType {
    NOTIFY_NONE = 0,
    NOTIFY_FILTER = 1,
    NOTIFY_MODIFY = 2,
    NOTIFY_REMOVE = 3,
    NOTIFY_RENAME = 4,
    NOTIFY_NOACCESS = 5,
    NOTIFY_READONLY = 6,
  };
  // The bit of _mode that marks an event from the server.
  static constexpr uint32_t kServerMode = 2;

  virtual ~Notification() = default;
  // The kind's UINotificationType.
  virtual UINotificationType ToUINotificationType() const = 0;

  // _mode, _session_id, _event_type and _type to 0, the three texts
  // empty; _file_type stays.
  void Clear();

  uint32_t GetMode() const { return _mode; }
  void SetMode(uint32_t mode) { _mode = mode; }
  bool IsServerEvent() const { return (_mode & kServerMode) != 0; }
  void SetServerEvent(bool is_server);
  SupportedFileType GetFileType() const { return _file_type; }
  void SetFileType(SupportedFileType type) { _file_type = type; }
  bool IsDirectory() const { return _file_type == SFT_DIRECTORY; }
  uint64_t GetSessionId() const { return _session_id; }
  void SetSessionId(uint64_t id) { _session_id = id; }
  const ustring& GetPath() const { return _path; }
  void SetPath(const ustring& path) { _path = path; }
  const ustring& GetOptPath() const { return _opt_path; }
  void SetOptPath(const ustring& path) { _opt_path = path; }
  const ustring& GetSyncFolder() const { return _sync_folder; }
  void SetSyncFolder(const ustring& folder) { _sync_folder = folder; }
  int GetEventType() const { return _event_type; }
  void SetEventType(int type) { _event_type = type; }
  NotifyType GetType() const { return _type; }
  void SetType(NotifyType type) { _type = type; }

 protected:
  // Cleared, then kind and event type set. _file_type is SFT_UNKNOWN.
  Notification(NotifyType type, int event_type);
  // From an event: the task id the handle carries; for a file event also
  // its path, the server bit, its file type and a rename's new path; the
  // task's local folder; then the kind and event type. An empty handle or
  // an event of another family gives the task id (0 for an empty handle)
  // and the folder only.
  Notification(NotifyType type, int event_type, const EventHandle& event, const ustring& sync_folder);

 private:
  uint32_t _mode = 0;                       // kServerMode: from the server
  SupportedFileType _file_type = SFT_UNKNOWN;  // SFT_UNKNOWN unless built from a file event
  uint64_t _session_id = 0;
  ustring _path;         // inside the task
  ustring _opt_path;     // a rename's new path; else empty
  ustring _sync_folder;  // the task's local folder; never sent
  int _event_type = 0;   // an Event::Type value (client/core/ui-ipc.h)
  NotifyType _type = NOTIFY_NONE;
};

// One class per kind; GetTypeTraits gives the kind's NotifyType, so a
// notification's kind is tested as n.GetType() == ModifyNotification::GetTypeTraits().
#define LK_UI_NOTIFICATION_KIND(Class)                                                  \
  class Class : public Notification {                                                   \
   public:                                                                              \
    Class();                                                                            \
    Class(const EventHandle& event, const ustring& sync_folder);                        \
    UINotificationType ToUINotificationType() const override;                           \
    static NotifyType GetTypeTraits();                                                  \
  }

LK_UI_NOTIFICATION_KIND(NoopNotification);
LK_UI_NOTIFICATION_KIND(FilterNotification);
LK_UI_NOTIFICATION_KIND(ModifyNotification);
LK_UI_NOTIFICATION_KIND(RemoveNotification);
LK_UI_NOTIFICATION_KIND(RenameNotification);
LK_UI_NOTIFICATION_KIND(NoAccessNotification);
LK_UI_NOTIFICATION_KIND(ReadOnlyNotification);

#undef LK_UI_NOTIFICATION_KIND

// The base of senders.
class Notifier {
 public:
  Notifier() = default;
  virtual ~Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // The abort flag of the next sends (null: none); borrowed, and must
  // outlive them.
  void SetAbortFlag(const int* abort_flag) { _abort_flag = abort_flag; }
  // DoNotify's result when NeedNotify holds for `notification`, else 0.
  int Notify(Notification* notification);

 protected:
  virtual int DoNotify(Notification* notification) = 0;
  virtual bool NeedNotify(Notification* notification) = 0;
  const int* GetAbortFlag() const { return _abort_flag; }

 private:
  const int* _abort_flag = nullptr;
};

// Sends to larkspan-ui's notification listener.
class DeskTopAppUINotifier : public Notifier {
 protected:
  // Sends the record of the kind ("readonly_file", "no_perm_file",
  // "noop_file" for none and filter, else "recent_file"); 0 whatever the
  // send returned, so an event's outcome never depends on the GUI.
  int DoNotify(Notification* notification) override;
  // True exactly for a non-null notification.
  bool NeedNotify(Notification* notification) override { return notification != nullptr; }
};

}  // namespace UINotify
