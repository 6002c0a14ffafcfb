/*
 * Turns the outcome of a handled event into a flat set of fields, and those fields into one record
 * for the GUI. The constructor copies what it needs out of the event handle, the macro below
 * stamps out one class per kind, and the desktop notifier rebuilds an ::Event from the fields and
 * picks the UI_IPC report by kind. A notification can therefore be sent without going back to its
 * event.
 */
#include "client/core/ui-notification/ui-notification.h"

#include "client/core/ui-ipc.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"

namespace UINotify {

// Clear resets _type and _event_type too, so it has to run before they are set.
Notification::Notification(NotifyType type, int event_type) {
  Clear();
  _type = type;
  _event_type = event_type;
}

Notification::Notification(NotifyType type, int event_type, const EventHandle& event, const ustring& sync_folder) {
  Clear();
  if (event) {
    _session_id = event.GetSession();
    // This check is what makes the static_cast valid; an event of another group must not be read
    // as a FileEvent.
    if (event.GetTypeGroup() == EventSystem::EventTrait<FileEvent>::type_id) {
      const auto& file_event = static_cast<const FileEvent&>(*event.Get());
      _path = file_event.GetPath();
      SetServerEvent(file_event.IsServerEvent());
      _file_type = file_event.GetFileType();
      // The second cast needs the exact type, as only a rename has a target path here; for other
      // file events _opt_path stays empty.
      if (file_event.GetType() == EventSystem::EventTrait<FileRenameEvent>::type_id) {
        _opt_path = static_cast<const FileRenameEvent&>(file_event).GetToPath();
      }
    }
  }
  _sync_folder = sync_folder;
  _type = type;
  _event_type = event_type;
}

void Notification::Clear() {
  _mode = 0;
  _session_id = 0;
  _event_type = 0;
  _type = NOTIFY_NONE;
  _path.clear();
  _opt_path.clear();
  _sync_folder.clear();
}

// Touches the kServerMode bit alone: a _mode of 5 becomes 7 when set and 5 again when unset.
void Notification::SetServerEvent(bool is_server) {
  if (is_server) {
    _mode |= kServerMode;
  } else {
    _mode &= ~kServerMode;
  }
}

namespace {

// The side is read when ToUINotificationType is called, so a later SetServerEvent changes the
// answer.
UINotificationType BySide(const Notification& n, UINotificationType server, UINotificationType client) {
  return n.IsServerEvent() ? server : client;
}

}  // namespace

// ui_type_expr is pasted into a const member function, which is why an argument may use *this.
#define LK_UI_NOTIFICATION_KIND_DEFINE(Class, kind, event_type, ui_type_expr)                             \
  Class::Class() : Notification(kind, event_type) {}                                                      \
  Class::Class(const EventHandle& event, const ustring& sync_folder)                                      \
      : Notification(kind, event_type, event, sync_folder) {}                                             \
  UINotificationType Class::ToUINotificationType() const { return ui_type_expr; }                         \
  Notification::NotifyType Class::GetTypeTraits() { return kind; }

// The class fixes ToUINotificationType, while DoNotify goes by the stored _type; after SetType or
// Clear the two can disagree.
LK_UI_NOTIFICATION_KIND_DEFINE(NoopNotification, NOTIFY_NONE, Event::EV_EMPTY, UI_NOTIFY_NONE)
LK_UI_NOTIFICATION_KIND_DEFINE(FilterNotification, NOTIFY_FILTER, Event::EV_EMPTY, UI_NOTIFY_FILTERED)
LK_UI_NOTIFICATION_KIND_DEFINE(ModifyNotification, NOTIFY_MODIFY, Event::EV_MODIFY,
                               BySide(*this, UI_NOTIFY_SERVER_MODIFY, UI_NOTIFY_CLIENT_MODIFY))
LK_UI_NOTIFICATION_KIND_DEFINE(RemoveNotification, NOTIFY_REMOVE, Event::EV_REMOVE,
                               BySide(*this, UI_NOTIFY_SERVER_REMOVE, UI_NOTIFY_CLIENT_REMOVE))
LK_UI_NOTIFICATION_KIND_DEFINE(RenameNotification, NOTIFY_RENAME, Event::EV_RENAME,
                               BySide(*this, UI_NOTIFY_SERVER_RENAME, UI_NOTIFY_CLIENT_RENAME))
LK_UI_NOTIFICATION_KIND_DEFINE(NoAccessNotification, NOTIFY_NOACCESS, Event::EV_EMPTY, UI_NOTIFY_NO_ACCESS_PERM)
LK_UI_NOTIFICATION_KIND_DEFINE(ReadOnlyNotification, NOTIFY_READONLY, Event::EV_EMPTY, UI_NOTIFY_READ_ONLY)

#undef LK_UI_NOTIFICATION_KIND_DEFINE

int Notifier::Notify(Notification* notification) {
  // NeedNotify runs first, so the desktop notifier's DoNotify can dereference its argument without
  // a null check.
  return NeedNotify(notification) ? DoNotify(notification) : 0;
}

int DeskTopAppUINotifier::DoNotify(Notification* notification) {
  ::Event event;
  event.m_type = static_cast<::Event::Type>(notification->GetEventType());
  event.m_path = notification->GetPath();
  event.m_sess_id = notification->GetSessionId();
  event.m_file_type = notification->GetFileType();
  // The bit is translated from one class's constant to the other's, not copied, so the two values
  // need not match.
  if (notification->IsServerEvent()) event.m_mode |= ::Event::kServerMode;
  event.m_opt = notification->GetOptPath();

  const int* flag = GetAbortFlag();
  switch (notification->GetType()) {
    case Notification::NOTIFY_READONLY:
      (void)UI_IPC::ReportFileROToUI(event, flag);
      break;
    case Notification::NOTIFY_NOACCESS:
      (void)UI_IPC::ReportFileNoPermToUI(event, flag);
      break;
    case Notification::NOTIFY_NONE:
    case Notification::NOTIFY_FILTER:
      (void)UI_IPC::ReportNoopFileEventToUI(event, flag);
      break;
    // Takes modify, remove and rename, which share a record and differ in its event type. A new
    // NotifyType without a case of its own would land here as well.
    default:
      (void)UI_IPC::ReportFileEventToUI(event, flag);
      break;
  }
  return 0;
}

}  // namespace UINotify
