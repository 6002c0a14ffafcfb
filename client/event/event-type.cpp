/*
 * Builds the two-way link between event classes and ids. The first trait initialised during
 * program start triggers registration of the whole name table; each trait then picks its id by
 * position. Afterwards GetName answers from the filled map.
 */
#include "client/event/event-type.h"

namespace EventSystem {

std::map<int, const char*>& EventTypeTrait::GetMap() {
  // A local static is constructed on first call, so initialisers that run before main can register
  // without depending on the order in which globals are set up.
  static std::map<int, const char*> map;
  return map;
}

int& EventTypeTrait::NextId() {
  static int next_id = 1;
  return next_id;
}

int EventTypeTrait::Register(const char* name) {
  const int id = NextId()++;
  GetMap()[id] = name;
  return id;
}

ustring EventTypeTrait::GetName(int id) {
  const std::map<int, const char*>& map = GetMap();
  // Uses find rather than operator[], which would insert a null name for an unknown id.
  const auto it = map.find(id);
  if (it == map.end()) return ustring("__UNREGISTERED_EVENT_TYPE__");
  return ustring(it->second);
}

}  // namespace EventSystem

namespace {

// The engine's registration order. Whichever trait is initialised first
// registers the whole table, so the ids follow this order whatever order
// the initialisers run in.
constexpr const char* kTypeNames[] = {
    "UserUpdateEvent", "UserEvent",       "ThreeWayMergeEvent", "RescanEvent", "ReloadFilterEvent",
    "PullEvent",       "InitEvent",       "FileRenameEvent",    "FileRemoveEvent", "FileModifyEvent",
    "FileEvent",       "FileAddEvent",    "ExpandEvent",        "ExpandDeleteEvent",
};
constexpr int kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

int RegisteredId(int position) {
  // The table's constructor runs once, on the first call; later calls just read it. Position 0
  // gives id 1 and position 11, FileAddEvent, gives id 12.
  static const struct Table {
    int ids[kTypeCount];
    Table() {
      for (int i = 0; i < kTypeCount; ++i) ids[i] = EventSystem::EventTypeTrait::Register(kTypeNames[i]);
    }
  } table;
  return table.ids[position];
}

}  // namespace

// Name and id are both taken from `position`, so it must be the index of the class's own name in
// kTypeNames. A wrong index would still compile but give the class another one's identity.
#define LK_DEFINE_EVENT_TRAIT(Class, position)                                          \
  template <>                                                                           \
  const char* const EventSystem::EventTrait<Class>::type_name = kTypeNames[position];   \
  template <>                                                                           \
  const int EventSystem::EventTrait<Class>::type_id = RegisteredId(position)

LK_DEFINE_EVENT_TRAIT(UserUpdateEvent, 0);
LK_DEFINE_EVENT_TRAIT(UserEvent, 1);
LK_DEFINE_EVENT_TRAIT(ThreeWayMergeEvent, 2);
LK_DEFINE_EVENT_TRAIT(RescanEvent, 3);
LK_DEFINE_EVENT_TRAIT(ReloadFilterEvent, 4);
LK_DEFINE_EVENT_TRAIT(PullEvent, 5);
LK_DEFINE_EVENT_TRAIT(InitEvent, 6);
LK_DEFINE_EVENT_TRAIT(FileRenameEvent, 7);
LK_DEFINE_EVENT_TRAIT(FileRemoveEvent, 8);
LK_DEFINE_EVENT_TRAIT(FileModifyEvent, 9);
LK_DEFINE_EVENT_TRAIT(FileEvent, 10);
LK_DEFINE_EVENT_TRAIT(FileAddEvent, 11);
LK_DEFINE_EVENT_TRAIT(ExpandEvent, 12);
LK_DEFINE_EVENT_TRAIT(ExpandDeleteEvent, 13);
