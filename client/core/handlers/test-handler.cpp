/*
 * Answers an event by logging its text, the worker's id and the address of the abort flag, then
 * returns 0 whatever the event holds.
 */
#include "client/core/handlers/test-handler.h"

#include "lib/log.h"

EventHandler* TestHandler::Clone() const { return CloneAs<TestHandler>(); }

int TestHandler::Handle() {
  EventContext& context = GetContext();
  Logger::LogMsg(Logger::L_ERR, "worker_debug", ">>>>>>>>>>>>>>>> TEST Handle event: %s\n",
                 context.GetEvent().ToString().c_str_utf8());
  Logger::LogMsg(Logger::L_ERR, "worker_debug", ">>>>>>>>>>>>>>>> Worker id: %d, abort_flag:%p\n", context.GetId(),
                 static_cast<void*>(context.GetAbortFlag()));
  return 0;
}
