/*
 * Hands out ids as events are constructed and turns the stored type numbers back into names
 * through the registry in event-type.cpp.
 */
#include "client/event/event-base.h"

#include <string>

std::atomic<uint32_t> EventBase::id_counter{1};

EventBase::EventBase(int type, int type_group)
    : type_(type), type_group_(type_group), id_(id_counter.fetch_add(1, std::memory_order_relaxed)) {}

// A subclass that inherits this without overriding it gets a plain EventBase back, without its own
// fields.
EventBase* EventBase::Clone() const { return new EventBase(*this); }

void EventBase::Clear() { session_ = 0; }

ustring EventBase::ToString() const {
  ustring text("Event<");
  text += GetTypeName();
  text += ">[";
  text += std::to_string(session_);
  text += "]";
  return text;
}

ustring EventBase::GetTypeName() const { return EventSystem::EventTypeTrait::GetName(type_); }

ustring EventBase::GetTypeGroupName() const { return EventSystem::EventTypeTrait::GetName(type_group_); }
