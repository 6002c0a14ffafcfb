// The three-way merge handler through the real pipeline (dispatcher,
// context, error policy) and driven directly, for a task on a connection
// to the stand-in NAS over TLS on loopback: the stand-in's own "list",
// "query_node" and "get_max_sync_id" answer, its store receives the
// uploads, and its export is compared with the local folder.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/handlers/folder-scan-support.h"
#include "client/core/handlers/three-way-merge-handler.h"
#include "client/core/handlers/dispatch-table.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/file/file.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

constexpr uint64_t kView = 1;

// What one merge handed to its handlers, by kind.
struct MergeCounts {
  int first = 0;
  int between = 0;
  int final = 0;
  std::multiset<std::string> between_paths;
};

class ThreeWayMergeHandlerTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7381;

  void SetUp() override {
    StandinTest::SetUp();
    Connect(4421);
  }

  void TearDown() override {
    task_.reset();
    StandinTest::TearDown();
  }

  // (Re)makes the task on a connection of server build `build`.
  void Connect(int32_t build, SyncDirection direction = ONE_WAY_UPLOAD, const char* remote_path = "/") {
    task_.reset();
    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConnId, build), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([&](Registry::Entry& entry) {
      entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
      entry.config_path = ustring(dir_.path("config"));
      entry.remote_path = remote_path;
      entry.view_id = kView;
      entry.sync_direction = direction;
      entry.sync_mode = false;
    });
    root_ = task_->entry().local_path.str();
    fs::create_directories(task_->entry().config_path.str() + "/db/sign");
    fs::create_directories(task_->entry().working_dir.str());
  }

  std::string Local(const std::string& path) const { return root_ + path; }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(Local(path)).parent_path());
    std::ofstream(Local(path), std::ios::trunc) << text;
  }

  SyncerEventManager::EventPool* SyncerPool() { return SyncerEventManager::GetInstance()->GetEventPool(kTask); }

  // The queued syncer events of the task (merge events recorded as scan
  // paths are not among them).
  std::vector<EventHandle> Queued() { return SyncerPool()->Snapshot(); }

  // Runs the task's pools through the pipeline until both are idle:
  // file events first, then syncer events. Merge events are counted.
  MergeCounts RunUntilIdle() {
    MergeCounts counts;
    const MainHandlerFactory factory = [&counts](const EventHandle& event, int build) -> EventHandler* {
      if (event.GetType() == EventSystem::EventTrait<ThreeWayMergeEvent>::type_id) {
        const PObject& content = static_cast<const UserEvent*>(event.Get())->GetContent();
        if (content["first"].asBool()) {
          ++counts.first;
        } else if (content["final"].asBool()) {
          ++counts.final;
        } else {
          ++counts.between;
          counts.between_paths.insert(content["path"].asString().str());
        }
      }
      return NewMainHandler(event, build);
    };
    for (int step = 0; step < 5000; ++step) {
      if (EventManager::getInstance().GetTotalEventCount(kTask) > 0) {
        RunOnce(task_->pool(), factory);
        continue;
      }
      SyncerEventManager::EventPool* syncer = SyncerPool();
      if (syncer->GetSize() > 0 || syncer->GetScanCount() > 0) {
        RunOnce(syncer, factory);
        continue;
      }
      return counts;
    }
    ADD_FAILURE() << "the task did not become idle";
    return counts;
  }

  // Handles `event` with a new ThreeWayMergeHandler on a context of its
  // own, outside the pipeline; the context keeps the event as changed.
  struct Direct {
    EventContext context;
    std::atomic<int> abort_flag{0};
  };
  // Binds `handler` to a context of the task holding `event`.
  void Bind(Direct& run, EventBase* event, ThreeWayMergeHandler& handler) {
    event->SetSession(kTask);
    BindHandle(run, EventHandle(event), handler);
  }
  // The same for an event handed out by a pool (its channel kept).
  void BindHandle(Direct& run, const EventHandle& event, ThreeWayMergeHandler& handler) {
    Registry::Entry entry;
    EXPECT_TRUE(Registry::getInstance().Find(kTask, entry));
    Connection conn;
    EXPECT_GE(ConnectionManager::getInstance().get(entry.conn_id, conn), 0);
    run.context.SetEvent(event);
    run.context.SetEntry(entry);
    run.context.SetConnection(conn);
    run.context.SetAbortFlag(&run.abort_flag);
    run.context.Update();
    handler.SetContext(run.context);
  }
  int HandleDirect(Direct& run, EventBase* event) {
    ThreeWayMergeHandler handler;
    Bind(run, event, handler);
    return handler.Handle();
  }

  static PObject ContentOf(const EventHandle& event) {
    return static_cast<const UserEvent*>(event.Get())->GetContent();
  }

  static ThreeWayMergeEvent* FirstEvent(const char* path) {
    auto* event = new ThreeWayMergeEvent(ustring(path));
    event->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_FIRST);
    event->GetContent()["first"] = true;
    event->GetContent()["merge_mode"] = true;
    return event;
  }

  static ThreeWayMergeEvent* FinalEvent(const char* path) {
    auto* event = new ThreeWayMergeEvent(ustring(path));
    event->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_FINAL);
    event->GetContent()["final"] = true;
    return event;
  }

  // The queued merge events that are final.
  std::vector<PObject> QueuedFinals() {
    std::vector<PObject> finals;
    for (const EventHandle& event : Queued()) {
      if (event.GetType() != EventSystem::EventTrait<ThreeWayMergeEvent>::type_id) continue;
      const PObject content = ContentOf(event);
      if (content["final"].asBool()) finals.push_back(content);
    }
    return finals;
  }

  uint64_t Requests(const std::string& action) {
    const auto snapshot = Counts();
    auto it = snapshot.requests.find(action);
    return it == snapshot.requests.end() ? 0 : it->second;
  }

  uint64_t ServerMaxId(const std::string& path) {
    uint64_t max_id = 0;
    EXPECT_EQ(server_->storage().MaxId(kView, path, &max_id), 0);
    return max_id;
  }

  // The stand-in's view, exported, differs from the local folder in
  // nothing but the working folder: diff's output, empty when equal.
  std::string DiffExport() {
    const std::string out = dir_.path("export");
    fs::remove_all(out);
    std::string error;
    EXPECT_EQ(server_->storage().Export(kView, out, &error), 0) << error;
    platform::ProgramResult diff;
    EXPECT_EQ(platform::RunProgram({"diff", "-r", "-x", EventContext::WORKING_DIRECTORY, root_, out}, "", &diff), 0);
    return diff.exit_code == 0 ? std::string() : diff.out + diff.err + " (exit " + std::to_string(diff.exit_code) + ")";
  }

  std::string Sqlite(const std::string& sql) {
    platform::ProgramResult run;
    EXPECT_EQ(platform::RunProgram({"sqlite3", task_->db_file(), sql}, "", &run), 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  void WriteState(const std::string& text) { std::ofstream(dir_.path() + "/state.conf", std::ios::trunc) << text; }

  std::unique_ptr<ResumedTask> task_;
  std::string root_;
};

// ---------------------------------------------------------------- the flow

TEST_F(ThreeWayMergeHandlerTest, NewTaskBacksUpTheTreeItFindsOneFolderPerEvent) {
  LARKSPAN_REQUIRE_PROGRAM("diff");
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Write("/top file.txt", "top");
  Write("/a b/ü ñ.txt", "unicode");
  Write("/a b/'%_x/deep 'q'.txt", "deep");
  Write("/a b/'%_x/100%_.bin", std::string(70000, 'z'));
  Write("/c/é/three/leaf.txt", "leaf");
  fs::create_directories(Local("/empty dir"));
  int local_folders = 1;
  for (const auto& item : fs::recursive_directory_iterator(root_)) {
    if (item.is_directory() && item.path().string().find(EventContext::WORKING_DIRECTORY) == std::string::npos) {
      ++local_folders;
    }
  }

  const MergeCounts counts = RunUntilIdle();
  EXPECT_EQ(counts.first, 1);
  EXPECT_EQ(counts.between, local_folders) << ::testing::PrintToString(counts.between_paths);
  EXPECT_EQ(counts.final, 1);
  EXPECT_EQ(DiffExport(), "");
  EXPECT_FALSE(fs::exists(dir_.path("export") + "/" + EventContext::WORKING_DIRECTORY))
      << "the engine's working folder is never backed up";
  EXPECT_EQ(Sqlite("SELECT count(*) FROM scan_path_table;"), "0\n");
  // An upload-only task keeps no pull position.
  uint64_t sync_id = 99;
  ASSERT_EQ(task_->db().getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 0u);
  EXPECT_EQ(Requests("get_max_sync_id"), 0u);
}

TEST_F(ThreeWayMergeHandlerTest, TwoWayRootMergeStoresTheMaxSyncIdOfItsStart) {
  LARKSPAN_REQUIRE_PROGRAM("diff");
  uint64_t node_id = 0;
  ASSERT_EQ(server_->storage().MakeFolder(kView, "backup", &node_id), 0);
  nas::FileVersion elsewhere;
  ASSERT_EQ(server_->storage().PutVersion(kView, "other/x.txt", "x", 1000, &elsewhere), 0);
  Connect(4421, TWO_WAY, "/backup");
  const uint64_t at_start = ServerMaxId("backup");
  ASSERT_GT(at_start, 0u);
  Write("/f.txt", "f");
  Write("/d/g.txt", "g");

  const MergeCounts counts = RunUntilIdle();
  EXPECT_EQ(counts.final, 1);
  EXPECT_GT(ServerMaxId("backup"), at_start) << "the uploads made newer ids";
  uint64_t sync_id = 0;
  ASSERT_EQ(task_->db().getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, at_start);
  EXPECT_EQ(Requests("get_max_sync_id"), 1u);
  EXPECT_EQ(Requests("query_node") >= 1, true);
  nas::FileVersion uploaded;
  EXPECT_EQ(server_->storage().Latest(kView, "backup/d/g.txt", &uploaded), 0);
}

TEST_F(ThreeWayMergeHandlerTest, OldServerSkipsTheMergeAndFreesItsScanPath) {
  // (The protocol client refuses to talk to builds between 3999 and its
  // own minimum, so the merging side is shown with the stand-in's own.)
  for (const int32_t build : {3999, 4421}) {
    SCOPED_TRACE(build);
    Faults("build=" + std::to_string(build) + "\n");
    Connect(build);
    Write("/f.txt", "f");
    const uint64_t lists = Requests("list") + Requests("query_node");
    const MergeCounts counts = RunUntilIdle();
    EXPECT_EQ(counts.first, 1);
    EXPECT_EQ(Sqlite("SELECT count(*) FROM scan_path_table;"), "0\n");
    if (build == 3999) {
      EXPECT_EQ(counts.between + counts.final, 0);
      EXPECT_EQ(Requests("list") + Requests("query_node"), lists) << "nothing listed";
    } else {
      EXPECT_EQ(counts.final, 1);
      EXPECT_GT(Requests("list") + Requests("query_node"), lists);
    }
  }
}

// ------------------------------------------------------------ one event

TEST_F(ThreeWayMergeHandlerTest, FirstEventPushesOneFinalEventEvenWhenRetried) {
  Connect(4421, TWO_WAY);
  nas::FileVersion version;
  ASSERT_EQ(server_->storage().PutVersion(kView, "s.txt", "s", 1000, &version), 0);
  const uint64_t max_id = ServerMaxId("");

  Direct run;
  ASSERT_EQ(HandleDirect(run, FirstEvent("/")), 0);
  PObject content = ContentOf(run.context.GetEvent());
  EXPECT_TRUE(content["finish_ready"].asBool());
  std::vector<PObject> finals = QueuedFinals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0]["sync_id"].asUInt64(), max_id);
  EXPECT_EQ(Requests("query_node"), 1u) << "the root entry alone; no super node for remote path /";

  // The same event again, as the error policy would give it back.
  auto* retried = static_cast<ThreeWayMergeEvent*>(run.context.GetEvent().Get()->Clone());
  Direct again;
  ASSERT_EQ(HandleDirect(again, retried), 0);
  EXPECT_EQ(QueuedFinals().size(), 1u);
  EXPECT_EQ(Requests("get_max_sync_id"), 1u);

  // A merge of a subfolder keeps the pull position out of it.
  SyncerPool()->Clear();
  Direct sub;
  ASSERT_EQ(HandleDirect(sub, FirstEvent("/a")), 0);
  finals = QueuedFinals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_FALSE(finals[0].hasMember("sync_id"));
  EXPECT_EQ(Requests("get_max_sync_id"), 1u);
}

