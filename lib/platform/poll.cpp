#include "lib/platform/poll.h"

#include <errno.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

constexpr uint8_t kRead = 1;
constexpr uint8_t kWrite = 2;

}  // namespace

ReadinessSet::ReadinessSet() : set_fd_(::epoll_create1(EPOLL_CLOEXEC)) {}

ReadinessSet::~ReadinessSet() {
  if (set_fd_ >= 0) ::close(set_fd_);
}

int ReadinessSet::Watch(int fd, bool read, bool write) {
  if (set_fd_ < 0) return -EBADF;
  if (fd < 0) return -EBADF;
  const uint8_t bits = static_cast<uint8_t>((read ? kRead : 0) | (write ? kWrite : 0));
  if (bits == 0) {
    Forget(fd);
    return 0;
  }
  epoll_event ev{};
  ev.events = (read ? (EPOLLIN | EPOLLRDHUP) : 0u) | (write ? EPOLLOUT : 0u);
  ev.data.fd = fd;
  if (static_cast<size_t>(fd) >= wanted_.size()) wanted_.resize(static_cast<size_t>(fd) + 1, 0);
  const bool known = wanted_[static_cast<size_t>(fd)] != 0;
  int rc = ::epoll_ctl(set_fd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
  // The kernel drops a closed descriptor by itself, and a number may have
  // been registered behind our back: fall over to the other operation.
  if (rc != 0 && known && errno == ENOENT) rc = ::epoll_ctl(set_fd_, EPOLL_CTL_ADD, fd, &ev);
  if (rc != 0 && !known && errno == EEXIST) rc = ::epoll_ctl(set_fd_, EPOLL_CTL_MOD, fd, &ev);
  if (rc != 0) {
    const int code = errno;
    if (known) {
      wanted_[static_cast<size_t>(fd)] = 0;
      --watched_;
    }
    return -code;
  }
  if (!known) ++watched_;
  wanted_[static_cast<size_t>(fd)] = bits;
  return 0;
}

void ReadinessSet::Forget(int fd) {
  if (fd < 0 || static_cast<size_t>(fd) >= wanted_.size() || wanted_[static_cast<size_t>(fd)] == 0) return;
  // Fails harmlessly (EBADF/ENOENT) for a descriptor closed meanwhile.
  (void)::epoll_ctl(set_fd_, EPOLL_CTL_DEL, fd, nullptr);
  wanted_[static_cast<size_t>(fd)] = 0;
  --watched_;
}

int ReadinessSet::Wait(int timeout_ms, std::vector<ReadyFd>* ready) {
  ready->clear();
  if (set_fd_ < 0) return -EBADF;
  std::vector<epoll_event> events(static_cast<size_t>(watched_ > 0 ? watched_ : 1));
  const int n = ::epoll_wait(set_fd_, events.data(), static_cast<int>(events.size()), timeout_ms < 0 ? -1 : timeout_ms);
  if (n < 0) return errno == EINTR ? 0 : -errno;
  for (int i = 0; i < n; ++i) {
    const int fd = events[static_cast<size_t>(i)].data.fd;
    const uint32_t got = events[static_cast<size_t>(i)].events;
    const uint8_t bits =
        (fd >= 0 && static_cast<size_t>(fd) < wanted_.size()) ? wanted_[static_cast<size_t>(fd)] : 0;
    ReadyFd r;
    r.fd = fd;
    // Hang-up and error wake a reader (its read then returns 0 or -1) and
    // an error wakes a writer, as select(2) reports them.
    r.readable = (bits & kRead) && (got & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR));
    r.writable = (bits & kWrite) && (got & (EPOLLOUT | EPOLLHUP | EPOLLERR));
    if (r.readable || r.writable) ready->push_back(r);
  }
  return static_cast<int>(ready->size());
}

}  // namespace platform
