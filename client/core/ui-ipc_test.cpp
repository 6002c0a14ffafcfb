// The notifications to larkspan-ui, received by the real listener program
// (engine-ctl listen) as the GUI would receive them: every record key by
// key, the outcomes of handled events, and a GUI that is not there.
#include "client/core/ui-ipc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "client/core/settings.h"
#include "client/core/ui-notification/ui-notification.h"
#include "client/event/file-event.h"
#include "client/event/user-event.h"
#include "client/testing/engine-harness.h"
#include "client/testing/gui-messages.h"
#include "lib/log.h"
#include "client/core/testing/ui-port.h"
#include "lib/testing/temp-dir.h"
#include "tools/engine-ctl/pobject-json.h"

namespace {

using larkspan::testing::EngineHarness;
using larkspan::testing::TempDir;

constexpr uint64_t kMinus23 = 18446744073709551593ull;  // 2^64 - 23

// Takes the top level only, so a nested map such as "error" needs a call of its own. Comparing the
// resulting sets for equality catches a surplus key as well as a missing one.
std::set<std::string> KeysOf(const PObject& map) {
  std::set<std::string> keys;
  for (const auto& entry : map.asMap()) keys.insert(entry.first.str());
  return keys;
}

// Each test gets a fresh fixture, hence its own directory and listener. SetUp starts the listener
// first because UseUiPort needs the port it returns. A failed ASSERT in SetUp keeps the test body
// from running.
class UiIpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_port_ = gui_.StartGui();
    ASSERT_GT(gui_port_, 0);
    ASSERT_EQ(larkspan::testing::UseUiPort(dir_.path("ui.conf"), gui_port_), 0);
  }

  // The next message the listener printed, as a PObject (null when none
  // came within the ceiling).
  PObject NextMessage() { return larkspan::testing::NextGuiMessage(gui_); }

  // The order of these members matters: gui_ is built from dir_.path(), and since members are
  // destroyed in reverse, the directory object outlives the harness that uses it.
  TempDir dir_{"ui-ipc"};
  EngineHarness gui_{dir_.path()};
  int gui_port_ = 0;
};

// A baseline that leaves m_opt and m_mode at their defaults, which the table below expects to
// arrive as an empty "opt" and is_server 0.
Event SampleEvent() {
  Event event;
  event.m_type = Event::EV_MODIFY;
  event.m_file_type = SFT_REGULAR_FILE;
  event.m_path = "/docs/a.txt";
  event.m_sess_id = 7;
  return event;
}

// The locked-file test adds "error" to a copy of this set; the session and connection errors have
// key sets of their own.
const std::set<std::string> kFileKeys = {"notify", "session_id", "path",      "opt",
                                         "is_dir", "event_type", "is_server", "report_time"};

TEST_F(UiIpcTest, EveryRecordCarriesExactlyItsKeys) {
  // The rename is the one row with m_opt and the server bit set, so it alone expects a non-empty
  // "opt" and is_server 1. In the same way the folder is the one row that expects is_dir 1.
  Event rename = SampleEvent();
  rename.m_type = Event::EV_RENAME;
  rename.m_opt = "/docs/b.txt";
  rename.m_mode = Event::kServerMode;
  Event folder = SampleEvent();
  folder.m_file_type = SFT_DIRECTORY;
  Event link = SampleEvent();
  link.m_file_type = SFT_SYMBOLIC_LINK;

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; each passes a null
    // abort flag.
    int (*send)(const Event&);
    Event event;
    const char* notify;
    uint64_t event_type, is_dir, is_server;
    const char* opt;
  };
  const Case kCases[] = {
      {"syncing file", [](const Event& e) { return UI_IPC::ReportFileSyncingEventToUI(e, nullptr); },
       SampleEvent(), "syncing_file", 3, 0, 0, ""},
      {"read-only file", [](const Event& e) { return UI_IPC::ReportFileROToUI(e, nullptr); }, SampleEvent(),
       "readonly_file", 3, 0, 0, ""},
      {"no-permission folder", [](const Event& e) { return UI_IPC::ReportFileNoPermToUI(e, nullptr); }, folder,
       "no_perm_file", 3, 1, 0, ""},
      {"recent server rename with its new path",
       [](const Event& e) { return UI_IPC::ReportFileEventToUI(e, nullptr); }, rename, "recent_file", 4, 0, 1,
       "/docs/b.txt"},
      {"no-op symbolic link is no folder", [](const Event& e) { return UI_IPC::ReportNoopFileEventToUI(e, nullptr); },
       link, "noop_file", 3, 0, 0, ""},
  };
  // The record of a row is read before the next row sends, so a message needs no searching to be
  // matched to its case. A failed send or an absent message ends the loop, as the rows after it
  // could no longer be paired reliably.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.send(c.event), 0);
    const PObject got = NextMessage();
    ASSERT_TRUE(got.isMap());
    EXPECT_EQ(KeysOf(got), kFileKeys);
    EXPECT_EQ(got["notify"].asString(), ustring(c.notify));
    EXPECT_EQ(got["session_id"].asUInt64(), 7u);
    EXPECT_EQ(got["path"].asString(), ustring("/docs/a.txt"));
    EXPECT_EQ(got["opt"].asString(), ustring(c.opt));
    EXPECT_EQ(got["event_type"].asUInt64(), c.event_type);
    EXPECT_EQ(got["is_dir"].asUInt64(), c.is_dir);
    EXPECT_EQ(got["is_server"].asUInt64(), c.is_server);
    // The report time changes from run to run, so it gets a lower bound instead of an exact value.
    EXPECT_GT(got["report_time"].asUInt64(), 1600000000u);
  }
}

