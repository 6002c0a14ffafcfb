/*
 * Runs the issuing functions against the SyncerEventManager singleton and a registered task's
 * database, telling two destinations apart: the pool's queue, seen through GetSize and Snapshot,
 * and the merge table, seen through GetScanCount. One test sends good, empty and broken paths
 * through a table of cases, one closes the database to force a refusal, and one reads back what
 * queued events carry. Because the manager outlives a test, the fixture clears it before and
 * after.
 */
#include "client/event-generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event-db.h"
#include "lib/testing/temp-dir.h"

namespace {

constexpr uint64_t kTask = 11;

class GeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(task_.init_result(), 0);
    ASSERT_EQ(db_->clearThreeWayMergeEvent(), 0);
    manager()->Clear();
  }
  void TearDown() override { manager()->Clear(); }
  static SyncerEventManager* manager() { return SyncerEventManager::GetInstance(); }
  // Looked up afresh on each call, so no test keeps a pool pointer across a Clear.
  SyncerEventManager::EventPool* pool() { return manager()->GetEventPool(kTask); }

  larkspan::testing::RegisteredTask task_{kTask};
  // Must stay declared after task_: members are initialized in declaration order, and this takes
  // the address of task_'s database.
  FileEventDB* db_ = &task_.db();
};

TEST_F(GeneratorTest, PathChecksOfRescanExpandAndMerge) {
  // 0xC3 opens a two-byte sequence and needs a second byte from 0x80 to 0xBF; '(' is 0x28.
  const ustring bad("/caf\xC3(");     // broken UTF-8 sequence
  // 0xFF cannot occur anywhere in UTF-8, whatever follows it.
  const ustring bad_lone("/\xFF");
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; kTask is a
    // namespace-scope constant.
    void (*issue)(const ustring&);
    ustring path;
    // A merge's first event is recorded but not queued (false, true), while one pushed with the
    // BETWEEN priority is queued but not recorded (true, false). A dropped path gives false for
    // both.
    bool queued;   // in the queue
    bool recorded; // in the merge table
  };
  const std::vector<Case> cases = {
      {"rescan, valid", [](const ustring& p) { IssueRescanEvent(kTask, p, false); }, ustring("/a"), true, false},
      {"rescan, empty is the root", [](const ustring& p) { IssueRescanEvent(kTask, p, false); }, ustring(""), true,
       false},
      {"rescan, broken", [](const ustring& p) { IssueRescanEvent(kTask, p, false); }, bad, false, false},
      {"expand, valid", [](const ustring& p) { IssueExpandEvent(kTask, p); }, ustring("/b"), true, false},
      {"expand, empty", [](const ustring& p) { IssueExpandEvent(kTask, p); }, ustring(""), true, false},
      {"expand, broken", [](const ustring& p) { IssueExpandEvent(kTask, p); }, bad_lone, false, false},
      {"merge, valid", [](const ustring& p) { EXPECT_EQ(IssueSyncerThreeWayMergeEvent(kTask, p, true), 0); },
       ustring("/c"), false, true},
      {"merge, empty", [](const ustring& p) { EXPECT_EQ(IssueSyncerThreeWayMergeEvent(kTask, p, true), 0); },
       ustring(""), false, false},
      {"merge, broken", [](const ustring& p) { EXPECT_EQ(IssueSyncerThreeWayMergeEvent(kTask, p, true), 0); }, bad,
       false, false},
      {"merge push, valid",
       [](const ustring& p) {
         ThreeWayMergeEvent event(p);
         // Set on the source event, since PushThreeWayMergeEvent takes the priority from there.
         event.SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN);
         EXPECT_EQ(PushThreeWayMergeEvent(kTask, event), 0);
       },
       ustring("/d"), true, false},
      {"merge push, empty",
       [](const ustring& p) { EXPECT_EQ(PushThreeWayMergeEvent(kTask, ThreeWayMergeEvent(p)), 0); }, ustring(""),
       false, false},
      {"merge push, broken",
       [](const ustring& p) { EXPECT_EQ(PushThreeWayMergeEvent(kTask, ThreeWayMergeEvent(p)), 0); }, bad_lone, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Queue and merge table are both emptied so that the counts belong to this case alone;
    // otherwise the second rescan would still see the event of the first.
    manager()->ClearSessionEventPool(kTask);
    ASSERT_EQ(db_->clearThreeWayMergeEvent(), 0);
    c.issue(c.path);
    EXPECT_EQ(pool()->GetSize(), c.queued ? 1u : 0u);
    EXPECT_EQ(pool()->GetScanCount(), c.recorded ? 1 : 0);
    if (c.queued) {
      const std::vector<EventHandle> queued = pool()->Snapshot();
      ASSERT_EQ(queued.size(), 1u);
      EXPECT_EQ(queued[0].GetSession(), kTask);
      // For the empty path this also shows that it is not turned into "/" on the way.
      EXPECT_EQ(dynamic_cast<const UserEvent*>(queued[0].Get())->GetContent()["path"].asString(), c.path);
    }
  }
}

