// The update-privilege and reload-filter handlers through the real pipeline
// (dispatcher, context, error policy) of a resumed task on a connection to
// the stand-in NAS over TLS on loopback. The user's groups and profiles are
// the stand-in's state file; a UserUpdateEvent carries what the stand-in's
// "query_user_info" answers, as the long poll hands it on. GUI records are
// received by engine-ctl listen; stored values are read back with sqlite3.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/filter-db.h"
#include "client/core/helpers/event-helper.h"
#include "client/core/handlers/update-privilege-handler.h"
#include "client/core/profile-reload.h"
#include "client/core/protocol-client.h"
#include "client/core/registry.h"
#include "client/core/settings.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/core/ui-ipc.h"
#include "client/core/user-privilege-store.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "client/testing/engine-harness.h"
#include "client/testing/gui-messages.h"
#include "lib/file/file-op.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/selective-sync/profile-manager.h"
#include "lib/selective-sync/profile.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

constexpr uint64_t kHomeView = 1;  // alice's home view on the stand-in

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the entries of `folder`, sorted; empty when it is missing.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A black list that keeps out files ending in `ext`.
std::string BlackExtProfile(const std::string& ext) {
  return "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"" + ext + "\"\n";
}

class ProfileFilterHandlersTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7421;

  void SetUp() override {
    StandinTest::SetUp();
    if (HasFatalFailure()) return;
    fs::create_directories(dir_.path("gui"));
    gui_ = std::make_unique<EngineHarness>(dir_.path("gui"));
    const int gui_port = gui_->StartGui();
    ASSERT_GT(gui_port, 0);
    std::ofstream(dir_.path("engine.conf")) << "ui_port=" << gui_port << "\nsupport_snapshot=false\n";
    ASSERT_EQ(Settings::getInstance().loadConfigSettings(ustring(dir_.path("engine.conf"))), 0);
    FilterDB::getInstance().destroy();
    ASSERT_EQ(FilterDB::getInstance().initialize(ustring(dir_.path("filter.sqlite"))), 0);
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();

    Connection conn;
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConnId), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([](Registry::Entry& entry) {
      entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
      entry.remote_path = "/";
      entry.view_id = kHomeView;
      entry.server_black_lists = new ProfileSet;
      entry.server_on_write_profile_lists = new ProfileSet;
    });
    ASSERT_EQ(FSMKDir(task_->entry().working_dir, true), 0);
    fs::create_directories(dir_.path("profiles"));
    // A new task's database holds a merge of its root, which would come
    // before a pull: this task has merged already.
    while (SyncerPool()->GetScanCount() > 0) SyncerPool()->DecScanCount();
  }

  void TearDown() override {
    task_.reset();
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    FilterDB::getInstance().destroy();
    if (gui_ != nullptr) gui_->StopGui();
    StandinTest::TearDown();
  }

  // The stand-in's state file: alice's line after "user alice".
  void UserState(const std::string& words) {
    std::ofstream(dir_.path("state.conf"), std::ios::trunc) << "user alice " << words << "\n";
  }
  // A profile file of the stand-in's "profiles" folder.
  void ServerProfile(const std::string& name, const std::string& text) {
    std::ofstream(dir_.path("profiles/" + name), std::ios::trunc) << text;
  }

  // What the long poll hands on after "query_user_info": the content of
  // the task's UserUpdateEvent.
  PObject UserUpdateFromServer() {
    Connection conn;
    EXPECT_EQ(ConnectionManager::getInstance().get(kConnId, conn), 0);
    PObject ask;
    ask["get_privilege"] = uint64_t{1};
    ask["get_groupset"] = uint64_t{1};
    ask["get_profile"] = uint64_t{1};
    ask["get_profile_view_filter"] = PObject::array_type{PObject(kHomeView)};
    PObject info;
    EXPECT_EQ(QueryUser(conn, &info, 30, ask), 0);
    EXPECT_FALSE(info.hasMember("error")) << info.toString().c_str_utf8();
    // The task's view's entries, as the long poller picks them.
    auto of_view = [](const PObject& per_view) {
      PObject profiles;
      profiles = PObject::array_type{};
      if (!per_view.isArray()) return profiles;
      for (const PObject& e : per_view.asArray()) {
        if (e["view_id"].asUInt64() == kHomeView) profiles = e["profiles"];
      }
      return profiles;
    };
    PObject content;
    content["is_admin"] = info["is_admin_group"];
    content["uid"] = info["uid"];
    content["group_set"] = info["group_set"];
    content["user_profiles"] = info["user_profiles"];
    content["view_profiles"] = of_view(info["view_profiles"]);
    content["session_profiles"] = of_view(info["session_profiles"]);
    EXPECT_TRUE(info["view_profiles"].isArray() && !info["view_profiles"].asArray().empty())
        << info.toString().c_str_utf8();
    return content;
  }

  SyncerEventManager::EventPool* SyncerPool() { return SyncerEventManager::GetInstance()->GetEventPool(kTask); }

  // Queues `event` in the task's syncer pool and runs one pull of it.
  std::unique_ptr<Activation> RunSyncer(UserEvent* event, EventBase::Priority priority) {
    event->SetPriority(priority);
    EXPECT_EQ(SyncerPool()->PushEvent(SyncerEventOf(event, kTask)), 1);
    return RunOnce(SyncerPool());
  }
  std::unique_ptr<Activation> RunUserUpdate(const PObject& content) {
    return RunSyncer(new UserUpdateEvent(content), EventBase::PRI_UPDATE_PRIVILEGE_EVENT);
  }

  template <typename T>
  size_t QueuedSyncer() {
    size_t n = 0;
    for (const EventHandle& e : SyncerPool()->Snapshot()) {
      if (e.GetType() == EventSystem::EventTrait<T>::type_id) ++n;
    }
    return n;
  }

  // Every event of the task's pool, which is emptied (a folder's event
  // holds back those below it until it is done).
  std::vector<EventHandle> Drain() {
    std::vector<EventHandle> out;
    for (size_t before = SIZE_MAX; before != out.size();) {
      before = out.size();
      EventHandle event;
      while (task_->pool()->PullEvent(event) == 1) {
        out.push_back(event);
        EXPECT_EQ(task_->pool()->DoneEvent(event), 1);
      }
    }
    return out;
  }
  // The paths of the drained events, server ones and local ones apart.
  std::multiset<std::string> DrainServerEvents(std::multiset<std::string>* local = nullptr) {
    std::multiset<std::string> paths;
    for (const EventHandle& event : Drain()) {
      const auto* file = static_cast<const FileEvent*>(event.Get());
      if (file->IsServerEvent()) {
        paths.insert(file->GetPath().str());
      } else if (local != nullptr) {
        local->insert(file->GetPath().str());
      }
    }
    return paths;
  }

  void RecordServerRow(const std::string& path) {
    DBFileInfo info;
    info.path = path;
    info.syncID = 10;
    info.maxSyncID = 10;
    info.fileType = DBFileInfo::FT_REGULAR_FILE;
    ASSERT_EQ(task_->db().setEventInfo(info), 0) << path;
  }

  std::string Config(const std::string& key) {
    ustring value;
    if (task_->db().getConfigStrByKey(ustring(key), value) < 0) return "<none>";
    return value.str();
  }
  // The stored value as `sqlite3 ... | od -c` shows it.
  std::string ConfigBytes(const std::string& key) {
    return platform::testing::RunAndCapture("sqlite3 '" + task_->db_file() +
                                            "' \"SELECT value FROM config_table WHERE key = '" + key +
                                            "';\" | od -An -c");
  }

  Registry::Entry Entry() {
    Registry::Entry entry;
    EXPECT_TRUE(Registry::getInstance().Find(kTask, entry));
    return entry;
  }
  std::string ProfileFolder() { return task_->db().getProfilePath().str(); }
  std::string OnWriteFolder() { return task_->db().getServerOnWriteProfilePath().str(); }

  // Files of the working folder (the recycle bin aside).
  std::vector<std::string> WorkingFiles() {
    std::vector<std::string> names = Names(task_->entry().working_dir.str());
    names.erase(std::remove(names.begin(), names.end(), EventContext::RECYCLE_BIN), names.end());
    return names;
  }

  std::vector<PObject> GuiRecordsUntilMarker() { return GuiMessagesUntilMarker(*gui_); }

  std::unique_ptr<EngineHarness> gui_;
  std::unique_ptr<ResumedTask> task_;
};

