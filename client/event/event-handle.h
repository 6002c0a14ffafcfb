// EventHandle: the owning handle in which events travel between the
// watchers, the pools, the scheduler and the handlers.
//
// A handle owns at most one event and remembers, without owning it, the
// pool (event channel) the event was taken from, so that a handler can
// report the event done or put it back to that pool. Copying a handle
// clones the event: every thread works on its own copy.
//
// Thread contract: a handle and its event belong to one thread at a time.
// The channel must outlive every handle that points at it.
#pragma once

#include <cstdint>

#include "client/event/event-base.h"
#include "lib/ustring/ustring.h"

class CustomEventChannel;

class EventHandle {
 public:
  // Empty.
  EventHandle() = default;
  // Takes ownership of `event` (may be null).
  explicit EventHandle(EventBase* event) : event_(event) {}
  // Owns a clone of `event`.
  explicit EventHandle(const EventBase& event) : event_(event.Clone()) {}
  // Owns a clone of the other's event (none when it is empty) and takes its
  // channel pointer.
  EventHandle(const EventHandle& other);
  // Nothing when assigned to itself; else deletes its event and copies as
  // the copy constructor does.
  EventHandle& operator=(const EventHandle& other);
  ~EventHandle() { delete event_; }

  // Deletes the current event unless it is `event`, then owns `event`.
  void Reset(EventBase* event);
  // Clones `event`, deletes the current one and owns the clone. When
  // `event` is the held event itself it is destroyed too (the handle then
  // holds its copy), so the caller must not use that reference afterwards.
  // Neither Reset changes the channel.
  void Reset(EventBase& event);

  CustomEventChannel* GetEventChannel() const { return event_channel_; }
  void AttachEventChannel(CustomEventChannel* channel) { event_channel_ = channel; }

  explicit operator bool() const { return event_ != nullptr; }
  // The held event, or null; the handle keeps ownership.
  EventBase* Get() const { return event_; }

  // These forward to the held event and require a non-empty handle (an
  // empty one is an impossible state: logged at EMERG, then abort).
  int GetType() const;
  ustring GetTypeName() const;
  int GetTypeGroup() const;
  ustring GetTypeGroupName() const;
  uint32_t GetId() const;
  uint64_t GetSession() const;
  void SetSession(uint64_t session);
  EventBase::EventSource GetSource() const;
  bool IsServerEvent() const;
  bool IsLocalEvent() const;
  void Clear();
  ustring ToString() const;

 private:
  EventBase& Held() const;

  EventBase* event_ = nullptr;                     // owned
  CustomEventChannel* event_channel_ = nullptr;    // borrowed
};
