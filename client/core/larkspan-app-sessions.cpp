// LarkspanApp: the backup-task commands. Those that need the engine's
// tasks refuse to run before "link".
#include "client/core/larkspan-app.h"

namespace {

constexpr const char kNotAvailable[] = "not available yet";

// The answer of a command whose work this engine does not do yet.
void AnswerNotAvailable(PObject& reply) { reply["error"] = kNotAvailable; }

}  // namespace

void LarkspanApp::pause_session(const PObject&, PObject& reply) {
  if (!require_tasks("pause", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::resume_session(const PObject&, PObject& reply) {
  if (!require_tasks("resume", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::reload_session(const PObject&, PObject& reply) {
  if (!require_tasks("reload_session", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::add_session(const PObject&, PObject& reply) {
  if (!require_tasks("add_session", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::remove_session(const PObject&, PObject& reply) {
  if (!require_tasks("remove_session", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::remove_watch_session(const PObject&, PObject& reply) {
  if (!require_tasks("remove_watch_session", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::add_watch_session(const PObject&, PObject& reply) {
  if (!require_tasks("add_watch_session", reply)) return;
  AnswerNotAvailable(reply);
}

void LarkspanApp::add_event(const PObject&, PObject& reply) { AnswerNotAvailable(reply); }
void LarkspanApp::dump_event(const PObject&, PObject& reply) { AnswerNotAvailable(reply); }
