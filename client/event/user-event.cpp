/*
 * Builds the user events by storing constructor arguments under text keys in the content map that
 * UserEvent holds; the typed getters read the same keys back. A key is spelled out in the
 * constructor and again in its getter, so the two must change together.
 */
#include "client/event/user-event.h"

UserEvent::UserEvent(int type) : EventBase(type, EventSystem::EventTrait<UserEvent>::type_id) {}

void UserEvent::Clear() {
  content_.clear();
  EventBase::Clear();
}

ustring UserEvent::ToString() const {
  // A RescanEvent in session 12 starts with Event<RescanEvent>[12] from the base class, and the
  // content follows directly, with no space between.
  ustring text = EventBase::ToString();
  text += "{content: ";
  text += content_.toString();
  text += "}";
  return text;
}

InitEvent::InitEvent() : UserEvent(EventSystem::EventTrait<InitEvent>::type_id) {}

PullEvent::PullEvent(uint64_t sync_id, bool rescan_later) : UserEvent(EventSystem::EventTrait<PullEvent>::type_id) {
  GetContent()["next_sync_id"] = sync_id;
  GetContent()["rescan_later"] = rescan_later;
}

RescanEvent::RescanEvent(const ustring& path, bool merge_mode)
    : UserEvent(EventSystem::EventTrait<RescanEvent>::type_id) {
  GetContent()["path"] = path;
  GetContent()["merge_mode"] = merge_mode;
}

// Reads through the const content, so a missing key, as after Clear, gives the empty text and is
// not added.
ustring RescanEvent::GetPath() const { return GetContent()["path"].asString(); }
bool RescanEvent::IsMergeMode() const { return GetContent()["merge_mode"].asBool(); }

ExpandEvent::ExpandEvent(const ustring& path, bool sync_mode)
    : UserEvent(EventSystem::EventTrait<ExpandEvent>::type_id) {
  GetContent()["path"] = path;
  GetContent()["sync_mode"] = sync_mode;
}

ThreeWayMergeEvent::ThreeWayMergeEvent(const ustring& path)
    : UserEvent(EventSystem::EventTrait<ThreeWayMergeEvent>::type_id) {
  GetContent()["path"] = path;
}

ReloadFilterEvent::ReloadFilterEvent(bool merge_mode)
    : UserEvent(EventSystem::EventTrait<ReloadFilterEvent>::type_id) {
  GetContent()["merge_mode"] = merge_mode;
}

bool ReloadFilterEvent::IsMergeMode() const { return GetContent()["merge_mode"].asBool(); }

UserUpdateEvent::UserUpdateEvent(const PObject& content)
    : UserEvent(EventSystem::EventTrait<UserUpdateEvent>::type_id) {
  SetContent(content);
}
