/*
 * Checks the type registry, the base event and the owning handle against each other, using
 * concrete file and user events. The expected ids rest on the registration table in
 * event-type.cpp, so a class added or moved there needs the same change in the rows here. The
 * handle tests compare addresses to tell a clone from the object it came from, and ids to show
 * that both stand for one logical event.
 */
#include "client/event/event-base.h"

#include <set>

#include <gtest/gtest.h>

#include "client/event/event-handle.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"

namespace {

using EventSystem::EventTrait;
using EventSystem::EventTypeTrait;

// A bare event of the file group, to test what EventBase does alone.
class BareEvent : public EventBase {
 public:
  // Carries the type id of FileAddEvent without being one. Clone is not overridden, so a clone of
  // a BareEvent is a plain EventBase, which is enough because this class adds no fields.
  BareEvent() : EventBase(EventTrait<FileAddEvent>::type_id, EventTrait<FileEvent>::type_id) {}
};

TEST(EventTypeTest, EveryClassHasADistinctIdAndItsName) {
  struct Row { int id; const char* name; const char* want; };
  const Row rows[] = {
      {EventTrait<UserUpdateEvent>::type_id, EventTrait<UserUpdateEvent>::type_name, "UserUpdateEvent"},
      {EventTrait<UserEvent>::type_id, EventTrait<UserEvent>::type_name, "UserEvent"},
      {EventTrait<ThreeWayMergeEvent>::type_id, EventTrait<ThreeWayMergeEvent>::type_name, "ThreeWayMergeEvent"},
      {EventTrait<RescanEvent>::type_id, EventTrait<RescanEvent>::type_name, "RescanEvent"},
      {EventTrait<ReloadFilterEvent>::type_id, EventTrait<ReloadFilterEvent>::type_name, "ReloadFilterEvent"},
      {EventTrait<PullEvent>::type_id, EventTrait<PullEvent>::type_name, "PullEvent"},
      {EventTrait<InitEvent>::type_id, EventTrait<InitEvent>::type_name, "InitEvent"},
      {EventTrait<FileRenameEvent>::type_id, EventTrait<FileRenameEvent>::type_name, "FileRenameEvent"},
      {EventTrait<FileRemoveEvent>::type_id, EventTrait<FileRemoveEvent>::type_name, "FileRemoveEvent"},
      {EventTrait<FileModifyEvent>::type_id, EventTrait<FileModifyEvent>::type_name, "FileModifyEvent"},
      {EventTrait<FileEvent>::type_id, EventTrait<FileEvent>::type_name, "FileEvent"},
      {EventTrait<FileAddEvent>::type_id, EventTrait<FileAddEvent>::type_name, "FileAddEvent"},
      {EventTrait<ExpandEvent>::type_id, EventTrait<ExpandEvent>::type_name, "ExpandEvent"},
      {EventTrait<ExpandDeleteEvent>::type_id, EventTrait<ExpandDeleteEvent>::type_name, "ExpandDeleteEvent"},
  };
  // A set drops duplicates, so its final size of 14 proves that no two classes share an id.
  std::set<int> ids;
  // Registration counts from 1, so the first row must have id 1 and the last, ExpandDeleteEvent,
  // id 14. The rows must therefore stay in registration order.
  int position = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.want);
    EXPECT_STREQ(row.name, row.want);
    EXPECT_EQ(EventTypeTrait::GetName(row.id), ustring(row.want));
    // The engine's registration order gives these ids.
    EXPECT_EQ(row.id, position++);
    ids.insert(row.id);
  }
  EXPECT_EQ(ids.size(), 14u);
}

TEST(EventTypeTest, UnknownIdHasThePlaceholderNameAndLeavesTheRegistryAlone) {
  // The lookup must not insert: reading a std::map with operator[] would add an entry for the
  // missing id, and the size compared at the end would grow.
  const size_t before = EventTypeTrait::GetMap().size();
  EXPECT_EQ(EventTypeTrait::GetName(9999), ustring("__UNREGISTERED_EVENT_TYPE__"));
  // 0 lies just below the first id given out, so it names no type.
  EXPECT_EQ(EventTypeTrait::GetName(0), ustring("__UNREGISTERED_EVENT_TYPE__"));
  EXPECT_EQ(EventTypeTrait::GetMap().size(), before);
}

TEST(EventBaseTest, NewEventsTakeConsecutiveIdsAndDefaults) {
  BareEvent first;
  BareEvent second;
  // Holds only while nothing else in the process creates an event between the two declarations,
  // since all events share one counter.
  EXPECT_EQ(second.GetId(), first.GetId() + 1);
  EXPECT_EQ(first.GetSession(), 0u);
  EXPECT_EQ(first.GetPriority(), EventBase::PRI_DEFAULT);
  EXPECT_TRUE(first.IsLocalEvent());
  EXPECT_FALSE(first.IsServerEvent());
  EXPECT_EQ(first.GetTypeName(), ustring("FileAddEvent"));
  EXPECT_EQ(first.GetTypeGroupName(), ustring("FileEvent"));
}

