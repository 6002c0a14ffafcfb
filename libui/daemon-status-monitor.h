// DaemonStatusMonitor: the thread that asks the running engine for its
// state, "get_status" once a second through DaemonLink, and hands each
// reply to the engine manager (libui/daemon-manager.h), which applies it on
// its own thread. A poll that fails is reported as well, so that the
// manager can look at the engine process; the reply is then whatever was
// read, normally empty.
//
// Threads: the poll loop runs on the monitor's own thread (QThread::start
// by the manager with startPolling, after "link"); state, stop, pause and resume may be
// called from any thread. The state is the only data shared with the
// other threads, under state_mu_. The signals are emitted on the monitor's
// thread and reach the manager queued, each with its own copy of the reply.
#pragma once

#include <QThread>

#include "lib/protocol/object.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"
#include "libui/meta-types.h"

class DaemonStatusMonitor : public QThread {
  Q_OBJECT

 public:
  enum State { kRun = 0, kPause = 1, kStop = 2 };

  static constexpr int kDefaultIntervalMs = 1000;

  // Not started; state kRun. `interval_ms` is the time between the end of
  // one poll and the start of the next (benchmarks shorten it).
  explicit DaemonStatusMonitor(int interval_ms = kDefaultIntervalMs);
  // The thread must have ended (stop, then wait).
  ~DaemonStatusMonitor() override;

  // Sets the state to kRun and starts the thread (nothing more when it
  // runs). A stop that comes at any time after this call ends the loop.
  void startPolling(Priority priority = InheritPriority);

  int state();
  // The loop ends at its next look at the state: at once when it waits
  // between polls, else after the exchange in progress.
  void stop();
  // No polls until resume; the thread stays.
  void pause();
  void resume();

 Q_SIGNALS:
  // The reply of one poll (also of a failed one).
  void sigProcessDeamonStatusChange_StartToDaemonManager(PObject status_response);
  // A poll failed: no exchange, no reply, or a reply with "error".
  void sigCheckDaemonAlive_StartToDaemonManager();

 protected:
  // The poll loop, in the state startPolling set (the loop does not set it
  // itself: a stop between start and the first step would be lost).
  void run() override;

 private:
  // Sets the state and wakes the loop.
  void setState(State state);
  // Waits up to interval_ms_ or until the state changes; the state then.
  int waitInterval();

  const int interval_ms_;

  cat::ThreadConditionalMutex state_mu_;
  int state_ = kRun;  // guarded by state_mu_
};
