// The file-status tracker over real trees and pools: its rows in a real
// file-status database (read back with the sqlite3 program), its
// notifications to the real listener program (engine-ctl listen), its
// counts, and a GUI that never accepts.
#include "client/file-status-tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/settings.h"
#include "client/core/testing/registered-task.h"
#include "client/core/testing/ui-port.h"
#include "client/event-trackers.h"
#include "client/event/file-event.h"
#include "client/testing/engine-harness.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/ipc.h"
#include "lib/platform/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using larkspan::testing::EngineHarness;
using larkspan::testing::RegisteredTask;
using larkspan::testing::TempDir;

// The registered task, the trees and the events share this id. Update looks the tree's id up in
// the registry, so a tree with another id gets neither rows nor a count.
constexpr uint64_t kTask = 7;

using larkspan::testing::UnusedLoopbackPort;

// Builds events for tests that push straight into an EventTree; LocalModify below serves those
// that go through the EventManager.
LKEvent::Event TreeEvent(LKEvent::Event::EventType type, const std::string& path,
                         LKEvent::Event::FileType file_type = LKEvent::Event::FTYPE_FILE) {
  LKEvent::Event event(type, LKEvent::Event::SOURCE_LOCAL);
  event.SetPath(path);
  event.SetSessionId(kTask);
  event.SetFileType(file_type);
  return event;
}

EventHandle LocalModify(const std::string& path) {
  FileModifyEvent event{ustring(path)};
  event.SetSession(kTask);
  event.SetFileType(SFT_REGULAR_FILE);
  return EventHandle(event);
}

// Gives each test an empty file-status database and a task registered under kTask. No GUI is set
// up here, so a test on this fixture chooses its own port.
class FileStatusTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FileStatusDB::initialize(ustring(db_path())), 0);
    // Rows() is compared as a whole, so a single leftover row would fail the tests.
    ASSERT_EQ(FileStatusDB::removeAllEntry(), 0);
  }
  // Runs before the members are destroyed, so the database is closed while dir_ still exists.
  void TearDown() override { FileStatusDB::destroy(); }

  std::string db_path() const { return dir_.path("file-status.sqlite"); }
  std::string local() const { return task_.entry().local_path.str(); }

  // "path|fileType|syncStatus" lines, by path, as the sqlite3 program
  // reads them.
  std::string Rows() {
    // A separate process reads the file, so the test sees what was really written to it. The 10000
    // ms timeout lets sqlite3 wait for a lock held by the engine's writer instead of failing at
    // once with a busy error.
    platform::ProgramResult result;
    EXPECT_EQ(platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", db_path(), "SELECT path, fileType, syncStatus FROM fstatinfo ORDER BY path;"},
                                   "", &result),
              0);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }

  TempDir dir_{"fstat-tracker"};
  RegisteredTask task_{kTask};
};

// The GUI's listener and the process's settings pointed at it.
class FileStatusTrackerGuiTest : public FileStatusTrackerTest {
 protected:
  // The base must run first to open the database. The listener starts next because its port is
  // needed for the settings.
  void SetUp() override {
    FileStatusTrackerTest::SetUp();
    const int port = gui_.StartGui();
    ASSERT_GT(port, 0);
    ASSERT_EQ(larkspan::testing::UseUiPort(dir_.path("ui.conf"), port), 0);
  }

  // Every message the listener has printed so far.
  std::vector<PObject> Messages() {
    std::vector<PObject> messages;
    // Reading consumes the messages: a second call returns just what came later. Call WaitIdle
    // first, or messages still queued will be missed.
    for (std::string line; !(line = gui_.NextNotification(0)).empty();) {
      PObject message;
      std::string error;
      EXPECT_EQ(ParseJsonToPObject(line, &message, &error), 0) << error;
      messages.push_back(message);
    }
    return messages;
  }

  // dir_ belongs to the base class, so it is already constructed when this initializer uses its
  // path.
  EngineHarness gui_{dir_.path()};
};

