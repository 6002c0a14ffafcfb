#include "client/event/custom-event-channel.h"

#include "lib/log.h"

namespace {
constexpr const char* kComponent = "event_debug";
}  // namespace

CustomEventChannel::CustomEventChannel() {
  const int rc = readiness_.Open();
  if (rc < 0) LK_LOG(Logger::L_CRIT, kComponent, "Failed to open pipe.\n");
  SetInterestOps(EventLoop::Selector::OP_READ);
}

EventLoop::SelectableChannel::SelectKey CustomEventChannel::GetSelectKey() {
  if (!readiness_.IsOpen()) return SelectKey();
  return SelectKey(static_cast<SelectKey::NativeKey>(readiness_.fd()));
}

int CustomEventChannel::ProduceReadable() { return readiness_.Raise(1); }

int CustomEventChannel::ConsumeReadable(bool aggressive) {
  return readiness_.Lower(aggressive ? kAggressiveDrain : 1);
}
