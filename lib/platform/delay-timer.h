// A one-shot readiness timer: a descriptor that a poll or epoll wait sees
// readable from a given moment of the monotonic clock (clock.h's
// MonotonicMs) on, until it is armed again, disarmed or acknowledged
// (timerfd(2), absolute CLOCK_MONOTONIC time). The engine's event pools use
// it to take an event back after a delay without any thread waiting for the
// delay: the kernel makes the pool's channel readable when the time comes.
//
// Every function returns 0 (or a non-negative count) on success and a
// negative errno value on failure, as lib/platform/fs.h does.
//
// Thread-compatible: the owner serialises Arm, Disarm and Acknowledge (the
// pools call them under their own lock); any thread may wait on fd().
#pragma once

#include <cstdint>

namespace platform {

class DelayTimer {
 public:
  DelayTimer() = default;
  // Closes the descriptor when open.
  ~DelayTimer();
  DelayTimer(const DelayTimer&) = delete;
  DelayTimer& operator=(const DelayTimer&) = delete;

  // Creates the timer disarmed, non-blocking and close-on-exec. 0, -EBUSY
  // when already open, or the creation's negative errno.
  [[nodiscard]] int Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor to watch for readability; -1 when not open.
  int fd() const { return fd_; }

  // Readable from `due_ms` (MonotonicMs) on; a time already past makes it
  // readable at once. Replaces the previous arming and forgets an expiry
  // not yet acknowledged. 0 or -EBADF, -EINVAL.
  [[nodiscard]] int Arm(int64_t due_ms);
  // Not readable until armed again. 0 or a negative errno value.
  [[nodiscard]] int Disarm();
  // Reads the expiry: 1 when the timer had come due (it is then no longer
  // readable), 0 when not, or a negative errno value.
  [[nodiscard]] int Acknowledge();

 private:
  int fd_ = -1;  // owned
};

}  // namespace platform