// A merge whose folder the task's database cannot record is reported to
// the caller (the handlers then fail their event) instead of passing as
// asked for: such a merge would never run.
TEST_F(GeneratorTest, AMergeTheDatabaseRefusesIsReported) {
  db_->destroy();  // a closed database refuses every change
  EXPECT_EQ(IssueSyncerThreeWayMergeEvent(kTask, ustring("/c"), true), EVENT_DB_ERR_FAILED);
  auto* first = new ThreeWayMergeEvent(ustring("/c"));
  // The flag and the FIRST priority are set by hand, as IssueSyncerThreeWayMergeEvent would do,
  // because PushThreeWayMergeEvent adds neither.
  first->GetContent()["first"] = true;
  first->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST);
  // The test keeps ownership of the source: the push works on a clone, so this pointer still has
  // to free the original.
  const std::unique_ptr<ThreeWayMergeEvent> copy_source(first);
  EXPECT_EQ(PushThreeWayMergeEvent(kTask, *copy_source), EVENT_DB_ERR_FAILED);
  // Two refused pushes leave nothing behind, neither a recorded folder nor a queued event.
  EXPECT_EQ(pool()->GetScanCount(), 0);
  EXPECT_EQ(pool()->GetSize(), 0u);
  // The requests that are only queued are not refused.
  IssueRescanEvent(kTask, ustring("/r"), true);
  EXPECT_EQ(pool()->GetSize(), 1u);
}

TEST_F(GeneratorTest, IssuedEventsCarryTaskPriorityAndContent) {
  // The checks below address events by index, so these calls stand in the order the snapshot is
  // expected to return them, with pull 42 ahead of pull 43.
  IssueSyncerInitEvent(kTask);
  IssueSyncerReloadFilterEvent(kTask, true);
  IssueSyncerPullEvent(kTask, 42, true, true);
  IssueSyncerPullEvent(kTask, 43, false, true);
  IssueRescanEvent(kTask, ustring("/r"), true);
  IssueExpandEvent(kTask, ustring("/e"));
  const std::vector<EventHandle> queued = pool()->Snapshot();
  ASSERT_EQ(queued.size(), 6u);
  // The explicit return type matters: without it the lambda would return a copy of the content.
  // The reference points into an event held by queued, so it must not outlive that vector.
  const auto content = [&](size_t i) -> const PObject& {
    return dynamic_cast<const UserEvent*>(queued[i].Get())->GetContent();
  };
  EXPECT_EQ(queued[0].GetType(), EventSystem::EventTrait<InitEvent>::type_id);
  EXPECT_EQ(queued[0].Get()->GetPriority(), EventBase::PRI_INIT_EVENT);
  EXPECT_EQ(queued[1].Get()->GetPriority(), EventBase::PRI_RELOAD_FILTER_EVENT);
  EXPECT_TRUE(content(1)["merge_mode"].asBool());
  EXPECT_EQ(queued[2].Get()->GetPriority(), EventBase::PRI_PULL_EVENT);
  EXPECT_EQ(content(2)["next_sync_id"].asUInt64(), 42u);
  EXPECT_TRUE(content(2)["merge_mode"].asBool());
  EXPECT_TRUE(content(3)["merge_mode"].isNull());  // only with the rescan flag
  EXPECT_EQ(queued[4].Get()->GetPriority(), EventBase::PRI_RESCAN_EVENT);
  EXPECT_TRUE(content(4)["merge_mode"].asBool());
  EXPECT_EQ(queued[5].Get()->GetPriority(), EventBase::PRI_EXPAND_EVENT);
  // Matches the false that IssueExpandEvent hands to ExpandEvent as its second argument.
  EXPECT_FALSE(content(5)["sync_mode"].asBool());
  for (const EventHandle& event : queued) EXPECT_EQ(event.GetSession(), kTask);
}

}  // namespace
