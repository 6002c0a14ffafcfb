/*
 * Exercises the file-event pools and their manager with real events, real poll calls on the
 * channel and a task registered for the run. Most tests build an EventPool directly and drive it
 * through push, pull, and done or redo, asking between steps whether the channel is readable.
 * Others go through a local EventManager, which adds the registry check, the handling of invalid
 * names and the trackers. Overflow rescans land in the process-wide SyncerEventManager, so the
 * fixture empties that before and after each of its tests. The conversion and name-escaping tests
 * need no registered task and run without the fixture.
 */
#include "client/core/event-manager.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/platform/clock.h"

namespace {

// The fixture registers this id and the helpers stamp it on their events. EventManager::PushEvent
// makes a pool only for a task the registry knows, so the tests of unknown tasks use 999 instead.
constexpr uint64_t kTask = 41;
constexpr int kCeilingMs = 10000;  // only guards against a hang

// Wraps a freshly allocated event. No test deletes the event itself; the returned handle holds it
// from here on. The type defaults to a regular file because an add event left at SFT_UNKNOWN would
// be refused at the push.
EventHandle File(FileEvent* event, EventBase::EventSource source, SupportedFileType type = SFT_REGULAR_FILE,
                 uint64_t sess_id = kTask) {
  event->SetSession(sess_id);
  event->SetSource(source);
  event->SetFileType(type);
  return EventHandle(event);
}
// Local events are the ones the capacity limit can refuse; those from Server below enter a full
// pool as well.
EventHandle Local(const std::string& path) { return File(new FileModifyEvent(ustring(path)), EventBase::SOURCE_LOCAL); }
EventHandle Server(const std::string& path) { return File(new FileAddEvent(ustring(path)), EventBase::SOURCE_SERVER); }
// The flag is set through the handle on the event it already holds. It is this flag that sends the
// event to the held-back list instead of the tree.
EventHandle Held(const std::string& path) {
  EventHandle handle = Local(path);
  static_cast<FileEvent*>(handle.Get())->SetSnapShot(true);
  return handle;
}

// The cast is unchecked, so the handle must hold a file event. For a rename this is the old name,
// not the target.
std::string PathOf(const EventHandle& handle) { return static_cast<const FileEvent*>(handle.Get())->GetPath().str(); }

// Asks the kernel without reading the count, so a check never uses up readiness and can be
// repeated. With the default wait of 0 it returns at once; a timeout and a failed poll both give
// false.
bool IsReadable(CustomEventChannel& channel, int wait_ms = 0) {
  pollfd p{static_cast<int>(channel.GetSelectKey().GetNativeKey()), POLLIN, 0};
  return poll(&p, 1, wait_ms) == 1 && (p.revents & POLLIN) != 0;
}

// The queued root rescans of the task's syncer pool, by merge mode.
struct Rescans {
  // Rescans of "/" with merge mode off, the only kind an overflow may issue.
  int plain_root = 0;
  // Any other queued rescan: a different path, or merge mode on. Expected to stay 0.
  int other = 0;
};
Rescans QueuedRescans() {
  Rescans found;
  // Looks at the queue without taking from it, so two calls in a row report the same rescan.
  for (const EventHandle& event : SyncerEventManager::GetInstance()->GetEventPool(kTask)->Snapshot()) {
    // The type check must come before the cast below: the content with "path" and "merge_mode" is
    // read only from rescan events.
    if (event.GetType() != EventSystem::EventTrait<RescanEvent>::type_id) continue;
    const PObject& content = static_cast<const UserEvent*>(event.Get())->GetContent();
    if (content["path"].asString() == ustring("/") && !content["merge_mode"].asBool()) {
      ++found.plain_root;
    } else {
      ++found.other;
    }
  }
  return found;
}

class FilePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal assertion here also keeps the test body from running, so no test goes on with a task
    // that failed to register.
    ASSERT_EQ(task_.init_result(), 0);
    // The syncer manager outlives each test. A rescan left queued by an earlier one would break
    // the expectations of exactly 0 or 1.
    SyncerEventManager::GetInstance()->Clear();
  }
  void TearDown() override { SyncerEventManager::GetInstance()->Clear(); }

  // Pulls one event and reports it done; false when none was handed out.
  static bool PullAndDone(EventManager::EventPool& pool) {
    EventHandle out;
    // Also false when the pool still has events but none may run now, so a loop on this function
    // ends at the first empty pull, not strictly at an empty pool.
    if (pool.PullEvent(out) != 1) return false;
    return pool.DoneEvent(out) == 1;
  }

  // A pull that finds nothing ends the tree's scan; the channel is then
  // still readable and the next pull starts a new one.
  static bool PullWithinTwoTries(EventManager::EventPool& pool, EventHandle& out) {
    // The readability check between the pulls matters: if the empty pull had drained the count, a
    // watcher would never come back for the event the second pull finds.
    if (pool.PullEvent(out) == 1) return true;
    EXPECT_TRUE(IsReadable(pool));
    return pool.PullEvent(out) == 1;
  }

  // Built before SetUp and destroyed after TearDown, so the task is registered during the whole
  // test, clearing included.
  larkspan::testing::RegisteredTask task_{kTask};
};