TEST_F(ThreeWayMergeHandlerTest, FirstEventWithoutRootOnlyComparesTheFolderItself) {
  Write("/d/x.txt", "x");
  Direct run;
  ASSERT_EQ(HandleDirect(run, FirstEvent("/d")), 0);
  std::vector<std::string> betweens;
  for (const EventHandle& event : Queued()) {
    const PObject content = ContentOf(event);
    if (content["final"].asBool()) continue;
    betweens.push_back(content["path"].asString().str());
    EXPECT_FALSE(content["root_only"].asBool());
    EXPECT_TRUE(content["merge_mode"].asBool());
  }
  EXPECT_EQ(betweens, std::vector<std::string>{"/d"}) << "the folder, queued for its children";
  EXPECT_EQ(task_->pool()->GetLocalEventCount(), 1u) << "the folder's own upload";
}

TEST_F(ThreeWayMergeHandlerTest, FinalEventWaitsForServerEventsThenStoresTheSyncId) {
  for (const SyncDirection direction : {TWO_WAY, ONE_WAY_UPLOAD}) {
    SCOPED_TRACE(direction);
    Connect(4421, direction);
    ASSERT_EQ(task_->db().setSyncId(5), 0);
    auto* pending = new FileAddEvent("/pending.txt");
    EventManager::getInstance().PushServerEvent(FileEventOf(pending, kTask, true));
    ThreeWayMergeEvent* final_event = FinalEvent("/");
    final_event->GetContent()["sync_id"] = uint64_t{77};
    Direct waiting;
    EXPECT_EQ(HandleDirect(waiting, final_event->Clone()), ERR_INT);

    EventManager::getInstance().ClearSessionEventPool(kTask);
    Direct done;
    EXPECT_EQ(HandleDirect(done, final_event), 0);
    uint64_t sync_id = 0;
    ASSERT_EQ(task_->db().getSyncId(sync_id), 0);
    EXPECT_EQ(sync_id, direction == TWO_WAY ? 77u : 5u);
  }
}

