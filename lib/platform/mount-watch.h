// Changes of the mount table: the Linux form of the system's "a device was
// removed" broadcast. The kernel marks /proc/self/mountinfo with POLLPRI
// (and POLLERR) whenever a mount is added to or removed from the calling
// process's mount namespace; the watch waits for that mark or for its own
// stop word, whichever comes first.
//
// A stop is sticky: once RequestStop() has been called, every later Wait
// returns -ECANCELED at once, so a stop that arrives before the waiting
// thread has even opened the table still ends its loop. ClearStop() makes
// the watch usable again.
//
// Results: 0 or a positive count on success, a negative errno value on
// failure, as lib/platform/fs.h states.
// Thread contract: Open, Close and Wait are called by the one waiting
// thread; RequestStop and ClearStop may be called from any thread at any
// time, also before Open.
#pragma once

#include "lib/platform/event-counter.h"

namespace platform {

class MountTableWatch {
 public:
  // Makes the stop word; IsStopReady() tells whether that worked.
  MountTableWatch();
  ~MountTableWatch();  // Close()
  MountTableWatch(const MountTableWatch&) = delete;
  MountTableWatch& operator=(const MountTableWatch&) = delete;

  bool IsStopReady() const { return stop_.IsOpen(); }

  // Opens the mount table for watching. 0, -EBUSY when already open, the
  // open's -errno, or -EBADF when the stop word could not be made.
  [[nodiscard]] int Open();
  void Close();

  // Waits at most `timeout_ms` (negative: no limit). 1 when the mount
  // table changed since the previous Wait (or since Open), 0 on time-out,
  // -ECANCELED once a stop was requested, else -errno. The caller reads
  // the table after a 1 and compares it with what it read before.
  [[nodiscard]] int Wait(int timeout_ms);

  void RequestStop();
  void ClearStop();

 private:
  int table_fd_ = -1;   // /proc/self/mountinfo; owned; used by the waiting thread
  EventCounter stop_;   // above zero once a stop is requested
};

}  // namespace platform
