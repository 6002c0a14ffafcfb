// The rescan and expand handlers through the real pipeline (dispatcher,
// context, error policy) of a resumed task on a connection to the stand-in
// NAS over TLS on loopback, and their failed listings: a missing task
// folder and an unreadable folder never become removals, and their errors
// reach the GUI's listener (engine-ctl listen).
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "client/core/error-report-gate.h"
#include "client/core/event-manager.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/handlers/expand-handler.h"
#include "client/core/handlers/folder-scan-support.h"
#include "client/core/handlers/rescan-handler.h"
#include "client/core/registry.h"
#include "client/core/settings.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/core/ui-ipc.h"
#include "client/event-db.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "client/testing/engine-harness.h"
#include "client/testing/gui-messages.h"
#include "lib/file/file.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/peers.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspan::testing;

uint64_t Wire(int64_t value) { return static_cast<uint64_t>(value); }

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the calling thread's
// effective set for its life (capabilities are per thread, and the
// pipeline runs on the test's thread), so that root meets permission bits.
class NoDacOverride {
 public:
  NoDacOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~NoDacOverride() {
    if (active_) (void)syscall(SYS_capset, &header_, saved_);
  }
  bool active() const { return active_; }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

class RescanExpandTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7381;

  void SetUp() override {
    StandinTest::SetUp();
    gui_port_ = gui_.StartGui();
    ASSERT_GT(gui_port_, 0);
    const std::string conf = gui_dir_.path("engine.conf");
    std::ofstream(conf) << "ui_port=" << gui_port_ << "\nsupport_snapshot=false\n";
    ASSERT_EQ(Settings::getInstance().loadConfigSettings(conf), 0);
    ConnectionManager::getInstance().clear();
    ASSERT_EQ(Link(DirectConnection(kConnId), &conn_), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([](Registry::Entry& entry) {
      entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
      entry.remote_path = "/";
      entry.attribute_check_strength = Comparator::USER_CONFIG_LOOSE;
    });
    root_ = task_->entry().local_path.str();
    // A new task's database holds "/" for a first merge, which its pool
    // would hand out before any rescan: these tests start after it.
    ASSERT_EQ(task_->db().clearThreeWayMergeEvent(), 0);
    SyncerPool()->ReloadThreeWayMergeScanCount();
  }

  void TearDown() override {
    (void)chmod(root_.c_str(), 0755);
    if (fs::exists(root_)) {
      for (const auto& item : fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied)) {
        if (item.is_directory()) (void)chmod(item.path().c_str(), 0755);
      }
    }
    task_.reset();
    StandinTest::TearDown();
  }