// ------------------------------------------------------ groups and user

TEST_F(ProfileFilterHandlersTest, GroupChangeOnTheStandInRepushesTheServerRows) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  LARKSPAN_REQUIRE_PROGRAM("od");
  for (const char* path : {"/a.txt", "/docs", "/docs/b.txt"}) RecordServerRow(path);
  FilteredEvent held;
  held.is_server = false;
  held.is_exist = true;
  held.filter_type = FilteredEvent::FILTERED_ACL;
  held.path = "/held.txt";
  held.name = "held.txt";
  held.file_type = FilteredEvent::FT_REGULAR_FILE;
  ASSERT_EQ(task_->db().setFilteredEvent(held), 0);

  // The first report is only stored.
  UserState("groups=100");
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(Config("group"), "1 100 ");
  EXPECT_TRUE(DrainServerEvents().empty());
  EXPECT_TRUE(task_->pool()->IsEmpty());

  // The same groups again: nothing.
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_TRUE(task_->pool()->IsEmpty());

  // A new group: stored byte for byte, and every privilege decision anew.
  UserState("groups=100,101 admin=1");
  const auto run = RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Config("group"), "2 100 101 ");
  EXPECT_EQ(ConfigBytes("group"), platform::testing::RunAndCapture("printf '2 100 101 \\n' | od -An -c"));
  EXPECT_EQ(Config("is_admin"), "1");
  // Every server row (the task root's included) and the held-back item.
  std::multiset<std::string> local;
  EXPECT_EQ(DrainServerEvents(&local), (std::multiset<std::string>{"/", "/a.txt", "/docs", "/docs/b.txt"}));
  EXPECT_EQ(local, (std::multiset<std::string>{"/held.txt"}));

  // The same ids in another order are a change too: compared as text.
  UserState("groups=101,100");
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(Config("group"), "2 101 100 ");
  EXPECT_EQ(DrainServerEvents().size(), 4u);
}