// The final step waits for the task's server events without holding the
// task's syncer slot: its pool keeps the event aside, and the done of the
// last pending server event (or its being given up on) queues it again at
// once instead of a retry delay later.
TEST_F(ThreeWayMergeHandlerTest, FinalEventIsQueuedAgainOnceTheLastServerEventSettles) {
  struct Case {
    const char* name;
    bool given_up;
  };
  const Case kCases[] = {{"the server event is done", false}, {"the server event is given up on", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Connect(4421, TWO_WAY);
    auto* pending = new FileAddEvent("/pending.txt");
    if (c.given_up) pending->SetErrorCount(EventManager::kServerEventTryLimit);
    EventManager::getInstance().PushServerEvent(FileEventOf(pending, kTask, true));
    EventHandle server_event;
    ASSERT_EQ(task_->pool()->PullEvent(server_event), 1);  // in a worker's hands
    SyncerEventManager::EventPool* syncer = SyncerPool();
    syncer->Clear();
    ThreeWayMergeEvent* final_event = FinalEvent("/");
    final_event->SetSession(kTask);
    ASSERT_EQ(syncer->PushEvent(EventHandle(final_event)), 1);
    EventHandle handed;
    ASSERT_EQ(syncer->PullEvent(handed), 1);
    handed.AttachEventChannel(syncer);

    Direct waiting;
    {
      ThreeWayMergeHandler handler;
      BindHandle(waiting, handed, handler);
      EXPECT_EQ(handler.Handle(), ERR_INT);
    }
    EXPECT_EQ(waiting.context.GetErrorAction(), ACTION_KEPT);
    EXPECT_EQ(syncer->GetDelayedEventCount(), 1u);
    EXPECT_EQ(syncer->GetSize(), 0u);

    if (c.given_up) {
      ASSERT_EQ(task_->pool()->RedoEventAfter(server_event, 600000), 1);
    } else {
      ASSERT_EQ(task_->pool()->DoneEvent(server_event), 1);
    }
    EXPECT_EQ(syncer->GetDelayedEventCount(), 0u);
    EventHandle again;
    ASSERT_EQ(syncer->PullEvent(again), 1);
    EXPECT_EQ(again.GetId(), handed.GetId());
    again.AttachEventChannel(syncer);
    Direct done;
    {
      ThreeWayMergeHandler handler;
      BindHandle(done, again, handler);
      EXPECT_EQ(handler.Handle(), 0);
    }
    EventManager::getInstance().ClearSessionEventPool(kTask);
  }
}

// A merge of a folder below the first waits while the task's tree holds
// more file events than the workers could take soon: its pool keeps it
// aside, it lists nothing and files nothing, and once the tree is back
// under the limit the same event merges the folder. The first event of a
// merge is never held back (it queues the merge's final step).
TEST_F(ThreeWayMergeHandlerTest, AFolderBelowTheFirstWaitsWhileTheTreeHoldsTooManyFileEvents) {
  Write("/sub/new.txt", "new");
  EventManager& events = EventManager::getInstance();
  for (size_t i = 0; i <= ThreeWayMergeHandler::kMaxWaitingFileEvents; ++i)
    events.PushLocalEvent(FileEventOf(new FileAddEvent(ustring("/backlog/f" + std::to_string(i))), kTask, false));
  const size_t backlog = events.GetTotalEventCount(kTask);
  ASSERT_GT(backlog, ThreeWayMergeHandler::kMaxWaitingFileEvents);

  SyncerEventManager::EventPool* syncer = SyncerPool();
  syncer->Clear();
  auto* between = new ThreeWayMergeEvent(ustring("/sub"));
  between->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN);
  between->GetContent()["merge_mode"] = true;
  between->SetSession(kTask);
  ASSERT_EQ(syncer->PushEvent(EventHandle(between)), 1);
  EventHandle handed;
  ASSERT_EQ(syncer->PullEvent(handed), 1);
  handed.AttachEventChannel(syncer);
  Direct waiting;
  {
    ThreeWayMergeHandler handler;
    BindHandle(waiting, handed, handler);
    EXPECT_EQ(handler.Handle(), ERR_INT);
  }
  EXPECT_EQ(waiting.context.GetErrorAction(), ACTION_KEPT);
  EXPECT_EQ(syncer->GetDelayedEventCount(), 1u);
  EXPECT_EQ(events.GetTotalEventCount(kTask), backlog) << "the waiting merge filed events";

  // The first event goes on whatever the backlog.
  Direct first;
  EXPECT_EQ(HandleDirect(first, FirstEvent("/")), 0);
  EXPECT_NE(first.context.GetErrorAction(), ACTION_KEPT);

  events.ClearSessionEventPool(kTask);
  syncer->ReleaseDelayed();
  EventHandle again;
  ASSERT_EQ(syncer->PullEvent(again), 1);
  EXPECT_EQ(again.GetId(), handed.GetId());
  again.AttachEventChannel(syncer);
  Direct done;
  {
    ThreeWayMergeHandler handler;
    BindHandle(done, again, handler);
    EXPECT_EQ(handler.Handle(), 0);
  }
  EXPECT_EQ(events.GetTotalEventCount(kTask), 1u) << "the folder's new file was not filed once";
  EventManager::getInstance().ClearSessionEventPool(kTask);
}

