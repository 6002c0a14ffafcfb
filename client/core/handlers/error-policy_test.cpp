// The ends of every chain over real pools: the error table's outcomes with
// the GUI records they send (received by engine-ctl listen), the
// preliminary filter's rules, the file-status rows (read back with sqlite3)
// and the follow-up callbacks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/filters/preliminary-filter.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/settings.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/core/ui-ipc.h"
#include "client/event-trackers.h"
#include "client/event/user-event.h"
#include "client/testing/engine-harness.h"
#include "client/testing/gui-messages.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/platform/testing/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/peers.h"
#include "lib/testing/unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using namespace larkspan::testing;

// Engine error codes are negative, while the records' numbers are read back with asUInt64. The
// expected code therefore takes the same wrap-around before it is compared: -1 becomes
// 18446744073709551615.
uint64_t Wire(int64_t value) { return static_cast<uint64_t>(value); }

class ErrorPolicyTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share one connection, while the
  // tasks are made by each test for itself.
  static void SetUpTestSuite() { AddTestConnection(); }

  // The order matters: the GUI has to listen first, because its port is written into the config
  // file, and the settings are loaded from that file afterwards. A failed ASSERT here keeps the
  // test body from running.
  void SetUp() override {
    gui_port_ = gui_.StartGui();
    ASSERT_GT(gui_port_, 0);
    const std::string conf = dir_.path("engine.conf");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. A named stream would still be open, perhaps with unwritten text, when
    // loadConfigSettings reads the file on the next line.
    std::ofstream(conf) << "ui_port=" << gui_port_ << "\nsupport_snapshot=false\n";
    ASSERT_EQ(Settings::getInstance().loadConfigSettings(conf), 0);
    fstat_db_ = dir_.path("file-status.sqlite");
    ASSERT_EQ(FileStatusDB::initialize(ustring(fstat_db_)), 0);
  }
  void TearDown() override { FileStatusDB::destroy(); }

  // The next record the GUI received (null when none came in time).
  PObject NextMessage() { return larkspan::testing::NextGuiMessage(gui_); }
  // Sends a marker record and reads up to it: the records sent in between.
  std::vector<PObject> MessagesUntilMarker() { return larkspan::testing::GuiMessagesUntilMarker(gui_); }
  // The rows are read by a separate sqlite3 process, which sees only what has reached the database
  // file, hence the flush first. The query is placed between double quotes in the command, so it
  // must not contain any itself.
  std::string Sql(const std::string& sql) {
    FileStatusDB::flush();
    return platform::testing::RunAndCapture("sqlite3 '" + fstat_db_ + "' \"" + sql + "\"");
  }

  // Has to stay declared before gui_: members are built in the order of declaration, and gui_
  // takes this folder's path in its initializer. Destruction goes the other way, so the folder
  // outlives the harness.
  TempDir dir_{"error-policy"};
  EngineHarness gui_{dir_.path()};
  int gui_port_ = 0;
  std::string fstat_db_;
};

// ------------------------------------------------------ the error table