TEST(EventBaseTest, CloneKeepsEveryFieldAndClearOnlyTheSession) {
  BareEvent event;
  event.SetSession(42);
  event.SetSource(EventBase::SOURCE_SERVER);
  event.SetPriority(EventBase::PRI_PULL_EVENT);
  std::unique_ptr<EventBase> clone(event.Clone());
  // The copy constructor takes the id over; going through the other constructor would draw a new
  // one and fail here.
  EXPECT_EQ(clone->GetId(), event.GetId());
  EXPECT_EQ(clone->GetType(), event.GetType());
  EXPECT_EQ(clone->GetTypeGroup(), event.GetTypeGroup());
  EXPECT_EQ(clone->GetPriority(), EventBase::PRI_PULL_EVENT);
  EXPECT_EQ(clone->GetSession(), 42u);
  EXPECT_TRUE(clone->IsServerEvent());

  event.Clear();
  EXPECT_EQ(event.GetSession(), 0u);
  EXPECT_TRUE(event.IsServerEvent());
  EXPECT_EQ(event.GetPriority(), EventBase::PRI_PULL_EVENT);
  EXPECT_EQ(event.GetId(), clone->GetId());

  // The two predicates are not opposites: with an unknown source both are false, so code must not
  // read "not from the server" as "local".
  event.SetSource(EventBase::SOURCE_UNKNOWN);
  EXPECT_FALSE(event.IsLocalEvent());
  EXPECT_FALSE(event.IsServerEvent());
}

TEST(EventBaseTest, TextNamesTypeAndSession) {
  PullEvent pull(0, false);
  pull.SetSession(7);
  // The qualified call bypasses virtual dispatch, so just the base part of the text is compared,
  // whatever the concrete class does in its own ToString.
  EXPECT_EQ(pull.EventBase::ToString(), ustring("Event<PullEvent>[7]"));
  InitEvent init;
  init.SetSession(12);
  ustring want("Event<InitEvent>[12]{content: ");
  // The text of an empty object is taken from PObject itself, so this test does not depend on how
  // PObject spells it.
  want += PObject().toString();
  want += "}";
  EXPECT_EQ(init.ToString(), want);
}

TEST(EventHandleTest, CopyClonesTheEventAndKeepsTheChannel) {
  EventHandle original(new FileAddEvent("/a"));
  // The handle stores and returns this pointer but never dereferences it, so a made-up address
  // will do.
  auto* channel = reinterpret_cast<CustomEventChannel*>(0x1234);
  original.AttachEventChannel(channel);
  EventHandle copy(original);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), original.Get());
  EXPECT_EQ(copy.GetId(), original.GetId());
  EXPECT_EQ(copy.GetEventChannel(), channel);
  copy.SetSession(5);
  EXPECT_EQ(original.GetSession(), 0u) << "the copy is a deep copy";

  // Get yields an EventBase pointer, so dereferencing it picks the constructor that clones. That
  // one knows of no channel, hence the null below.
  EventHandle from_value(*original.Get());
  EXPECT_NE(from_value.Get(), original.Get());
  EXPECT_EQ(from_value.GetEventChannel(), nullptr);
}

TEST(EventHandleTest, AssignmentRules) {
  EventHandle full(new FileAddEvent("/a"));
  EventBase* held = full.Get();
  EventHandle& alias = full;
  full = alias;
  // Without the early return in operator= the handle would end up with a clone at another address,
  // and this comparison would fail.
  EXPECT_EQ(full.Get(), held) << "self-assignment keeps the event";

  EventHandle empty;
  auto* channel = reinterpret_cast<CustomEventChannel*>(0x10);
  empty.AttachEventChannel(channel);
  // An empty source still counts as a full assignment: the held event is deleted and the channel
  // is taken over.
  full = empty;
  EXPECT_FALSE(full);
  EXPECT_EQ(full.GetEventChannel(), channel);
}

TEST(EventHandleTest, ResetWithTheOwnedPointerKeepsItAlive) {
  auto* event = new FileModifyEvent("/m");
  EventHandle handle(event);
  handle.Reset(event);
  ASSERT_EQ(handle.Get(), event);
  EXPECT_EQ(handle.GetTypeName(), ustring("FileModifyEvent"));  // still alive (ASan checks)

  // Read before the next call, because that Reset destroys the object `event` points to.
  const uint32_t id = event->GetId();
  handle.Reset(*event);  // clones its own event and frees the old one (no leak)
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle.GetId(), id);
  EXPECT_EQ(handle.GetTypeName(), ustring("FileModifyEvent"));

  FileRemoveEvent other("/r");
  // `other` lives on the stack, so the handle must own a clone; owning `other` itself would make
  // the handle delete a stack object.
  handle.Reset(other);
  EXPECT_EQ(handle.GetId(), other.GetId());
  EXPECT_NE(handle.Get(), &other);
  // The old event is deleted and nothing replaces it, which leaves the handle empty.
  handle.Reset(static_cast<EventBase*>(nullptr));
  EXPECT_FALSE(handle);
}

TEST(EventHandleDeathTest, ForwardingOnAnEmptyHandleAborts) {
  EventHandle empty;
  // The statement runs in a child process, so its abort does not end the test run; the message is
  // searched for in what the child wrote to stderr.
  EXPECT_DEATH((void)empty.GetType(), "Empty event handle");
}

}  // namespace
