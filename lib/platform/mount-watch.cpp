#include "lib/platform/mount-watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

MountTableWatch::MountTableWatch() { (void)stop_.Open(); }

MountTableWatch::~MountTableWatch() { Close(); }

int MountTableWatch::Open() {
  if (!stop_.IsOpen()) return -EBADF;
  if (table_fd_ >= 0) return -EBUSY;
  const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  table_fd_ = fd;
  return 0;
}

void MountTableWatch::Close() {
  if (table_fd_ < 0) return;
  close(table_fd_);
  table_fd_ = -1;
}

int MountTableWatch::Wait(int timeout_ms) {
  if (table_fd_ < 0) return -EBADF;
  struct pollfd fds[2];
  fds[0] = {table_fd_, POLLPRI, 0};
  fds[1] = {stop_.fd(), POLLIN, 0};
  for (;;) {
    // The stop word first: it is never lowered by a wait, so a stop that
    // came before this call is seen here without any waiting.
    const int rc = poll(fds, 2, timeout_ms);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (fds[1].revents != 0) return -ECANCELED;
    if (rc == 0) return 0;
    if ((fds[0].revents & (POLLPRI | POLLERR)) != 0) {
      // The kernel clears the mark when the file is read again from its
      // start; the caller reads the table through its own stream, so this
      // descriptor is rewound and read once to arm it for the next change.
      char byte;
      if (lseek(table_fd_, 0, SEEK_SET) < 0) return -errno;
      (void)!read(table_fd_, &byte, 1);
      return 1;
    }
    return -EIO;
  }
}

void MountTableWatch::RequestStop() { (void)stop_.Raise(); }

void MountTableWatch::ClearStop() {
  while (stop_.Lower(64) > 0) {
  }
}

}  // namespace platform