// A server event that failed kServerEventTryLimit times is retried on its
// own from then on: the merge's final step no longer waits for it, as the
// pull does not, so one server file that can never be placed does not hold
// the task's merge (and its pulls, rescans and expands) back for ever.
TEST_F(ThreeWayMergeHandlerTest, FinalEventDoesNotWaitForAServerEventGivenUpOn) {
  Connect(4421, TWO_WAY);
  ASSERT_EQ(task_->db().setSyncId(5), 0);
  auto* stuck = new FileAddEvent("/stuck.txt");
  stuck->SetErrorCount(EventManager::kServerEventTryLimit);
  EventManager::getInstance().PushServerEvent(FileEventOf(stuck, kTask, true));
  EventHandle out;
  ASSERT_EQ(task_->pool()->PullEvent(out), 1);
  ASSERT_EQ(task_->pool()->RedoEventAfter(out, 600000), 1);
  ASSERT_EQ(EventManager::getInstance().GetServerEventCount(kTask), 1u) << "still in the task";
  ThreeWayMergeEvent* final_event = FinalEvent("/");
  final_event->GetContent()["sync_id"] = uint64_t{77};
  Direct run;
  EXPECT_EQ(HandleDirect(run, final_event), 0);
  uint64_t sync_id = 0;
  ASSERT_EQ(task_->db().getSyncId(sync_id), 0);
  EXPECT_EQ(sync_id, 77u);
  EventManager::getInstance().ClearSessionEventPool(kTask);
}

