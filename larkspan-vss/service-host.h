// Where the shadow-copy service reports its state (start pending, running,
// stop pending, stopped, with an exit code): the service manager's status
// calls. Linux form: the service runs under systemd as a simple unit
// (service-manager.h), which learns of the states by the process itself
// (started, running, ended with its exit code); each report is a log line
// on standard error, which the journal keeps. Tests give a fake.
//
// Threading: the service's thread reports; the stop signal's thread never
// does.
#pragma once

namespace vss {

enum class ServiceState { kStartPending, kRunning, kStopPending, kStopped };

// "start pending", "running", "stop pending", "stopped".
const char* ServiceStateName(ServiceState state);

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // `exit_code`: 0, -1 or a system error code; only the stopped report
  // carries one that is not 0.
  virtual void ReportStatus(ServiceState state, int exit_code) = 0;
};

class LogServiceHost : public ServiceHost {
 public:
  void ReportStatus(ServiceState state, int exit_code) override;
};

}  // namespace vss
