// The pull chain through the real pipeline (dispatcher, context, error
// policy) of a resumed task on a connection to the stand-in NAS over TLS
// on loopback: pages of the stand-in's change log, the end of the chain,
// echoes of the engine's own changes, records that leave the task folder,
// the refresh of the user's values, and server events that keep failing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/handlers/pull-event-handler.h"
#include "client/core/handlers/worker-pipeline.h"
#include "client/core/long-poll-manager.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/user-privilege-store.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/shell.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

constexpr uint64_t kView = 1;  // alice's home view on the stand-in

PObject EmptyArray() {
  PObject empty;
  empty = PObject::array_type();
  return empty;
}

// What a scripted "pull_event" answers and what it was asked.
struct PullScript {
  std::mutex mu;
  bool active = false;            // guarded by mu; false: the stand-in's own action
  PObject reply;                  // guarded by mu
  std::vector<PObject> requests;  // guarded by mu
};

class PullEventHandlerTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7420;

  void RegisterActions(nas::NasServer& server) override {
    const nas::Action* own = server.FindAction("pull_event");
    ASSERT_NE(own, nullptr);
    const nas::Action standin = *own;
    nas::Action scripted = standin;
    scripted.run = [this, standin](const nas::ActionContext& ctx, const PObject& request, PObject* reply,
                                       std::string* reason) -> unsigned {
      {
        std::lock_guard<std::mutex> guard(script_.mu);
        script_.requests.push_back(request);
        if (script_.active) {
          *reply = script_.reply;
          return 0u;
        }
      }
      return standin.run(ctx, request, reply, reason);
    };
    server.RegisterAction("pull_event", scripted);
  }

  void SetUp() override {
    StandinTest::SetUp();
    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConnId), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([](Registry::Entry& e) {
      e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
      e.remote_path = "/";
      e.view_id = kView;
    });
    root_ = task_->entry().local_path.str();
    ASSERT_EQ(LongPollManager::GetInstance().Register(kConnId, kTask, nullptr), 0);
    // A new task's database holds a merge of its root, which would come
    // before every pull: this task has merged already.
    while (SyncerPool()->GetScanCount() > 0) SyncerPool()->DecScanCount();
    (void)TakeSyncerEvents();
  }

  void TearDown() override {
    (void)LongPollManager::GetInstance().Remove(kConnId, 0);
    task_.reset();
    StandinTest::TearDown();
  }

  void Answer(const PObject& reply) {
    std::lock_guard<std::mutex> guard(script_.mu);
    script_.active = true;
    script_.reply = reply;
  }
  std::vector<PObject> Requests() {
    std::lock_guard<std::mutex> guard(script_.mu);
    return script_.requests;
  }

  SyncerEventManager::EventPool* SyncerPool() { return SyncerEventManager::GetInstance()->GetEventPool(kTask); }

  // Every syncer event waiting for the task, as "<kind> <content>", taken
  // out of the pool.
  std::vector<std::string> TakeSyncerEvents() {
    std::vector<std::string> out;
    SyncerEventManager::EventPool* pool = SyncerPool();
    EventHandle event;
    while (!pool->IsEmpty() && pool->PullEvent(event) == 1 && event) {
      const auto* user = static_cast<const UserEvent*>(event.Get());
      std::string kind = "other";
      if (event.GetType() == EventSystem::EventTrait<PullEvent>::type_id) kind = "pull";
      if (event.GetType() == EventSystem::EventTrait<RescanEvent>::type_id) kind = "rescan";
      if (event.GetType() == EventSystem::EventTrait<ReloadFilterEvent>::type_id) kind = "reload-filter";
      if (event.GetType() == EventSystem::EventTrait<ThreeWayMergeEvent>::type_id) kind = "merge";
      out.push_back(kind + " " + user->GetContent().toString().str());
      event.AttachEventChannel(pool);
      (void)pool->DoneEvent(event);
    }
    return out;
  }

  // Runs the pull at the head of the syncer pool through the pipeline.
  std::unique_ptr<Activation> RunPull() { return RunOnce(SyncerPool()); }

  // Every server event in the task's pool as "<kind> <path>", done.
  std::vector<std::string> Drain() {
    std::vector<std::string> out;
    EventManager::EventPool* pool = task_->pool();
    while (pool->GetServerEventCount() + pool->GetLocalEventCount() > 0) {
      EventHandle event;
      if (!WaitFor([&] { return pool->PullEvent(event) == 1 && event; })) break;
      const auto* file_event = EventContext::AsFileEvent(event);
      const bool removal = event.GetType() == EventSystem::EventTrait<FileRemoveEvent>::type_id;
      out.push_back(std::string(removal ? "remove " : "add ") + file_event->GetPath().str());
      event.AttachEventChannel(pool);
      (void)pool->DoneEvent(event);
    }
    return out;
  }

  uint64_t StoredSyncId() {
    uint64_t id = 0;
    return task_->db().getSyncId(id) == 0 ? id : 0;
  }

  void Record(const std::string& path, uint64_t sync_id) {
    DBFileInfo info;
    info.path = path;
    info.syncID = sync_id;
    info.maxSyncID = sync_id;
    info.fileType = DBFileInfo::FT_REGULAR_FILE;
    ASSERT_EQ(task_->db().setEventInfo(info), 0) << path;
  }

  nas::FileVersion Put(const std::string& key, const std::string& text, const std::string& session = "") {
    nas::ItemAttributes attributes;
    attributes.session = session;
    nas::FileVersion v;
    EXPECT_EQ(server_->storage().PutVersion(kView, key, text, 1700000000, &v, attributes), 0) << key;
    return v;
  }

  static PObject RecordOf(const std::string& path, uint64_t sync_id, const std::string& committer = "",
                          bool removed = false) {
    PObject r;
    r["path"] = path;
    r["is_removed"] = removed;
    r["sync_id"] = sync_id;
    r["max_id"] = sync_id;
    r["file_type"] = "file";
    r["file"]["hash"] = "abc";
    r["file"]["size"] = uint64_t{3};
    if (!committer.empty()) r["committer"]["session_id"] = committer;
    return r;
  }

  PullScript script_;
  std::unique_ptr<ResumedTask> task_;
  std::string root_;
};