// Pushes 8 * 5 = 40 changes but expects 8 notifications and a count of 8, because the tracker is
// told of a path at its first pending event and not at the later ones.
TEST_F(FileStatusTrackerGuiTest, BurstGivesOneSyncingFilePerPathAndItsRow) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  EventManager manager;
  auto owned = std::make_unique<EventTrackers>();
  // Taken before the move, which leaves owned null; the pointer is used while the manager is still
  // alive.
  EventTrackers* trackers = owned.get();
  manager.SetTrackers(std::move(owned));

  constexpr int kPaths = 8;
  constexpr int kChangesPerPath = 5;
  // The rounds are the outer loop, so changes to one path are separated by changes to the seven
  // others.
  for (int round = 0; round < kChangesPerPath; ++round) {
    for (int p = 0; p < kPaths; ++p) ASSERT_TRUE(manager.PushEvent(LocalModify("/p" + std::to_string(p))));
  }
  EXPECT_EQ(manager.GetSyncingPathCount(kTask), kPaths);
  trackers->file_status().WaitIdle();

  std::map<std::string, int> syncing;
  for (const PObject& message : Messages()) {
    ASSERT_EQ(message["notify"].asString(), ustring("syncing_file"));
    EXPECT_EQ(message["session_id"].asUInt64(), kTask);
    EXPECT_EQ(message["event_type"].asUInt64(), static_cast<uint64_t>(Event::EV_MODIFY));
    ++syncing[message["path"].asString().str()];
  }
  ASSERT_EQ(syncing.size(), static_cast<size_t>(kPaths));
  for (const auto& [path, count] : syncing) EXPECT_EQ(count, 1) << path;

  std::string want;
  // A syncing file reads back as type 0 and status 2. One-digit names keep this loop in the order
  // of the SQL sort; with more than ten paths, /p10 would sort before /p2.
  for (int p = 0; p < kPaths; ++p) want += local() + "/p" + std::to_string(p) + "|0|2\n";
  EXPECT_EQ(Rows(), want);

  // Each path handled: every count back to 0, no more notifications.
  EventManager::EventPool* pool = manager.GetEventPool(kTask);
  // Pulls and finishes events until the pool has none left. Each finished path takes 1 off the
  // count, from 8 down to 0, and sends nothing to the GUI from the tracker.
  for (EventHandle handle; pool->PullEvent(handle) != 0;) ASSERT_EQ(pool->DoneEvent(handle), 1);
  EXPECT_EQ(manager.GetSyncingPathCount(kTask), 0);
  trackers->file_status().WaitIdle();
  EXPECT_TRUE(Messages().empty());
}

// Removing /d makes the tree drop the pending event of /d/a below it. The count goes 0, 1 for
// /d/a, 0 when it is dropped, then 1 for /d, and the messages must come in that same order.
TEST_F(FileStatusTrackerGuiTest, CleanUpBelowARemovedFolderDeletesRowsAndSendsNoop) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  FileStatusTracker tracker;
  LKEvent::EventTree tree(kTask);
  tree.AddObserver(&tracker);
  ASSERT_TRUE(tree.Push(TreeEvent(LKEvent::Event::EV_MODIFY, "/d/a")));
  ASSERT_TRUE(tree.Push(TreeEvent(LKEvent::Event::EV_REMOVE, "/d", LKEvent::Event::FTYPE_DIRECTORY)));
  tracker.WaitIdle();

  std::vector<std::string> notifies;
  for (const PObject& message : Messages()) {
    notifies.push_back(message["notify"].asString().str() + " " + message["path"].asString().str());
  }
  EXPECT_EQ(notifies, (std::vector<std::string>{"syncing_file /d/a", "noop_file /d/a", "syncing_file /d"}));
  // The row of /d/a is gone and /d remains, with type 1 for a directory.
  EXPECT_EQ(Rows(), local() + "/d|1|2\n");
  EXPECT_EQ(tracker.GetSyncCount(kTask), 1);
}

