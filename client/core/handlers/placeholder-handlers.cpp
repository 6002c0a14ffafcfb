#include "client/core/handlers/placeholder-handlers.h"

#include "lib/log.h"

int PlaceholderHandler::Handle() {
  EventContext& context = GetContext();
  Logger::LogMsg(Logger::L_NOTICE, "worker_debug", "Worker (%d): %s: event done without work: %s\n", context.GetId(),
                 name_, context.GetEvent().ToString().c_str_utf8());
  SetErrorAction(ACTION_DONE);
  return 0;
}
