#include "lib/platform/delay-timer.h"

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

DelayTimer::~DelayTimer() { Close(); }

int DelayTimer::Open() {
  if (fd_ >= 0) return -EBUSY;
  const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

void DelayTimer::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

int DelayTimer::Arm(int64_t due_ms) {
  if (fd_ < 0) return -EBADF;
  // An all-zero it_value would disarm; the clock's origin is boot, so any
  // real due time is past 1 ms, and a smaller one still means "at once".
  if (due_ms < 1) due_ms = 1;
  itimerspec when{};
  when.it_value.tv_sec = static_cast<time_t>(due_ms / 1000);
  when.it_value.tv_nsec = static_cast<long>((due_ms % 1000) * 1000000L);
  // Setting the time clears an expiry not yet read, so the descriptor is
  // readable only for this arming.
  if (timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) return -errno;
  return 0;
}

int DelayTimer::Disarm() {
  if (fd_ < 0) return -EBADF;
  itimerspec when{};
  if (timerfd_settime(fd_, 0, &when, nullptr) != 0) return -errno;
  return 0;
}

int DelayTimer::Acknowledge() {
  if (fd_ < 0) return -EBADF;
  for (;;) {
    uint64_t expiries = 0;
    const ssize_t got = read(fd_, &expiries, sizeof(expiries));
    if (got == static_cast<ssize_t>(sizeof(expiries))) return 1;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return 0;
    return got < 0 ? -errno : -EIO;
  }
}

}  // namespace platform