TEST_F(UiIpcTest, LockedFileCarriesItsCodeAsTwosComplement) {
  // The code goes in as a signed -23 and is read back unsigned below: 2^64 - 23 =
  // 18446744073709551593, which is kMinus23. A record that carried the magnitude 23 would fail.
  ASSERT_EQ(UI_IPC::ReportFileLockedEventToUI(SampleEvent(), -23, nullptr), 0);
  const PObject got = NextMessage();
  ASSERT_TRUE(got.isMap());
  std::set<std::string> keys = kFileKeys;
  keys.insert("error");
  EXPECT_EQ(KeysOf(got), keys);
  EXPECT_EQ(got["notify"].asString(), ustring("locked_file"));
  EXPECT_EQ(KeysOf(got["error"]), (std::set<std::string>{"reason", "code"}));
  EXPECT_EQ(got["error"]["reason"].asString(), ustring("file locked"));
  EXPECT_EQ(got["error"]["code"].asUInt64(), kMinus23);
}

TEST_F(UiIpcTest, TaskAndConnectionErrorsDifferOnlyInTheirFirstKey) {
  // The two ids differ, 3 and 9, so a swap of connection and session in either record would show
  // in the checks below.
  ASSERT_EQ(UI_IPC::ReportSessionErrorToUI(/*conn_id=*/3, /*sess_id=*/9, -30, nullptr), 0);
  const PObject task = NextMessage();
  ASSERT_EQ(UI_IPC::ReportConnectionErrorToUI(/*conn_id=*/3, /*sess_id=*/9, -30, nullptr), 0);
  const PObject connection = NextMessage();
  ASSERT_TRUE(task.isMap());
  ASSERT_TRUE(connection.isMap());

  EXPECT_EQ(KeysOf(task), (std::set<std::string>{"notify", "session_id", "error_type", "sess_id", "conn_id"}));
  EXPECT_EQ(KeysOf(connection),
            (std::set<std::string>{"notify", "connection_id", "error_type", "sess_id", "conn_id"}));
  for (const PObject* record : {&task, &connection}) {
    EXPECT_EQ((*record)["notify"].asString(), ustring("error"));
    EXPECT_EQ((*record)["error_type"].asInt64(), -30);
    EXPECT_EQ((*record)["sess_id"].asUInt64(), 9u);
    EXPECT_EQ((*record)["conn_id"].asUInt64(), 3u);
  }
  // The leading key repeats one of the two ids: "session_id" equals sess_id (9) in the task
  // record, "connection_id" equals conn_id (3) in the connection record.
  EXPECT_EQ(task["session_id"].asUInt64(), 9u);
  EXPECT_EQ(connection["connection_id"].asUInt64(), 3u);
}

