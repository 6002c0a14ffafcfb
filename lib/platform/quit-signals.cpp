#include "lib/platform/quit-signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace platform {
namespace {

// Written by the handler, so plain ints set once before the handlers exist.
int g_read_fd = -1;
int g_write_fd = -1;

void OnQuitSignal(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a request to quit: the byte may be dropped.
  (void)!write(g_write_fd, &byte, 1);
  errno = saved;
}

}  // namespace

int StartQuitSignalPipe() {
  if (g_read_fd >= 0) return g_read_fd;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -errno;
  g_read_fd = fds[0];
  g_write_fd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGTERM, SIGINT}) {
    if (sigaction(signal_number, &action, nullptr) != 0) {
      const int err = errno;
      signal(SIGTERM, SIG_DFL);
      signal(SIGINT, SIG_DFL);
      close(fds[0]);
      close(fds[1]);
      g_read_fd = g_write_fd = -1;
      return -err;
    }
  }
  return g_read_fd;
}

int DrainQuitSignalPipe(int fd) {
  int last = 0;
  unsigned char bytes[64];
  for (;;) {
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n > 0) {
      last = bytes[n - 1];
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return last;
  }
}

}  // namespace platform