// One push yields two tracked paths, /A and /B, hence a count of 2, yet just one message (for /A)
// and one row (for /B).
TEST_F(FileStatusTrackerGuiTest, LocalRenameMarksTheNewPathAndTellsTheOld) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  FileStatusTracker tracker;
  LKEvent::EventTree tree(kTask);
  tree.AddObserver(&tracker);
  LKEvent::Event rename = TreeEvent(LKEvent::Event::EV_RENAME, "/A");
  rename.SetOptPath("/B");
  ASSERT_TRUE(tree.Push(rename));
  tracker.WaitIdle();

  const std::vector<PObject> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["notify"].asString(), ustring("syncing_file"));
  EXPECT_EQ(messages[0]["path"].asString(), ustring("/A"));
  EXPECT_EQ(messages[0]["opt"].asString(), ustring("/B"));
  EXPECT_EQ(messages[0]["event_type"].asUInt64(), static_cast<uint64_t>(Event::EV_RENAME));
  EXPECT_EQ(Rows(), local() + "/B|0|2\n");
  EXPECT_EQ(tracker.GetSyncCount(kTask), 2);
}

TEST_F(FileStatusTrackerTest, CountsNeverFallBelowZeroAndOnlyRegisteredTasksCount) {
  // No GUI: each notification fails fast.
  ASSERT_EQ(larkspan::testing::UseUiPort(dir_.path("ui.conf"), UnusedLoopbackPort()), 0);
  FileStatusTracker tracker;
  LKEvent::EventTree tree(kTask);
  tree.AddObserver(&tracker);
  ASSERT_TRUE(tree.Push(TreeEvent(LKEvent::Event::EV_MODIFY, "/")));
  tracker.WaitIdle();
  EXPECT_EQ(tracker.GetSyncCount(kTask), 1);
  FileStatusInfo root;
  // A result of 1 means the row was found. The lookup uses the bare local folder, which fails if
  // the key had kept the "/" of the event's path.
  ASSERT_EQ(FileStatusDB::getFileSyncStat(task_.entry().local_path, &root), 1);  // the root is the folder itself

  // Clearing while the path is still in progress makes the later up-to-date notification subtract
  // from 0, and the result must stay 0.
  tracker.ClearSyncCounter(kTask);
  LKEvent::Event running;
  ASSERT_TRUE(tree.Pop(running));
  ASSERT_TRUE(tree.Done(running));  // up to date, though no longer counted
  EXPECT_EQ(tracker.GetSyncCount(kTask), 0);

  // Update returns at the registry lookup for 99, before any count changes. The push itself still
  // succeeds, so the observer's early return does not disturb the tree.
  LKEvent::EventTree stranger(99);  // not in the registry
  stranger.AddObserver(&tracker);
  LKEvent::Event other = TreeEvent(LKEvent::Event::EV_MODIFY, "/x");
  other.SetSessionId(99);
  ASSERT_TRUE(stranger.Push(other));
  EXPECT_EQ(tracker.GetSyncCount(99), 0);

  tracker.ClearSyncCounter(0);
  EXPECT_EQ(tracker.GetSyncCount(kTask), 0);
}

