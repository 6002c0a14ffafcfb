/*
 * Runs a poll loop on its own thread and reports through two signals, while other threads steer it
 * through one guarded state. The loop reads that state before a poll and again after the wait that
 * follows it.
 */
#include "libui/daemon-status-monitor.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "libui/ipc.h"

DaemonStatusMonitor::DaemonStatusMonitor(int interval_ms) : interval_ms_(interval_ms) {
  // Qt must know the type to copy a PObject into a queued signal between threads.
  qRegisterMetaType<PObject>();
}

DaemonStatusMonitor::~DaemonStatusMonitor() = default;

int DaemonStatusMonitor::state() {
  cat::LockGuard guard(state_mu_);
  return state_;
}

void DaemonStatusMonitor::stop() { setState(kStop); }
void DaemonStatusMonitor::pause() { setState(kPause); }
void DaemonStatusMonitor::resume() { setState(kRun); }

void DaemonStatusMonitor::setState(State state) {
  cat::LockGuard guard(state_mu_);
  state_ = state;
  // Wakes a loop that sits in waitInterval, so a new state need not wait for the interval to run
  // out.
  state_mu_.Broadcast();
}

int DaemonStatusMonitor::waitInterval() {
  cat::LockGuard guard(state_mu_);
  const int before = state_;
  // One wait: a change of state, or a spurious wake-up, ends it early; the
  // caller looks at the state again either way.
  if (state_ == before) (void)state_mu_.WaitWithTimeoutMs(static_cast<unsigned>(interval_ms_));
  return state_;
}

void DaemonStatusMonitor::startPolling(Priority priority) {
  setState(kRun);
  start(priority);
}

void DaemonStatusMonitor::run() {
  for (;;) {
    const int now = state();
    if (now == kStop) return;
    if (now == kPause) {
      (void)waitInterval();
      continue;
    }
    // Both objects are new in each round, so a failed poll cannot pass on the reply of an earlier
    // one.
    PObject request;
    request["action"] = "get_status";
    PObject reply;
    if (DaemonLink::sendCommand(request, reply) < 0) Q_EMIT sigCheckDaemonAlive_StartToDaemonManager();
    Q_EMIT sigProcessDeamonStatusChange_StartToDaemonManager(reply);
    if (waitInterval() == kStop) return;
  }
}