TEST_F(ErrorPolicyTest, ErrorTableOutcomesAndTheirGuiRecords) {
  // One row is one run of the chain: what the handler returns and chooses, and what must come out
  // of it. The locked-file code appears twice, from the local side and from the server, because
  // the report depends on the side as well as on the code.
  struct Case {
    const char* name;
    int code;
    bool from_server;
    ErrorAction chosen;      // set by the handler itself; ACTION_DEFAULT: none
    ErrorAction want_action;
    const char* want_notify;  // the one record sent, or null
  };
  const Case kCases[] = {
      {"success is done", 0, false, ACTION_DEFAULT, ACTION_DONE, nullptr},
      {"task error: redo and an error record", ERR_SYNCFOLDER_MISS, false, ACTION_DEFAULT, ACTION_REDO, "error"},
      {"read-only share: redo and a task error, no read-only record", ERR_PERMISS_READ_ONLY, false, ACTION_DEFAULT,
       ACTION_REDO, "error"},
      {"no upload permission: done with the read-only record", ERR_NO_UPLOAD_PERM, false, ACTION_DEFAULT,
       ACTION_DONE, "readonly_file"},
      {"no access: done with the no-access record", ERR_NO_ACCESS_PERM, false, ACTION_DEFAULT, ACTION_DONE,
       "no_perm_file"},
      {"file too big: done, nothing sent", ERR_FILE_TOO_BIG, false, ACTION_DEFAULT, ACTION_DONE, nullptr},
      {"locked local file: redo and the locked-file record", ERR_LOCKED_FILE, false, ACTION_DEFAULT, ACTION_REDO,
       "locked_file"},
      {"locked on a server event: redo, no file record", ERR_LOCKED_FILE, true, ACTION_DEFAULT, ACTION_REDO, nullptr},
      {"unknown code: redo, nothing sent", 60, false, ACTION_DEFAULT, ACTION_REDO, nullptr},
      {"a handler's own redo skips the table", ERR_SYNCFOLDER_MISS, false, ACTION_REDO_NOWAIT, ACTION_REDO_NOWAIT,
       nullptr},
  };
  // Raised before use, so the ten rows run as tasks 701 to 710. A task of its own gives each row
  // an empty pool and an error state that no earlier row has touched; with a shared task, a
  // repeated failure could go unreported because the state had not changed.
  uint64_t sess_id = 700;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++sess_id);
    ASSERT_EQ(task.pool()->PushEvent(FileEventOf(new FileModifyEvent("/a.txt"), task.id(), c.from_server)), 1);
    // The lambda takes the place of the main handler. It returns the row's code and, in the last
    // row, also picks an action, which must survive to the end of the chain although the code
    // alone would have led to ACTION_REDO and a record.
    const auto run = RunOnce(task.pool(), Always([&c](EventHandler& handler) {
                               if (c.chosen != ACTION_DEFAULT) handler.SetErrorAction(c.chosen);
                               return c.code;
                             }));
    EXPECT_EQ(run->context->GetErrorAction(), c.want_action);
    const bool done = c.want_action == ACTION_DONE;
    // Together with the delayed count below, this tells the three fates apart. Done leaves the
    // pool empty with 0 delayed, a redo after a pause leaves it filled with 1 delayed, and a redo
    // at once leaves it filled with 0 delayed.
    EXPECT_EQ(task.pool()->IsEmpty(), done);
    // A redo after a pause waits in the pool; at once, it is ready again.
    EXPECT_EQ(task.pool()->GetDelayedEventCount(), c.want_action == ACTION_REDO ? 1u : 0u);

    // Reading up to a marker makes silence testable: whatever the run sent comes before the
    // marker, so an empty list means that nothing was sent, without waiting for a timeout to
    // expire.
    const std::vector<PObject> received = MessagesUntilMarker();
    if (c.want_notify == nullptr) {
      EXPECT_TRUE(received.empty());
      continue;
    }
    ASSERT_EQ(received.size(), 1u);
    const PObject& record = received[0];
    EXPECT_EQ(record["notify"].asString(), ustring(c.want_notify));
    // The checks differ by kind of record. An error record concerns the whole task, so it is
    // matched by task and connection and carries the code in error_type. The file records are
    // matched by path, and the locked-file one holds its code in a nested error object.
    if (std::string(c.want_notify) == "error") {
      EXPECT_EQ(record["session_id"].asUInt64(), task.id());
      EXPECT_EQ(record["sess_id"].asUInt64(), task.id());
      EXPECT_EQ(record["conn_id"].asUInt64(), kConnId);
      EXPECT_EQ(record["error_type"].asUInt64(), Wire(c.code));
    } else if (std::string(c.want_notify) == "locked_file") {
      EXPECT_EQ(record["path"].asString(), ustring("/a.txt"));
      EXPECT_EQ(record["error"]["code"].asUInt64(), Wire(ERR_LOCKED_FILE));
    } else {
      EXPECT_EQ(record["path"].asString(), ustring("/a.txt"));
    }
  }
}

