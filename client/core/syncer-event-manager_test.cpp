#include "client/core/syncer-event-manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/core/testing/registered-task.h"
#include "client/event-db.h"
#include "client/event/user-event.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

constexpr uint64_t kTask = 7;

EventHandle Make(UserEvent* event, EventBase::Priority priority, uint64_t sess_id = kTask) {
  event->SetSession(sess_id);
  event->SetPriority(priority);
  return EventHandle(event);
}

EventHandle Merge(const ustring& path, const char* stage, EventBase::Priority priority) {
  auto* event = new ThreeWayMergeEvent(path);
  event->GetContent()[stage] = true;
  return Make(event, priority);
}

ustring PathOf(const EventHandle& handle) {
  return dynamic_cast<const UserEvent*>(handle.Get())->GetContent()["path"].asString();
}

class SyncerPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(task_.init_result(), 0); }

  // A pool whose task has no recorded folder.
  std::unique_ptr<SyncerEventManager::EventPool> EmptyPool() {
    EXPECT_EQ(task_.db().clearThreeWayMergeEvent(), 0);
    return std::make_unique<SyncerEventManager::EventPool>(kTask);
  }
  std::string Sql(const std::string& query) {
    return platform::testing::RunAndCapture("sqlite3 -batch '" + task_.db_file() + "' \"" + query + "\"");
  }

  larkspan::testing::RegisteredTask task_{kTask};
};

TEST_F(SyncerPoolTest, HandsOutByPriorityThenLowerId) {
  auto pool = EmptyPool();
  // Pushed from lowest to highest so that neither push order nor id alone
  // gives the expected order.
  std::vector<EventHandle> pushed = {
      Make(new ExpandEvent("/e", false), EventBase::PRI_EXPAND_EVENT),
      Make(new RescanEvent("/r", false), EventBase::PRI_RESCAN_EVENT),
      Make(new PullEvent(1, false), EventBase::PRI_PULL_EVENT),
      Make(new PullEvent(2, false), EventBase::PRI_PULL_EVENT),
      Merge("/m", "final", EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL),
      Merge("/m", "between", EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN),
      Make(new ReloadFilterEvent(false), EventBase::PRI_RELOAD_FILTER_EVENT),
      Make(new UserUpdateEvent(PObject()), EventBase::PRI_UPDATE_PRIVILEGE_EVENT),
      Make(new InitEvent(), EventBase::PRI_INIT_EVENT),
      Make(new ExpandEvent("/d", true), EventBase::PRI_DEFAULT),
  };
  for (const EventHandle& event : pushed) ASSERT_EQ(pool->PushEvent(event), 1);
  struct Expected {
    int priority;
    uint32_t id;
  };
  const std::vector<Expected> expected = {
      {100, pushed[8].GetId()}, {80, pushed[6].GetId()}, {80, pushed[7].GetId()}, {61, pushed[5].GetId()},
      {60, pushed[4].GetId()},  {40, pushed[2].GetId()}, {40, pushed[3].GetId()}, {20, pushed[0].GetId()},
      {20, pushed[1].GetId()},  {0, pushed[9].GetId()},
  };
  for (const Expected& want : expected) {
    EventHandle out;
    ASSERT_EQ(pool->PullEvent(out), 1);
    EXPECT_EQ(static_cast<int>(out.Get()->GetPriority()), want.priority);
    EXPECT_EQ(out.GetId(), want.id);
  }
  EventHandle none;
  EXPECT_EQ(pool->PullEvent(none), 0);
  EXPECT_FALSE(none);
}

TEST_F(SyncerPoolTest, RedoneEventKeepsItsPlaceAmongEqualPriorities) {
  auto pool = EmptyPool();
  const EventHandle first = Make(new PullEvent(1, false), EventBase::PRI_PULL_EVENT);
  const EventHandle second = Make(new PullEvent(2, false), EventBase::PRI_PULL_EVENT);
  ASSERT_EQ(pool->PushEvent(first), 1);
  ASSERT_EQ(pool->PushEvent(second), 1);
  EventHandle out;
  ASSERT_EQ(pool->PullEvent(out), 1);
  ASSERT_EQ(out.GetId(), first.GetId());
  ASSERT_EQ(pool->RedoEvent(out), 1);
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(out.GetId(), first.GetId());
}