TEST_F(PullEventHandlerTest, PagesOfChangesThenUpToDateEndsTheChain) {
  Faults("pull_page_size=1000\n");
  std::vector<std::string> folders;
  for (int i = 0; i < 2500; ++i) folders.push_back("d" + std::to_string(i));
  ASSERT_EQ(server_->storage().MakeFolders(kView, folders), 0);
  uint64_t newest = 0;
  ASSERT_EQ(server_->storage().NewestSyncId(kView, &newest), 0);

  IssueSyncerPullEvent(kTask, 0, /*rescan_later=*/true, /*merge_mode=*/false);
  std::vector<size_t> pages;
  for (int round = 0; round < 10; ++round) {
    // One pull waits at a time, until the chain ends.
    const std::vector<EventHandle> waiting = SyncerPool()->Snapshot();
    if (waiting.size() != 1 || waiting[0].GetType() != EventSystem::EventTrait<PullEvent>::type_id) break;
    auto run = RunPull();
    ASSERT_EQ(run->context->GetError(), 0);
    // What is stored is where this page started: its own end is stored
    // only when the next pull starts, after its events were handled.
    EXPECT_EQ(StoredSyncId(), Requests().back()["sync_id"].asUInt64());
    const std::vector<std::string> events = Drain();
    if (!events.empty()) pages.push_back(events.size());
  }
  EXPECT_EQ(pages, (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(StoredSyncId(), newest);
  const std::vector<PObject> asked = Requests();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0]["sync_id"].asUInt64(), 0u);
  EXPECT_EQ(asked[3]["sync_id"].asUInt64(), newest);
  EXPECT_EQ(asked[3]["path"].asString(), "/");
  EXPECT_TRUE(asked[3]["recursive"].asBool());
  EXPECT_EQ(TakeSyncerEvents(), (std::vector<std::string>{R"(reload-filter {"merge_mode": 1})",
                                                          R"(rescan {"merge_mode": 0, "path": "/"})"}));
  EXPECT_TRUE(LongPollManager::GetInstance().IsSubscribed(kConnId, kTask));
}

