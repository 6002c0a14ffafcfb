// The worker pipeline over the real pools, registry and connection table:
// the chain of every event type and side, the chain's error rule, events of
// removed tasks, and (with the real pipeline framework on executor threads)
// parallel file events, serial syncer events and delayed redo.
#include "client/core/handlers/dispatch-table.h"
#include "client/core/handlers/worker-pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/filters/preliminary-filter.h"
#include "client/core/handlers/download-remote-handler.h"
#include "client/core/handlers/download-remote-handler-v0.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/handlers/expand-delete-handlers.h"
#include "client/core/handlers/expand-handler.h"
#include "client/core/handlers/init-handler.h"
#include "client/core/handlers/pull-event-handler.h"
#include "client/core/handlers/reload-filter-handler.h"
#include "client/core/handlers/remove-local-handler.h"
#include "client/core/handlers/remove-remote-handler.h"
#include "client/core/handlers/update-privilege-handler.h"
#include "client/core/handlers/rename-remote-handler.h"
#include "client/core/handlers/rescan-handler.h"
#include "client/core/handlers/three-way-merge-handler.h"
#include "client/core/handlers/upload-local-handler.h"
#include "client/core/handlers/ui-notify-handler.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "client/core/event-scheduler.h"
#include "lib/channel/channel.h"
#include "lib/platform/socket.h"
#include "lib/protocol/object.h"
#include "lib/protocol/stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace larkspan::testing;

// Base fixture for these tests. The connection it adds matters because PrepareContext drops, as
// done and without a handler, an event whose connection id the connection manager does not know.
class WorkerPipelineTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test of a suite. PipelineThreadsTest inherits it,
  // so that suite gets the connection too.
  static void SetUpTestSuite() { AddTestConnection(); }
};

// ------------------------------------------------------------ the chains

template <typename T>
bool Is(const EventHandler* handler) {
  // typeid on the dereferenced pointer gives the object's dynamic type, so only the exact class
  // matches; a dynamic_cast would also accept a subclass. The null test must come first, since
  // typeid of a dereferenced null pointer throws std::bad_typeid.
  return handler != nullptr && typeid(*handler) == typeid(T);
}