// A delayed redo stays out of the queue until it is due or released, and
// meanwhile the pool hands out only what would go before it: the pull
// behind a merge's final step waits for it; clearing the pool drops it.
TEST_F(SyncerPoolTest, DelayedRedoWaitsUntilDueOrReleased) {
  enum class Then { kNothing, kRelease, kReleaseThroughTheManager, kClear };
  struct Case {
    const char* name;
    int delay_ms;
    Then then;
    bool back;  // the final event is handed out again
  };
  const Case kCases[] = {
      {"a delay already over is queued at the next pull", 0, Then::kNothing, true},
      {"a delay not over keeps it and what goes after it out", 600000, Then::kNothing, false},
      {"a release queues it before its time", 600000, Then::kRelease, true},
      {"the manager releases the task's pool", 600000, Then::kReleaseThroughTheManager, true},
      {"clearing the pool drops it", 600000, Then::kClear, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
    ASSERT_EQ(task_.db().clearThreeWayMergeEvent(), 0);  // no recorded folder
    SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    ASSERT_EQ(pool->GetScanCount(), 0);
    const EventHandle final_event = Merge("/", "final", EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL);
    const EventHandle pull = Make(new PullEvent(5, false), EventBase::PRI_PULL_EVENT);
    const EventHandle reload = Make(new ReloadFilterEvent(false), EventBase::PRI_RELOAD_FILTER_EVENT);
    ASSERT_EQ(pool->PushEvent(final_event), 1);
    EventHandle out;
    ASSERT_EQ(pool->PullEvent(out), 1);
    ASSERT_EQ(pool->RedoEventAfter(out, c.delay_ms), 1);
    EXPECT_EQ(pool->GetDelayedEventCount(), 1u);
    ASSERT_EQ(pool->PushEvent(pull), 1);
    ASSERT_EQ(pool->PushEvent(reload), 1);
    // Above the final step: handed out while it waits.
    if (c.then != Then::kClear) {
      ASSERT_EQ(pool->PullEvent(out), 1);
      EXPECT_EQ(out.GetId(), reload.GetId());
    }
    switch (c.then) {
      case Then::kNothing: break;
      case Then::kRelease: pool->ReleaseDelayed(); break;
      case Then::kReleaseThroughTheManager: SyncerEventManager::GetInstance()->ReleaseDelayedEvents(kTask); break;
      case Then::kClear: pool->Clear(); break;
    }
    std::vector<uint32_t> handed;
    for (int pulls = 0; pulls < 4 && pool->PullEvent(out) == 1; ++pulls) handed.push_back(out.GetId());
    std::vector<uint32_t> want;
    if (c.back) want = {final_event.GetId(), pull.GetId()};
    EXPECT_EQ(handed, want);
    EXPECT_EQ(pool->GetDelayedEventCount(), c.back || c.then == Then::kClear ? 0u : 1u);
  }
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
}

// While a merge's final step waits, the pool makes no fresh merge event of
// the folder still recorded: the merge is not started over.
TEST_F(SyncerPoolTest, RecordedFolderIsNotMergedAgainWhileItsFinalStepWaits) {
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
  ASSERT_EQ(task_.db().clearThreeWayMergeEvent(), 0);
  task_.SetSyncMode(false);
  SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
  ASSERT_EQ(pool->PushEvent(Merge("/", "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)), 1);
  EventHandle first;
  ASSERT_EQ(pool->PullEvent(first), 1);  // made from the recorded folder
  ASSERT_EQ(pool->PushEvent(Merge("/", "final", EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL)), 1);
  ASSERT_EQ(pool->DoneEvent(first), 1);
  EventHandle final_event;
  ASSERT_EQ(pool->PullEvent(final_event), 1);
  ASSERT_TRUE(dynamic_cast<const UserEvent*>(final_event.Get())->GetContent()["final"].asBool());
  ASSERT_EQ(pool->RedoEventAfter(final_event, 600000), 1);
  EventHandle out;
  EXPECT_EQ(pool->PullEvent(out), 0) << "no fresh merge of the recorded folder";
  pool->ReleaseDelayed();
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(out.GetId(), final_event.GetId());
  ASSERT_EQ(pool->DoneEvent(out), 1);
  EXPECT_EQ(pool->GetScanCount(), 0);
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
}

TEST_F(SyncerPoolTest, RecordedFolderRunsBeforeQueuedPullUntilItsFinalIsDone) {
  auto pool = EmptyPool();
  task_.SetSyncMode(false);  // merge mode on for generated events
  ASSERT_EQ(pool->PushEvent(Merge("/docs", "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)), 1);
  EXPECT_EQ(pool->GetScanCount(), 1);
  EXPECT_EQ(pool->GetSize(), 0u);  // recorded, not queued
  EXPECT_EQ(Sql("SELECT path, ref_cnt FROM scan_path_table;"), "/docs|1\n");
  const EventHandle pull = Make(new PullEvent(5, false), EventBase::PRI_PULL_EVENT);
  ASSERT_EQ(pool->PushEvent(pull), 1);
  const EventHandle reload = Make(new ReloadFilterEvent(false), EventBase::PRI_RELOAD_FILTER_EVENT);
  ASSERT_EQ(pool->PushEvent(reload), 1);

  EventHandle out;
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(out.GetId(), reload.GetId());  // above pull priority goes first

  // Until the folder's final event is done every pull hands out a fresh
  // merge event of it and the pull stays queued.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(pool->PullEvent(out), 1);
    ASSERT_EQ(out.GetType(), EventSystem::EventTrait<ThreeWayMergeEvent>::type_id);
    const PObject& content = dynamic_cast<const UserEvent*>(out.Get())->GetContent();
    EXPECT_EQ(PathOf(out), ustring("/docs"));
    EXPECT_TRUE(content["first"].asBool());
    EXPECT_TRUE(content["merge_mode"].asBool());
    EXPECT_EQ(out.Get()->GetPriority(), EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST);
    EXPECT_EQ(out.GetSession(), kTask);
    EXPECT_EQ(pool->GetSize(), 1u);
    EXPECT_EQ(pool->DoneEvent(out), 1);  // a "first" done changes nothing
  }
  ASSERT_EQ(pool->DoneEvent(Merge("/docs", "final", EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL)), 1);
  EXPECT_EQ(pool->GetScanCount(), 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM scan_path_table;"), "0\n");
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(out.GetId(), pull.GetId());
}

TEST_F(SyncerPoolTest, NewTaskStartsWithRootRecordedAndQueuesPullsBehindIt) {
  SyncerEventManager::EventPool pool(kTask);
  EXPECT_EQ(pool.GetScanCount(), 1);
  ASSERT_EQ(pool.PushEvent(Make(new PullEvent(0, true), EventBase::PRI_PULL_EVENT)), 1);
  ASSERT_EQ(pool.PushEvent(Make(new RescanEvent("/x", false), EventBase::PRI_RESCAN_EVENT)), 1);
  EventHandle out;
  ASSERT_EQ(pool.PullEvent(out), 1);
  EXPECT_EQ(out.GetType(), EventSystem::EventTrait<ThreeWayMergeEvent>::type_id);
  EXPECT_EQ(PathOf(out), ustring("/"));
  EXPECT_EQ(pool.GetSize(), 2u);  // the pull and the rescan stay queued
}

TEST_F(SyncerPoolTest, RebuiltPoolCountsEveryRecordedFolderOnce) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  {
    SyncerEventManager::EventPool pool(kTask);
    for (const char* path : {"/a", "/a", "/b", "/"})
      ASSERT_EQ(pool.PushEvent(Merge(path, "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)), 1);
    EXPECT_EQ(pool.GetScanCount(), 5);
    EXPECT_EQ(Sql("SELECT path, ref_cnt FROM scan_path_table ORDER BY id;"), "/|2\n/a|2\n/b|1\n");
  }
  SyncerEventManager::EventPool rebuilt(kTask);
  EXPECT_EQ(rebuilt.GetScanCount(), 3);
  EXPECT_EQ(Sql("SELECT path, ref_cnt FROM scan_path_table ORDER BY id;"), "/|1\n/a|1\n/b|1\n");
  // One count on the channel per recorded folder: three pulls hand out
  // merges of the oldest folder, none is lost.
  EventHandle out;
  ASSERT_EQ(rebuilt.PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), ustring("/"));
}

TEST_F(SyncerPoolTest, RootRescanDropsOnlyQueuedRescansOfItsMergeMode) {
  auto pool = EmptyPool();
  const EventHandle keep_plain = Make(new RescanEvent("/p", false), EventBase::PRI_RESCAN_EVENT);
  const EventHandle keep_expand = Make(new ExpandEvent("/e", false), EventBase::PRI_EXPAND_EVENT);
  for (const EventHandle& event : {Make(new RescanEvent("/m1", true), EventBase::PRI_RESCAN_EVENT), keep_plain,
                                   Make(new RescanEvent("/", true), EventBase::PRI_RESCAN_EVENT), keep_expand,
                                   Make(new RescanEvent("/deep/m2", true), EventBase::PRI_RESCAN_EVENT)})
    ASSERT_EQ(pool->PushEvent(event), 1);
  const EventHandle root = Make(new RescanEvent("/", true), EventBase::PRI_RESCAN_EVENT);
  ASSERT_EQ(pool->PushEvent(root), 1);

  std::vector<uint32_t> ids;
  for (const EventHandle& event : pool->Snapshot()) ids.push_back(event.GetId());
  EXPECT_EQ(ids, (std::vector<uint32_t>{keep_plain.GetId(), keep_expand.GetId(), root.GetId()}));
  // The channel's count matches the queue: three pulls, then nothing.
  EventHandle out;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(pool->ConsumeReadable(true), 0);
}

TEST_F(SyncerPoolTest, UnknownTaskRefusesFirstMergeAndKeepsCountZero) {
  SyncerEventManager::EventPool pool(99);
  EXPECT_EQ(pool.GetScanCount(), 0);
  EXPECT_EQ(pool.PushEvent(Make(new ThreeWayMergeEvent("/a"), EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST, 99)), 1);
  auto* first = new ThreeWayMergeEvent("/a");
  first->GetContent()["first"] = true;
  EXPECT_EQ(pool.PushEvent(Make(first, EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST, 99)), 0);
  auto* final_event = new ThreeWayMergeEvent("/a");
  final_event->GetContent()["final"] = true;
  EXPECT_EQ(pool.DoneEvent(Make(final_event, EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL, 99)), 0);
  EXPECT_EQ(pool.GetScanCount(), 0);
}

// A new one-way task's start, step by step as the handlers go through it:
// the pool notes the start's work over only once its init is done and
// every merge and rescan it led to is done too, a retried init or final
// merge and a filter reload done before the init included.
TEST_F(SyncerPoolTest, StartIsOverOnlyOnceTheInitAndEveryScanItLedToAreDone) {
  SyncerEventManager::EventPool pool(kTask);  // a new task: "/" recorded
  ASSERT_EQ(pool.GetScanCount(), 1);
  EXPECT_FALSE(pool.HasStarted());
  EventHandle out;
  // A filter reload done before the init (queue empty but for the init)
  // is no start.
  ASSERT_EQ(pool.PushEvent(Make(new ReloadFilterEvent(true), EventBase::PRI_RELOAD_FILTER_EVENT)), 1);
  ASSERT_EQ(pool.PushEvent(Make(new InitEvent(), EventBase::PRI_INIT_EVENT)), 1);
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(out.GetType(), EventSystem::EventTrait<InitEvent>::type_id);
  ASSERT_EQ(pool.RedoEvent(out), 1);  // its first request failed
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(out.GetType(), EventSystem::EventTrait<InitEvent>::type_id);
  ASSERT_EQ(pool.PushEvent(Make(new RescanEvent("/", true), EventBase::PRI_RESCAN_EVENT)), 1);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_FALSE(pool.HasStarted()) << "its rescan and the recorded merge wait";
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(out.GetType(), EventSystem::EventTrait<ReloadFilterEvent>::type_id);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_FALSE(pool.HasStarted());

  // The recorded merge of "/" goes before the rescan; its final event
  // waits once for the server's events.
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(out.GetType(), EventSystem::EventTrait<ThreeWayMergeEvent>::type_id);
  ASSERT_EQ(pool.PushEvent(Merge("/", "final", EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL)), 1);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_TRUE(dynamic_cast<const UserEvent*>(out.Get())->GetContent()["final"].asBool());
  ASSERT_EQ(pool.RedoEvent(out), 1);
  EXPECT_FALSE(pool.HasStarted());
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_EQ(pool.GetScanCount(), 0);
  EXPECT_FALSE(pool.HasStarted()) << "the init's rescan is still queued";

  // The rescan of "/" finds a folder and rescans it in turn.
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(PathOf(out), ustring("/"));
  ASSERT_EQ(pool.PushEvent(Make(new RescanEvent("/sub", true), EventBase::PRI_RESCAN_EVENT)), 1);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_FALSE(pool.HasStarted());
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(PathOf(out), ustring("/sub"));
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_TRUE(pool.HasStarted());

  // Later work does not take the note back.
  ASSERT_EQ(pool.PushEvent(Make(new RescanEvent("/", true), EventBase::PRI_RESCAN_EVENT)), 1);
  EXPECT_TRUE(pool.HasStarted());
}

// A database that refuses to record a merge folder (as a full disk does):
// the push reports the refusal and leaves nothing behind, so that its
// maker can fail the event or try again; once the database takes it, the
// same push records the folder.
TEST_F(SyncerPoolTest, RefusedFirstMergeIsReportedAndLeavesNothing) {
  Sql("CREATE TRIGGER refuse_scan BEFORE INSERT ON scan_path_table BEGIN SELECT RAISE(FAIL, 'refused'); END;");
  SyncerEventManager manager;
  SyncerEventManager::EventPool* pool = manager.GetEventPool(kTask);
  const int recorded = pool->GetScanCount();
  EXPECT_EQ(manager.PushEvent(Merge("/docs", "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)),
            EVENT_DB_ERR_FAILED);
  EXPECT_EQ(pool->PushEvent(Merge("/docs", "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)),
            EVENT_DB_ERR_FAILED);
  EXPECT_EQ(pool->GetScanCount(), recorded);
  EXPECT_EQ(pool->GetSize(), 0u);
  EXPECT_EQ(Sql("SELECT count(*) FROM scan_path_table WHERE path = '/docs';"), "0\n");
  // Other events are queued as before.
  EXPECT_EQ(manager.PushEvent(Make(new PullEvent(1, false), EventBase::PRI_PULL_EVENT)), 0);
  EXPECT_EQ(pool->GetSize(), 1u);

  Sql("DROP TRIGGER refuse_scan;");
  EXPECT_EQ(manager.PushEvent(Merge("/docs", "first", EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST)), 0);
  EXPECT_EQ(pool->GetScanCount(), recorded + 1);
  EXPECT_EQ(Sql("SELECT ref_cnt FROM scan_path_table WHERE path = '/docs';"), "1\n");
}

TEST(SyncerEventManagerTest, ClearingATaskPoolKeepsItsRecordedFolders) {
  larkspan::testing::RegisteredTask task(kTask);
  ASSERT_EQ(task.init_result(), 0);
  SyncerEventManager manager;
  EXPECT_EQ(manager.GetEventPool(kTask)->GetScanCount(), 1);
  EXPECT_EQ(manager.PushEvent(Make(new PullEvent(1, false), EventBase::PRI_PULL_EVENT)), 0);
  EXPECT_EQ(manager.GetEventPool(kTask)->GetSize(), 1u);
  manager.ClearSessionEventPool(kTask);
  manager.ClearSessionEventPool(kTask);  // logged, nothing else
  EXPECT_FALSE(manager.HasStarted(kTask)) << "no pool, no start";
  EXPECT_EQ(manager.GetEventPool(kTask)->GetSize(), 0u);
  EXPECT_EQ(manager.GetEventPool(kTask)->GetScanCount(), 1);
}

}  // namespace
