// A counting readiness source: a kernel counter that a poll or epoll wait
// sees readable exactly while it is above zero (eventfd(2) in semaphore
// mode). The engine's event pools raise it once for every event they accept
// and lower it once for every event they hand out, so that the scheduler's
// loop keeps waking a worker while events wait. Unlike a socket pair with
// one byte per event, the counter never fills up: it holds up to 2^64-2,
// and raising it never blocks.
//
// Every function returns 0 (or a non-negative count) on success and a
// negative errno value on failure, as lib/platform/fs.h does.
//
// Thread-safe: Raise and Lower may be called from any thread at once; the
// kernel keeps the count. Open and Close are called by the owner while no
// other thread uses the counter.
#pragma once

#include <cstdint>

namespace platform {

class EventCounter {
 public:
  EventCounter() = default;
  // Closes the descriptor when open.
  ~EventCounter();
  EventCounter(const EventCounter&) = delete;
  EventCounter& operator=(const EventCounter&) = delete;

  // Creates the counter at zero, non-blocking and close-on-exec. 0, -EBUSY
  // when already open, or the creation's negative errno (-EMFILE, ...).
  [[nodiscard]] int Open();
  // Closes the descriptor; nothing when not open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The descriptor to watch for readability; -1 when not open.
  int fd() const { return fd_; }

  // Adds `n` (at least 1) to the count. 0, -EBADF when not open, -EINVAL
  // for n == 0, -EAGAIN when the count would pass 2^64-2 (nothing added).
  [[nodiscard]] int Raise(uint64_t n = 1);

  // Takes up to `max` (at least 1) from the count, one at a time, stopping
  // when it is zero. Returns how many were taken (0 when the count was
  // zero), -EBADF when not open, -EINVAL for max == 0.
  [[nodiscard]] int Lower(int max = 1);

 private:
  int fd_ = -1;  // owned
};

}  // namespace platform