TEST_F(WorkerPipelineTest, ChainOfEveryEventTypeAndSide) {
  struct Case {
    const char* name;
    std::function<EventHandle()> make;
    int build;
    std::function<bool(const EventHandler*)> is_main;
    bool is_file_event;
  };
  // Builds 3111 and 3112 are the two sides of one boundary: 3111 is the last build served by
  // DownloadRemoteHandlerV0 and 3112 the first served by DownloadRemoteHandler. Task id 1 needs no
  // registry entry here, because building a chain never looks the task up.
  const Case kCases[] = {
      {"init", [] { return SyncerEventOf(new InitEvent(), 1); }, 4421, Is<InitHandler>, false},
      {"local add", [] { return FileEventOf(new FileAddEvent("/a"), 1, false); }, 4421, Is<UploadLocalHandler>, true},
      {"local modify", [] { return FileEventOf(new FileModifyEvent("/a"), 1, false); }, 4421, Is<UploadLocalHandler>,
       true},
      {"server modify, build 3112", [] { return FileEventOf(new FileModifyEvent("/a"), 1, true); }, 3112,
       Is<DownloadRemoteHandler>, true},
      {"server modify, build 3111", [] { return FileEventOf(new FileModifyEvent("/a"), 1, true); }, 3111,
       Is<DownloadRemoteHandlerV0>, true},
      {"server add, build 3111", [] { return FileEventOf(new FileAddEvent("/a"), 1, true); }, 3111,
       Is<DownloadRemoteHandlerV0>, true},
      {"server remove", [] { return FileEventOf(new FileRemoveEvent("/a"), 1, true); }, 4421, Is<RemoveLocalHandler>,
       true},
      {"local remove", [] { return FileEventOf(new FileRemoveEvent("/a"), 1, false); }, 4421,
       Is<RemoveRemoteHandler>, true},
      {"local rename", [] { return FileEventOf(new FileRenameEvent("/a", "/b"), 1, false); }, 4421,
       Is<RenameRemoteHandler>, true},
      {"server rename", [] { return FileEventOf(new FileRenameEvent("/a", "/b"), 1, true); }, 4421,
       Is<RenameRemoteHandler>, true},
      {"expand", [] { return SyncerEventOf(new ExpandEvent("/d", true), 1); }, 4421, Is<ExpandHandler>, false},
      {"rescan", [] { return SyncerEventOf(new RescanEvent("/d", false), 1); }, 4421, Is<RescanHandler>, false},
      {"three-way merge", [] { return SyncerEventOf(new ThreeWayMergeEvent("/d"), 1); }, 4421,
       Is<ThreeWayMergeHandler>, false},
      {"server expand delete", [] { return FileEventOf(new ExpandDeleteEvent("/d"), 1, true, SFT_DIRECTORY); }, 4421,
       Is<ExpandServerDeleteHandler>, true},
      {"local expand delete", [] { return FileEventOf(new ExpandDeleteEvent("/d"), 1, false, SFT_DIRECTORY); }, 4421,
       Is<ExpandLocalDeleteHandler>, true},
      {"pull", [] { return SyncerEventOf(new PullEvent(3, false), 1); }, 4421, Is<PullEventHandler>, false},
      {"user update", [] { return SyncerEventOf(new UserUpdateEvent(PObject()), 1); }, 4421,
       Is<UpdatePrivilegeHandler>, false},
      {"reload filter", [] { return SyncerEventOf(new ReloadFilterEvent(false), 1); }, 4421,
       Is<ReloadFilterHandler>, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // BuildPipelineHandler is static and needs neither pool nor context, so the chain is inspected
    // without being run. The unique_ptr deletes the chain at the end of each round, and the chain
    // deletes its handlers.
    const std::unique_ptr<PipelineHandler> chain = EventDispatcher::BuildPipelineHandler(c.make(), c.build, NewMainHandler);
    const auto& main = chain->GetHandlers();
    const auto& finally = chain->GetFinallyHandlers();
    // Positions are checked and not just presence, because CallingHandlers walks each list by
    // index: an error from the filter at 0 keeps the main handler at 1 from running, and
    // ErrorHandler runs ahead of UINotifyHandler.
    if (c.is_file_event) {
      ASSERT_EQ(main.size(), 2u);
      EXPECT_TRUE(Is<PreliminaryFilter>(main[0]));
      EXPECT_TRUE(c.is_main(main[1]));
      ASSERT_EQ(finally.size(), 2u);
      EXPECT_TRUE(Is<ErrorHandler>(finally[0]));
      EXPECT_TRUE(Is<UINotifyHandler>(finally[1]));
    } else {
      ASSERT_EQ(main.size(), 1u);
      EXPECT_TRUE(c.is_main(main[0]));
      ASSERT_EQ(finally.size(), 1u);
      EXPECT_TRUE(Is<ErrorHandler>(finally[0]));
    }
  }
}

// Every event type the engine registers has a main handler on both sides,
// so no event the engine makes ends the process.
TEST_F(WorkerPipelineTest, EveryRegisteredEventTypeIsHandled) {
  // One sample for each concrete event type. A newly registered type needs a sample here as well
  // as a main handler, or the comparison of the two sets at the end fails.
  std::vector<EventBase*> samples = {
      new InitEvent(),          new PullEvent(1, false),      new RescanEvent("/", false), new ExpandEvent("/", true),
      new ThreeWayMergeEvent("/"), new ReloadFilterEvent(false), new UserUpdateEvent(PObject()),
      new FileAddEvent("/a"),   new FileModifyEvent("/a"),    new FileRemoveEvent("/a"),
      new FileRenameEvent("/a", "/b"), new ExpandDeleteEvent("/d")};
  std::set<int> handled;
  for (EventBase* sample : samples) {
    EventHandle event(sample);
    for (auto source : {EventBase::SOURCE_LOCAL, EventBase::SOURCE_SERVER}) {
      // The same event is switched from one side to the other, so each of the 12 samples is looked
      // up four times: two sources by two builds, 48 lookups in all.
      event.Get()->SetSource(source);
      for (int build : {3111, 3112}) {
        std::unique_ptr<EventHandler> handler(NewMainHandler(event, build));
        EXPECT_NE(handler, nullptr) << event.ToString().c_str_utf8();
        // One handled combination is enough to put a type in the set, so the set only proves that
        // the type was sampled. The expectation before this line is what demands a handler for all
        // four combinations.
        if (handler != nullptr) handled.insert(event.GetType());
      }
    }
  }
  std::set<int> registered;
  for (const auto& [id, name] : EventSystem::EventTypeTrait::GetMap()) {
    if (id == EventSystem::EventTrait<FileEvent>::type_id || id == EventSystem::EventTrait<UserEvent>::type_id) {
      continue;  // the two families, never an event of their own
    }
    registered.insert(id);
  }
  // Equality checks both directions: a registered type without a sample fails, and so does a
  // sample whose type is not registered.
  EXPECT_EQ(handled, registered);
}

// A main handler recording its run, returning `result` after `body`.
struct Recorder {
  // The two lists run in parallel: seen_errors[i] is the error the context held when the handler
  // named in calls[i] began.
  std::vector<std::string> calls;
  std::vector<int> seen_errors;
};

// Can fail in either of the two ways CallingHandlers has to notice: by returning a code, or by
// storing one in the context while returning 0. With a false filter Handle is never called, so the
// handler leaves no record.
class RecordingHandler : public EventHandler {
 public:
  RecordingHandler(Recorder* recorder, std::string name, int result, bool filter = true, int stored_error = 0)
      : recorder_(recorder), name_(std::move(name)), result_(result), filter_(filter), stored_error_(stored_error) {}
  EventHandler* Clone() const override { return nullptr; }
  bool FilterEvent() override { return filter_; }
  int Handle() override {
    recorder_->calls.push_back(name_);
    // Read before the handler stores its own error, so the entry shows only what earlier handlers
    // left behind.
    recorder_->seen_errors.push_back(GetError());
    if (stored_error_ != 0) SetError(stored_error_);
    return result_;
  }

 private:
  Recorder* recorder_;
  std::string name_;
  int result_;
  bool filter_;
  int stored_error_;
};

// Calls HandleRead directly on a default EventContext. No pool, task or connection is needed,
// because the finally handlers here are recorders and nothing has to take an event out of a pool.
TEST_F(WorkerPipelineTest, MainChainStopsAtItsFirstErrorWhileEveryFinallyHandlerRuns) {
  struct Case {
    const char* name;
    std::vector<std::tuple<const char*, int, bool, int>> main;     // name, result, filter, stored error
    std::vector<std::tuple<const char*, int, bool, int>> finally;  // likewise
    std::vector<std::string> want_calls;
    int want_error;
  };
  // The last row, traced: a returns 0, so the main chain ends without an error. f1 returns -3 and
  // the context takes it. The finally walk does not stop on errors, so f2 still runs, but its -4
  // finds an error already set and is discarded, which leaves -3.
  const Case kCases[] = {
      {"-5 stops the main chain, both finally handlers see it",
       {{"a", -5, true, 0}, {"b", 0, true, 0}},
       {{"f1", 0, true, 0}, {"f2", 0, true, 0}},
       {"a", "f1", "f2"},
       -5},
      {"an error stored with SetError stops the chain after its handler",
       {{"a", 0, true, -7}, {"b", 0, true, 0}},
       {{"f1", 0, true, 0}},
       {"a", "f1"},
       -7},
      {"a skipped handler does not run and the chain goes on",
       {{"a", -5, false, 0}, {"b", 0, true, 0}},
       {{"f1", 0, true, 0}},
       {"b", "f1"},
       0},
      {"two failing finally handlers keep the first code",
       {{"a", 0, true, 0}},
       {{"f1", -3, true, 0}, {"f2", -4, true, 0}},
       {"a", "f1", "f2"},
       -3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    // The chain owns its handlers and they hold a plain pointer to the recorder, so the recorder
    // is declared first and outlives them.
    PipelineHandler chain;
    for (const auto& [name, result, filter, stored] : c.main) {
      chain.AddHandler(new RecordingHandler(&recorder, name, result, filter, stored));
    }
    for (const auto& [name, result, filter, stored] : c.finally) {
      chain.AddFinallyHandler(new RecordingHandler(&recorder, name, result, filter, stored));
    }
    EventContext context;
    chain.HandleRead(context);
    EXPECT_EQ(recorder.calls, c.want_calls);
    EXPECT_EQ(context.GetError(), c.want_error);
  }
}

TEST_F(WorkerPipelineTest, FilterTypeMarks) {
  int type = -13;
  // The type is changed in place: the mark is a bit set in the magnitude and the sign stays
  // negative. 13 with 0x10000 set is 65549, so -13 becomes -65549, and GetRealFilterType takes the
  // mark off again to give back -13.
  EventHandler::SetSystemFilterType(type);
  EXPECT_EQ(type, -65549);
  EXPECT_TRUE(EventHandler::IsSystemFilterType(type));
  EXPECT_FALSE(EventHandler::IsSessionFilterType(type));
  EXPECT_EQ(EventHandler::GetRealFilterType(type), -13);
  // Being system-marked is not enough to be preserved; the type under the mark decides. -65549
  // carries 13 and is not preserved, while -68096 is 65536 + 2560, thus carries 2560, and is.
  EXPECT_FALSE(EventHandler::IsPreserveSystemFilterEvent(-65549));
  EXPECT_TRUE(EventHandler::IsPreserveSystemFilterEvent(-68096));
  int session = -2;
  // The session mark is a different bit, 0x20000, so -2 becomes -131074. The two marks can be told
  // apart and either can be removed to recover the type.
  EventHandler::SetSessionFilterType(session);
  EXPECT_EQ(session, -(0x20000 | 2));
  EXPECT_TRUE(EventHandler::IsSessionFilterType(session));
  EXPECT_EQ(EventHandler::GetRealFilterType(session), -2);
}

// ------------------------------------------------- one pull on this thread

// The download handler is chosen for every event from the connection's
// current build: the task folder's own event is recorded by the handler of
// servers above 3111 and ignored by the older one, and a server upgraded
// between two events is served by the newer handler from the second on.
TEST_F(WorkerPipelineTest, DownloadHandlerFollowsTheConnectionsCurrentBuild) {
  constexpr uint64_t kUpgradedServer = 2;
  ConnectionInfo info;
  info.conn_id = kUpgradedServer;
  info.version_info.build_number = 3111;
  (void)ConnectionManager::getInstance().add(info, ProxyInfo(), TunnelInfo());
  ResumedTask task(601);
  // Moves the task to the connection whose build this test changes. PrepareContext reads the
  // connection id from the registry at each pull, so the edit counts from the next event on.
  task.EditEntry([](Registry::Entry& e) { e.conn_id = kUpgradedServer; });
  ASSERT_EQ(task.db().updateConfigStrByKey("is_admin", "1"), 0);
  auto root_event = [&](uint64_t sync_id) {
    auto* event = new FileModifyEvent("/");
    event->SetSyncId(sync_id);
    event->SetMaxSyncId(sync_id);
    return FileEventOf(event, task.id(), true, SFT_DIRECTORY);
  };
  struct Step {
    int build;
    uint64_t sync_id;           // of the event
    uint64_t want_row_sync_id;  // of "/"; 0: no row
  };
  // Step 1 at build 3111 leaves no row. Step 2 sends the same sync id 8 at 3112 and the row
  // appears with 8. Step 3 goes back to 3111 with id 9 and the row stays at 8, so the choice
  // follows the build in both directions and does not stick to the newer handler.
  for (const Step step : {Step{3111, 8, 0}, Step{3112, 8, 8}, Step{3111, 9, 8}}) {
    SCOPED_TRACE(step.build);
    info.version_info.build_number = step.build;
    // The reload has to come before the pull, as PrepareContext copies the connection into the
    // context then and ProcessEvent takes the build from that copy.
    ASSERT_EQ(ConnectionManager::getInstance().reload(info, ProxyInfo(), TunnelInfo()), 0);
    ASSERT_EQ(task.pool()->PushEvent(root_event(step.sync_id)), 1);
    const auto run = RunOnce(task.pool());
    // Both handlers end with no error and a done event, even the one that ignores it, so the row
    // of "/" is the only thing that tells which of them ran.
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(run->context->GetErrorAction(), ACTION_DONE);
    EXPECT_TRUE(task.pool()->IsEmpty());
    DBFileInfo row;
    const int found = task.db().getEventInfo("/", row);
    EXPECT_EQ(found == 1 ? row.syncID : 0u, step.want_row_sync_id);
  }
}

TEST_F(WorkerPipelineTest, EventOfARemovedTaskIsDoneWithoutAnyHandler) {
  ResumedTask task(602);
  EventManager::EventPool* pool = task.pool();
  ASSERT_EQ(pool->PushEvent(FileEventOf(new FileModifyEvent("/a.txt"), task.id(), false)), 1);
  // Removed after the push, so the event is already waiting when its task disappears. The pool
  // pointer was taken beforehand and is used for the pull. PrepareContext then finds no entry and
  // DropEvent marks the event done, which empties the pool.
  Registry::getInstance().Remove(task.id());
  bool ran = false;
  const auto run = RunOnce(pool, Always([&](EventHandler&) {
                             ran = true;
                             return 0;
                           }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(pool->IsEmpty());
  // No chain was built: nothing decided an outcome.
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_DEFAULT);
  // The single handler is the EventDispatcher from GetPipeline. ProcessEvent would have appended a
  // PipelineHandler as the second.
  EXPECT_EQ(run->pipeline->GetHandlers().size(), 1u);
}

TEST_F(WorkerPipelineTest, EmptyPoolPausesWithoutTouchingTheContext) {
  ResumedTask task(603);
  const auto start = Clock::now();
  const auto run = RunOnce(task.pool());
  // The pause is kEmptyPoolPauseMs, 100 ms, when no event leaves work meanwhile; the bound of 90
  // leaves 10 ms for timer inaccuracy.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_FALSE(run->context->GetEvent());
  EXPECT_EQ(run->pipeline->GetHandlers().size(), 1u);
}

// ------------------------------------------- the framework on its threads

// The engine's scheduler over the engine's pools: 3 workers and its 3
// background threads, main handlers by task from the test's table.
class PipelineThreadsTest : public WorkerPipelineTest {
 protected:
  // The order counts: pools are taken out first, which waits for their running workers, and only
  // then is the scheduler stopped and joined. The scheduler is null if the test ended before
  // Start.
  void TearDown() override {
    RemoveChannels();
    if (scheduler_ != nullptr) {
      (void)scheduler_->Stop();
      (void)scheduler_->Join();
    }
  }
  // Tasks live until after TearDown, so their pools outlive the scheduler.
  ResumedTask& NewTask(uint64_t sess_id) {
    // Each task is on the heap, so the returned reference stays valid when a later NewTask makes
    // the vector grow.
    tasks_.push_back(std::make_unique<ResumedTask>(sess_id));
    return *tasks_.back();
  }
  // Starts the scheduler with the main handlers of each task: for its file
  // events, and for its syncer events too when `syncer_events`; the others
  // get the engine's table.
  void Start(std::map<uint64_t, LambdaHandler::Body> bodies, bool syncer_events = false) {
    // The bodies are captured by copy because the parameter is gone once Start returns, while the
    // hooks' factories go on making handlers on worker threads. What a body itself captures by
    // reference must outlive RemoveChannels. A task without a body makes at() throw.
    scheduler_ = std::make_unique<EventScheduler>(
        3, WorkerPipelineHooks([bodies, syncer_events](const EventHandle& event, int build) -> EventHandler* {
          const bool is_file = event.GetTypeGroup() == EventSystem::EventTrait<FileEvent>::type_id;
          if (!is_file && !syncer_events) return NewMainHandler(event, build);
          return new LambdaHandler(bodies.at(event.GetSession()));
        }));
    ASSERT_EQ(scheduler_->Run(), 0);
  }
  // Both pools of the task join the scheduler.
  void Join(const ResumedTask& task) {
    ASSERT_EQ(scheduler_->AddSessionSyncProcess(task.id()), 0);
    ASSERT_EQ(scheduler_->AddSessionBackgroundProcess(task.id()), 0);
    joined_.push_back(task.id());
  }
  // Waits for the tasks' running workers and takes their pools out; the
  // test body calls it before its handlers' state goes out of scope.
  void RemoveChannels() {
    for (uint64_t id : joined_) {
      (void)scheduler_->RemoveSessionSyncProcess(id);
      (void)scheduler_->RemoveSessionBackgroundProcess(id);
    }
    // Clearing the list makes a second call harmless: tests call this at their end and TearDown
    // calls it again.
    joined_.clear();
  }

  // Members are destroyed in reverse order, so the scheduler goes before the tasks whose pools it
  // worked on.
  std::vector<std::unique_ptr<ResumedTask>> tasks_;
  std::unique_ptr<EventScheduler> scheduler_;
  std::vector<uint64_t> joined_;
};

// Counts handlers running at once.
struct Concurrency {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> handled{0};
  void Enter() {
    // Raises `most` to this thread's count without losing a higher one. A failed exchange reloads
    // `seen`: if threads holding 2 and 3 race and 3 is stored first, the thread with 2 sees 3 and
    // leaves the loop.
    const int now = ++running;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
  }
  void Leave() {
    // Lowered before `handled` rises, so a handler counted as handled is no longer counted as
    // running.
    --running;
    ++handled;
  }
};

TEST_F(PipelineThreadsTest, FileEventsOfOneTaskRunInParallelAndSyncerEventsOneAtATime) {
  ResumedTask& task = NewTask(610);
  Concurrency files;
  Concurrency syncer;
  // A file handler waits until all three workers hold one of the task's
  // events; a syncer handler stays a while to give a second one the chance
  // to overlap.
  Start({{task.id(), [&](EventHandler& handler) {
            // One body serves both pools, as Start was told to hand it syncer events too; the type
            // group says which counter the event belongs to.
            const bool is_file = handler.GetContext().GetEvent().GetTypeGroup() ==
                                 EventSystem::EventTrait<FileEvent>::type_id;
            Concurrency& kind = is_file ? files : syncer;
            kind.Enter();
            if (is_file) {
              (void)WaitFor([&] { return files.most.load() >= 3; }, 5000);
            } else {
              std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            kind.Leave();
            handler.SetErrorAction(ACTION_DONE);
            return 0;
          }}},
        true);
  Join(task);
  SyncerEventManager::EventPool* syncer_pool = SyncerEventManager::GetInstance()->GetEventPool(task.id());

  // Six different paths, because the pool keeps events of one path apart: events sharing a path
  // could not fill three workers at once.
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(task.pool()->PushEvent(
                  FileEventOf(new FileModifyEvent(ustring("/f" + std::to_string(i))), task.id(), false)),
              1);
  }
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(syncer_pool->PushEvent(SyncerEventOf(new UserUpdateEvent(PObject()), task.id())), 1);
  }
  // The syncer count is only a lower bound, since the task's own merge can be in that pool and
  // would pass through the same body.
  ASSERT_TRUE(WaitFor([&] { return files.handled.load() == 6 && syncer.handled.load() >= 4; }));
  // The first three file handlers wait for each other; after that `most` is already 3 and the
  // other three pass without waiting. With three workers it cannot go higher. The syncer events
  // reach only 1 although three background threads are there.
  EXPECT_EQ(files.most.load(), 3);
  EXPECT_EQ(syncer.most.load(), 1);
  // `handled` rises inside the main handler, before the finally chain lets the event leave its
  // pool, so the pool may empty a little later.
  EXPECT_TRUE(WaitFor([&] { return task.pool()->IsEmpty(); }));
  RemoveChannels();
}

TEST_F(PipelineThreadsTest, RedoneFileEventComesBackAfterItsDelayWhileOtherTasksFlow) {
  ResumedTask& slow = NewTask(611);
  ResumedTask& busy = NewTask(612);
  std::mutex mutex;
  std::vector<Clock::time_point> slow_visits;  // guarded by mutex
  std::atomic<int> busy_done{0};
  Clock::time_point busy_finished;  // guarded by mutex
  Start({{slow.id(),
          [&](EventHandler&) {
            std::lock_guard<std::mutex> guard(mutex);
            slow_visits.push_back(Clock::now());
            // The first visit goes back through the error table's redo.
            return slow_visits.size() == 1 ? -10000 : 0;
          }},
         {busy.id(), [&](EventHandler&) {
            // The increment is atomic, so exactly one handler sees 30 and the finish time is
            // written once.
            if (++busy_done == 30) {
              std::lock_guard<std::mutex> guard(mutex);
              busy_finished = Clock::now();
            }
            return 0;
          }}});
  Join(slow);
  Join(busy);

  ASSERT_EQ(slow.pool()->PushEvent(FileEventOf(new FileModifyEvent("/locked"), slow.id(), false)), 1);
  // The busy events are pushed only after the first visit. Otherwise they could all finish before
  // the redo wait began, and the comparison of times would not show that the wait holds up nobody.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(mutex);
    return slow_visits.size() == 1;
  }));
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(busy.pool()->PushEvent(
                  FileEventOf(new FileModifyEvent(ustring("/b" + std::to_string(i))), busy.id(), false)),
              1);
  }
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> guard(mutex);
    return slow_visits.size() == 2;
  }));
  ASSERT_TRUE(WaitFor([&] { return slow.pool()->IsEmpty() && busy.pool()->IsEmpty(); }));
  RemoveChannels();
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(busy_done.load(), 30);
  // The other task finished while the redone event waited in its pool.
  EXPECT_LT(busy_finished, slow_visits[1]);
  // The first time is taken inside the handler, before ErrorHandler puts the event back, so the
  // measured gap covers the whole delay plus that step. 50 ms are allowed for inaccuracy.
  EXPECT_GE(slow_visits[1] - slow_visits[0], std::chrono::milliseconds(ErrorHandler::kRedoDelayMs - 50));
}