TEST_F(ThreeWayMergeHandlerTest, ServerErrorsOfTheTwoRequests) {
  struct Case {
    const char* name;
    std::string faults;
    int want_max_sync_id;
    int want_super_node;
  };
  const Case kCases[] = {
      {"0x7000 is a system error", "error.get_max_sync_id=0x7000\nerror.query_node=0x7000\n", ERR_SYS, ERR_SYS},
      {"access denied is converted",
       "error.get_max_sync_id=" + std::to_string(SPROTO_ERR_ACCESS_DENY) +
           "\nerror.query_node=" + std::to_string(SPROTO_ERR_ACCESS_DENY) + "\n",
       ERR_PERMISS, ERR_PERMISS},
      {"an answer without super node is malformed", "omit.query_node=super_node\n", 0, ERR_SYS},
  };
  Connect(4421, TWO_WAY, "/backup");
  uint64_t node_id = 0;
  ASSERT_EQ(server_->storage().MakeFolder(kView, "backup", &node_id), 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Faults(c.faults);
    Direct run;
    ThreeWayMergeHandler handler;
    Bind(run, FirstEvent("/"), handler);
    uint64_t max_id = 123;
    EXPECT_EQ(handler.GetMaxSyncId(max_id), c.want_max_sync_id);
    if (c.want_max_sync_id != 0) {
      EXPECT_EQ(max_id, 123u);
    }
    EXPECT_EQ(handler.UpdateSuperNode(), c.want_super_node);
  }
  // A failed max sync id leaves the final event without one; the merge goes on.
  Faults("error.get_max_sync_id=0x7000\n");
  Direct run;
  EXPECT_EQ(HandleDirect(run, FirstEvent("/")), 0);
  const std::vector<PObject> finals = QueuedFinals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_FALSE(finals[0].hasMember("sync_id"));
}

