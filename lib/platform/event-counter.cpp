#include "lib/platform/event-counter.h"

#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

EventCounter::~EventCounter() { Close(); }

int EventCounter::Open() {
  if (fd_ >= 0) return -EBUSY;
  // Semaphore mode: each read takes one from the count instead of all of
  // it, so that one hand-out consumes exactly one event's worth.
  const int fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

void EventCounter::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

int EventCounter::Raise(uint64_t n) {
  if (fd_ < 0) return -EBADF;
  if (n == 0) return -EINVAL;
  for (;;) {
    const ssize_t written = write(fd_, &n, sizeof(n));
    if (written == static_cast<ssize_t>(sizeof(n))) return 0;
    if (written < 0 && errno == EINTR) continue;
    // A non-blocking eventfd refuses an add that would overflow with
    // EAGAIN and adds nothing; an 8-byte write is never partial.
    return written < 0 ? -errno : -EIO;
  }
}

int EventCounter::Lower(int max) {
  if (fd_ < 0) return -EBADF;
  if (max <= 0) return -EINVAL;
  int taken = 0;
  while (taken < max) {
    uint64_t value = 0;
    const ssize_t got = read(fd_, &value, sizeof(value));
    if (got == static_cast<ssize_t>(sizeof(value))) {
      ++taken;  // semaphore mode: always 1
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;  // the count is zero
    return taken > 0 ? taken : (got < 0 ? -errno : -EIO);
  }
  return taken;
}

}  // namespace platform
