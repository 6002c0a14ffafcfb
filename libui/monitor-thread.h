// MonitorThread: a background thread that runs a pass of work, sleeps a
// period between passes, and can be woken early, forced to run a single
// pass, and stopped. The share monitor (share-monitor.h) is one; its
// connection object (connection-obj.h) owns and drives it, under the
// registry's connection mutex (bh-manager.h).
//
// Threads. The control operations (startMonitor, stopMonitor, wakeup,
// forceStart, setFreq, waitForEnd) run on the controlling thread, one
// caller at a time (the registry's connection mutex); run(), monitorOnce()
// and the sleep run on the monitor's own thread. The flags pass between
// the two as atomics; the controlling thread never waits for the monitor
// except in waitForEnd().
//
// A stop during a pass sets the abort flag, which the pass hands to its
// server call (abortFlag()), so a running request ends within about a
// second; a stop during the sleep ends it at once. Either way the thread
// then ends without another pass.
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>

#include "libquilcat/lib/lock/thread-conditional-mutex.h"

class ConnectionObj;

class MonitorThread : public QThread {
  Q_OBJECT

 public:
  // `connection_obj` (not owned) must outlive the monitor; it may be null
  // for a monitor that reads nothing from it. Stopped after construction:
  // freq 300 s, name "Monitor".
  explicit MonitorThread(ConnectionObj* connection_obj);
  // The owner stops the thread and waits for it first (waitForEnd); the
  // destructor does not.
  ~MonitorThread() override;
  MonitorThread(const MonitorThread&) = delete;
  MonitorThread& operator=(const MonitorThread&) = delete;

  // Nothing when the thread runs; else clears the abort flag and starts
  // the thread (inherited priority), whose first pass begins at once.
  void startMonitor();
  // When the thread runs: ends its loop (after the current pass, which the
  // abort flag cuts short) and returns true. Does not wait. False when the
  // thread does not run.
  bool stopMonitor();
  // When the thread runs and sleeps between passes: ends the sleep, so the
  // next pass starts now.
  void wakeup();
  // A sleeping thread: as wakeup(). A thread that does not run: runs one
  // pass, after which the thread ends by itself. A thread in a pass:
  // nothing.
  void forceStart();
  // True while the thread runs and sleeps between passes.
  bool isSleeping() const;
  // Seconds between passes; 0 or less: no sleep. Takes effect during the
  // current sleep.
  void setFreq(int seconds);
  int freq() const { return freq_.load(std::memory_order_relaxed); }
  // Waits without a time limit until the thread has ended (at once when it
  // does not run). Afterwards everything the thread wrote is visible here.
  void waitForEnd();

  const QString& name() const { return name_; }

 protected:
  // Sets the name used in log lines; construction only.
  void setName(const QString& name) { name_ = name; }
  // One pass of work, on the monitor's thread.
  virtual void monitorOnce() = 0;
  ConnectionObj* connectionObj() const { return connection_obj_; }
  // The abort flag for a server call of the pass (the protocol client
  // reads it with an atomic load): 1 after a stop request, 0 after a start.
  int* abortFlag() { return &abort_flag_; }
  bool isAborted() const;

 private:
  void run() override;
  // Sleeps freq seconds, in steps of a second, while the loop is to go on
  // and nobody woke it.
  void sleepByFreq();
  void setAbort(int value);
  // Clears `flag` and wakes the sleep.
  void clearAndWake(std::atomic<bool>* flag);

  ConnectionObj* const connection_obj_;  // borrowed, outlives the monitor
  QString name_ = QStringLiteral("Monitor");  // set during construction only

  // Written by the controlling thread, read by the monitor between steps.
  // Relaxed order: each flag publishes only itself; the sleep re-reads them
  // under sleep_mu_, which orders a wake-up against the wait.
  std::atomic<bool> keep_running_{true};  // the loop goes on while set
  std::atomic<bool> run_once_{false};     // the current start is a forced single pass
  std::atomic<bool> sleeping_{false};     // in the sleep between passes; clearing it ends the sleep
  std::atomic<int> freq_{300};            // seconds between passes
  // Read by the pass's server call through a plain int* (an atomic load in
  // the channel): every access here is atomic too (std::atomic_ref).
  alignas(alignof(std::atomic<int>)) int abort_flag_ = 0;
  // Set when the thread starts, cleared with release order as run() ends:
  // waitForEnd's acquire load makes what the thread wrote visible to the
  // waiter (QThread's own wait is a lock the race checker cannot see).
  std::atomic<bool> thread_active_{false};

  // Signalled by wakeup() and stopMonitor() so the sleep ends at once; it
  // guards no data.
  cat::ThreadConditionalMutex sleep_mu_;
};
