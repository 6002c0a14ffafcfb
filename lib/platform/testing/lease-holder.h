// Test helper: another program holding a file the way a Windows program
// keeps a document open for writing. On Linux that is a write lease
// (F_SETLEASE, 1024, with F_WRLCK) taken by a child, which ignores the
// kernel's SIGIO asking it to break the lease: an open for reading by
// anyone else then waits until the holder ends, or until the system breaks
// the lease itself (its lease-break time, 45 s by default, after the first
// open that waited on it).
#pragma once

#include <string>

#include "lib/platform/testing/child-process.h"

namespace platform::testing {

// Starts `holder` leasing `path` (a regular file the test owns) and waits
// until the lease is taken; false when the child could not take it.
inline bool HoldLease(ChildProcess& holder, const std::string& path) {
  if (!holder.Start("python3 -c 'import fcntl, os, signal, sys, time\n"
                    "signal.signal(signal.SIGIO, signal.SIG_IGN)\n"
                    "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                    "fcntl.fcntl(fd, 1024, fcntl.F_WRLCK)\n"
                    "print(\"leased\", flush=True)\n"
                    "time.sleep(600)' '" +
                    path + "'")) {
    return false;
  }
  std::string line;
  return holder.WaitForLine("leased", &line);
}

}  // namespace platform::testing