// Work stopped by the worker's abort flag (a newer change of the path, a
// pause, a stop) is no failure of the file: its redo waits out no pause.
TEST_F(ErrorPolicyTest, AnAbortedFileEventIsRedoneAtOnce) {
  // Both rows return the same ERR_SYS from the same kind of event, so the abort flag is the one
  // thing that can explain a different action.
  struct Case {
    const char* name;
    bool aborted;
    ErrorAction want_action;
  };
  const Case kCases[] = {
      {"a read stopped by the abort flag", true, ACTION_REDO_NOWAIT},
      {"the same failure without an abort", false, ACTION_REDO},
  };
  uint64_t sess_id = 730;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++sess_id);
    ASSERT_EQ(task.pool()->PushEvent(FileEventOf(new FileModifyEvent("/big.bin"), task.id(), false)), 1);
    const auto run = RunOnce(task.pool(), Always([&c](EventHandler& handler) {
                               // Raised from inside the handler, as if the abort had come while
                               // the file was being read. The error handler later in the chain
                               // then finds both the failure and the flag.
                               if (c.aborted) handler.GetContext().SetAbort(true);
                               return ERR_SYS;
                             }));
    EXPECT_EQ(run->context->GetErrorAction(), c.want_action);
    EXPECT_FALSE(task.pool()->IsEmpty());
    // The event is kept in both rows; the difference lies in where it waits. Aborted, it is not
    // among the delayed events, otherwise it sits out the pause there.
    EXPECT_EQ(task.pool()->GetDelayedEventCount(), c.aborted ? 0u : 1u);
  }
}

// For a syncer event the pause is spent on the worker's own thread, so it shows in how long
// RunOnce takes to return. A file event's pause would show in the pool's delayed count instead.
TEST_F(ErrorPolicyTest, SyncerEventRedoHoldsItsWorkerForThePause) {
  ResumedTask task(720);
  SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(task.id());
  ASSERT_EQ(pool->PushEvent(SyncerEventOf(new UserUpdateEvent(PObject()), task.id())), 1);
  const auto start = std::chrono::steady_clock::now();
  const auto run = RunOnce(pool, Always([](EventHandler&) { return ERR_IO; }));
  // With a pause of 3000 ms the run must take at least 2950 ms; the 50 ms are slack for timer
  // rounding. The steady clock is used because a change of the system time cannot move it.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ErrorHandler::kRedoDelayMs - 50));
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO);
}

// ------------------------------------------------- the preliminary filter