TEST_F(PullEventHandlerTest, UpToDateReplyIgnoresItsEventListAndRescansOnlyWhenAsked) {
  // A server that goes back (a lower or a missing next sync id) ends the
  // chain the same way: pulling on would ask for the same page for ever.
  struct Case {
    const char* name;
    bool rescan_later;
    std::optional<uint64_t> next;
  };
  for (const Case& c : {Case{"equal", false, 500}, Case{"equal, rescan", true, 500}, Case{"lower", false, 400},
                        Case{"lower, rescan", true, 400}, Case{"missing", false, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const bool rescan_later = c.rescan_later;
    ASSERT_EQ(task_->db().setSyncId(500), 0);
    PObject reply;
    if (c.next) reply["next_sync_id"] = *c.next;
    reply["event_list"] = PObject::array_type();
    reply["event_list"].asArray().push_back(RecordOf("/ignored.txt", 600));
    Answer(reply);
    IssueSyncerPullEvent(kTask, 0, rescan_later, true);
    auto run = RunPull();
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(Requests().back()["sync_id"].asUInt64(), 500u);
    EXPECT_TRUE(Drain().empty());
    const std::vector<std::string> follow = TakeSyncerEvents();
    if (rescan_later) {
      EXPECT_EQ(follow, (std::vector<std::string>{R"(reload-filter {"merge_mode": 1})",
                                                  R"(rescan {"merge_mode": 1, "path": "/"})"}));
    } else {
      EXPECT_TRUE(follow.empty());
    }
    EXPECT_TRUE(LongPollManager::GetInstance().IsSubscribed(kConnId, kTask));
    (void)LongPollManager::GetInstance().Unsubscribe(kConnId, kTask);
    EXPECT_EQ(StoredSyncId(), 500u) << "the stored sync id never goes back";
  }
}

TEST_F(PullEventHandlerTest, SyncIdIsRaisedOnlyToTheGreaterValue) {
  struct Case {
    const char* name;
    uint64_t stored, asked, want_request, want_stored;
  };
  const Case kCases[] = {
      {"stored is greater: pulled from it, kept", 500, 0, 500, 500},
      {"event is greater: stored first", 500, 600, 600, 600},
      {"equal", 700, 700, 700, 700},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(task_->db().setSyncId(c.stored), 0);
    PObject reply;
    reply["next_sync_id"] = uint64_t{900};
    reply["event_list"] = PObject::array_type();
    Answer(reply);
    IssueSyncerPullEvent(kTask, c.asked, false, false);
    auto run = RunPull();
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(Requests().back()["sync_id"].asUInt64(), c.want_request);
    EXPECT_EQ(StoredSyncId(), c.want_stored);
    // An empty page still queues the next one, from the returned id.
    EXPECT_EQ(TakeSyncerEvents(), (std::vector<std::string>{R"(pull {"next_sync_id": 900, "rescan_later": 0})"}));
  }
}

TEST_F(PullEventHandlerTest, RecordsAreDecidedByDatabaseThenEcho) {
  const std::string own = session_;
  std::string other_case = own;
  for (char& ch : other_case) ch = static_cast<char>(std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch));
  ASSERT_NE(other_case, own);
  Record("/known-same.txt", 40);
  Record("/known-older.txt", 30);
  Record("/echo-known.txt", 30);
  fs::create_directories(root_);
  std::ofstream(root_ + "/renamed-here.txt") << "x";

  PObject reply;
  reply["next_sync_id"] = uint64_t{100};
  reply["event_list"] = PObject::array_type();
  PObject::array_type& list = reply["event_list"].asArray();
  list.push_back(RecordOf("/known-same.txt", 40));                      // already applied
  list.push_back(RecordOf("/known-older.txt", 41));                     // newer: pushed
  list.push_back(RecordOf("/echo-known.txt", 42, own));                 // record exists: no echo test
  list.push_back(RecordOf("/echo-new.txt", 43, own));                   // own change: dropped
  list.push_back(RecordOf("/other-case.txt", 44, other_case));          // not exactly ours: pushed
  list.push_back(RecordOf("/unknown-gone.txt", 45, "", true));          // removal of nothing: dropped
  PObject renamed = RecordOf("/renamed-here.txt", 46, own);
  renamed["rename"]["opt"] = "/before.txt";
  list.push_back(renamed);                                              // echo of a rename, on disk: pushed
  PObject renamed_missing = RecordOf("/renamed-missing.txt", 47, own);
  renamed_missing["rename"]["opt"] = "/before2.txt";
  list.push_back(renamed_missing);                                      // not on disk: dropped
  Answer(reply);
  IssueSyncerPullEvent(kTask, 0, false, false);
  auto run = RunPull();
  EXPECT_EQ(run->context->GetError(), 0);
  std::vector<std::string> pushed = Drain();
  std::sort(pushed.begin(), pushed.end());
  EXPECT_EQ(pushed, (std::vector<std::string>{"add /echo-known.txt", "add /known-older.txt", "add /other-case.txt",
                                              "add /renamed-here.txt"}));
}

TEST_F(PullEventHandlerTest, RecordsWithPathsLeavingTheFolderAreDropped) {
  struct Case {
    const char* name;
    const char* path;
    const char* rename_opt;  // null: no rename
  };
  const Case kCases[] = {
      {"parent component", "/../escape.txt", nullptr},
      {"parent in the middle", "/a/../../escape.txt", nullptr},
      {"empty component", "//etc/passwd", nullptr},
      {"current component", "/./a.txt", nullptr},
      {"no leading slash", "a.txt", nullptr},
      {"empty path", "", nullptr},
      {"backslash", "/a\\..\\b.txt", nullptr},
      {"trailing slash", "/a/", nullptr},
      {"absolute rename source", "/fine.txt", "//etc/passwd"},
      {"rename source leaving", "/fine.txt", "/../outside.txt"},
      {"rename source is the root", "/fine.txt", "/"},
      {"relative rename source", "/fine.txt", "before.txt"},
  };
  PObject reply;
  reply["next_sync_id"] = uint64_t{100};
  reply["event_list"] = PObject::array_type();
  PObject::array_type& list = reply["event_list"].asArray();
  for (const Case& c : kCases) {
    PObject r = RecordOf(c.path, 50, "", std::string(c.name).find("parent") != std::string::npos);
    if (c.rename_opt != nullptr) r["rename"]["opt"] = c.rename_opt;
    list.push_back(r);
  }
  PObject good = RecordOf("/kept/ok.txt", 52);
  good["rename"]["opt"] = "/kept/before.txt";
  list.push_back(good);
  Answer(reply);
  IssueSyncerPullEvent(kTask, 0, false, false);
  auto run = RunPull();
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Drain(), std::vector<std::string>{"add /kept/ok.txt"});
}

