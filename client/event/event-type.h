// The registry of event types: every event class of the engine gets a small
// integer type id at program start, and ids map back to class names for the
// logs.
//
// `EventSystem::EventTrait<T>` holds, for each concrete event class T and
// for the two family names `FileEvent` and `UserEvent`, the class name
// (`type_name`) and the id registration returned (`type_id`). The ids are
// handed out once, in the engine's fixed order, while the program starts
// and before main runs; code compares an event's type with
// `EventTrait<T>::type_id`, never with a number. Ids live only inside one
// running engine: nothing stored or sent carries them.
//
// Thread contract: registration runs during static initialisation on one
// thread; afterwards the registry is only read, without a lock.
#pragma once

#include <map>

#include "lib/ustring/ustring.h"

namespace EventSystem {

class EventTypeTrait {
 public:
  // Takes the next id (the first is 1), maps it to `name` and returns it.
  // The name is kept by pointer: it must be a constant of the program.
  static int Register(const char* name);
  // The registered name, or "__UNREGISTERED_EVENT_TYPE__".
  static ustring GetName(int id);
  // The map of ids to names, created on first use.
  static std::map<int, const char*>& GetMap();

 private:
  static int& NextId();
};

// Specialised for every event class below; the definitions, and the
// registration in the engine's order, are in event-type.cpp.
template <typename T>
struct EventTrait {
  static const char* const type_name;
  static const int type_id;
};

}  // namespace EventSystem

class UserUpdateEvent;
class UserEvent;
class ThreeWayMergeEvent;
class RescanEvent;
class ReloadFilterEvent;
class PullEvent;
class InitEvent;
class FileRenameEvent;
class FileRemoveEvent;
class FileModifyEvent;
class FileEvent;
class FileAddEvent;
class ExpandEvent;
class ExpandDeleteEvent;

#define LK_DECLARE_EVENT_TRAIT(Class)                                       \
  template <>                                                               \
  const char* const EventSystem::EventTrait<Class>::type_name;              \
  template <>                                                               \
  const int EventSystem::EventTrait<Class>::type_id

LK_DECLARE_EVENT_TRAIT(UserUpdateEvent);
LK_DECLARE_EVENT_TRAIT(UserEvent);
LK_DECLARE_EVENT_TRAIT(ThreeWayMergeEvent);
LK_DECLARE_EVENT_TRAIT(RescanEvent);
LK_DECLARE_EVENT_TRAIT(ReloadFilterEvent);
LK_DECLARE_EVENT_TRAIT(PullEvent);
LK_DECLARE_EVENT_TRAIT(InitEvent);
LK_DECLARE_EVENT_TRAIT(FileRenameEvent);
LK_DECLARE_EVENT_TRAIT(FileRemoveEvent);
LK_DECLARE_EVENT_TRAIT(FileModifyEvent);
LK_DECLARE_EVENT_TRAIT(FileEvent);
LK_DECLARE_EVENT_TRAIT(FileAddEvent);
LK_DECLARE_EVENT_TRAIT(ExpandEvent);
LK_DECLARE_EVENT_TRAIT(ExpandDeleteEvent);

#undef LK_DECLARE_EVENT_TRAIT
