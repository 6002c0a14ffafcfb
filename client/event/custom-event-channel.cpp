/*
 * Keeps the channel's readiness in a counter and a delay timer, joined by a readiness set whose
 * descriptor the event loop waits on. If the timer or the set fails, the counter's own descriptor
 * serves as the key. Apart from these, a settle count under its own lock lets threads sleep until
 * an event leaves work.
 */
#include "client/event/custom-event-channel.h"

#include "lib/log.h"
#include "lib/platform/clock.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {
constexpr const char* kComponent = "event_debug";
}  // namespace

CustomEventChannel::CustomEventChannel() {
  bool complete = readiness_.Open() == 0;
  if (complete && delay_timer_.Open() == 0 && readiness_set_.IsOpen() &&
      readiness_set_.Watch(readiness_.fd(), true, false) == 0 &&
      readiness_set_.Watch(delay_timer_.fd(), true, false) == 0) {
    // Set only after both watches succeeded, so GetSelectKey never hands out a set that lacks one
    // of its two sources.
    has_readiness_set_ = true;
  } else {
    complete = false;
  }
  if (!complete) LK_LOG(Logger::L_CRIT, kComponent, "Failed to open pipe.\n");
  SetInterestOps(EventLoop::Selector::OP_READ);
}

EventLoop::SelectableChannel::SelectKey CustomEventChannel::GetSelectKey() {
  if (!readiness_.IsOpen()) return SelectKey();
  const int fd = has_readiness_set_ ? readiness_set_.fd() : readiness_.fd();
  return SelectKey(static_cast<SelectKey::NativeKey>(fd));
}

int CustomEventChannel::ProduceReadable() { return readiness_.Raise(1); }

int CustomEventChannel::ConsumeReadable(bool aggressive) {
  return readiness_.Lower(aggressive ? kAggressiveDrain : 1);
}

int CustomEventChannel::ArmDelay(int64_t due_ms) { return delay_timer_.Arm(due_ms); }

int CustomEventChannel::DisarmDelay() { return delay_timer_.Disarm(); }

int CustomEventChannel::RedoEventAfter(const EventHandle& event, int /*delay_ms*/) { return RedoEvent(event); }

uint64_t CustomEventChannel::SettleCount() {
  cat::LockGuard guard(settle_mu_);
  return settles_;
}

bool CustomEventChannel::WaitForSettle(uint64_t seen, int timeout_ms) {
  // The deadline is fixed once, so early wakeups do not extend the wait: with 100 ms and a wakeup
  // after 30 without a change, 70 remain. A negative timeout counts as 0.
  const int64_t due_ms = platform::MonotonicMs() + (timeout_ms > 0 ? timeout_ms : 0);
  cat::LockGuard guard(settle_mu_);
  // Tested before sleeping, so a settle that came between the caller's SettleCount and this call
  // is noticed at once.
  while (settles_ == seen) {
    const int64_t left_ms = due_ms - platform::MonotonicMs();
    if (left_ms <= 0) return false;
    (void)settle_mu_.WaitWithTimeoutMs(static_cast<unsigned>(left_ms));
  }
  return true;
}

void CustomEventChannel::NoteSettled() {
  cat::LockGuard guard(settle_mu_);
  // Changed under the lock the waiters hold while they compare, so none can miss the change and
  // sleep on.
  ++settles_;
  (void)settle_mu_.Broadcast();
}
