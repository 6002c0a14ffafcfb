// Syncer events: orders to a backup task's syncer (initialise, pull the
// server's changes, rescan or expand a folder, run a three-way merge,
// reload the filters, apply changed user privileges and profiles).
//
// `UserEvent` is the family (type group `UserEvent`); each order's
// arguments travel in one PObject map, the event's content, which callers
// may change in place. An absent key reads as false, 0 or the empty text.
// Priorities are given by whoever issues an event (0 until then).
//
// Thread contract: as EventBase (one thread at a time).
#pragma once

#include <cstdint>

#include "client/event/event-base.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class UserEvent : public EventBase {
 public:
  EventBase* Clone() const override { return new UserEvent(*this); }
  // The content becomes null, then EventBase::Clear.
  void Clear() override;
  // EventBase's text, then "{content: " the content's text "}".
  ustring ToString() const override;

  PObject& GetContent() { return content_; }
  const PObject& GetContent() const { return content_; }
  void SetContent(const PObject& content) { content_ = content; }

 protected:
  // EventBase(type, the UserEvent id), content null.
  explicit UserEvent(int type);
  UserEvent(const UserEvent&) = default;

 private:
  PObject content_;
};

// No content.
class InitEvent : public UserEvent {
 public:
  InitEvent();
  EventBase* Clone() const override { return new InitEvent(*this); }
};

// "next_sync_id" (unsigned 64-bit) and "rescan_later" (boolean).
class PullEvent : public UserEvent {
 public:
  PullEvent(uint64_t sync_id, bool rescan_later);
  EventBase* Clone() const override { return new PullEvent(*this); }
};

// "path" and "merge_mode".
class RescanEvent : public UserEvent {
 public:
  RescanEvent(const ustring& path, bool merge_mode);
  EventBase* Clone() const override { return new RescanEvent(*this); }
  ustring GetPath() const;
  bool IsMergeMode() const;
};

// "path" and "sync_mode".
class ExpandEvent : public UserEvent {
 public:
  ExpandEvent(const ustring& path, bool sync_mode);
  EventBase* Clone() const override { return new ExpandEvent(*this); }
};

// "path"; the issuers and the merge handler add their own keys.
class ThreeWayMergeEvent : public UserEvent {
 public:
  explicit ThreeWayMergeEvent(const ustring& path);
  EventBase* Clone() const override { return new ThreeWayMergeEvent(*this); }
};

// "merge_mode".
class ReloadFilterEvent : public UserEvent {
 public:
  explicit ReloadFilterEvent(bool merge_mode);
  EventBase* Clone() const override { return new ReloadFilterEvent(*this); }
  bool IsMergeMode() const;
};

// The whole given map (privileges and profiles of the user).
class UserUpdateEvent : public UserEvent {
 public:
  explicit UserUpdateEvent(const PObject& content);
  EventBase* Clone() const override { return new UserUpdateEvent(*this); }
};