// ---- Capacity and the rescan after an overflow ----

TEST_F(FilePoolTest, FullPoolRefusesOnlyLocalEventsAndRescansOnceAt127) {
  // Above 127, so that draining the pool passes through the point at which the rescan is due.
  constexpr size_t kCapacity = 200;
  EventManager::EventPool pool(kTask, kCapacity);
  // Held-back events count towards the size as tree events do.
  ASSERT_EQ(pool.PushEvent(Held("/held")), 1);
  // Starts at 1 because the held-back event already takes one place: 1 + 199 = 200. The paths all
  // differ, since events on one path could merge in the tree and leave the pool short of its
  // capacity.
  for (size_t i = 1; i < kCapacity; ++i) ASSERT_EQ(pool.PushEvent(Local("/f" + std::to_string(i))), 1) << i;
  ASSERT_EQ(pool.GetSize(), kCapacity);

  EXPECT_EQ(pool.PushEvent(Local("/one-too-many")), 0);
  EXPECT_TRUE(pool.IsOverflowed());
  // Raises the size to 201, one above the limit. The next local event is still refused.
  EXPECT_EQ(pool.PushEvent(Server("/from-server")), 1) << "server events always enter";
  EXPECT_EQ(pool.GetSize(), kCapacity + 1);
  EXPECT_EQ(pool.PushEvent(Local("/another")), 0);

  // Tree holds 200 events (199 local, 1 server); the held-back one is not
  // counted for the rescan. Drain to 128: no rescan yet.
  while (pool.GetServerEventCount() + pool.GetLocalEventCount() > 128) ASSERT_TRUE(PullAndDone(pool));
  // 72 dones have brought the tree from 200 events to 128, one more than the limit for the rescan.
  EXPECT_EQ(QueuedRescans().plain_root, 0);
  EXPECT_TRUE(pool.IsOverflowed());
  // The tree now holds 127 events while GetSize would say 128 with "/held" included. A threshold
  // that counted held-back events would not fire here yet.
  ASSERT_TRUE(PullAndDone(pool));  // leaves 127
  EXPECT_EQ(QueuedRescans().plain_root, 1);
  EXPECT_EQ(QueuedRescans().other, 0);
  EXPECT_FALSE(pool.IsOverflowed());
  while (PullAndDone(pool)) {
  }
  // "/held" was never handed out, as the pool stayed in normal mode, so this expectation is about
  // the tree alone.
  EXPECT_TRUE(pool.IsEmpty());
  EXPECT_EQ(QueuedRescans().plain_root, 1) << "exactly one rescan per overflow";
}

