#include "lib/platform/broken-pipe.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// With SIGPIPE at its default action a write to a closed peer would end
// the test process; under the guard it must come back as EPIPE, and no
// signal may be left pending once the guard is gone.
TEST(BrokenPipeGuard, WriteToClosedPeerReturnsEpipeAndLeavesNoSignal) {
  signal(SIGPIPE, SIG_DFL);
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  close(fds[1]);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    platform::ScopedBrokenPipeGuard guard;
    errno = 0;
    EXPECT_EQ(write(fds[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  close(fds[0]);
}

TEST(BrokenPipeGuard, RestoresTheThreadsSignalMask) {
  sigset_t before, after;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  { platform::ScopedBrokenPipeGuard guard; }
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&before, SIGPIPE), sigismember(&after, SIGPIPE));
}

}  // namespace