TEST_F(PullEventHandlerTest, StandinBadRecordsAreDroppedAndNothingOutsideChanges) {
  Put("inside.txt", "x");
  Faults("bad_paths.pull_event=1\n");
  const std::string outside = fs::path(root_).parent_path().string();
  std::set<std::string> before;
  for (const auto& item : fs::recursive_directory_iterator(outside)) before.insert(item.path().string());
  IssueSyncerPullEvent(kTask, 0, false, false);
  auto run = RunPull();
  EXPECT_EQ(run->context->GetError(), 0);
  // Apply what was pushed through the real pipeline (removals move files).
  EventManager::EventPool* pool = task_->pool();
  std::vector<std::string> paths;
  // The good record's download is not what this test checks (it is
  // retried and may fail here): a few rounds apply the rest.
  for (int step = 0; step < 3 && pool->GetServerEventCount() > 0; ++step) (void)RunOnce(pool);
  std::set<std::string> after;
  for (const auto& item : fs::recursive_directory_iterator(outside)) {
    if (item.path().string().rfind(root_, 0) == 0) continue;
    after.insert(item.path().string());
  }
  for (auto it = before.begin(); it != before.end();) {
    it = it->rfind(root_, 0) == 0 ? before.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, before);
}

TEST_F(PullEventHandlerTest, OwnUploadComesBackAsEchoAndIsDropped) {
  // What the stand-in records for an upload made with this login, and one
  // made by another computer.
  Put("mine.txt", "mine", session_);
  Put("theirs.txt", "theirs", "another-login-session");
  IssueSyncerPullEvent(kTask, 0, false, false);
  auto run = RunPull();
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Drain(), std::vector<std::string>{"add /theirs.txt"});
}

