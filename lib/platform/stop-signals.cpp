#include "lib/platform/stop-signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace platform {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void CloseFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

StopSignalWatcher::~StopSignalWatcher() { Stop(); }

int StopSignalWatcher::Start(std::function<void(int)> on_signal) {
  if (thread_.IsJoinable()) return -EINVAL;
  const sigset_t set = StopSet();
  sigset_t old;
  int rc = pthread_sigmask(SIG_BLOCK, &set, &old);
  if (rc != 0) return -rc;
  signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signal_fd_ < 0) rc = -errno;
  if (rc == 0) {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (wake_fd_ < 0) rc = -errno;
  }
  if (rc == 0) {
    on_signal_ = std::move(on_signal);
    const int started = thread_.Start(ThreadAttributes(), &StopSignalWatcher::Run, this);
    if (started != 0) rc = -started;
  }
  if (rc != 0) {
    CloseFd(&signal_fd_);
    CloseFd(&wake_fd_);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  return rc;
}

void StopSignalWatcher::Stop() {
  if (!thread_.IsJoinable()) return;
  const uint64_t one = 1;
  // An eventfd write of 1 cannot fail short of an overflow at 2^64-1.
  (void)!::write(wake_fd_, &one, sizeof one);
  (void)thread_.Join();
  CloseFd(&signal_fd_);
  CloseFd(&wake_fd_);
}

void StopSignalWatcher::Run(void* arg) {
  auto* self = static_cast<StopSignalWatcher*>(arg);
  for (;;) {
    pollfd fds[2] = {{self->signal_fd_, POLLIN, 0}, {self->wake_fd_, POLLIN, 0}};
    const int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents == 0) continue;
    signalfd_siginfo info;
    const ssize_t got = ::read(self->signal_fd_, &info, sizeof info);
    if (got == static_cast<ssize_t>(sizeof info)) self->on_signal_(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace platform
