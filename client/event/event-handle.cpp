/*
 * Implements the ownership rules of the handle: copies clone the event, while the channel pointer
 * is merely carried along. The forwarding methods all reach the event through Held, so the check
 * for an empty handle sits in one place.
 */
#include "client/event/event-handle.h"

#include "lib/log.h"

namespace {
constexpr const char* kComponent = "event_debug";
}  // namespace

EventHandle::EventHandle(const EventHandle& other)
    : event_(other.event_ != nullptr ? other.event_->Clone() : nullptr), event_channel_(other.event_channel_) {}

EventHandle& EventHandle::operator=(const EventHandle& other) {
  if (this == &other) return *this;
  // The clone is made before the old event is deleted, so if Clone throws, this handle still holds
  // its old event and channel.
  EventBase* copy = other.event_ != nullptr ? other.event_->Clone() : nullptr;
  delete event_;
  event_ = copy;
  event_channel_ = other.event_channel_;
  return *this;
}

void EventHandle::Reset(EventBase* event) {
  // Deleting the pointer being passed in would leave the handle with a dangling event. No other
  // handle may own `event`, or it would be deleted twice.
  if (event_ != event) delete event_;
  event_ = event;
}

void EventHandle::Reset(EventBase& event) {
  // Cloned first, so the old event can go even when it is `event` itself;
  // keeping it then would leak it, since nothing else owns it.
  EventBase* copy = event.Clone();
  delete event_;
  event_ = copy;
}

// A const handle still gives a mutable event, because constness covers the pointer and not what it
// points to.
EventBase& EventHandle::Held() const {
  LK_ASSERT(kComponent, event_ != nullptr, "Empty event handle.");
  return *event_;
}

int EventHandle::GetType() const { return Held().GetType(); }
ustring EventHandle::GetTypeName() const { return Held().GetTypeName(); }
int EventHandle::GetTypeGroup() const { return Held().GetTypeGroup(); }
ustring EventHandle::GetTypeGroupName() const { return Held().GetTypeGroupName(); }
uint32_t EventHandle::GetId() const { return Held().GetId(); }
uint64_t EventHandle::GetSession() const { return Held().GetSession(); }
void EventHandle::SetSession(uint64_t session) { Held().SetSession(session); }
EventBase::EventSource EventHandle::GetSource() const { return Held().GetSource(); }
bool EventHandle::IsServerEvent() const { return Held().IsServerEvent(); }
bool EventHandle::IsLocalEvent() const { return Held().IsLocalEvent(); }
void EventHandle::Clear() { Held().Clear(); }
ustring EventHandle::ToString() const { return Held().ToString(); }
