#include "lib/platform/broken-pipe.h"

#include <errno.h>
#include <pthread.h>
#include <time.h>

namespace platform {

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

ScopedBrokenPipeGuard::ScopedBrokenPipeGuard() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &block, &old_mask_);
}

ScopedBrokenPipeGuard::~ScopedBrokenPipeGuard() {
  if (!was_pending_) {
    // A write in scope that hit a closed peer left SIGPIPE pending on this
    // thread (the write itself returned EPIPE): take it back before the
    // mask is restored, or it would be delivered then.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      const struct timespec zero = {0, 0};
      int rc;
      do {
        rc = sigtimedwait(&pipe_only, nullptr, &zero);
      } while (rc == -1 && errno == EINTR);
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

}  // namespace platform