TEST_F(FilePoolTest, CapacityZeroMeansNoLimit) {
  EventManager::EventPool pool(kTask, 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(pool.PushEvent(Local("/f" + std::to_string(i))), 1);
  EXPECT_FALSE(pool.IsOverflowed());
}

TEST_F(FilePoolTest, ManagerInjectedCapacityAppliesToItsPools) {
  // A manager of the test's own, not getInstance(), so its small capacity and its pools end with
  // the test.
  EventManager manager(3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(manager.PushEvent(Local("/f" + std::to_string(i))));
  EXPECT_FALSE(manager.PushEvent(Local("/f3")));
  EXPECT_TRUE(manager.PushEvent(Server("/s")));
  // Three local events and the server event that entered the full pool.
  EXPECT_EQ(manager.GetTotalEventCount(kTask), 4u);
  EXPECT_EQ(manager.GetServerEventCount(kTask), 1u);
}

// ---- Refusals at the push ----

TEST_F(FilePoolTest, ManagerRefusesWhatItCannotFile) {
  EventManager manager;
  EventHandle rename_both_bad =
      File(new FileRenameEvent(ustring("/a\xFE"), ustring("/b\xFF")), EventBase::SOURCE_LOCAL);
  auto* user_event = new RescanEvent(ustring("/"), false);
  // Gives it the registered task, so that only its class can be the reason for the refusal.
  user_event->SetSession(kTask);
  struct Case {
    const char* name;
    EventHandle event;
  };
  // Each entry has one defect and is otherwise acceptable. In the double rename neither name is
  // usable, so there is no old name to remove and no new one to add.
  const std::vector<Case> cases = {
      {"empty handle", EventHandle()},
      {"path not valid text", Local("/caf\xC3(")},
      {"rename between two names that are not valid text", rename_both_bad},
      {"task the registry does not know", File(new FileAddEvent(ustring("/x")), EventBase::SOURCE_LOCAL,
                                               SFT_REGULAR_FILE, 999)},
      {"unknown file type (add_event without a type)",
       File(new FileAddEvent(ustring("/typeless")), EventBase::SOURCE_LOCAL, SFT_UNKNOWN)},
      {"unknown file type from the server",
       File(new FileRemoveEvent(ustring("/typeless")), EventBase::SOURCE_SERVER, SFT_UNKNOWN)},
      {"not a file event", EventHandle(user_event)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(manager.PushEvent(c.event));
  }
  // The process lives on and the task's pool files a good event.
  EXPECT_EQ(manager.GetTotalEventCount(kTask), 0u);
  // Same manager as in the loop: the refusals must not have left the task unable to take events.
  EXPECT_TRUE(manager.PushEvent(Local("/good")));
  EXPECT_EQ(manager.GetTotalEventCount(kTask), 1u);
  // The held-back route applies the same type check. The pool is in normal mode here, so the mode
  // cannot be what refuses it.
  EXPECT_FALSE(manager.PushSnapShotEvent(File(new FileAddEvent(ustring("/t")), EventBase::SOURCE_LOCAL,
                                              SFT_UNKNOWN)));
}

// A rename to a name the server cannot hold takes the old name away; a
// rename from one brings a new item at the new name.
TEST_F(FilePoolTest, ARenameAcrossAnInvalidNameIsFiledAsARemovalOrAnAddition) {
  struct Case {
    const char* name;
    const char* from;
    const char* to;
    int want_type;  // the filed event's type id
    const char* want_path;
  };
  const Case kCases[] = {
      {"to an invalid name: the old name goes", "/kept.txt", "/gone\xFE.txt",
       EventSystem::EventTrait<FileRemoveEvent>::type_id, "/kept.txt"},
      {"from an invalid name: the new name comes", "/bad\xFF.txt", "/fixed.txt",
       EventSystem::EventTrait<FileAddEvent>::type_id, "/fixed.txt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new manager for each case, so the first pull can only return that case's event.
    EventManager manager;
    ASSERT_TRUE(manager.PushEvent(File(new FileRenameEvent(ustring(c.from), ustring(c.to)), EventBase::SOURCE_LOCAL)));
    EventHandle out;
    ASSERT_EQ(manager.GetEventPool(kTask)->PullEvent(out), 1);
    EXPECT_EQ(out.GetType(), c.want_type);
    EXPECT_EQ(PathOf(out), c.want_path);
    EXPECT_TRUE(out.IsLocalEvent());
  }
}

TEST(EscapedInvalidNameTest, WritesOnlyTheBytesThatAreNotUtf8AsHex) {
  struct Case {
    const char* name;
    std::string path;
    std::string want;
  };
  // A \x escape in a C++ literal swallows every hex digit that follows, so the character after one
  // must not be 0-9 or a-f; that is why these paths go on with ".", "(", "/" or "x". In the wanted
  // text the doubled backslash is one real backslash. A bad sequence is escaped byte by byte: C0
  // AF becomes \xC0\xAF, eight characters. F4 90 80 80 would encode U+110000, just past the last
  // code point.
  const Case kCases[] = {
      {"valid text is kept", "/caf\xC3\xA9/\xF0\x9F\x98\x80.txt", "/caf\xC3\xA9/\xF0\x9F\x98\x80.txt"},
      {"a lone byte of Latin-1", "/bad\xFF.txt", "/bad\\xFF.txt"},
      {"a sequence cut short", "/a\xC3", "/a\\xC3"},
      {"a lead byte followed by ASCII", "/a\xC3(", "/a\\xC3("},
      {"an overlong slash", "/\xC0\xAF", "/\\xC0\\xAF"},
      {"an encoded surrogate", "/\xED\xA0\x80", "/\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "/\xF4\x90\x80\x80", "/\\xF4\\x90\\x80\\x80"},
      {"a stray continuation byte", "/\x80x", "/\\x80x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EventManager::EscapedInvalidName(c.path), c.want);
  }
}

TEST_F(FilePoolTest, PoolRefusesUnknownFileTypeWithoutWritingACount) {
  EventManager::EventPool pool(kTask, 0);
  // The check has to come before the count is written. Otherwise the channel would wake a worker
  // for an event that was never filed.
  EXPECT_EQ(pool.PushEvent(File(new FileAddEvent(ustring("/t")), EventBase::SOURCE_LOCAL, SFT_UNKNOWN)), 0);
  EXPECT_FALSE(IsReadable(pool));
  EXPECT_TRUE(pool.IsEmpty());
}

TEST(FilePoolDeathTest, TreeHandingBackAnUnknownFileTypeEndsTheProcess) {
  // No file type is set yet, and that alone ends the first conversion.
  LKEvent::Event tree(LKEvent::Event::EV_CREATE, LKEvent::Event::SOURCE_LOCAL);
  tree.SetPath("/x");
  EXPECT_DEATH(EventManager::EventPool::ConvertToEvent(tree), "");
  // With a valid file type in place, the second death can only come from EV_RENAME_TO, a tree type
  // no file event converts to. Each EXPECT_DEATH runs its statement in a child process, so the
  // test itself goes on.
  tree.SetFileType(LKEvent::Event::FTYPE_FILE);
  tree.SetType(LKEvent::Event::EV_RENAME_TO);
  EXPECT_DEATH(EventManager::EventPool::ConvertToEvent(tree), "");
}

TEST_F(FilePoolTest, PushForUnregisteredTaskMakesNoPoolButGetEventPoolDoes) {
  EventManager manager;
  EXPECT_FALSE(manager.PushEvent(File(new FileAddEvent(ustring("/x")), EventBase::SOURCE_LOCAL, SFT_REGULAR_FILE,
                                      999)));
  // Queried first, because GetEventPool on the next line creates a pool even for an unregistered
  // task.
  EXPECT_FALSE(manager.HasSnapShotEvent(999));
  EventManager::EventPool* pool = manager.GetEventPool(999);
  ASSERT_NE(pool, nullptr);
  // The second call finds the pool made by the first instead of replacing it, which would leave
  // earlier pointers dangling.
  EXPECT_EQ(manager.GetEventPool(999), pool);
  EXPECT_EQ(pool->GetSessionId(), 999u);
}

// ---- Readiness ----

TEST_F(FilePoolTest, ReadinessFollowsReadyEventsAndEmptyPullDrains) {
  EventManager::EventPool pool(kTask, 0);
  EXPECT_FALSE(IsReadable(pool));
  ASSERT_EQ(pool.PushEvent(Local("/dir")), 1);
  // The cast discards a [[nodiscard]] result; what matters is that the child cannot run before its
  // parent is done.
  static_cast<void>(pool.PushEvent(Local("/dir/child")));
  EXPECT_TRUE(IsReadable(pool));
  EventHandle parent;
  ASSERT_EQ(pool.PullEvent(parent), 1);
  // The child waits below a running parent: nothing is handed out, no
  // count is read, so the channel stays readable for the next try.
  EventHandle out;
  EXPECT_EQ(pool.PullEvent(out), 0);
  EXPECT_TRUE(IsReadable(pool));
  ASSERT_EQ(pool.DoneEvent(parent), 1);
  ASSERT_EQ(pool.PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/dir/child");
  ASSERT_EQ(pool.DoneEvent(out), 1);
  // Empty now: the next pull drains what is left of the count.
  EXPECT_EQ(pool.PullEvent(out), 0);
  EXPECT_FALSE(IsReadable(pool));
}

// A worker that found nothing ready pauses until an event leaves work (a
// done or a redo frees what was held behind it); a new event does not end
// the pause, so that a file's create and its writes still meet in the pool.
TEST_F(FilePoolTest, AnEventLeavingWorkEndsAPauseAndANewEventDoesNot) {
  EventManager::EventPool pool(kTask, 0);
  ASSERT_EQ(pool.PushEvent(Local("/dir")), 1);
  static_cast<void>(pool.PushEvent(Local("/dir/child")));
  EventHandle parent;
  ASSERT_EQ(pool.PullEvent(parent), 1);
  // Read before the pull that fails. Were it read afterwards, a done arriving between the pull and
  // the wait would already be included and the wait would miss it.
  const uint64_t seen = pool.SettleCount();
  EventHandle out;
  EXPECT_EQ(pool.PullEvent(out), 0);
  static_cast<void>(pool.PushEvent(Local("/other")));
  EXPECT_EQ(pool.SettleCount(), seen) << "a push ended the pause";
  EXPECT_FALSE(pool.WaitForSettle(seen, 20));

  // The done comes from another worker while this one waits.
  std::thread other([&] { EXPECT_EQ(pool.DoneEvent(parent), 1); });
  // Works whichever thread is first: if the done came before this wait began, the count already
  // differs from `seen` and the call returns. The long limit only bounds a failure.
  EXPECT_TRUE(pool.WaitForSettle(seen, 60000));
  // The thread uses `pool` and `parent` by reference, so it must end before the test goes on with
  // the pool.
  other.join();
  ASSERT_TRUE(PullWithinTwoTries(pool, out));

  // A redo frees its path as well.
  const uint64_t before_redo = pool.SettleCount();
  ASSERT_EQ(pool.RedoEvent(out), 1);
  // A wait of 0 suffices, since the redo has moved the count before it returns.
  EXPECT_TRUE(pool.WaitForSettle(before_redo, 0));
}

// ---- Delayed redo ----

TEST_F(FilePoolTest, DelayedRedoComesBackAfterItsDelayWithNoThreadWaiting) {
  EventManager::EventPool pool(kTask, 0);
  ASSERT_EQ(pool.PushEvent(Local("/locked")), 1);
  EventHandle out;
  ASSERT_EQ(pool.PullEvent(out), 1);
  // The only event is running and its count was read by the pull, so readiness seen later must
  // come from the delay timer.
  EXPECT_FALSE(IsReadable(pool));

  constexpr int kDelayMs = 80;
  // Taken before the call that starts the delay, so the time measured below cannot come out
  // shorter than the real one.
  const int64_t asked_ms = platform::MonotonicMs();
  ASSERT_EQ(pool.RedoEventAfter(out, kDelayMs), 1);
  EXPECT_EQ(pool.GetDelayedEventCount(), 1u);
  EXPECT_FALSE(IsReadable(pool)) << "not before its time";
  EventHandle early;
  EXPECT_EQ(pool.PullEvent(early), 0) << "the path stays busy during the delay";

  // Nothing but the kernel's timer makes the channel readable.
  ASSERT_TRUE(IsReadable(pool, kCeilingMs));
  EXPECT_GE(platform::MonotonicMs() - asked_ms, kDelayMs);
  EventHandle again;
  ASSERT_EQ(pool.PullEvent(again), 1);
  EXPECT_EQ(PathOf(again), "/locked");
  // The pull that handed the event out is also what took it off the delayed list.
  EXPECT_EQ(pool.GetDelayedEventCount(), 0u);
  ASSERT_EQ(pool.DoneEvent(again), 1);
  EXPECT_TRUE(pool.IsEmpty());
  EXPECT_EQ(pool.PullEvent(again), 0);
  EXPECT_FALSE(IsReadable(pool));
}

TEST_F(FilePoolTest, DelayedRedoesComeBackInDueOrder) {
  EventManager::EventPool pool(kTask, 0);
  ASSERT_EQ(pool.PushEvent(Local("/late")), 1);
  ASSERT_EQ(pool.PushEvent(Local("/soon")), 1);
  EventHandle first, second;
  ASSERT_EQ(pool.PullEvent(first), 1);
  ASSERT_EQ(pool.PullEvent(second), 1);
  // The order in which the tree hands out two unrelated paths is not assumed; the handles are
  // matched by path.
  const EventHandle& late = PathOf(first) == "/late" ? first : second;
  const EventHandle& soon = PathOf(first) == "/late" ? second : first;
  // The longer delay is armed first on purpose: the 20 ms one must then bring the timer forward,
  // not wait behind the 400 ms one.
  ASSERT_EQ(pool.RedoEventAfter(late, 400), 1);
  ASSERT_EQ(pool.RedoEventAfter(soon, 20), 1);
  ASSERT_TRUE(IsReadable(pool, kCeilingMs));
  // A redo leaves the tree's current scan alone, in which the path was
  // handed out already: the first pull ends that scan, the channel stays
  // readable, and the next pull hands the event out.
  EventHandle out;
  ASSERT_TRUE(PullWithinTwoTries(pool, out));
  EXPECT_EQ(PathOf(out), "/soon");
  EXPECT_EQ(pool.GetDelayedEventCount(), 1u);
  ASSERT_TRUE(IsReadable(pool, kCeilingMs)) << "the timer is re-armed for the later one";
  ASSERT_TRUE(PullWithinTwoTries(pool, out));
  EXPECT_EQ(PathOf(out), "/late");
}

TEST_F(FilePoolTest, PendingDelaysGoWithAClearedOrDroppedPool) {
  EventManager manager;
  ASSERT_TRUE(manager.PushEvent(Local("/a")));
  EventManager::EventPool* pool = manager.GetEventPool(kTask);
  EventHandle out;
  ASSERT_EQ(pool->PullEvent(out), 1);
  ASSERT_EQ(pool->RedoEventAfter(out, 30), 1);
  pool->Clear();
  EXPECT_EQ(pool->GetDelayedEventCount(), 0u);
  // 200 ms is well past the 30 ms delay, so a timer left armed would show.
  EXPECT_FALSE(IsReadable(*pool, 200)) << "a cleared pool's delay never fires";

  ASSERT_TRUE(manager.PushEvent(Local("/b")));
  ASSERT_EQ(pool->PullEvent(out), 1);
  ASSERT_EQ(pool->RedoEventAfter(out, 30), 1);
  // Deletes the pool, so `pool` must not be used from here on. The fresh pool is then watched past
  // the old delay.
  manager.ClearSessionEventPool(kTask);
  EventManager::EventPool* fresh = manager.GetEventPool(kTask);
  EXPECT_EQ(fresh->GetDelayedEventCount(), 0u);
  EXPECT_TRUE(fresh->IsEmpty());
  EXPECT_FALSE(IsReadable(*fresh, 200));
}

// ---- Held-back events and the snapshot modes ----

TEST_F(FilePoolTest, SnapShotModesDecideWhatIsAcceptedAndHandedOut) {
  EventManager manager;
  int signals = 0;
  // Counts wake-ups of the shadow-copy worker. It is set before any pool exists, so the pool made
  // by the next push must receive it too.
  manager.SetSnapShotSignal([&signals] { ++signals; });
  ASSERT_TRUE(manager.PushEvent(Local("/tree")));
  EventManager::EventPool* pool = manager.GetEventPool(kTask);

  // Normal: held-back events are kept, not handed out; a second one for a
  // path already held is not added but still accepted.
  EXPECT_TRUE(manager.PushSnapShotEvent(Local("/h1")));
  EXPECT_TRUE(manager.PushSnapShotEvent(Local("/h2")));
  // True means accepted, not added: the count below stays at 2.
  EXPECT_TRUE(manager.PushSnapShotEvent(Local("/h1")));
  EXPECT_EQ(pool->GetSnapShotEventCount(), 2u);
  EXPECT_TRUE(manager.HasSnapShotEvent(kTask));

  // Taking: held-back pushes refused, tree events still handed out.
  manager.TakeSnapShot(kTask);
  EXPECT_EQ(pool->GetMode(), EventManager::EventPool::POOL_MODE_TAKING_SNAPSHOT);
  EXPECT_FALSE(manager.PushSnapShotEvent(Local("/h3")));
  EventHandle tree_event;
  // Left running on purpose; the next stage needs a tree event in work to show that it blocks the
  // held-back ones.
  ASSERT_EQ(pool->PullEvent(tree_event), 1);
  EXPECT_EQ(PathOf(tree_event), "/tree");

  // Done: nothing while a tree event runs; then one held-back event at a
  // time, oldest first.
  manager.DoneTakeSnapShot(kTask);
  EXPECT_FALSE(manager.PushSnapShotEvent(Local("/h3")));
  EventHandle out;
  EXPECT_EQ(pool->PullEvent(out), 0);
  ASSERT_EQ(pool->DoneEvent(tree_event), 1);
  // Gives the pool a ready tree event as well, so the pull that follows shows held-back events
  // going first in snapshot-done mode.
  ASSERT_TRUE(manager.PushEvent(Local("/tree2")));
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/h1");
  EXPECT_TRUE(static_cast<FileEvent*>(out.Get())->IsSnapShot());
  EventHandle second;
  // "/h2" and "/tree2" are both waiting, yet neither is handed out while "/h1" is in work.
  EXPECT_EQ(pool->PullEvent(second), 0) << "one held-back event at a time";
  ASSERT_EQ(pool->RedoEvent(out), 1);
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/h1") << "a redo puts it back first";
  ASSERT_EQ(pool->DoneEvent(out), 1);
  // "/h2" is still held, and only the done that empties the list sends the signal.
  EXPECT_EQ(signals, 0);
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/h2");
  ASSERT_EQ(pool->DoneEvent(out), 1);
  EXPECT_EQ(signals, 1) << "the last done wakes the shadow-copy worker";
  EXPECT_FALSE(manager.HasSnapShotEvent(kTask));

  manager.ReleaseSnapShot(kTask);
  ASSERT_EQ(pool->PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/tree2");
}

TEST_F(FilePoolTest, HeldEventsMakeThePoolReadableOnlyInSnapShotDoneMode) {
  EventManager::EventPool pool(kTask, 0);
  ASSERT_EQ(pool.PushEvent(Held("/h1")), 1);
  ASSERT_EQ(pool.PushEvent(Held("/h2")), 1);
  EXPECT_FALSE(IsReadable(pool)) << "nothing a worker could be handed in normal mode";
  EventHandle out;
  EXPECT_EQ(pool.PullEvent(out), 0);
  EXPECT_FALSE(IsReadable(pool));

  // Tree events still come and go; an empty tree drains its leftover
  // counts (a merged push) although held events wait.
  ASSERT_EQ(pool.PushEvent(Local("/t")), 1);
  // Merges with the first push, so two counts stand for one event. One pull reads one count, and
  // the other remains until a pull finds the tree empty.
  ASSERT_EQ(pool.PushEvent(Local("/t")), 1);
  EXPECT_TRUE(IsReadable(pool));
  ASSERT_EQ(pool.PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/t");
  ASSERT_EQ(pool.DoneEvent(out), 1);
  EXPECT_EQ(pool.PullEvent(out), 0);
  EXPECT_FALSE(IsReadable(pool));

  pool.TakeSnapShot();
  EXPECT_FALSE(IsReadable(pool)) << "still no shadow copy while it is taken";

  // Done: readable for the held events; each handed out once, oldest first.
  pool.DoneSnapShot();
  EXPECT_TRUE(IsReadable(pool));
  std::vector<std::string> handed;
  // Two events need two rounds; the others allow for empty pulls. The bound keeps a channel that
  // stays readable from looping forever.
  for (int round = 0; round < 4 && IsReadable(pool); ++round) {
    if (pool.PullEvent(out) != 1) continue;
    handed.push_back(PathOf(out));
    ASSERT_EQ(pool.DoneEvent(out), 1);
  }
  EXPECT_EQ(handed, (std::vector<std::string>{"/h1", "/h2"}));
  EXPECT_FALSE(IsReadable(pool));
  EXPECT_EQ(pool.PullEvent(out), 0);

  // Switching back takes the readiness of what is still held.
  pool.ReleaseSnapShot();
  // Possible only after the release above, as held-back events are refused outside normal mode.
  ASSERT_EQ(pool.PushEvent(Held("/h3")), 1);
  pool.TakeSnapShot();
  pool.DoneSnapShot();
  EXPECT_TRUE(IsReadable(pool));
  pool.ReleaseSnapShot();
  EXPECT_FALSE(IsReadable(pool));
  EXPECT_EQ(pool.PullEvent(out), 0);
  // Leaving the mode takes back the readiness only. The event is still held and is handed out once
  // the mode returns.
  EXPECT_EQ(pool.GetSnapShotEventCount(), 1u);
  pool.DoneSnapShot();
  ASSERT_EQ(pool.PullEvent(out), 1);
  EXPECT_EQ(PathOf(out), "/h3");
  ASSERT_EQ(pool.RedoEvent(out), 1);
  EXPECT_TRUE(IsReadable(pool)) << "a held event taken back is readable again";
  pool.ReleaseSnapShot();
  EXPECT_FALSE(IsReadable(pool));
}

TEST_F(FilePoolTest, NormalDoneOfAHeldPathRemovesTheHeldEventSilently) {
  EventManager::EventPool pool(kTask, 0);
  int signals = 0;
  pool.SetSnapShotSignal([&signals] { ++signals; });
  ASSERT_EQ(pool.PushEvent(Held("/x")), 1);
  // The same path now exists twice, once in the held-back list and once in the tree; neither
  // replaces the other.
  ASSERT_EQ(pool.PushEvent(Local("/x")), 1);
  EventHandle out;
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(pool.DoneEvent(out), 1);
  // The file was handled by the normal event, so the held copy is dropped. No signal follows
  // although the list is now empty, because that takes the done of a held-back event.
  EXPECT_EQ(pool.GetSnapShotEventCount(), 0u);
  EXPECT_EQ(signals, 0);
}

TEST_F(FilePoolTest, ManagerQueriesOfATaskWithoutPool) {
  EventManager manager;
  EXPECT_EQ(manager.GetServerEventCount(kTask), 0u);
  EXPECT_EQ(manager.GetTotalEventCount(kTask), 0u);
  EXPECT_FALSE(manager.HasSnapShotEvent(kTask));
  EXPECT_EQ(manager.GetSyncingPathCount(kTask), 0);
  // These three have no result to check; the test passes if they return with no pool to work on.
  manager.TakeSnapShot(kTask);
  manager.ClearSessionEventPool(kTask);
  manager.Print(kTask);
}

// ---- Conversion ----

TEST(FilePoolConversionTest, PushPullKeepsEveryFieldButIdAndPriority) {
  EventManager::EventPool pool(kTask, 0);
  auto* event = new FileRenameEvent(ustring("/from"), ustring("/to"));
  event->SetSession(kTask);
  event->SetSource(EventBase::SOURCE_SERVER);
  event->SetFileType(SFT_SYMBOLIC_LINK);
  // Not the default, so the check below shows that the priority is really lost on the way through
  // the tree.
  event->SetPriority(EventBase::PRI_PULL_EVENT);
  event->SetSyncId(11);
  event->SetMaxSyncId(12);
  event->SetFileSize(1234);
  event->SetFileMTime(99);
  event->SetFileHash(ustring("hash"));
  event->SetEaHash(ustring("ea"));
  event->SetEaSize(7);
  // Neither 0 nor 1, to show that the value is reduced to a flag.
  event->SetExecutionBit(5);
  FileEvent::UnixMode mode;
  mode.SetUid(1);
  mode.SetGid(2);
  mode.SetMode(0750);
  event->SetUnixMode(mode);
  FileEvent::QuilAcl acl;
  acl.SetAcl(ustring("rules"), ustring("acl-hash"));
  event->SetQuilAcl(acl);
  FileEvent::SharePrivilege privilege;
  privilege.SetDisabled(true);
  privilege.SetDenyList(ustring("d"));
  privilege.SetRoList(ustring("ro"));
  privilege.SetRwList(ustring("rw"));
  privilege.SetHash(ustring("ph"));
  event->SetSharePrivilege(privilege);
  event->GetRemoteRename().SetOpt(ustring("keep"));
  event->SetForce(true);
  event->SetMergeable(false);
  // Added to the bits already present, so the later comparison covers the whole mode word and not
  // just its default.
  event->SetMode(event->GetMode() | 0x40000u);
  // Each pull builds a new file event, so the count must travel through the tree; otherwise a
  // server event that keeps failing would never reach kServerEventTryLimit.
  event->SetErrorCount(3);
  // Keeps the original alive, so `event` can still be compared with the copy that comes back.
  const EventHandle pushed(event);
  ASSERT_EQ(pool.PushEvent(pushed), 1);

  EventHandle out;
  ASSERT_EQ(pool.PullEvent(out), 1);
  ASSERT_EQ(out.GetType(), EventSystem::EventTrait<FileRenameEvent>::type_id);
  const auto* back = static_cast<const FileRenameEvent*>(out.Get());
  EXPECT_NE(back->GetId(), event->GetId());
  EXPECT_EQ(back->GetPriority(), EventBase::PRI_DEFAULT);
  EXPECT_EQ(out.GetEventChannel(), nullptr);
  EXPECT_TRUE(back->IsServerEvent());
  EXPECT_EQ(back->GetSession(), kTask);
  EXPECT_EQ(back->GetPath(), ustring("/from"));
  EXPECT_EQ(back->GetToPath(), ustring("/to"));
  EXPECT_EQ(back->GetFileType(), SFT_SYMBOLIC_LINK);
  EXPECT_EQ(back->GetSyncId(), 11u);
  EXPECT_EQ(back->GetMaxSyncId(), 12u);
  EXPECT_EQ(back->GetFileSize(), 1234u);
  EXPECT_EQ(back->GetFileMTime(), 99u);
  EXPECT_EQ(back->GetFileHash(), ustring("hash"));
  EXPECT_EQ(back->GetEaHash(), ustring("ea"));
  EXPECT_EQ(back->GetEaSize(), 7u);
  EXPECT_EQ(back->GetExecutionBit(), 1u) << "any non-zero bit comes back as 1";
  EXPECT_EQ(back->GetUnixMode().GetUid(), 1u);
  EXPECT_EQ(back->GetUnixMode().GetGid(), 2u);
  EXPECT_EQ(back->GetUnixMode().GetMode(), 0750u);
  EXPECT_EQ(back->GetQuilAcl().GetAcl(), ustring("rules"));
  EXPECT_EQ(back->GetQuilAcl().GetHash(), ustring("acl-hash"));
  EXPECT_TRUE(back->GetSharePrivilege().IsDisabled());
  EXPECT_EQ(back->GetSharePrivilege().GetDenyList(), ustring("d"));
  EXPECT_EQ(back->GetSharePrivilege().GetRoList(), ustring("ro"));
  EXPECT_EQ(back->GetSharePrivilege().GetRwList(), ustring("rw"));
  EXPECT_EQ(back->GetSharePrivilege().GetHash(), ustring("ph"));
  EXPECT_EQ(back->GetRemoteRename().GetOpt(), ustring("keep"));
  EXPECT_TRUE(back->IsForce());
  EXPECT_FALSE(back->IsMergeable());
  EXPECT_EQ(back->GetMode(), event->GetMode());
  EXPECT_EQ(back->GetErrorCount(), 3);
}

TEST(FilePoolConversionTest, EachClassMapsToItsTreeTypeAndBack) {
  struct Case {
    const char* name;
    FileEvent* event;
    LKEvent::Event::EventType tree_type;
  };
  const Case cases[] = {
      {"add", new FileAddEvent(ustring("/p")), LKEvent::Event::EV_CREATE},
      {"modify", new FileModifyEvent(ustring("/p")), LKEvent::Event::EV_MODIFY},
      {"remove", new FileRemoveEvent(ustring("/p")), LKEvent::Event::EV_REMOVE},
      {"rename", new FileRenameEvent(ustring("/p"), ustring("/q")), LKEvent::Event::EV_RENAME},
      {"expand delete", new ExpandDeleteEvent(ustring("/p")), LKEvent::Event::EV_EXPAND_DELETE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.event->SetFileType(SFT_DIRECTORY);
    // The tree event comes out as either local or server, and an unknown source must fall on the
    // local side, where the capacity applies.
    c.event->SetSource(EventBase::SOURCE_UNKNOWN);
    const EventHandle handle(c.event);
    // The conversions are static, so the round trip is tested without a pool and without any
    // merging by a tree.
    const LKEvent::Event tree = EventManager::EventPool::ConvertToTreeEvent(handle);
    EXPECT_EQ(tree.GetType(), c.tree_type);
    EXPECT_EQ(tree.GetFileType(), LKEvent::Event::FTYPE_DIRECTORY);
    EXPECT_TRUE(tree.IsLocalEvent()) << "an unknown source comes back local";
    const EventHandle back = EventManager::EventPool::ConvertToEvent(tree);
    EXPECT_EQ(back.GetType(), handle.GetType());
    EXPECT_TRUE(back.IsLocalEvent());
  }
}

// ---- The trackers' seam ----

class RecordingObserver : public LKEvent::EventTreeObserver {
 public:
  // Runs under the pool's lock, so it only records and makes no call back into the pool.
  void Update(LKEvent::EventTree*, LKEvent::EventTreeNotification notification, const LKEvent::Event&) override {
    seen.push_back(notification);
  }
  std::vector<LKEvent::EventTreeNotification> seen;
};

class FakeTrackers : public EventManager::Trackers {
 public:
  // File status first, then working: the order in which every tree notifies them. The pointers
  // lead to members, so they are valid only while this object lives.
  std::vector<LKEvent::EventTreeObserver*> GetObservers() override { return {&file_status, &working}; }
  void SetEventScheduler(EventScheduler* given) override { scheduler = given; }
  // Any value but 0, which is what a manager without trackers reports.
  int32_t GetSyncCount(uint64_t) override { return 5; }
  void ClearSyncCounter(uint64_t sess_id) override { cleared.push_back(sess_id); }

  RecordingObserver file_status;
  RecordingObserver working;
  EventScheduler* scheduler = nullptr;
  std::vector<uint64_t> cleared;
};

TEST_F(FilePoolTest, TrackersObserveEveryTreeAndGetTheScheduler) {
  EventManager manager;
  // A made-up address that is only passed on and compared, never dereferenced.
  auto* scheduler = reinterpret_cast<EventScheduler*>(0x1000);
  manager.SetEventScheduler(scheduler);
  ASSERT_TRUE(manager.PushEvent(Local("/before")));  // a pool made before the trackers
  auto owned = std::make_unique<FakeTrackers>();
  // Kept because the unique_ptr is moved away on the next line. It stays valid while the manager
  // owns the trackers, so it can still be read after manager.Clear().
  FakeTrackers* trackers = owned.get();
  manager.SetTrackers(std::move(owned));
  EXPECT_EQ(trackers->scheduler, scheduler) << "the scheduler given earlier is handed on";
  ASSERT_TRUE(manager.PushEvent(Local("/after")));
  // Both notifications come from the single push of "/after". The push of "/before" came before
  // the observers joined and must not show up.
  EXPECT_EQ(trackers->file_status.seen,
            (std::vector<LKEvent::EventTreeNotification>{LKEvent::NOTIFY_PATH_SYNC, LKEvent::NOTIFY_EVENT_PUSH}));
  EXPECT_EQ(trackers->working.seen, trackers->file_status.seen);
  EXPECT_EQ(manager.GetSyncingPathCount(kTask), 5);
  manager.ClearSessionEventPool(kTask);
  manager.Clear();
  // Clearing one task passes its id; clearing the whole manager passes 0, which stands for every
  // count.
  EXPECT_EQ(trackers->cleared, (std::vector<uint64_t>{kTask, 0}));
}

}  // namespace