  std::string Local(const std::string& path) const { return root_ + path; }

  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(Local(path)).parent_path());
    std::ofstream(Local(path), std::ios::trunc) << text;
  }

  // Records the path as synced: a folder, or a file as it is on disk now
  // (or, when gone, as a small file).
  void Record(const std::string& path, bool is_dir = false) {
    DBFileInfo info;
    info.path = path;
    info.syncID = 10;
    info.maxSyncID = 10;
    info.fileType = is_dir ? DBFileInfo::FT_DIRECTORY : DBFileInfo::FT_REGULAR_FILE;
    info.fileSize = 3;
    if (!is_dir && fs::exists(Local(path))) {
      File file{ustring(Local(path))};
      info.fileSize = file.GetSize();
      info.localFileModTime = file.GetLastModifiedTime();
      info.fileModTime = info.localFileModTime;
    }
    ASSERT_EQ(task_->db().setEventInfo(info), 0) << path;
  }

  SyncerEventManager::EventPool* SyncerPool() { return SyncerEventManager::GetInstance()->GetEventPool(kTask); }

  // Pushes the syncer event and runs one pull through the pipeline.
  std::unique_ptr<Activation> Run(EventBase* event) {
    EXPECT_EQ(SyncerEventManager::GetInstance()->PushEvent(SyncerEventOf(event, kTask)), 0);
    return RunOnce(SyncerPool());
  }

  // The file events left in the task's pool as "upload /p", "remove /p"
  // (on the server) or "download /p", pulled and done.
  std::set<std::string> FileEvents() {
    std::set<std::string> out;
    EventManager::EventPool* pool = task_->pool();
    while (pool->GetLocalEventCount() + pool->GetServerEventCount() > 0) {
      EventHandle event;
      if (!WaitFor([&] { return pool->PullEvent(event) == 1 && event; })) break;
      const auto* file_event = EventContext::AsFileEvent(event);
      const auto type = event.GetType();
      std::string kind = "other";
      if (type == EventSystem::EventTrait<FileRemoveEvent>::type_id) kind = "remove";
      if (type == EventSystem::EventTrait<FileAddEvent>::type_id ||
          type == EventSystem::EventTrait<FileModifyEvent>::type_id) {
        kind = event.IsServerEvent() ? "download" : "upload";
      }
      if (kind == "remove" && event.IsServerEvent()) kind = "local-remove";
      out.insert(kind + " " + (file_event != nullptr ? file_event->GetPath().str() : std::string()));
      event.AttachEventChannel(pool);
      (void)pool->DoneEvent(event);
    }
    return out;
  }

  // The syncer events queued now as "rescan /p merge=N" or "expand /p".
  std::set<std::string> SyncerEvents() {
    std::set<std::string> out;
    for (const EventHandle& event : SyncerPool()->Snapshot()) {
      const auto* user = dynamic_cast<const UserEvent*>(event.Get());
      if (user == nullptr) continue;
      const PObject& content = user->GetContent();
      if (const auto* rescan = dynamic_cast<const RescanEvent*>(user)) {
        out.insert("rescan " + rescan->GetPath().str() + " merge=" + (rescan->IsMergeMode() ? "1" : "0"));
      } else if (dynamic_cast<const ExpandEvent*>(user) != nullptr) {
        out.insert("expand " + content["path"].asString().str());
      } else {
        out.insert("other " + event.GetTypeName().str());
      }
    }
    return out;
  }

  // A context for calling a handler directly, as the dispatcher fills it.
  std::unique_ptr<EventContext> DirectContext(EventBase* event) {
    auto context = std::make_unique<EventContext>();
    context->SetEvent(SyncerEventOf(event, kTask));
    context->SetEntry(task_->entry());
    context->SetConnection(conn_);
    context->SetAbortFlag(&abort_flag_);
    context->Update();
    return context;
  }

  // The GUI records sent up to a marker record of this test.
  std::vector<PObject> GuiRecords() {
    Event marker;
    marker.m_path = "/marker";
    (void)UI_IPC::ReportNoopFileEventToUI(marker, nullptr);
    std::vector<PObject> received;
    for (;;) {
      PObject message = NextGuiMessage(gui_);
      if (message.isNull()) {
        ADD_FAILURE() << "marker never arrived";
        return received;
      }
      if (message["path"].asString() == ustring("/marker")) return received;
      received.push_back(message);
    }
  }

  TempDir gui_dir_{"rescan-gui"};
  EngineHarness gui_{gui_dir_.path()};
  int gui_port_ = 0;
  Connection conn_;
  std::unique_ptr<ResumedTask> task_;
  std::string root_;
  std::atomic<int> abort_flag_{0};
};

// ------------------------------------------------------------- rescan