TEST_F(ThreeWayMergeHandlerTest, SuperNodeIsKeptAsJsonAndComparedAsText) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Connect(4421, TWO_WAY, "/backup");
  uint64_t node_id = 0;
  ASSERT_EQ(server_->storage().MakeFolder(kView, "backup", &node_id), 0);
  WriteState("super_node / uid=0 gid=0 mode=0x755 acl=say \"hi\" \\ 'there'\n");
  // A recorded server item, pushed again when the privileges change.
  DBFileInfo record;
  record.path = "/rec.txt";
  record.syncID = 3;
  record.maxSyncID = 3;
  record.fileType = DBFileInfo::FT_REGULAR_FILE;
  ASSERT_EQ(task_->db().setEventInfo(record), 0);

  ThreeWayMergeHandler handler;
  Direct run;
  Bind(run, FirstEvent("/"), handler);

  ASSERT_EQ(handler.UpdateSuperNode(), 0);
  ustring stored;
  ASSERT_EQ(task_->db().getConfigStrByKey("super_node", stored), 0);
  Json::Value parsed;
  std::string errors;
  std::istringstream stream(stored.str());
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &parsed, &errors)) << stored.str();
  ASSERT_EQ(parsed["node_list"].size(), 1u);
  EXPECT_EQ(parsed["node_list"][0]["quillmar_acl"].asString(), "say \"hi\" \\ 'there'");
  EXPECT_EQ(Sqlite("SELECT value FROM config_table WHERE key = 'super_node';"), stored.str() + "\n");
  EXPECT_EQ(task_->pool()->GetServerEventCount(), 0u) << "a first answer is no change";

  ASSERT_EQ(handler.UpdateSuperNode(), 0);
  EXPECT_EQ(task_->pool()->GetServerEventCount(), 0u) << "the same text is no change";

  WriteState("super_node / uid=0 gid=0 mode=0x755 acl=other\n");
  ASSERT_EQ(handler.UpdateSuperNode(), 0);
  EXPECT_GE(task_->pool()->GetServerEventCount(), 1u) << "the records are judged anew";
  ASSERT_EQ(task_->db().getConfigStrByKey("super_node", stored), 0);
  EXPECT_NE(stored.str().find("other"), std::string::npos);
}

