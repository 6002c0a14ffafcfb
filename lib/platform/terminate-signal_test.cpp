// SIGTERM turned into a readable pipe: the process lives on, each signal
// wakes the reader, and neither this process nor a program it starts gets
// SIGTERM blocked.
#include "lib/platform/terminate-signal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool Readable(int fd) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, 30000) == 1;  // a ceiling against a hang, not a timing
}

// The SigBlk mask of a shell started now, as hex text.
std::string ChildBlockedMask() {
  FILE* out = popen("sed -n 's/^SigBlk:[[:space:]]*//p' /proc/self/status", "r");
  if (out == nullptr) return "popen failed";
  char line[64] = {};
  const bool read = fgets(line, sizeof line, out) != nullptr;
  pclose(out);
  return read ? std::string(line) : "nothing read";
}

TEST(TerminateSignalTest, EachSignalWakesTheReaderAndNothingIsBlocked) {
  const int fd = platform::WatchTerminateSignal();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform::WatchTerminateSignal(), fd);
  EXPECT_EQ(platform::DrainTerminateSignals(fd), 0);

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_TRUE(Readable(fd));
    EXPECT_EQ(platform::DrainTerminateSignals(fd), 1);
  }

  sigset_t mask;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
  EXPECT_FALSE(sigismember(&mask, SIGTERM));
  const unsigned long long child_mask = std::strtoull(ChildBlockedMask().c_str(), nullptr, 16);
  EXPECT_EQ(child_mask & (1ull << (SIGTERM - 1)), 0u) << ChildBlockedMask();
  // The pipe is not inherited either.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