TEST_F(RescanExpandTest, RescanOfTheRootComparesDiskWithRecords) {
  Write("/same.txt", "abc");
  Write("/changed.txt", "abc");
  Write("/new.txt", "n");
  fs::create_directories(Local("/kept"));
  fs::create_directories(Local("/fresh"));
  Record("/same.txt");
  Record("/changed.txt");
  Record("/kept", true);
  Record("/gone.txt");
  Record("/gone-dir", true);
  Record("/gone-dir/inner.txt");
  Write("/changed.txt", "abcdef");
  // The engine's own working folder (received files, the recycle bin) is
  // never backed up.
  Write("/" + std::string(EventContext::WORKING_DIRECTORY) + "/" + EventContext::RECYCLE_BIN + "/old", "o");

  struct Case {
    const char* name;
    bool merge;
    std::set<std::string> files;
    std::set<std::string> scans;
  };
  const Case kCases[] = {
      {"without merge: gone entries are removed on the server, no scan below a gone folder",
       false,
       {"upload /changed.txt", "upload /new.txt", "upload /fresh", "remove /gone.txt", "remove /gone-dir"},
       {"rescan /kept merge=0", "rescan /fresh merge=0"}},
      {"with merge: gone entries are downloaded again and a gone folder is scanned",
       true,
       {"upload /changed.txt", "upload /new.txt", "upload /fresh", "download /gone.txt", "download /gone-dir"},
       {"rescan /kept merge=1", "rescan /fresh merge=1", "rescan /gone-dir merge=1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto run = Run(new RescanEvent("/", c.merge));
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_EQ(run->context->GetErrorAction(), ACTION_DONE);
    EXPECT_EQ(FileEvents(), c.files);
    EXPECT_EQ(SyncerEvents(), c.scans);
    SyncerPool()->Clear();
  }
}

TEST_F(RescanExpandTest, RescanOfASubfolderIssuesItsSubfoldersBelowIt) {
  fs::create_directories(Local("/a/b"));
  fs::create_directories(Local("/a/c d"));
  Write("/a/x.txt", "x");
  Record("/a", true);
  Record("/a/b", true);
  Record("/a/x.txt");
  Record("/a/b/deep.txt");  // below /a/b: not this folder's business
  const auto run = Run(new RescanEvent("/a", false));
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(FileEvents(), (std::set<std::string>{"upload /a/c d"}));
  EXPECT_EQ(SyncerEvents(), (std::set<std::string>{"rescan /a/b merge=0", "rescan /a/c d merge=0"}));
}

TEST_F(RescanExpandTest, EmptyFolderAndInvalidPathsDoNothing) {
  fs::create_directories(Local("/empty"));
  for (const char* path : {"/empty", "/../outside", "/a/./b"}) {
    SCOPED_TRACE(path);
    const auto run = Run(new RescanEvent(path, false));
    EXPECT_EQ(run->context->GetError(), 0);
    EXPECT_TRUE(FileEvents().empty());
    EXPECT_TRUE(SyncerEvents().empty());
  }
}

TEST_F(RescanExpandTest, AbortedRescanIssuesNoSubfolder) {
  fs::create_directories(Local("/sub"));
  Write("/f.txt", "f");
  abort_flag_ = 1;
  auto context = DirectContext(new RescanEvent("/", false));
  RescanHandler handler;
  handler.SetContext(*context);
  EXPECT_EQ(handler.Handle(), ERR_INT);
  EXPECT_EQ(context->GetAcceptedAbortReason(), RescanHandler::kAbortReasons);
  EXPECT_TRUE(FileEvents().empty());
  EXPECT_TRUE(SyncerEvents().empty());
}

// ------------------------------------------------------------- expand

TEST_F(RescanExpandTest, ExpandUploadsEveryEntryAndExpandsSubfolders) {
  Write("/t/one.txt", "1");
  Write("/t/tw'o%_.txt", "2");
  fs::create_directories(Local("/t/sub/deeper"));
  Write("/t/sub/deeper/x", "x");
  Record("/t/one.txt");  // recorded entries are uploaded all the same
  const auto run = Run(new ExpandEvent("/t", false));
  EXPECT_EQ(run->context->GetError(), 0);
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_DONE);
  EXPECT_EQ(FileEvents(), (std::set<std::string>{"upload /t/one.txt", "upload /t/tw'o%_.txt", "upload /t/sub"}));
  EXPECT_EQ(SyncerEvents(), (std::set<std::string>{"expand /t/sub"}));
  fs::create_directories(Local("/" + std::string(EventContext::WORKING_DIRECTORY)));

  SyncerPool()->Clear();
  fs::create_directories(Local("/empty"));
  (void)Run(new ExpandEvent("/empty", false));
  EXPECT_TRUE(FileEvents().empty());
  EXPECT_TRUE(SyncerEvents().empty());

  (void)Run(new ExpandEvent("/", false));
  EXPECT_EQ(FileEvents(), (std::set<std::string>{"upload /t", "upload /empty"}));
  EXPECT_EQ(SyncerEvents(), (std::set<std::string>{"expand /t", "expand /empty"}));
}

// --------------------------------------------------- failed listings

TEST_F(RescanExpandTest, MissingTaskFolderIsRetriedAndRemovesNothing) {
  Record("/a.txt");
  Record("/d", true);
  Record("/d/b.txt");
  fs::remove_all(root_);
  struct Case {
    const char* name;
    std::function<EventBase*()> make;
    bool rescan;
  };
  const Case kCases[] = {
      {"rescan of the root", [] { return new RescanEvent("/", false); }, true},
      {"rescan of a subfolder", [] { return new RescanEvent("/d", false); }, true},
      {"expand of a subfolder", [] { return new ExpandEvent("/d", false); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case as the task's first failure: the gate tells a task's
    // failure once, and the cases fail alike.
    ErrorReportGate::getInstance().ForgetTask(kTask);
    auto context = DirectContext(c.make());
    int rc;
    if (c.rescan) {
      RescanHandler handler;
      handler.SetContext(*context);
      rc = handler.Handle();
    } else {
      ExpandHandler handler;
      handler.SetContext(*context);
      rc = handler.Handle();
    }
    EXPECT_EQ(rc, ERR_SYNCFOLDER_MISS);
    // The table decides: the task's error, retried.
    EXPECT_EQ(context->GetErrorAction(), ACTION_DEFAULT);
    ErrorHandler error_handler;
    error_handler.SetContext(*context);
    EXPECT_EQ(error_handler.HandleError(rc), ACTION_REDO);
    EXPECT_TRUE(FileEvents().empty());
    EXPECT_TRUE(SyncerEvents().empty());
    const std::vector<PObject> records = GuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["notify"].asString(), ustring("error"));
    EXPECT_EQ(records[0]["session_id"].asUInt64(), kTask);
    EXPECT_EQ(records[0]["error_type"].asUInt64(), Wire(ERR_SYNCFOLDER_MISS));
  }
  DBFileInfo info;
  EXPECT_EQ(task_->db().getEventInfo(ustring("/d/b.txt"), info), 1);
}

// A folder below the task folder that the engine may not list: done at
// once as no access, its path reported to the GUI as "no_perm_file" once
// for each state of the folder (a chmod, even to the same mode, is a new
// one), never a task error, and nothing recorded below it is removed.
TEST_F(RescanExpandTest, UnreadableSubfolderIsReportedOnceAsNoAccessAndRemovesNothing) {
  Write("/locked/a.txt", "a");
  Record("/locked", true);
  Record("/locked/a.txt");
  Record("/locked/b.txt");
  ASSERT_EQ(chmod(Local("/locked").c_str(), 0), 0);
  NoDacOverride no_override;
  if (geteuid() == 0) LARKSPAN_REQUIRE_PEER(no_override.active(), "capset refused dropping CAP_DAC_OVERRIDE");

  struct Case {
    const char* name;
    bool rescan;
    bool chmod_before;  // the folder changed since the last report
    size_t reports;
  };
  const Case kCases[] = {
      {"the first rescan", true, false, 1},
      {"a second rescan", true, false, 0},
      {"an expand", false, false, 0},
      {"a rescan after a chmod", true, true, 1},
      {"an expand after a chmod", false, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.chmod_before) {
      // ctime moves with every chmod; a clock tick between the two states.
      const std::string before = FileEventDB::LeftOutStampOf(ustring(Local("/locked"))).str();
      ASSERT_TRUE(WaitFor([&] {
        (void)chmod(Local("/locked").c_str(), 0);
        return FileEventDB::LeftOutStampOf(ustring(Local("/locked"))).str() != before;
      }));
    }
    auto context = DirectContext(c.rescan ? static_cast<EventBase*>(new RescanEvent("/locked", false))
                                          : new ExpandEvent("/locked", false));
    int rc;
    if (c.rescan) {
      RescanHandler handler;
      handler.SetContext(*context);
      rc = handler.Handle();
    } else {
      ExpandHandler handler;
      handler.SetContext(*context);
      rc = handler.Handle();
    }
    EXPECT_EQ(rc, ERR_NO_ACCESS_PERM);
    EXPECT_EQ(context->GetErrorAction(), ACTION_DONE);
    EXPECT_TRUE(FileEvents().empty());
    EXPECT_TRUE(SyncerEvents().empty());
    const std::vector<PObject> records = GuiRecords();
    ASSERT_EQ(records.size(), c.reports);
    if (!records.empty()) {
      EXPECT_EQ(records[0]["notify"].asString(), ustring("no_perm_file"));
      EXPECT_EQ(records[0]["path"].asString(), ustring("/locked"));
      EXPECT_EQ(records[0]["session_id"].asUInt64(), kTask);
      EXPECT_EQ(records[0]["is_dir"].asUInt64(), 1u);
    }
  }
  DBFileInfo info;
  EXPECT_EQ(task_->db().getEventInfo(ustring("/locked/b.txt"), info), 1);
}

TEST_F(RescanExpandTest, UnreadableTaskFolderIsGivenUpAfterAFewTriesAndRemovesNothing) {
  Record("/a.txt");
  Record("/d", true);
  Record("/d/b.txt");
  ASSERT_EQ(chmod(root_.c_str(), 0), 0);
  NoDacOverride no_override;
  if (geteuid() == 0) LARKSPAN_REQUIRE_PEER(no_override.active(), "capset refused dropping CAP_DAC_OVERRIDE");

  auto context = DirectContext(new RescanEvent("/", false));
  for (int attempt = 1; attempt <= FolderScan::kMaxUnreadableTries; ++attempt) {
    SCOPED_TRACE(attempt);
    context->SetErrorAction(ACTION_DEFAULT);
    RescanHandler handler;
    handler.SetContext(*context);
    EXPECT_EQ(handler.Handle(), ERR_SYNCFOLDER_MISS);
    const bool last = attempt == FolderScan::kMaxUnreadableTries;
    EXPECT_EQ(context->GetErrorAction(), last ? ACTION_DONE : ACTION_REDO);
    const EventHandle handle = context->GetEvent();  // GetEvent hands out a copy
    const auto* event = dynamic_cast<const UserEvent*>(handle.Get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetContent()[FolderScan::kFailureCountKey].asInt64(), attempt);
    EXPECT_TRUE(FileEvents().empty());
    EXPECT_TRUE(SyncerEvents().empty());
    // The GUI hears of it at the first failure and when it is given up.
    const std::vector<PObject> records = GuiRecords();
    ASSERT_EQ(records.size(), attempt == 1 || last ? 1u : 0u);
    if (!records.empty()) {
      EXPECT_EQ(records[0]["notify"].asString(), ustring("error"));
      EXPECT_EQ(records[0]["error_type"].asUInt64(), Wire(ERR_SYNCFOLDER_MISS));
    }
  }
  DBFileInfo info;
  EXPECT_EQ(task_->db().getEventInfo(ustring("/d/b.txt"), info), 1);
}

TEST_F(RescanExpandTest, RedoneUnreadableRescanKeepsItsCountThroughThePool) {
  ASSERT_EQ(chmod(root_.c_str(), 0), 0);
  NoDacOverride no_override;
  if (geteuid() == 0) LARKSPAN_REQUIRE_PEER(no_override.active(), "capset refused dropping CAP_DAC_OVERRIDE");
  // The real rescan handler, then the activation's abort flag raised, so
  // that the error policy's pause after the redo is cut short.
  const MainHandlerFactory rescan_then_abort = Always([](EventHandler& self) {
    RescanHandler handler;
    handler.SetContext(self.GetContext());
    const int rc = handler.Handle();
    self.GetContext().SetAbort(true);
    return rc;
  });
  ASSERT_EQ(SyncerEventManager::GetInstance()->PushEvent(SyncerEventOf(new RescanEvent("/", false), kTask)), 0);
  for (int attempt = 1; attempt <= FolderScan::kMaxUnreadableTries; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto run = RunOnce(SyncerPool(), rescan_then_abort);
    EXPECT_EQ(run->context->GetError(), ERR_SYNCFOLDER_MISS);
    const std::vector<EventHandle> queued = SyncerPool()->Snapshot();
    if (attempt < FolderScan::kMaxUnreadableTries) {
      ASSERT_EQ(queued.size(), 1u);
      const auto* event = dynamic_cast<const UserEvent*>(queued[0].Get());
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(event->GetContent()[FolderScan::kFailureCountKey].asInt64(), attempt);
    } else {
      EXPECT_TRUE(queued.empty());
    }
  }
  EXPECT_TRUE(FileEvents().empty());
  EXPECT_EQ(GuiRecords().size(), 2u);
}

// Through the pool and the error policy, an unreadable subfolder's rescan
// is done at the first try: no redo, no task error, its one record.
TEST_F(RescanExpandTest, UnreadableSubfolderThroughThePoolIsDoneAtOnce) {
  Write("/locked/a.txt", "a");
  ASSERT_EQ(chmod(Local("/locked").c_str(), 0), 0);
  NoDacOverride no_override;
  if (geteuid() == 0) LARKSPAN_REQUIRE_PEER(no_override.active(), "capset refused dropping CAP_DAC_OVERRIDE");
  const MainHandlerFactory rescan = Always([](EventHandler& self) {
    RescanHandler handler;
    handler.SetContext(self.GetContext());
    return handler.Handle();
  });
  ASSERT_EQ(SyncerEventManager::GetInstance()->PushEvent(SyncerEventOf(new RescanEvent("/locked", false), kTask)),
            0);
  const auto run = RunOnce(SyncerPool(), rescan);
  EXPECT_EQ(run->context->GetError(), ERR_NO_ACCESS_PERM);
  EXPECT_TRUE(SyncerPool()->Snapshot().empty());
  EXPECT_TRUE(FileEvents().empty());
  const std::vector<PObject> records = GuiRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["notify"].asString(), ustring("no_perm_file"));
  EXPECT_EQ(records[0]["path"].asString(), ustring("/locked"));
}

}  // namespace