TEST_F(ThreeWayMergeHandlerTest, ServerListingRefusalsUseTheRecordsOrNothing) {
  // A folder /d synced earlier with its file x.txt, unchanged locally.
  Write("/d/x.txt", "x");
  for (const char* path : {"/d", "/d/x.txt"}) {
    DBFileInfo record;
    record.path = path;
    record.syncID = 10;
    record.maxSyncID = 10;
    const bool is_dir = std::string(path) == "/d";
    record.fileType = is_dir ? DBFileInfo::FT_DIRECTORY : DBFileInfo::FT_REGULAR_FILE;
    if (!is_dir) {
      File file(ustring(Local(path)));
      record.fileSize = file.GetSize();
      record.localFileModTime = file.GetLastModifiedTime();
      record.fileModTime = record.localFileModTime;
    }
    ASSERT_EQ(task_->db().setEventInfo(record), 0);
  }
  struct Case {
    const char* name;
    unsigned server_code;
    size_t want_server_events;  // removals the missing server side asks for
    size_t want_local_events;
  };
  const Case kCases[] = {
      {"no permission: the records stand for the server", SPROTO_ERR_ACCESS_DENY, 0, 0},
      {"node deleted: an empty server listing", SPROTO_ERR_INTERNAL_PATH_NOT_FOUND, 1, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventManager::getInstance().ClearSessionEventPool(kTask);
    Faults("error.list=" + std::to_string(c.server_code) + "\n");
    auto* between = new ThreeWayMergeEvent(ustring("/d"));
    between->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN);
    between->GetContent()["merge_mode"] = true;
    Direct run;
    EXPECT_EQ(HandleDirect(run, between), 0);
    EXPECT_EQ(task_->pool()->GetServerEventCount(), c.want_server_events);
    EXPECT_EQ(task_->pool()->GetLocalEventCount(), c.want_local_events);
  }
}

TEST_F(ThreeWayMergeHandlerTest, MissingTaskFolderIsRetriedAndRemovesNothing) {
  // Synced earlier: the task folder held a.txt.
  DBFileInfo record;
  record.path = "/a.txt";
  record.syncID = 10;
  record.maxSyncID = 10;
  record.fileType = DBFileInfo::FT_REGULAR_FILE;
  ASSERT_EQ(task_->db().setEventInfo(record), 0);
  nas::FileVersion version;
  ASSERT_EQ(server_->storage().PutVersion(kView, "a.txt", "a", 1000, &version), 0);
  fs::remove_all(root_);

  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first event" : "between event");
    ThreeWayMergeEvent* event = first ? FirstEvent("/") : new ThreeWayMergeEvent(ustring("/"));
    if (!first) event->SetPriority(EventBase::PRI_THREE_WAY_MERGE_EVENT_BETWEEN);
    Direct run;
    EXPECT_EQ(HandleDirect(run, event), ERR_SYNCFOLDER_MISS);
    EXPECT_EQ(EventManager::getInstance().GetTotalEventCount(kTask), 0u);
    EXPECT_FALSE(ContentOf(run.context.GetEvent()).hasMember(FolderScan::kFailureCountKey)) << "retried without end";
  }
  // Through the pipeline the event stays queued and its path recorded.
  SyncerPool()->Clear();
  RunOnce(SyncerPool());
  EXPECT_EQ(EventManager::getInstance().GetTotalEventCount(kTask), 0u);
  EXPECT_EQ(Sqlite("SELECT count(*) FROM scan_path_table;"), "1\n");
  nas::FileVersion still;
  ASSERT_EQ(server_->storage().Latest(kView, "a.txt", &still), 0);
  EXPECT_FALSE(still.is_removed);
}

}  // namespace
