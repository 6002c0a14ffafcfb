/*
 * Turns a service state into fixed wording and logs it with the exit code, keeping nothing between
 * reports.
 */
#include "larkspan-vss/service-host.h"

#include "larkspan-vss/lib/service-log.h"

namespace vss {

const char* ServiceStateName(ServiceState state) {
  switch (state) {
    case ServiceState::kStartPending: return "start pending";
    case ServiceState::kRunning: return "running";
    case ServiceState::kStopPending: return "stop pending";
    case ServiceState::kStopped: return "stopped";
  }
  // Reached only by a value outside the four enumerators, so the "%s" still gets text.
  return "unknown";
}

void LogServiceHost::ReportStatus(ServiceState state, int exit_code) {
  VSS_LOG("Service status: %s, exit code %d\n", ServiceStateName(state), exit_code);
}

}  // namespace vss