TEST_F(ErrorPolicyTest, PreliminaryFilterRules) {
  // The filter is called directly here, without a chain around it. A row names the event, the two
  // task settings that matter (paused, recursive), and the filter's return value, action and
  // error.
  struct Case {
    const char* name;
    // A function instead of a finished event, because the event needs the id of its task, and that
    // task is made inside the loop below.
    std::function<EventHandle(uint64_t)> make;
    bool paused;
    bool recursive;
    int want_result;
    ErrorAction want_action;
    int want_error;
  };
  const Case kCases[] = {
      {"local root folder is dropped",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/"), id, false, SFT_DIRECTORY); }, false, true, -1,
       ACTION_DONE, 0},
      {"server root folder passes",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/"), id, true, SFT_DIRECTORY); }, false, true, 0,
       ACTION_DEFAULT, 0},
      {"expand delete of the root passes",
       [](uint64_t id) { return FileEventOf(new ExpandDeleteEvent("/"), id, false, SFT_DIRECTORY); }, false, true, 0,
       ACTION_DEFAULT, 0},
      {"paused task: redo", [](uint64_t id) { return FileEventOf(new FileModifyEvent("/a.txt"), id, false); }, true,
       true, -1, ACTION_REDO, 0},
      {"not recursive: top-level file passes",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/a.txt"), id, false); }, false, false, 0,
       ACTION_DEFAULT, 0},
      {"not recursive: file below the top is dropped",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/d/a.txt"), id, false); }, false, false, -1,
       ACTION_DONE, 0},
      {"not recursive: a folder is dropped",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/d"), id, false, SFT_DIRECTORY); }, false, false,
       -1, ACTION_DONE, 0},
      {"not recursive: the root folder from the server passes",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/"), id, true, SFT_DIRECTORY); }, false, false, 0,
       ACTION_DEFAULT, 0},
      {"local symbolic link is dropped",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/link"), id, false); }, false, true, -1, ACTION_DONE,
       0},
      {"local removal of a symbolic link passes",
       [](uint64_t id) { return FileEventOf(new FileRemoveEvent("/link"), id, false); }, false, true, 0,
       ACTION_DEFAULT, 0},
      {"server symbolic link is dropped",
       [](uint64_t id) { return FileEventOf(new FileModifyEvent("/s"), id, true, SFT_SYMBOLIC_LINK); }, false, true,
       -1, ACTION_DONE, 0},
  };
  uint64_t sess_id = 730;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++sess_id, c.recursive);
    // Made for every row, though only the rows on /link use it. Those events are not given a
    // symbolic-link type, unlike the server row on /s, so the filter can learn of the link only
    // from the disk.
    std::filesystem::create_symlink("/etc/hostname", task.entry().local_path.c_str_utf8() + std::string("/link"));
    // A copy: the pause is set on the entry handed to the context and not on the task itself, so
    // the filter has to judge by the context's entry.
    Registry::Entry entry = task.entry();
    entry.pause = c.paused;
    EventContext context;
    context.SetEvent(c.make(task.id()));
    context.SetEntry(entry);
    context.Update();
    PreliminaryFilter filter;
    filter.SetContext(context);
    // A return of -1 stops the chain, but it is not an error code to report. In the dropped and
    // paused rows the context's error stays 0, and the action set by the filter decides what
    // happens to the event.
    EXPECT_EQ(filter.Handle(), c.want_result);
    EXPECT_EQ(context.GetErrorAction(), c.want_action);
    EXPECT_EQ(context.GetError(), c.want_error);
  }
}

// Runs the whole chain, unlike the table above, to show that the error set by the filter goes
// through the error table: the event is delayed for a redo and a single task error reaches the
// GUI.
TEST_F(ErrorPolicyTest, MissingTaskFolderIsATaskErrorAndARedo) {
  ResumedTask missing(740);
  // The folder is removed after the task has been set up, so the task looks normal until the
  // filter examines the disk.
  std::filesystem::remove_all(missing.entry().local_path.c_str_utf8());
  ASSERT_EQ(missing.pool()->PushEvent(FileEventOf(new FileModifyEvent("/a.txt"), missing.id(), false)), 1);
  bool ran = false;
  const auto run = RunOnce(missing.pool(), Always([&](EventHandler&) {
                             ran = true;
                             return 0;
                           }));
  // The handler must not have been called. Running it without the task's folder could make files
  // look deleted that are merely out of reach.
  EXPECT_FALSE(ran);
  EXPECT_EQ(run->context->GetError(), ERR_SYNCFOLDER_MISS);
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO);
  EXPECT_EQ(missing.pool()->GetDelayedEventCount(), 1u);
  std::vector<PObject> received = MessagesUntilMarker();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["notify"].asString(), ustring("error"));
  EXPECT_EQ(received[0]["error_type"].asUInt64(), Wire(ERR_SYNCFOLDER_MISS));
}

TEST_F(ErrorPolicyTest, UnreadableTaskFolderIsATaskError) {
  // Mode 0 does not stop a process with root's rights, which reads the folder all the same. The
  // test means something only when the permission bits apply to the process.
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  ResumedTask unreadable(741);
  // The folder still exists but can be neither listed nor entered, and the filter must give the
  // same error as for a missing one. The mode is restored at the end so that the clean-up can get
  // into the folder.
  ASSERT_EQ(chmod(unreadable.entry().local_path.c_str_utf8(), 0), 0);
  EventContext context;
  context.SetEvent(FileEventOf(new FileModifyEvent("/a.txt"), unreadable.id(), false));
  context.SetEntry(unreadable.entry());
  context.Update();
  PreliminaryFilter filter;
  filter.SetContext(context);
  EXPECT_EQ(filter.Handle(), -1);
  EXPECT_EQ(context.GetError(), ERR_SYNCFOLDER_MISS);
  (void)chmod(unreadable.entry().local_path.c_str_utf8(), 0755);
}

