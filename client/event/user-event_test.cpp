/*
 * Checks that user events store their arguments under the right keys, that a clone has a content
 * of its own, and that Clear and ToString cover the content as well as the base fields.
 */
#include "client/event/user-event.h"

#include <memory>

#include <gtest/gtest.h>

#include "client/event/event-type.h"

namespace {

using EventSystem::EventTrait;

TEST(UserEventTest, ConstructorsSetTheirKeysAndTypes) {
  PullEvent pull(0, false);
  EXPECT_EQ(pull.GetType(), EventTrait<PullEvent>::type_id);
  EXPECT_EQ(pull.GetTypeGroup(), EventTrait<UserEvent>::type_id);
  EXPECT_EQ(pull.GetContent()["next_sync_id"].asUInt64(), 0u);
  EXPECT_TRUE(pull.GetContent().hasMember("next_sync_id"));
  EXPECT_TRUE(pull.GetContent().hasMember("rescan_later"));
  EXPECT_FALSE(pull.GetContent()["rescan_later"].asBool());
  EXPECT_FALSE(pull.GetContent().hasMember("merge_mode"));
  // The non-const operator[] adds keys, which the constructors rely on, so the absent key is read
  // through a const reference.
  const PObject& content = pull.GetContent();
  EXPECT_FALSE(content["merge_mode"].asBool());

  // This id needs more than 32 bits; cut to 32 it would read back as 0x34567890.
  PullEvent big(UINT64_C(0x1234567890), true);
  EXPECT_EQ(big.GetContent()["next_sync_id"].asUInt64(), UINT64_C(0x1234567890));
  EXPECT_TRUE(big.GetContent()["rescan_later"].asBool());

  ThreeWayMergeEvent merge("/folder");
  EXPECT_EQ(merge.GetContent()["path"].asString(), ustring("/folder"));
  EXPECT_EQ(merge.GetContent().asMap().size(), 1u);

  RescanEvent rescan("/r", true);
  EXPECT_EQ(rescan.GetPath(), ustring("/r"));
  EXPECT_TRUE(rescan.IsMergeMode());
  EXPECT_TRUE(ReloadFilterEvent(true).IsMergeMode());
  EXPECT_FALSE(ReloadFilterEvent(false).IsMergeMode());
  ExpandEvent expand("/e", false);
  EXPECT_EQ(expand.GetContent()["path"].asString(), ustring("/e"));
  EXPECT_FALSE(expand.GetContent()["sync_mode"].asBool());
  EXPECT_TRUE(expand.GetContent().hasMember("sync_mode"));
  EXPECT_EQ(InitEvent().GetContent().type(), PObject::TYPE_NULL);
  EXPECT_EQ(InitEvent().GetPriority(), EventBase::PRI_DEFAULT);
}

TEST(UserEventTest, CloneOwnsItsOwnContent) {
  PObject content;
  content["is_admin"] = true;
  content["uid"] = 1000u;
  UserUpdateEvent event(content);
  event.SetSession(3);
  std::unique_ptr<EventBase> clone(event.Clone());
  auto* copy = dynamic_cast<UserUpdateEvent*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetId(), event.GetId());
  EXPECT_EQ(copy->GetSession(), 3u);
  // Writing 1 into the clone must leave the original's 1000 alone, so the two may not share one
  // map.
  copy->GetContent()["uid"] = 1u;
  EXPECT_EQ(event.GetContent()["uid"].asUInt64(), 1000u);
}

TEST(UserEventTest, ClearEmptiesTheContent) {
  RescanEvent rescan("/r", true);
  rescan.SetSession(4);
  rescan.Clear();
  EXPECT_EQ(rescan.GetContent().type(), PObject::TYPE_NULL);
  // The key is gone, so GetPath falls back to the empty text; the event keeps its class but not
  // its arguments.
  EXPECT_EQ(rescan.GetPath(), ustring());
  EXPECT_EQ(rescan.GetSession(), 0u);
}

TEST(UserEventTest, TextIsBaseTextAndContent) {
  RescanEvent rescan("/r", false);
  rescan.SetSession(12);
  ustring want("Event<RescanEvent>[12]{content: ");
  // The expected content text is taken from the object itself, so this test does not fix the map's
  // own format.
  want += rescan.GetContent().toString();
  want += "}";
  EXPECT_EQ(rescan.ToString(), want);
}

}  // namespace
