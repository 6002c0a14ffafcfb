#include "client/core/handlers/reload-filter-handler.h"

#include "client/core/filter-utils.h"
#include "client/core/ui-ipc.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

}  // namespace

int ReloadFilterHandler::Handle() {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  const auto* reload = dynamic_cast<const ReloadFilterEvent*>(event.Get());
  const Registry::Entry& entry = context.GetEntry();
  const auto sess_id = static_cast<unsigned long long>(entry.sess_id);
  // The issuers always ask for merge mode; an event of another type (never
  // dispatched here) is taken the same way.
  const bool merge_mode = reload == nullptr || reload->IsMergeMode();

  LK_LOG(Logger::L_INFO, kLog, "Start reload filter for session %llu", sess_id);
  if (ReplaceFilter(entry, merge_mode) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to reload filter for session %llu", sess_id);
    // Nothing retries the reload: the user learns of it from the GUI.
    const int no_abort = 0;
    (void)UI_IPC::ReportSessionErrorToUI(entry.conn_id, entry.sess_id, ERR_SYS, &no_abort);
  }
  LK_LOG(Logger::L_INFO, kLog, "Finish reload filter for session %llu", sess_id);
  return 0;
}