// Each kind: its record, its event type, and its file-status kind by side.
TEST_F(UiIpcTest, EveryNotificationKindSendsItsRecordAndType) {
  // Both events are filled in completely before handles and notifications are built from them,
  // because the Notification constructor takes session, path and side over once and does not look
  // at the event again.
  FileRenameEvent server_rename("/a", "/b");
  server_rename.SetSource(EventBase::SOURCE_SERVER);
  server_rename.SetSession(5);
  FileModifyEvent local_modify("/m");
  local_modify.SetSession(5);
  local_modify.SetFileType(SFT_REGULAR_FILE);

  struct Case {
    const char* name;
    UINotify::Notification* notification;  // owned by the table's holder
    const char* notify;
    uint64_t event_type;
    UINotificationType ui_type;
    const char* opt;
    uint64_t is_server;
  };
  // Two handles feed all the rows, since the notification class and not the event decides kind and
  // event type. The "local rename" row is built from the modify event and still sends event type
  // 4, with an empty "opt" because no new path exists. The "server removal" row is built from the
  // rename event, so it sends type 2 and keeps "/b" as its "opt".
  const EventHandle rename_handle(server_rename);
  const EventHandle modify_handle(local_modify);
  // The table holds raw pointers, and this vector deletes the notifications when the test ends. It
  // must be declared ahead of the table, whose initializers call keep.
  std::vector<std::unique_ptr<UINotify::Notification>> owned;
  auto keep = [&owned](UINotify::Notification* n) {
    owned.emplace_back(n);
    return n;
  };
  const Case kCases[] = {
      {"server rename", keep(new UINotify::RenameNotification(rename_handle, "/home/u/sync")), "recent_file", 4,
       UI_NOTIFY_SERVER_RENAME, "/b", 1},
      {"local rename", keep(new UINotify::RenameNotification(modify_handle, "/home/u/sync")), "recent_file", 4,
       UI_NOTIFY_CLIENT_RENAME, "", 0},
      {"server removal", keep(new UINotify::RemoveNotification(rename_handle, "")), "recent_file", 2,
       UI_NOTIFY_SERVER_REMOVE, "/b", 1},
      {"local modify", keep(new UINotify::ModifyNotification(modify_handle, "")), "recent_file", 3,
       UI_NOTIFY_CLIENT_MODIFY, "", 0},
      {"filtered", keep(new UINotify::FilterNotification(modify_handle, "")), "noop_file", 0, UI_NOTIFY_FILTERED,
       "", 0},
      {"no-op", keep(new UINotify::NoopNotification(modify_handle, "")), "noop_file", 0, UI_NOTIFY_NONE, "", 0},
      {"no access", keep(new UINotify::NoAccessNotification(modify_handle, "")), "no_perm_file", 0,
       UI_NOTIFY_NO_ACCESS_PERM, "", 0},
      {"read-only", keep(new UINotify::ReadOnlyNotification(modify_handle, "")), "readonly_file", 0,
       UI_NOTIFY_READ_ONLY, "", 0},
  };
  UINotify::DeskTopAppUINotifier notifier;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.notification->ToUINotificationType(), c.ui_type);
    // Notify returns 0 whatever became of the send, so the message read next is the real evidence
    // that a record went out.
    EXPECT_EQ(notifier.Notify(c.notification), 0);
    const PObject got = NextMessage();
    ASSERT_TRUE(got.isMap());
    EXPECT_EQ(got["notify"].asString(), ustring(c.notify));
    EXPECT_EQ(got["event_type"].asUInt64(), c.event_type);
    EXPECT_EQ(got["session_id"].asUInt64(), 5u);
    EXPECT_EQ(got["opt"].asString(), ustring(c.opt));
    EXPECT_EQ(got["is_server"].asUInt64(), c.is_server);
  }
}

TEST_F(UiIpcTest, NoNotificationSendsNothingAndAForeignEventOnlyItsTask) {
  UINotify::DeskTopAppUINotifier notifier;
  EXPECT_EQ(notifier.Notify(nullptr), 0);

  // A PullEvent is outside the FileEvent family, so the constructor takes its session id and skips
  // the file fields: the path stays empty and the type SFT_UNKNOWN. The sync folder is a separate
  // argument and is still stored.
  PullEvent pull(0, false);
  pull.SetSession(11);
  UINotify::ModifyNotification foreign(EventHandle(pull), "/home/u/sync");
  EXPECT_EQ(foreign.GetSessionId(), 11u);
  EXPECT_TRUE(foreign.GetPath().empty());
  EXPECT_EQ(foreign.GetFileType(), SFT_UNKNOWN);
  EXPECT_EQ(foreign.GetSyncFolder(), ustring("/home/u/sync"));
  EXPECT_EQ(notifier.Notify(&foreign), 0);
  // The first message the listener prints is that of the foreign event:
  // the null notification sent nothing.
  const PObject got = NextMessage();
  ASSERT_TRUE(got.isMap());
  EXPECT_EQ(got["session_id"].asUInt64(), 11u);
  EXPECT_EQ(got["path"].asString(), ustring(""));
  // SFT_UNKNOWN is reported as no folder.
  EXPECT_EQ(got["is_dir"].asUInt64(), 0u);
}

TEST(UiNotificationTest, ClearKeepsTheFileType) {
  FileModifyEvent folder("/d");
  folder.SetFileType(SFT_DIRECTORY);
  UINotify::ModifyNotification n{EventHandle(folder), "/x"};
  // Before this call n held NOTIFY_MODIFY, the modify event type and "/x", so the checks below see
  // a real reset. IsDirectory still holds because the file type is the one field Clear leaves
  // alone.
  n.Clear();
  EXPECT_EQ(n.GetType(), UINotify::Notification::NOTIFY_NONE);
  EXPECT_EQ(n.GetEventType(), 0);
  EXPECT_TRUE(n.GetSyncFolder().empty());
  EXPECT_TRUE(n.IsDirectory());
}