TEST_F(PullEventHandlerTest, ReplyErrorEndsThePullWithItsCode) {
  Faults("error.pull_event=0x105\n");
  IssueSyncerPullEvent(kTask, 0, false, false);
  auto run = RunPull();
  EXPECT_LT(run->context->GetError(), 0);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(PullEventHandlerTest, PausedOrPendingTaskWaitsAndOneWayUploadDropsThePull) {
  // Pending server event: the pull waits (redo).
  auto* pending = new FileAddEvent("/pending.txt");
  pending->SetSyncId(5);
  EventManager::getInstance().PushServerEvent(FileEventOf(pending, kTask, true));
  {
    PullEventHandler handler;
    EventContext context;
    context.SetEntry(task_->entry());
    handler.SetContext(context);
    EXPECT_EQ(handler.Handle(), ERR_INT);
    Registry::Entry paused = task_->entry();
    paused.pause = true;
    context.SetEntry(paused);
    EXPECT_EQ(handler.Handle(), ERR_INT);
    Registry::Entry one_way = task_->entry();
    one_way.sync_direction = ONE_WAY_UPLOAD;
    context.SetEntry(one_way);
    EXPECT_EQ(handler.Handle(), ERR_INT);  // still waits for the pending event
    Drain();
    EXPECT_EQ(handler.Handle(), 0);        // then dropped
  }
  EXPECT_TRUE(Requests().empty());
}

TEST_F(PullEventHandlerTest, ServerEventGivenUpOnNoLongerHoldsThePull) {
  // Two events that failed before (the count travels with the event): one
  // try short of the limit, and two short.
  auto* last_try = new FileAddEvent("/locked.txt");
  last_try->SetSyncId(5);
  last_try->SetErrorCount(EventManager::kServerEventTryLimit - 1);
  auto* earlier = new FileAddEvent("/other.txt");
  earlier->SetSyncId(6);
  earlier->SetErrorCount(EventManager::kServerEventTryLimit - 2);
  EventManager::getInstance().PushServerEvent(FileEventOf(last_try, kTask, true));
  EventManager::getInstance().PushServerEvent(FileEventOf(earlier, kTask, true));
  EventManager::EventPool* pool = task_->pool();
  auto fail = Always([](EventHandler&) { return ERR_LOCKED_FILE; });
  auto first = RunOnce(pool, fail);
  auto second = RunOnce(pool, fail);
  // Both wait out their delay; only the one at the limit stops counting.
  EXPECT_EQ(pool->GetDelayedEventCount(), 2u);
  EXPECT_EQ(pool->GetServerEventCount(), 2u);
  EXPECT_EQ(EventManager::getInstance().GetPendingServerEventCount(kTask), 1u);
}

TEST_F(PullEventHandlerTest, GroupAndSuperNodeChangesAreStoredAndActedOnAfterTheFirst) {
  auto pull = [&](const PObject& groups, const char* acl) {
    PObject reply;
    reply["next_sync_id"] = uint64_t{0};
    reply["is_admin"] = true;
    reply["uid"] = uint64_t{1026};
    reply["group"] = groups;
    PObject node;
    node["quillmar_acl"] = acl;
    node["unix_mode"] = uint64_t{0x777};
    node["uid"] = uint64_t{0};
    node["gid"] = uint64_t{0};
    reply["super_node"]["node_list"] = PObject::array_type{node};
    Answer(reply);
    IssueSyncerPullEvent(kTask, 0, false, false);
    auto run = RunPull();
    EXPECT_EQ(run->context->GetError(), 0);
  };
  Record("/synced.txt", 40);
  PObject groups;
  groups = PObject::array_type();
  groups.asArray().push_back(PObject(uint64_t{100}));
  groups.asArray().push_back(PObject(uint64_t{101}));
  pull(groups, "a\"b");
  ustring text;
  ASSERT_EQ(task_->db().getConfigStrByKey("group", text), 0);
  EXPECT_EQ(text.str(), "2 100 101 ");
  ASSERT_EQ(task_->db().getConfigStrByKey("is_admin", text), 0);
  EXPECT_EQ(text.str(), "1");
  ASSERT_EQ(task_->db().getConfigStrByKey("super_node", text), 0);
  EXPECT_EQ(text.str(), R"({"node_list":[{"gid":0,"quillmar_acl":"a\"b","uid":0,"unix_mode":1911}]})");
  // A first value triggers nothing.
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(SyncerPool()->GetScanCount(), 0);
  (void)TakeSyncerEvents();

  // The same groups in another order: a change; the server rows again.
  PObject swapped;
  swapped = PObject::array_type();
  swapped.asArray().push_back(PObject(uint64_t{101}));
  swapped.asArray().push_back(PObject(uint64_t{100}));
  pull(swapped, "a\"b");
  ASSERT_EQ(task_->db().getConfigStrByKey("group", text), 0);
  EXPECT_EQ(text.str(), "2 101 100 ");
  const std::vector<std::string> rows = {"add /", "add /synced.txt"};
  EXPECT_EQ(Drain(), rows);
  EXPECT_EQ(SyncerPool()->GetScanCount(), 0);

  // A super-node change: the rows again and a merge of the root.
  pull(swapped, "other");
  EXPECT_EQ(Drain(), rows);
  EXPECT_EQ(SyncerPool()->GetScanCount(), 1) << "a merge of the root is queued";
  // The same super node again: nothing.
  pull(swapped, "other");
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(SyncerPool()->GetScanCount(), 1);

  EXPECT_EQ(UserPrivilegeStore::GroupText(EmptyArray()), "0 ");
}