// ---------------------------------------------------- the file-status rows

TEST_F(ErrorPolicyTest, FileStatusRowsOfDoneEvents) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  ResumedTask task(750);
  const std::string root = task.entry().local_path.c_str_utf8();
  // The server filters two items below /locked by access control.
  for (const char* path : {"/locked/x.txt", "/locked/sub"}) {
    FilteredEvent item;
    item.is_server = true;
    item.is_exist = true;
    item.filter_type = FilteredEvent::FILTERED_ACL;
    item.path = path;
    item.name = std::string(path).substr(std::string(path).rfind('/') + 1);
    item.file_type = std::string(path) == "/locked/sub" ? FilteredEvent::FT_DIRECTORY : FilteredEvent::FT_REGULAR_FILE;
    ASSERT_EQ(task.db().setFilteredEvent(item), 0);
  }
  // Three rows start out as syncing, so that the end state shows what the events did to them: the
  // row of /new must go, while those of /old and /redone must stay as they are.
  for (const std::string& path : {root + "/old", root + "/new", root + "/redone"}) {
    FileStatusInfo row;
    row.path = path;
    row.syncStatus = FSTAT_SYNCING;
    (void)FileStatusDB::setFileSyncStat(row);
  }

  struct Step {
    EventHandle event;
    int code;
  };
  // The event to be redone comes last on purpose of the count: it stays in the pool after its run,
  // and no later step can meet it there.
  std::vector<Step> steps;
  steps.push_back({FileEventOf(new FileModifyEvent("/ro.txt"), task.id(), false), ERR_NO_UPLOAD_PERM});
  steps.push_back({FileEventOf(new FileModifyEvent("/locked"), task.id(), true, SFT_DIRECTORY), ERR_NO_ACCESS_PERM});
  steps.push_back({FileEventOf(new FileRenameEvent("/old", "/new"), task.id(), false), 0});
  steps.push_back({FileEventOf(new FileModifyEvent("/redone"), task.id(), false), ERR_PERMISS_READ_ONLY});
  for (Step& step : steps) {
    ASSERT_EQ(task.pool()->PushEvent(step.event), 1);
    const int code = step.code;
    (void)RunOnce(task.pool(), Always([code](EventHandler&) { return code; }));
  }
  (void)MessagesUntilMarker();

  // The text depends on the sort order and on sqlite3's default separator. Columns are path, type
  // (1 for a folder, 0 for a file) and status, where 2 is the FSTAT_SYNCING written above. The
  // path /new is absent because its row was removed.
  EXPECT_EQ(Sql("select path, fileType, syncStatus from fstatinfo order by path;"),
            root + "/locked|1|5\n" +             // no access, the folder itself
                root + "/locked/sub|1|5\n" +     // and what the server filters below it
                root + "/locked/x.txt|0|5\n" +   //
                root + "/old|0|2\n" +            // a rename removes its destination's row only
                root + "/redone|0|2\n" +         // a redone event leaves its row alone
                root + "/ro.txt|0|4\n");         // no upload permission: read-only
}

