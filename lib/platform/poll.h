// Readiness of descriptors: the one blocking call of the event loop's
// selector, over a kernel-held watch set.
//
// The loop watches stream sockets (and socket pairs used as wake-up pipes)
// for readability and writability with a bounded wait, about a hundred
// times a second. A call that hands the kernel the whole list every time
// (select(2), poll(2)) costs time in proportion to the descriptors watched
// even when none is ready, which makes an idle loop over a few thousand
// quiet channels burn a noticeable share of a core. A ReadinessSet keeps the
// watch list in the kernel (epoll(7), level-triggered) and changes only what
// changed, so an idle wait costs next to nothing. Descriptor values are not
// limited (unlike select(2)'s 1024).
//
// A descriptor counts as readable when it has data, when the peer has hung
// up or when an error is pending, and as writable when there is room or an
// error is pending: the answers select(2) gives, since callers learn the
// reason from their following read or write.
//
// The kernel forgets a descriptor by itself once it is closed: a caller
// that closes a watched descriptor and opens another under the same number
// calls Forget and Watch again (the selector does so whenever a channel is
// registered, updated or unregistered, and re-states its whole set now and
// then).
//
// Thread-compatible: one set is used by one thread at a time.
#pragma once

#include <vector>

namespace platform {

// One ready descriptor as Wait reports it.
struct ReadyFd {
  int fd = -1;
  bool readable = false;  // data, hang-up or error (only when watched for read)
  bool writable = false;  // room or error (only when watched for write)
};

class ReadinessSet {
 public:
  ReadinessSet();  // IsOpen() tells whether the kernel set was made
  ~ReadinessSet();
  ReadinessSet(const ReadinessSet&) = delete;
  ReadinessSet& operator=(const ReadinessSet&) = delete;

  bool IsOpen() const { return set_fd_ >= 0; }
  // The kernel set's own descriptor, -1 when not open. It is itself
  // readable while any descriptor it watches for reading is ready, so one
  // set can stand for several descriptors in another wait (an event pool's
  // count and its delay timer in the scheduler's loop).
  int fd() const { return set_fd_; }

  // Watches `fd` for the given events (at least one true), replacing what
  // it was watched for. Returns 0 or a negative errno value (-EBADF for a
  // descriptor that is not open, -EPERM for one that cannot be watched).
  [[nodiscard]] int Watch(int fd, bool read, bool write);
  // Stops watching `fd`; a descriptor not watched (or already closed) is
  // ignored.
  void Forget(int fd);

  // Waits at most `timeout_ms` milliseconds (negative: no limit) and fills
  // `*ready` (cleared first) with the ready descriptors. Returns their
  // count, 0 on time-out or interruption (EINTR), or a negative errno value.
  [[nodiscard]] int Wait(int timeout_ms, std::vector<ReadyFd>* ready);

 private:
  int set_fd_ = -1;   // the epoll descriptor; owned
  int watched_ = 0;   // descriptors watched, sizes the event buffer
  std::vector<unsigned char> wanted_;  // per descriptor: 1 read, 2 write, 0 not watched
};

}  // namespace platform