// A super-node change whose merge the task's database refuses to record
// fails the pull and keeps the old super node, so that the next reply
// finds the change again and its merge is queued then.
TEST_F(PullEventHandlerTest, ASuperNodeChangeWhoseMergeIsRefusedIsFoundAgainByTheNextPull) {
  auto pull = [&](const char* acl) {
    PObject reply;
    reply["next_sync_id"] = uint64_t{0};
    PObject node;
    node["quillmar_acl"] = acl;
    reply["super_node"]["node_list"] = PObject::array_type{node};
    Answer(reply);
    IssueSyncerPullEvent(kTask, 0, false, false);
    const int error = RunPull()->context->GetError();
    (void)Drain();
    (void)TakeSyncerEvents();
    return error;
  };
  auto stored = [&] {
    ustring text;
    EXPECT_EQ(task_->db().getConfigStrByKey("super_node", text), 0);
    return text.str();
  };
  ASSERT_EQ(pull("first"), 0);
  const std::string first = stored();

  ASSERT_TRUE(larkspan::testing::RunSqliteScript(task_->db_file(),
                                                 "CREATE TRIGGER refuse_scan BEFORE INSERT ON scan_path_table "
                                                 "BEGIN SELECT RAISE(FAIL, 'refused'); END;"));
  EXPECT_EQ(pull("second"), ERR_SYS);
  EXPECT_EQ(stored(), first);
  EXPECT_EQ(SyncerPool()->GetScanCount(), 0);

  ASSERT_TRUE(larkspan::testing::RunSqliteScript(task_->db_file(), "DROP TRIGGER refuse_scan;"));
  EXPECT_EQ(pull("second"), 0);
  EXPECT_NE(stored(), first);
  EXPECT_EQ(SyncerPool()->GetScanCount(), 1) << "the merge of the root is queued on the next pull";
}

}  // namespace
