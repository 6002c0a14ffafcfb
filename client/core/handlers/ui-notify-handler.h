// UINotifyHandler: the second finally handler of every file-event chain.
// For an event that ended as done it sends the GUI the notification a
// handler (or the error handler) left in the context and brings the
// file-status database up to date: read-only and inaccessible paths get a
// row with that status (an inaccessible folder also every item below it
// that the server filters out by access control); every other done event
// removes the row of its path (a rename: of its destination). A redone
// event changes nothing here. Paths in the file-status database are full
// local paths with "/" separators.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "client/core/handlers/event-handler.h"
#include "client/event-db.h"
#include "lib/file-status-db/file-status-db.h"

class UINotifyHandler : public EventHandler {
 public:
  UINotifyHandler();
  ~UINotifyHandler() override = default;

  // A handler bound to the same context with a notifier of its own.
  EventHandler* Clone() const override;
  // Always 0.
  [[nodiscard]] int Handle() override;

  void ProcessUINotification();
  void UpdateFileStatus();
  void UpdateFileStatus(int notify_status, const std::list<FileStatusInfo>& status_entry_list);
  void PrepareFileStatusList(int notify_status, std::list<FileStatusInfo>& entry_list);
  void ServerFilteredEventToFileStatusInfo(int notify_status, const std::vector<FilteredEvent>& ev_list,
                                           std::list<FileStatusInfo>& entry_list);

  // The file status of a notification kind (UI_NOTIFY_NONE without one).
  [[nodiscard]] static int FileStatusOf(UINotificationType type);

 private:
  std::unique_ptr<UINotify::Notifier> notifier_;
};