// The trackers mark each path syncing as its event is pushed, and the
// notification handler removes the row when the event is done, at once,
// on the worker: a path's row follows its last event, the task's root
// (written as the bare folder) included, and the GUI hears of each path's
// "syncing_file" before its outcome.
TEST_F(ErrorPolicyTest, EveryHandledPathEndsWithoutARowTheRootIncluded) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  ResumedTask task(751);
  // The trackers have to be in place before the first push, since it is the push that marks a path
  // as syncing. The event manager is shared by the whole process, so they are taken out again
  // below, before the checks.
  EventManager::getInstance().SetTrackers(std::make_unique<EventTrackers>());
  constexpr int kPaths = 200;
  ASSERT_EQ(task.pool()->PushEvent(FileEventOf(new FileModifyEvent("/"), task.id(), false, SFT_DIRECTORY)), 1);
  for (int i = 0; i < kPaths; ++i) {
    ASSERT_EQ(task.pool()->PushEvent(FileEventOf(new FileModifyEvent(ustring("/f" + std::to_string(i))), task.id(),
                                                 false)),
              1);
  }
  // Done with an outcome the GUI hears of, as an upload's.
  auto uploaded = [](EventHandler& handler) {
    EventContext& context = handler.GetContext();
    handler.SetUINotification(new UINotify::ModifyNotification(context.GetEvent(), context.GetLocalWatch()));
    return 0;
  };
  // With 201 events pushed, the loop normally ends when the task has none left. The limit of 800
  // runs keeps an event that is redone again and again from hanging the test; the checks below
  // then fail instead.
  for (int runs = 0; EventManager::getInstance().GetTotalEventCount(task.id()) > 0 && runs < 4 * kPaths; ++runs) {
    (void)RunOnce(task.pool(), Always(uploaded));
  }
  const std::vector<PObject> messages = MessagesUntilMarker();
  EventManager::getInstance().SetTrackers(nullptr);

  EXPECT_EQ(Sql("select path, syncStatus from fstatinfo order by path;"), "");
  std::map<std::string, std::vector<std::string>> by_path;
  for (const PObject& message : messages) {
    by_path[message["path"].asString().str()].push_back(message["notify"].asString().str());
  }
  // The 200 files and the root, which has a syncing record although its event ends without an
  // outcome record.
  EXPECT_EQ(by_path.size(), static_cast<size_t>(kPaths + 1));
  for (const auto& [path, notifies] : by_path) {
    if (path == "/") continue;  // the root's event ends without a record
    // Compares the order as well as the content: a syncing record that arrived after the outcome
    // would leave the GUI showing a finished file as busy.
    EXPECT_EQ(notifies, (std::vector<std::string>{"syncing_file", "recent_file"})) << path;
  }
}

// ------------------------------------------------------------ callbacks

// The next event of a pool, or an empty handle.
EventHandle Take(CustomEventChannel* pool) {
  EventHandle event;
  // PullEvent returns 0 when it has nothing to hand out, which includes a pool whose events are
  // all still delayed.
  if (pool->PullEvent(event) == 0) return EventHandle();
  return event;
}

// Covers the callback twice: through the chain, where the handled event fails and the follow-up
// must run nonetheless, and by a direct call of Exec for a file, which must not queue an expand.
TEST_F(ErrorPolicyTest, UploadCallbackOfAFolderAlsoExpandsItAndRunsOnARedoneEvent) {
  ResumedTask task(760);
  SyncerEventManager::EventPool* syncer = SyncerEventManager::GetInstance()->GetEventPool(task.id());
  ASSERT_EQ(task.pool()->PushEvent(FileEventOf(new FileModifyEvent("/x"), task.id(), true)), 1);
  // The handled event is redone; its callbacks still run.
  const auto run = RunOnce(task.pool(), Always([](EventHandler& handler) {
                             auto* folder = new CreateEventCallback();
                             folder->SetUploadEvent("/dir", SFT_DIRECTORY);
                             handler.SetErrorCallback(folder);
                             return ERR_IO;
                           }));
  EXPECT_EQ(run->context->GetErrorAction(), ACTION_REDO);
  // The failed event on /x is waiting out its pause, so the event pulled now can only be the one
  // the callback pushed. It is local although /x came from the server.
  EventHandle upload = Take(task.pool());
  ASSERT_TRUE(upload);
  EXPECT_TRUE(upload.IsLocalEvent());
  EXPECT_EQ(static_cast<FileEvent*>(upload.Get())->GetPath(), ustring("/dir"));
  EXPECT_TRUE(static_cast<FileEvent*>(upload.Get())->IsDirectory());
  int expands = 0;
  for (const EventHandle& e : syncer->Snapshot()) {
    if (e.GetType() == EventSystem::EventTrait<ExpandEvent>::type_id) ++expands;
  }
  EXPECT_EQ(expands, 1);

  // A file's upload: no expand.
  ResumedTask file_task(761);
  SyncerEventManager::EventPool* file_syncer = SyncerEventManager::GetInstance()->GetEventPool(file_task.id());
  EventContext context;
  // The context gets an entry but no event: the callback finds the pool through the task's entry
  // and takes the path from SetUploadEvent.
  context.SetEntry(file_task.entry());
  CreateEventCallback file;
  file.SetUploadEvent("/f.txt", SFT_REGULAR_FILE);
  file.Exec(context);
  EXPECT_EQ(file_task.pool()->GetLocalEventCount(), 1u);
  for (const EventHandle& e : file_syncer->Snapshot()) {
    EXPECT_NE(e.GetType(), EventSystem::EventTrait<ExpandEvent>::type_id);
  }
}

