#include "lib/eventloop/event-channel.h"

namespace EventLoop {

EventChannel::~EventChannel() {
  delete handler_;
  delete tick_handler_;
}

void EventChannel::Handle(EventLoop& loop, const Timestamp& now) {
  if (handler_ != nullptr) handler_->Handle(loop, *this, now);
}

void EventChannel::Tick(EventLoop& loop, const Timestamp& now) {
  if (tick_handler_ != nullptr) tick_handler_->Handle(loop, *this, now);
}

void EventChannel::SetHandler(EventHandler* handler) {
  // Deleting the handler that is being installed again would leave the
  // channel pointing at freed memory.
  if (handler == handler_) return;
  EventHandler* old = handler_;
  handler_ = handler;
  delete old;
}

void EventChannel::SetTickHandler(EventHandler* handler) {
  if (handler == tick_handler_) return;
  EventHandler* old = tick_handler_;
  tick_handler_ = handler;
  delete old;
}

bool EventChannel::IsAborted() const {
  // The flag carries no data with it: the raising thread only asks the loop
  // to stop serving the channel, so relaxed would do; acquire costs nothing
  // on the targets and keeps a reader from acting on stale channel state.
  return abort_flag_ != nullptr && abort_flag_->load(std::memory_order_acquire) != 0;
}

}  // namespace EventLoop