TEST_F(PipelineThreadsTest, WorkerReportsShowAStreamingHandlerAndAnIdleOne) {
  ResumedTask& streaming = NewTask(620);
  ResumedTask& idle = NewTask(621);
  constexpr uint64_t kFileBytes = 8 << 20;
  const std::string file = streaming.entry().local_path.c_str_utf8() + std::string("/big.bin");
  // The comma expression creates the file through a temporary stream and then yields its path, so
  // the file exists when resize_file extends it to 8 MiB (8388608 bytes).
  std::filesystem::resize_file((std::ofstream(file), file), kFileBytes);
  platform::sockets::Handle sender = platform::sockets::kInvalid;
  platform::sockets::Handle receiver = platform::sockets::kInvalid;
  // The streaming handler sends into one end and this thread reads the other, so the test decides
  // how far the upload gets: once reading stops, the socket buffers fill and the sender blocks.
  ASSERT_EQ(platform::sockets::MakeConnectedPair(&sender, &receiver), 0);

  std::atomic<bool> release_idle{false};
  // Starts at 1 so that the later check for 0 can only pass once Send has returned and stored its
  // result.
  std::atomic<int> send_result{1};
  Start({{streaming.id(),
          [&](EventHandler& handler) {
            handler.SetWorkingType(W_TYPE_UPLOAD);
            Channel channel(8192);
            if (channel.Open(sender, false) != 0) return -1;
            PObject message;
            PObject::binary_type content;
            content.length = kFileBytes;
            content.path = ustring(file);
            // The content is given as a path and a length, so the bytes are streamed from the file
            // while the message is sent.
            message["file"]["file"]["data"] = content;
            send_result = handler.GetContext().GetStream().Send(channel, message);
            return 0;
          }},
         {idle.id(), [&](EventHandler&) {
            (void)WaitFor([&] { return release_idle.load(); });
            return 0;
          }}});
  Join(streaming);
  Join(idle);
  ASSERT_EQ(idle.pool()->PushEvent(FileEventOf(new FileModifyEvent("/waiting.txt"), idle.id(), false)), 1);
  ASSERT_EQ(streaming.pool()->PushEvent(FileEventOf(new FileModifyEvent("/big.bin"), streaming.id(), false)), 1);

  // Read a little, then look at the reports while the sender is blocked.
  std::vector<char> buffer(64 << 10);
  int64_t received = 0;
  // Stops after at least 64 KiB, enough to know that the transfer is under way while most of the 8
  // MiB is still unsent.
  while (received < static_cast<int64_t>(buffer.size())) {
    const long n = platform::sockets::Receive(receiver, buffer.data(), buffer.size());
    ASSERT_GT(n, 0);
    received += n;
  }
  cat::SharedPointer<WorkerStatus> upload;
  cat::SharedPointer<WorkerStatus> waiting;
  // Polled, because the workers update their reports on their own threads. The upload is taken
  // only once it shows sent bytes, and the shared pointers keep both reports after the list is
  // gone.
  ASSERT_TRUE(WaitFor([&] {
    for (const cat::SharedPointer<WorkerStatus>& status : scheduler_->GetWorkingStatus()) {
      if (status.Get() == nullptr) continue;
      if (status->GetSessionId() == streaming.id() && status->GetSentBytes() > 0) upload = status;
      // The idle task's own merge of "/" may hold a background worker too.
      if (status->GetSessionId() == idle.id() && status->GetPath() == ustring("/waiting.txt")) waiting = status;
    }
    return upload.Get() != nullptr && waiting.Get() != nullptr;
  }));
  EXPECT_EQ(upload->GetWorkingType(), W_TYPE_UPLOAD);
  EXPECT_EQ(upload->GetPath(), ustring("/big.bin"));
  EXPECT_EQ(upload->GetTotalSize(), kFileBytes);
  EXPECT_LT(upload->GetSentBytes(), kFileBytes);
  EXPECT_EQ(upload->GetBitRate(), 0u);
  // The idle handler never calls SetWorkingType, so the type stays at none, while the path is
  // already reported from its event.
  EXPECT_EQ(waiting->GetWorkingType(), W_TYPE_NONE);
  EXPECT_EQ(waiting->GetPath(), ustring("/waiting.txt"));
  EXPECT_EQ(waiting->GetSentBytes(), 0u);
  EXPECT_EQ(waiting->GetTotalSize(), 0u);

  // The rest of the message, up to the sender's close.
  for (;;) {
    // Draining is needed for the handler to end: a sender left blocked would keep its worker busy,
    // and RemoveChannels waits for running workers. A result of 0 means that the other end has
    // closed.
    const long n = platform::sockets::Receive(receiver, buffer.data(), buffer.size());
    if (n <= 0) break;
    received += n;
  }
  // More than the file's size, because the message's own encoding travels along with the content.
  EXPECT_GT(received, static_cast<int64_t>(kFileBytes));
  EXPECT_EQ(send_result.load(), 0);
  // Set before waiting for the pools, since the idle event leaves its pool only after its handler
  // returns.
  release_idle = true;
  ASSERT_TRUE(WaitFor([&] { return idle.pool()->IsEmpty() && streaming.pool()->IsEmpty(); }));
  RemoveChannels();
  (void)platform::sockets::Close(receiver);
}

}  // namespace
