// Writes to a connection the peer has closed must report an error (EPIPE)
// instead of ending the process with SIGPIPE (Windows has no such signal).
//
// IgnoreBrokenPipe() is process-wide, for programs that own their signal
// set-up (servers call it at start). Library code that writes through
// another library's plain socket writes (the TLS library does) holds a
// ScopedBrokenPipeGuard around the call instead: it blocks SIGPIPE on the
// calling thread only, and on leaving takes back any SIGPIPE that the
// calls in its scope raised, so the rest of the process is unaffected.
// Thread-safe; a guard belongs to the thread that made it.
#pragma once

#include <signal.h>

namespace platform {

void IgnoreBrokenPipe();

class ScopedBrokenPipeGuard {
 public:
  ScopedBrokenPipeGuard();
  ~ScopedBrokenPipeGuard();
  ScopedBrokenPipeGuard(const ScopedBrokenPipeGuard&) = delete;
  ScopedBrokenPipeGuard& operator=(const ScopedBrokenPipeGuard&) = delete;

 private:
  sigset_t old_mask_;
  bool was_pending_ = false;  // a SIGPIPE was already pending on entry: leave it
};

}  // namespace platform