TEST_F(ProfileFilterHandlersTest, RepushWalksEveryRowOnceAcrossPages) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  // More rows than a page, with names whose byte order differs from their
  // case-folded order.
  const int rows = EventHelper::kRescanACLPageRows * 2 + 345;
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows - 1) +
      ") INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
      "fileCheckSum, path) SELECT 0, 1, 10, 10, 1, 0, 0, '', CASE i % 2 WHEN 0 THEN '/a/' ELSE '/A/' END || i FROM n;";
  (void)platform::testing::RunAndCapture("sqlite3 '" + task_->db_file() + "' \"" + sql + "\"");
  ASSERT_EQ(task_->db().updateConfigStrByKey("group", "1 100 "), 0);
  PObject groups;
  groups = PObject::array_type{PObject(uint64_t{100}), PObject(uint64_t{101})};
  ASSERT_TRUE(UserPrivilegeStore::StoreGroupSet(task_->entry(), groups));
  const std::multiset<std::string> pushed = DrainServerEvents();
  EXPECT_EQ(pushed.size(), static_cast<size_t>(rows));
  EXPECT_EQ(std::set<std::string>(pushed.begin(), pushed.end()).size(), pushed.size()) << "each row once";
}

TEST_F(ProfileFilterHandlersTest, StoredUserValuesTable) {
  struct Case {
    const char* name;
    const char* content;  // members of the event, as pairs below
    bool has_admin;
    bool admin;
    bool has_groups;
    std::vector<uint64_t> groups;
    const char* want_group;
    const char* want_admin;
  };
  const Case kCases[] = {
      {"empty group set is the digit 0 and a blank", "", false, false, true, {}, "0 ", ""},
      {"admin false is 0", "", true, false, false, {}, "", "0"},
      {"admin true is 1", "", true, true, false, {}, "", "1"},
      {"no member writes nothing", "", false, false, false, {}, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(task_->db().updateConfigStrByKey("group", ""), 0);
    ASSERT_EQ(task_->db().updateConfigStrByKey("is_admin", ""), 0);
    PObject content;
    content = PObject::map_type{};
    if (c.has_admin) {
      content["is_admin"] = c.admin;
      content["uid"] = uint64_t{1026};
    }
    if (c.has_groups) {
      PObject::array_type ids;
      for (uint64_t g : c.groups) ids.push_back(PObject(g));
      content["group_set"] = ids;
    }
    const auto run = RunUserUpdate(content);
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(Config("group"), c.want_group);
    EXPECT_EQ(Config("is_admin"), c.want_admin);
    if (c.has_admin) {
      uint32_t uid = 0;
      ASSERT_EQ(task_->db().getUid(uid), 0);
      EXPECT_EQ(uid, 1026u);
    }
    EXPECT_TRUE(task_->pool()->IsEmpty());
    EXPECT_EQ(Counts().requests["get_profile"], 0u) << "no profiles on either side";
  }
}

// ------------------------------------------------------ profiles

TEST_F(ProfileFilterHandlersTest, ProfileChangeIsFetchedSwappedAndReloaded) {
  ServerProfile("no-tmp", BlackExtProfile("tmp"));
  ServerProfile("no-log", BlackExtProfile("log"));
  ServerProfile("no-bak", BlackExtProfile("bak"));
  UserState("profiles=no-tmp,no-log on_write_profiles=no-bak");
  // A leftover temporary folder of a longer earlier list.
  fs::create_directories(ProfileFolder() + ".tmp");
  std::ofstream(ProfileFolder() + ".tmp/2") << BlackExtProfile("stale");

  const PObject content = UserUpdateFromServer();
  const auto run = RunUserUpdate(content);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Counts().requests["get_profile"], 1u);

  EXPECT_EQ(Names(ProfileFolder()), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(ReadFile(ProfileFolder() + "/0"), BlackExtProfile("tmp"));
  EXPECT_EQ(ReadFile(ProfileFolder() + "/1"), BlackExtProfile("log"));
  EXPECT_EQ(Names(OnWriteFolder()), (std::vector<std::string>{"0"}));
  for (const std::string& gone : {ProfileFolder() + ".tmp", ProfileFolder() + ".bak", OnWriteFolder() + ".bak"}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_TRUE(WorkingFiles().empty()) << "received files are not left behind";

  // In force in the registry: the digests agree now, and the paths are
  // judged by the new sets.
  const Registry::Entry entry = Entry();
  EXPECT_EQ(entry.server_black_lists->size(), 2u);
  EXPECT_EQ(entry.server_on_write_profile_lists->size(), 1u);
  EXPECT_LT(entry.server_black_lists->TestFilePath("/x.log"), 0);
  EXPECT_EQ(entry.server_black_lists->TestFilePath("/x.bak"), 0);
  EXPECT_LT(entry.server_on_write_profile_lists->TestFilePath("/x.bak"), 0);
  EXPECT_FALSE(ProfileReload::IsUserUpdateChanged(content, entry));
  // The filters are reloaded with the new profiles, in merge mode.
  ASSERT_EQ(QueuedSyncer<ReloadFilterEvent>(), 1u);
  for (const EventHandle& e : SyncerPool()->Snapshot()) {
    if (e.GetType() != EventSystem::EventTrait<ReloadFilterEvent>::type_id) continue;
    EXPECT_TRUE(static_cast<const ReloadFilterEvent*>(e.Get())->IsMergeMode());
  }
  const auto reload = RunOnce(SyncerPool());
  EXPECT_EQ(reload->context->GetError(), 0);
  EXPECT_EQ(QueuedSyncer<ReloadFilterEvent>(), 0u);

  // Unchanged profiles cost no request.
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(Counts().requests["get_profile"], 1u);

  // Profiles withdrawn: the folder is emptied and the set with it.
  UserState("");
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(Counts().requests["get_profile"], 2u);
  EXPECT_TRUE(Names(ProfileFolder()).empty());
  EXPECT_TRUE(fs::is_directory(ProfileFolder()));
  EXPECT_EQ(Entry().server_black_lists->size(), 0u);
  EXPECT_EQ(Entry().server_on_write_profile_lists->size(), 0u);
}

TEST_F(ProfileFilterHandlersTest, PullReplyWithNewProfileHashesReloadsThem) {
  ServerProfile("no-tmp", BlackExtProfile("tmp"));
  UserState("profiles=no-tmp");
  const auto run = RunSyncer(new PullEvent(0, false), EventBase::PRI_PULL_EVENT);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(Counts().requests["pull_event"], 1u);
  EXPECT_EQ(Counts().requests["get_profile"], 1u);
  EXPECT_EQ(Names(ProfileFolder()), (std::vector<std::string>{"0"}));
  EXPECT_EQ(Entry().server_black_lists->size(), 1u);
  EXPECT_EQ(QueuedSyncer<ReloadFilterEvent>(), 1u);
  EXPECT_TRUE(WorkingFiles().empty());
}

TEST_F(ProfileFilterHandlersTest, ChangeTestsCompareSortedDigests) {
  Registry::Entry entry = Entry();
  auto records = [](std::vector<std::string> hashes) {
    PObject::array_type list;
    for (const std::string& h : hashes) {
      PObject record;
      record["hash"] = h;
      list.push_back(record);
    }
    PObject value;
    value = list;
    return value;
  };
  // The task holds nothing: the empty digest.
  PObject nothing;
  nothing = PObject::map_type{};
  EXPECT_FALSE(ProfileReload::IsUserUpdateChanged(nothing, entry));
  EXPECT_FALSE(ProfileReload::IsPullReplyChanged(nothing, entry));

  ServerProfile("a", BlackExtProfile("a"));
  ServerProfile("b", BlackExtProfile("b"));
  UserState("profiles=a,b");
  RunUserUpdate(UserUpdateFromServer());
  entry = Entry();
  ASSERT_EQ(entry.server_black_lists->size(), 2u);
  const std::string h0 = (*entry.server_black_lists)[0]->GetMd5().str();
  const std::string h1 = (*entry.server_black_lists)[1]->GetMd5().str();

  PObject split;
  split["user_profiles"] = records({h1});
  split["view_profiles"] = records({h0});
  EXPECT_FALSE(ProfileReload::IsUserUpdateChanged(split, entry)) << "user and view lists sort together";
  PObject as_session;
  as_session["session_profiles"] = records({h1, h0});
  EXPECT_FALSE(ProfileReload::IsUserUpdateChanged(as_session, entry)) << "the digest does not tell lists apart";
  EXPECT_TRUE(ProfileReload::IsUserUpdateChanged(nothing, entry)) << "no list on a task with profiles";

  PObject reply;
  reply["profile_list"] = records({h1, h0});
  EXPECT_FALSE(ProfileReload::IsPullReplyChanged(reply, entry));
  reply["on_write_profile_list"] = records({h0});
  EXPECT_TRUE(ProfileReload::IsPullReplyChanged(reply, entry));
  EXPECT_FALSE(ProfileReload::IsPullReplyChanged(nothing, entry)) << "a reply with neither list";
}

// A FolderOps that fails the renames numbered rename_from to rename_to of
// one reload (every rename counts, received files included), the n-th
// removal of a ".tmp" or ".bak" folder, or the making of T.
struct FaultPlan {
  int rename_from = 0;  // 0: none
  int rename_to = 0;
  int fail_remove = 0;  // 0: none
  bool fail_mkdir = false;
  int renames = 0;
  int removes = 0;
};

ProfileReload::FolderOps FailingOps(FaultPlan* plan) {
  const ProfileReload::FolderOps& real = ProfileReload::FolderOps::Real();
  ProfileReload::FolderOps ops = real;
  ops.rename = [plan, real](const ustring& from, const ustring& to) {
    ++plan->renames;
    if (plan->rename_from != 0 && plan->renames >= plan->rename_from && plan->renames <= plan->rename_to) return -1;
    return real.rename(from, to);
  };
  ops.remove = [plan, real](const ustring& path) {
    const std::string p = path.str();
    if ((p.ends_with(".tmp") || p.ends_with(".bak")) && ++plan->removes == plan->fail_remove) return -1;
    return real.remove(path);
  };
  ops.make_dir = [plan, real](const ustring& path) { return plan->fail_mkdir ? -1 : real.make_dir(path); };
  return ops;
}

TEST_F(ProfileFilterHandlersTest, AFaultAtEachSwapStepLeavesAUsableProfileFolder) {
  const std::string old_text = BlackExtProfile("old");
  ServerProfile("new-a", BlackExtProfile("newa"));
  ServerProfile("new-b", BlackExtProfile("newb"));
  UserState("profiles=new-a,new-b");

  // The selective-sync update of two profiles renames: received 0 (1),
  // received 1 (2), F to B (3), T to F (4), and B back to F (5) when T to F
  // failed. Removals of swap folders: T (1), B before (2), B after (3).
  struct Case {
    const char* name;
    FaultPlan plan;
    bool new_in_place;       // F holds the new profiles afterwards
    bool only_backup_left;   // the swap stopped with F as B alone
  };
  const Case kCases[] = {
      {"T cannot be made", {0, 0, 0, true}, false, false},
      {"a leftover T cannot be emptied", {0, 0, 1, false}, false, false},
      {"a received file cannot be moved: copied instead", {1, 1, 0, false}, true, false},
      {"F cannot become B", {3, 3, 0, false}, false, false},
      {"T cannot become F: B is put back", {4, 4, 0, false}, false, false},
      {"T cannot become F nor B back: put back before the next load", {4, 5, 0, false}, false, true},
      {"B cannot be removed", {0, 0, 3, false}, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every round begins from the old profiles in force and on disk.
    fs::remove_all(ProfileFolder());
    fs::remove_all(ProfileFolder() + ".bak");
    fs::create_directories(ProfileFolder());
    std::ofstream(ProfileFolder() + "/0") << old_text;
    task_->EditEntry([](Registry::Entry& entry) {
      auto* set = new ProfileSet;
      (void)ProfileManager::GetInstance()->LoadUserProfileSet(0, entry.event_db->getProfilePath(), set);
      entry.server_black_lists = set;
    });

    FaultPlan plan = c.plan;
    EventContext context;
    std::atomic<int> abort_flag{0};
    context.SetAbortFlag(&abort_flag);
    Connection conn;
    ASSERT_EQ(ConnectionManager::getInstance().get(kConnId, conn), 0);
    context.SetEvent(SyncerEventOf(new UserUpdateEvent(UserUpdateFromServer()), kTask));
    context.SetEntry(Entry());
    context.SetConnection(conn);
    context.Update();
    const int rc = ProfileReload::ReloadProfile(context, FailingOps(&plan));

    if (c.only_backup_left) {
      EXPECT_FALSE(fs::exists(ProfileFolder()));
      EXPECT_EQ(ProfileReload::RecoverFolder(ustring(ProfileFolder())), 0);
    }
    ASSERT_TRUE(fs::is_directory(ProfileFolder()));
    const std::vector<std::string> names = Names(ProfileFolder());
    if (c.new_in_place) {
      EXPECT_EQ(names, (std::vector<std::string>{"0", "1"}));
      EXPECT_EQ(ReadFile(ProfileFolder() + "/1"), BlackExtProfile("newb"));
    } else {
      EXPECT_EQ(rc, ERR_SYS);
      EXPECT_EQ(names, (std::vector<std::string>{"0"}));
      EXPECT_EQ(ReadFile(ProfileFolder() + "/0"), old_text);
      EXPECT_EQ(Entry().server_black_lists->size(), 1u) << "the old set stays in force";
      EXPECT_EQ(QueuedSyncer<ReloadFilterEvent>(), 0u);
    }
    EXPECT_TRUE(WorkingFiles().empty()) << "received files are removed on every road";
    SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
  }

  // A swap cut off between its renames (kill -9) is mended by the next one.
  fs::remove_all(ProfileFolder() + ".bak");
  fs::rename(ProfileFolder(), ProfileFolder() + ".bak");
  RunUserUpdate(UserUpdateFromServer());
  EXPECT_EQ(Names(ProfileFolder()), (std::vector<std::string>{"0", "1"}));
  EXPECT_FALSE(fs::exists(ProfileFolder() + ".bak"));
  EXPECT_EQ(Entry().server_black_lists->size(), 2u);
}

TEST_F(ProfileFilterHandlersTest, FailedProfileRequestIsRetriedByThePolicy) {
  ServerProfile("p", BlackExtProfile("p"));
  UserState("profiles=p groups=100");
  PObject content = UserUpdateFromServer();
  Faults("error.get_profile=0x1003\n");
  const auto run = RunUserUpdate(content);
  EXPECT_LT(run->context->GetError(), 0);
  EXPECT_EQ(Config("group"), "1 100 ") << "stored before the profile step";
  EXPECT_TRUE(Names(ProfileFolder()).empty());
  EXPECT_EQ(QueuedSyncer<UserUpdateEvent>(), 1u) << "back in the pool for a redo";
}

// ------------------------------------------------------ filter reload

TEST_F(ProfileFilterHandlersTest, ReloadFilterRunsReplaceFilterAndReportsItsFailure) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  task_->EditEntry([this](Registry::Entry& entry) {
    entry.black_list = new BlackList2;
    const std::string file = dir_.path("blacklist.filter");
    std::ofstream(file) << BlackExtProfile("tmp");
    ASSERT_EQ(entry.black_list->Load(ustring(file)), 0);
  });

  // A working reload stores the task's filter record; nothing is sent.
  // Its first record queues one rescan of the root (what the filters let
  // through was never recorded).
  auto run = RunSyncer(new ReloadFilterEvent(true), EventBase::PRI_RELOAD_FILTER_EVENT);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(QueuedSyncer<RescanEvent>(), 1u);
  SyncerEventManager::GetInstance()->ClearSessionEventPool(kTask);
  EXPECT_TRUE(SyncerPool()->IsEmpty());
  const std::string rows = platform::testing::RunAndCapture(
      "sqlite3 '" + dir_.path("filter.sqlite") + "' \"SELECT filter_desc FROM filter_table WHERE sess_id = " +
      std::to_string(kTask) + ";\"");
  EXPECT_NE(rows.find("tmp"), std::string::npos) << rows;
  EXPECT_TRUE(GuiRecordsUntilMarker().empty());

  // A reload that fails is done all the same, and the GUI hears of it.
  (void)platform::testing::RunAndCapture("sqlite3 '" + task_->db_file() +
                                         "' \"ALTER TABLE server_filter_table RENAME TO hidden;\"");
  run = RunSyncer(new ReloadFilterEvent(true), EventBase::PRI_RELOAD_FILTER_EVENT);
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_TRUE(SyncerPool()->IsEmpty()) << "not retried";
  const std::vector<PObject> records = GuiRecordsUntilMarker();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["notify"].asString(), "error");
  EXPECT_EQ(records[0]["session_id"].asUInt64(), kTask);
  EXPECT_EQ(records[0]["error_type"].asUInt64(), static_cast<uint64_t>(int64_t{ERR_SYS}))
      << records[0].toString().c_str_utf8();
}

}  // namespace