// Checks the type, mode and file type for each tree type that ConvertToEvent accepts, and that the
// session and both paths are carried over unchanged.
TEST(FileStatusTrackerConvertTest, EveryTreeTypeGivesItsRecord) {
  struct Case {
    const char* name;
    LKEvent::Event::EventType type;
    LKEvent::Event::EventSource source;
    LKEvent::Event::FileType file_type;
    Event::Type want_type;
    // Given as plain numbers, since the constants are private to the tracker's source; a change to
    // one of them then shows up here. The 2 is the server bit.
    uint32_t want_mode;
    SupportedFileType want_file_type;
  };
  using E = LKEvent::Event;
  const Case kCases[] = {
      {"empty", E::EV_EMPTY, E::SOURCE_LOCAL, E::FTYPE_FILE, Event::EV_EMPTY, 0, SFT_REGULAR_FILE},
      {"create", E::EV_CREATE, E::SOURCE_LOCAL, E::FTYPE_FILE, Event::EV_CREATE, 0, SFT_REGULAR_FILE},
      {"server modify", E::EV_MODIFY, E::SOURCE_SERVER, E::FTYPE_FILE, Event::EV_MODIFY, 2, SFT_REGULAR_FILE},
      {"remove of a folder", E::EV_REMOVE, E::SOURCE_LOCAL, E::FTYPE_DIRECTORY, Event::EV_REMOVE, 0, SFT_DIRECTORY},
      {"rename", E::EV_RENAME, E::SOURCE_LOCAL, E::FTYPE_FILE, Event::EV_RENAME, 0, SFT_REGULAR_FILE},
      {"three-way merge", E::EV_THREE_WAY_MERGE, E::SOURCE_SERVER, E::FTYPE_DIRECTORY, Event::EV_CREATE, 4096 | 2,
       SFT_DIRECTORY},
      {"expand", E::EV_EXPAND, E::SOURCE_LOCAL, E::FTYPE_DIRECTORY, Event::EV_CREATE, 4, SFT_DIRECTORY},
      {"rescan", E::EV_RESCAN, E::SOURCE_LOCAL, E::FTYPE_DIRECTORY, Event::EV_CREATE, 12, SFT_DIRECTORY},
      {"local expand-delete", E::EV_EXPAND_DELETE, E::SOURCE_LOCAL, E::FTYPE_DIRECTORY, Event::EV_CREATE, 64,
       SFT_DIRECTORY},
      {"server expand-delete", E::EV_EXPAND_DELETE, E::SOURCE_SERVER, E::FTYPE_DIRECTORY, Event::EV_CREATE, 128 | 2,
       SFT_DIRECTORY},
      {"symbolic link reports as a file", E::EV_CREATE, E::SOURCE_LOCAL, E::FTYPE_SYMBOLIC_LINK, Event::EV_CREATE, 0,
       SFT_REGULAR_FILE},
  };
  for (const Case& c : kCases) {
    // Each event is built afresh, so mode bits from one case cannot leak into the next.
    SCOPED_TRACE(c.name);
    LKEvent::Event event(c.type, c.source);
    event.SetPath("/p");
    event.SetOptPath("/q");
    event.SetSessionId(3);
    event.SetFileType(c.file_type);
    const Event record = FileStatusTracker::ConvertToEvent(event);
    EXPECT_EQ(record.m_type, c.want_type);
    EXPECT_EQ(record.m_mode, c.want_mode);
    EXPECT_EQ(record.m_file_type, c.want_file_type);
    EXPECT_EQ(record.m_sess_id, 3u);
    EXPECT_EQ(record.m_path, ustring("/p"));
    EXPECT_EQ(record.m_opt, ustring("/q"));
  }
}

// A GUI whose listener never accepts: the pushes return at once, the rows
// are written, and the notifications wait in the tracker's own sender.
TEST_F(FileStatusTrackerTest, ListenerThatNeverAcceptsDoesNotBlockPushes) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  const int port = UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  // The system completes connections to a listening socket without an accept, so the sender
  // connects and then waits for an answer that does not come.
  const int listening = IPCListener::OpenSocket(port);  // listens, never accepts
  ASSERT_GE(listening, 0);
  ASSERT_EQ(larkspan::testing::UseUiPort(dir_.path("ui.conf"), port), 0);
  {
    EventManager manager;
    auto owned = std::make_unique<EventTrackers>();
    EventTrackers* trackers = owned.get();
    manager.SetTrackers(std::move(owned));
    constexpr int kPaths = 40;
    for (int p = 0; p < kPaths; ++p) ASSERT_TRUE(manager.PushEvent(LocalModify("/n" + std::to_string(p))));
    EXPECT_EQ(manager.GetSyncingPathCount(kTask), kPaths);
    // The first notification is still waiting for the listener.
    EXPECT_GT(trackers->file_status().GetPendingNotificationCount(), 0u);

    // The rows do not wait for the GUI.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls the database instead of calling WaitIdle, which would also wait for the blocked GUI
    // sends. The loop ends at 40 lines or after 20 seconds.
    std::string rows;
    while (std::chrono::steady_clock::now() < deadline) {
      rows = Rows();
      if (std::count(rows.begin(), rows.end(), '\n') == kPaths) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), kPaths);
    // Checked again after the rows are complete: notifications are still pending, which shows that
    // the rows did not have to wait for them.
    EXPECT_GT(trackers->file_status().GetPendingNotificationCount(), 0u);
    // The listener goes away (its queued connection is reset); the tracker
    // then drops what is still queued as it closes.
    IPCListener::CloseSocket(listening);
  }
}

}  // namespace
