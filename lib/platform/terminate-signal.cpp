#include "lib/platform/terminate-signal.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>

namespace platform {
namespace {

// Written once before the handler is installed, read by the handler only.
int g_write_fd = -1;

void OnTerminate(int) {
  // Async-signal-safe: one write(2); errno is the interrupted code's.
  const int saved = errno;
  const char byte = 'T';
  (void)!write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

int WatchTerminateSignal() {
  static std::mutex mu;
  static int read_fd = -1;
  std::lock_guard<std::mutex> hold(mu);
  if (read_fd >= 0) return read_fd;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -errno;
  g_write_fd = fds[1];
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, &action, nullptr) != 0 || sigaction(SIGINT, &action, nullptr) != 0) {
    const int e = errno;
    close(fds[0]);
    close(fds[1]);
    g_write_fd = -1;
    return -e;
  }
  read_fd = fds[0];
  return read_fd;
}

int DrainTerminateSignals(int fd) {
  int seen = 0;
  char buffer[64];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      seen += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return seen;  // EAGAIN: the pipe is empty
  }
}

}  // namespace platform