TEST_F(ErrorPolicyTest, DirSelfEventCallback) {
  struct Case {
    const char* name;
    bool with_stat;
    bool folder_exists;
    bool from_server;
    bool want_local;     // the pushed event's side
    bool want_expand_delete;  // the same expand delete again, mode 0
  };
  // In the first two rows the event's side is the opposite of the expected one, which proves that
  // the folder's presence on disk decides. In the last two the folder is present both times and
  // the result follows the event's own side.
  const Case kCases[] = {
      {"sub-folder rescan, folder present: upload", true, true, true, true, false},
      {"sub-folder rescan, folder missing: download", true, false, false, false, false},
      {"ordinary expand delete from the server: itself again", false, true, true, false, true},
      {"ordinary local expand delete: itself again", false, true, false, true, true},
  };
  uint64_t sess_id = 770;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResumedTask task(++sess_id);
    if (c.folder_exists) std::filesystem::create_directories(task.entry().local_path.c_str_utf8() + std::string("/d"));
    auto* expand = new ExpandDeleteEvent("/d");
    if (c.with_stat) {
      // Adds the flag to the mode the event already has, so that no other bit is lost.
      expand->SetMode(expand->GetMode() | FileEvent::F_LOCAL_SUBDIR_RESCAN_STAT);
    } else {
      expand->SetLocalSubDirRescan();
    }
    EventContext context;
    context.SetEvent(FileEventOf(expand, task.id(), c.from_server, SFT_DIRECTORY));
    context.SetEntry(task.entry());
    context.Update();
    CreateDirSelfEvent(context);
    EventHandle pushed = Take(task.pool());
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed.IsLocalEvent(), c.want_local);
    const auto* file_event = static_cast<FileEvent*>(pushed.Get());
    EXPECT_EQ(file_event->GetPath(), ustring("/d"));
    EXPECT_EQ(pushed.GetType() == EventSystem::EventTrait<ExpandDeleteEvent>::type_id, c.want_expand_delete);
    if (c.want_expand_delete) {
      // The repeated event must not carry the rescan mark. With it, the expand handlers could
      // accept the event again, and their callback would push yet another one.
      EXPECT_FALSE(static_cast<const ExpandDeleteEvent*>(file_event)->IsSubDirRescan());
    }
  }
}

// Nothing was stored as filtered for this task, so the reload finds no items. That must be a quiet
// no-op, not an event for the reload path itself.
TEST_F(ErrorPolicyTest, ReloadCallbackWithoutItemsPushesNothing) {
  ResumedTask task(780);
  EventContext context;
  context.SetEntry(task.entry());
  ReloadLocalACLFilteredEventCallback reload;
  reload.SetReloadPath("/nothing");
  reload.SetReloadAttribute(FileEventDB::FILTER_FLAG_INCLUDE_CHILD);
  reload.Exec(context);
  EXPECT_TRUE(task.pool()->IsEmpty());
}

}  // namespace
