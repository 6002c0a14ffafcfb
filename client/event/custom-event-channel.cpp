#include "client/event/custom-event-channel.h"

#include <chrono>

#include "lib/log.h"

namespace {
constexpr const char* kComponent = "event_debug";
}  // namespace

CustomEventChannel::CustomEventChannel() {
  bool complete = readiness_.Open() == 0;
  if (complete && delay_timer_.Open() == 0 && readiness_set_.IsOpen() &&
      readiness_set_.Watch(readiness_.fd(), true, false) == 0 &&
      readiness_set_.Watch(delay_timer_.fd(), true, false) == 0) {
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

int CustomEventChannel::ProduceReadable() {
  const int rc = readiness_.Raise(1);
  {
    std::lock_guard<std::mutex> guard(change_mu_);
    ++changes_;
  }
  change_cv_.notify_all();
  return rc;
}

uint64_t CustomEventChannel::ChangeCount() {
  std::lock_guard<std::mutex> guard(change_mu_);
  return changes_;
}

bool CustomEventChannel::WaitForChange(uint64_t seen, int timeout_ms) {
  std::unique_lock<std::mutex> lock(change_mu_);
  return change_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0),
                             [&] { return changes_ != seen; });
}

int CustomEventChannel::ConsumeReadable(bool aggressive) {
  return readiness_.Lower(aggressive ? kAggressiveDrain : 1);
}

int CustomEventChannel::ArmDelay(int64_t due_ms) { return delay_timer_.Arm(due_ms); }

int CustomEventChannel::DisarmDelay() { return delay_timer_.Disarm(); }

int CustomEventChannel::RedoEventAfter(const EventHandle& event, int /*delay_ms*/) { return RedoEvent(event); }
