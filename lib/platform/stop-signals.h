// The signals that ask a program to stop (SIGTERM, SIGINT), turned into a
// call on a thread of our own, so that a service shuts down as it does on
// its own stop command instead of dying between two steps of its work.
//
// Start() blocks both signals in the calling thread, and so in every thread
// it starts afterwards (threads inherit the mask), and starts a watcher
// thread that waits for them on a signalfd. Call it on the main thread
// before any other thread is made: a thread started earlier keeps the
// signals unblocked and the kernel may hand a signal to it. Programs that
// the process starts later inherit the blocked mask as well.
//
// Results: 0 or a negative errno value, as lib/platform/fs.h states.
// Thread contract: Start and Stop are called by the owning thread; the
// callback runs on the watcher thread, once per signal received, and must
// not call Stop.
#pragma once

#include <functional>

#include "lib/platform/thread.h"

namespace platform {

class StopSignalWatcher {
 public:
  StopSignalWatcher() = default;
  ~StopSignalWatcher();  // Stop()
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

  // Blocks SIGTERM and SIGINT and starts watching for them; `on_signal`
  // hears the signal's number. -EINVAL when already started; on any other
  // failure nothing is left running and the signals are unblocked again.
  [[nodiscard]] int Start(std::function<void(int signal_number)> on_signal);
  // Ends the watcher thread and joins it. The signals stay blocked (a
  // signal arriving now stays pending instead of ending the process
  // halfway through its shutdown). Nothing when not started.
  void Stop();

 private:
  static void Run(void* self);

  std::function<void(int)> on_signal_;  // set before the thread starts
  int signal_fd_ = -1;                  // owned; read by the watcher thread
  int wake_fd_ = -1;                    // owned eventfd; written by Stop
  NativeThread thread_;
};

}  // namespace platform