// A plain TEST and not a UiIpcTest, whose SetUp would start a listener; here the configured port
// must have none.
TEST(UiIpcAbsentGuiTest, SendToAnAbsentGuiLogsTwoErrorsAndFails) {
  TempDir dir("ui-ipc-absent");
  const int port = larkspan::testing::UnusedLoopbackPort();
  ASSERT_GT(port, 0);
  ASSERT_EQ(larkspan::testing::UseUiPort(dir.path("ui.conf"), port), 0);

  struct Case {
    const char* name;
    std::function<int()> send;
    int want;
  };
  const Case kCases[] = {
      {"a direct send fails", [] { return UI_IPC::SendMessageW(UI_IPC::BuildFileRecord("noop_file", SampleEvent(), 1), nullptr); },
       -1},
      {"a report is queued and fails on the sender's thread",
       [] { return UI_IPC::ReportFileSyncingEventToUI(SampleEvent(), nullptr); }, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // c is a reference into kCases, so &c - kCases is the row index and the logs are ui-0.log and
    // ui-1.log. Iterating by value would make the subtraction meaningless.
    const std::string log = dir.path(std::string("ui-") + std::to_string(&c - kCases) + ".log");
    ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, log, ""), 0);
    EXPECT_EQ(c.send(), c.want);
    // The queued report fails on the sender's thread, possibly after send() has returned. Without
    // this wait Logger::Destroy could come first and the expected lines would be absent from the
    // log.
    UI_IPC::WaitForQueuedSends();
    Logger::Destroy();

    const std::string text = EngineHarness::ReadUtf16File(log);
    // Both rows must leave the same lines, although the direct send told its caller -1 and the
    // queued report 0: for a report, the log is where the failure shows.
    EXPECT_NE(text.find("[ERROR] ui-ipc("), std::string::npos) << text;
    EXPECT_NE(text.find("failed to connect to local port " + std::to_string(port)), std::string::npos) << text;
    EXPECT_NE(text.find("message ("), std::string::npos) << text;
    EXPECT_NE(text.find(") is not sent"), std::string::npos) << text;
  }
}

// Records queued quickly by several threads reach the listener whole, each
// thread's in the order it queued them, though four threads send them.
TEST_F(UiIpcTest, RecordsQueuedFasterThanTheListenerTakesThemArriveInOrder) {
  constexpr int kThreads = 3;
  constexpr int kPerThread = 400;
  std::vector<std::thread> reporters;
  for (int t = 0; t < kThreads; ++t) {
    reporters.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        Event event = SampleEvent();
        // Path and session id together name the thread and the position. Thread 1 at i = 5 queues
        // "/t1/5" with session id 1, and as 5 is odd it goes through ReportFileEventToUI and must
        // arrive as "recent_file".
        event.m_path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        event.m_sess_id = static_cast<uint64_t>(t);
        (void)(i % 2 == 0 ? UI_IPC::ReportFileSyncingEventToUI(event, nullptr)
                          : UI_IPC::ReportFileEventToUI(event, nullptr));
      }
    });
  }
  for (std::thread& reporter : reporters) reporter.join();
  // next[t] is the position expected next from thread t. Records of different threads may
  // interleave freely, so order is checked per thread: after "/t2/7" arrives, next[2] becomes 8
  // and the other two counters stay.
  std::vector<int> next(kThreads, 0);
  for (int received = 0; received < kThreads * kPerThread; ++received) {
    const PObject message = NextMessage();
    // Stops at the first silence; going on would wait out the ceiling again for each of the up to
    // 1200 records still due.
    ASSERT_FALSE(message.isNull()) << "after " << received << " records";
    const int t = static_cast<int>(message["session_id"].asUInt64());
    // t comes out of the message and indexes next, so its range is asserted before it is used.
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(message["path"].asString().str(), "/t" + std::to_string(t) + "/" + std::to_string(next[t]));
    EXPECT_EQ(message["notify"].asString().str(), next[t] % 2 == 0 ? "syncing_file" : "recent_file");
    ++next[t];
  }
  // The counters are read after the wait, so that no send is still under way when the queue is
  // expected to be empty.
  UI_IPC::WaitForQueuedSends();
  EXPECT_EQ(UI_IPC::GetQueuedSendCount(), 0u);
  EXPECT_EQ(UI_IPC::GetDroppedSendCount(), 0u);
}

}  // namespace
