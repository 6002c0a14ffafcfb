#include "lib/platform/poll.h"

#include <errno.h>
#include <poll.h>

#include <cstddef>

namespace platform {

int PollWait(std::vector<PollEntry>* entries, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(entries->size());
  for (PollEntry& e : *entries) {
    e.readable = e.writable = e.invalid = false;
    short events = 0;
    if (e.want_read) events |= POLLIN;
    if (e.want_write) events |= POLLOUT;
    // poll(2) ignores a negative descriptor; an entry that asks for nothing
    // is skipped the same way so that hang-ups are not reported for it.
    fds.push_back(pollfd{events != 0 ? e.fd : -1, events, 0});
  }
  int rc = ::poll(fds.data(), static_cast<nfds_t>(fds.size()),
                  timeout_ms < 0 ? -1 : timeout_ms);
  if (rc < 0) return errno == EINTR ? 0 : -errno;
  if (rc == 0) return 0;

  int ready = 0;
  bool any_invalid = false;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    PollEntry& e = (*entries)[i];
    const short got = fds[i].revents;
    if (got == 0) continue;
    if (got & POLLNVAL) {
      e.invalid = true;
      any_invalid = true;
      continue;
    }
    // Hang-up and error wake a reader (its read then returns 0 or -1) and
    // an error wakes a writer, as select(2) reports them.
    if (e.want_read && (got & (POLLIN | POLLHUP | POLLERR | POLLRDHUP))) e.readable = true;
    if (e.want_write && (got & (POLLOUT | POLLERR | POLLHUP))) e.writable = true;
    if (e.readable || e.writable) ++ready;
  }
  if (any_invalid) {
    for (PollEntry& e : *entries) e.readable = e.writable = false;
    return -EBADF;
  }
  return ready;
}

}  // namespace platform
