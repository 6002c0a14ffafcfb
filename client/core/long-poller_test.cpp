// The long poll against the stand-in NAS on loopback: tasks registered in
// the registry with real event databases, subscribed by the test (the pull
// handler that subscribes them comes later), and the pull and user-update
// events the poller queues, read from the tasks' syncer pools.
#include "client/core/long-poll-manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/ui-port.h"
#include "client/event/user-event.h"
#include "client/testing/engine-harness.h"
#include "tools/engine-ctl/pobject-json.h"
#include "lib/platform/child-process.h"
#include "lib/platform/fs.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kHome = 1;    // alice's home view
constexpr uint64_t kPhotos = 2;  // alice's second view, from views.conf

// Waits for `done` under a ceiling that only guards against a hang.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds ceiling = std::chrono::seconds(60)) {
  const auto end = Clock::now() + ceiling;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

template <typename T>
size_t Queued(uint64_t sess_id) {
  size_t n = 0;
  for (const EventHandle& e : SyncerEventManager::GetInstance()->GetEventPool(sess_id)->Snapshot()) {
    if (e.GetType() == EventSystem::EventTrait<T>::type_id) ++n;
  }
  return n;
}

std::vector<PObject> QueuedContents(uint64_t sess_id) {
  std::vector<PObject> out;
  for (const EventHandle& e : SyncerEventManager::GetInstance()->GetEventPool(sess_id)->Snapshot()) {
    if (e.GetType() == EventSystem::EventTrait<UserUpdateEvent>::type_id) {
      out.push_back(dynamic_cast<const UserEvent*>(e.Get())->GetContent());
    }
  }
  return out;
}

class LongPollTest : public enginetest::StandinTest {
 protected:
  void SetUp() override {
    std::ofstream(dir_.path() + "/views.conf") << "alice photos\n";
    StandinTest::SetUp();
    SyncerEventManager::GetInstance()->Clear();
  }

  void TearDown() override {
    EXPECT_EQ(LongPollManager::GetInstance().RemoveAll(), 0);
    for (uint64_t id : tasks_) {
      Registry::getInstance().Remove(id);
      SyncerEventManager::GetInstance()->ClearSessionEventPool(id);
    }
    StandinTest::TearDown();
  }

  // A linked connection of alice at `build` (the stand-in reports the same).
  void LinkAt(uint64_t conn_id, int32_t build) {
    Faults("build=" + std::to_string(build) + "\n" + extra_faults_);
    Connection conn;
    ASSERT_EQ(Link(DirectConnection(conn_id, build), &conn), 0);
  }

  // A task of the connection on `view_id` whose event database says it has
  // applied the view's changes so far; registered, and subscribed when asked.
  void AddTask(uint64_t conn_id, uint64_t sess_id, uint64_t view_id, bool subscribe = true) {
    uint64_t newest = 0;
    ASSERT_EQ(server_->storage().NewestSyncId(view_id, &newest), 0);
    Registry::Entry entry;
    entry.conn_id = conn_id;
    entry.sess_id = sess_id;
    entry.view_id = view_id;
    entry.node_id = 1;
    entry.recursive = true;
    entry.remote_path = "/";
    entry.pause = false;
    entry.config_path = dir_.path() + "/task" + std::to_string(sess_id);
    entry.event_db = new FileEventDB;
    ASSERT_EQ(entry.event_db->initialize(entry.config_path + "/db/event-db.sqlite"), 0);
    ASSERT_EQ(entry.event_db->setSyncId(newest), 0);
    Registry::getInstance().Set(entry);
    tasks_.push_back(sess_id);
    ASSERT_EQ(LongPollManager::GetInstance().Register(conn_id, sess_id, nullptr), 0);
    if (subscribe) {
      ASSERT_EQ(LongPollManager::GetInstance().Subscribe(conn_id, sess_id), 0);
    }
  }

  // True once the stand-in holds a long poll that lists exactly these views.
  bool HeldWith(const std::vector<uint64_t>& views) {
    const auto counts = Counts();
    if (counts.held_long_polls != 1 || !counts.last_long_poll["subscribe"].isArray()) return false;
    std::vector<uint64_t> sent;
    for (const PObject& e : counts.last_long_poll["subscribe"].asArray()) sent.push_back(e["view_id"].asUInt64());
    return sent == views;
  }

  // One file into `view_id` with the command-line client, as another
  // program of the user would.
  void UploadWithNasClient(uint64_t view_id, const std::string& remote) {
    const std::string local = dir_.path() + "/upload.txt";
    std::ofstream(local) << "changed at " << Clock::now().time_since_epoch().count();
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram({LARKSPAN_BINARY_DIR "/bin/nas-client", "--host", "127.0.0.1", "--port",
                                    std::to_string(server_->port()), "--user", "alice", "--view",
                                    std::to_string(view_id), "--ca", server_->cert_path(), "upload", local, remote},
                                   "wonder\n", &r),
              0);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  }

  uint64_t Requests(const char* action) { return Counts().requests[action]; }

  std::vector<uint64_t> tasks_;
  std::string extra_faults_;
};

TEST_F(LongPollTest, UploadQueuesOnePullForEachSubscribedTaskOfThatViewOnly) {
  LinkAt(7, 3999);
  AddTask(7, 101, kHome);
  AddTask(7, 102, kHome);
  AddTask(7, 103, kPhotos);
  ASSERT_TRUE(WaitFor([&] { return HeldWith({kHome, kHome, kPhotos}); }));

  const auto uploaded = Clock::now();
  UploadWithNasClient(kHome, "/docs/a.txt");
  ASSERT_TRUE(WaitFor([] { return Queued<PullEvent>(101) == 1 && Queued<PullEvent>(102) == 1; }));
  // The stand-in would hold the poll for 400 s: this answer came from the
  // change.
  EXPECT_LT(Clock::now() - uploaded, std::chrono::seconds(60));
  EXPECT_EQ(Queued<PullEvent>(103), 0u);
  LongPollManager& manager = LongPollManager::GetInstance();
  EXPECT_FALSE(manager.IsSubscribed(7, 101));
  EXPECT_FALSE(manager.IsSubscribed(7, 102));
  EXPECT_TRUE(manager.IsSubscribed(7, 103));

  // Unsubscribed: the next poll listens for the other view only, and a
  // second change of the first view brings no second pull ...
  ASSERT_TRUE(WaitFor([&] { return HeldWith({kPhotos}); }));
  const uint64_t polls = Requests("long_poll");
  UploadWithNasClient(kHome, "/docs/b.txt");
  ASSERT_TRUE(WaitFor([&] { return HeldWith({kPhotos}); }));
  EXPECT_EQ(Requests("long_poll"), polls) << "the held poll was not answered";
  EXPECT_EQ(Queued<PullEvent>(101), 1u);
  // ... until the task is subscribed again: its sync id is still the old
  // one, so the next poll is answered at once.
  ASSERT_EQ(manager.Subscribe(7, 101), 0);
  ASSERT_TRUE(WaitFor([] { return Queued<PullEvent>(101) == 2; }));
  EXPECT_EQ(Queued<PullEvent>(102), 1u);
  EXPECT_EQ(Queued<UserUpdateEvent>(101), 0u) << "build 3999 asks for no user information";
}

TEST_F(LongPollTest, OldServerGetsNoLongPollButPulls) {
  LinkAt(8, 3399);
  AddTask(8, 201, kHome);
  ASSERT_TRUE(WaitFor([] { return Queued<PullEvent>(201) == 1; }));
  EXPECT_FALSE(LongPollManager::GetInstance().IsSubscribed(8, 201)) << "the fall-back pull unsubscribes";
  EXPECT_EQ(Requests("long_poll"), 0u);
}

TEST_F(LongPollTest, ChangeAboveBuild4099AlsoQueuesAUserUpdate) {
  struct Case { const char* name; int32_t build; bool held; size_t user_updates; };
  const Case kCases[] = {
      {"build 4200 asks for the user's information", 4200, true, 1},
      {"build 3999 does not", 3999, true, 0},
      // The protocol client refuses builds 4000 to 4149 as too old
      // (ERR_VERSION): every poll fails and falls back to pulls.
      {"build 4000 neither, and its polls fail", 4000, false, 0},
  };
  uint64_t conn_id = 20, sess_id = 300;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ++conn_id;
    ++sess_id;
    LinkAt(conn_id, c.build);
    const uint64_t queries = Requests("query_user_info");
    const uint64_t polls = Requests("long_poll");
    AddTask(conn_id, sess_id, kPhotos);
    if (c.held) {
      ASSERT_TRUE(WaitFor([&] { return HeldWith({kPhotos}); }));
      UploadWithNasClient(kPhotos, "/p" + std::to_string(sess_id) + ".jpg");
    }
    ASSERT_TRUE(WaitFor([&] { return Queued<PullEvent>(sess_id) == 1; }));
    EXPECT_EQ(Queued<UserUpdateEvent>(sess_id), c.user_updates);
    EXPECT_EQ(Requests("query_user_info") - queries, c.user_updates);
    if (!c.held) EXPECT_EQ(Requests("long_poll"), polls) << "refused before it was sent";
    if (c.user_updates == 1) {
      const PObject content = QueuedContents(sess_id).at(0);
      EXPECT_EQ(content["uid"].asUInt64(), 1000u);
      EXPECT_FALSE(content["is_admin"].asBool());
      EXPECT_TRUE(content["group_set"].isArray());
      EXPECT_TRUE(content["view_profiles"].isArray());
      EXPECT_TRUE(content["session_profiles"].isArray());
    }
    ASSERT_EQ(LongPollManager::GetInstance().Remove(conn_id, 0), 0);
  }
}

TEST_F(LongPollTest, ReplyWithoutChangesFallsBackToPulls) {
  extra_faults_ = "omit.long_poll=changes\nlong_poll_hold_ms=50\n";
  LinkAt(9, 4421);
  AddTask(9, 401, kHome);
  AddTask(9, 402, kPhotos);
  ASSERT_TRUE(WaitFor([] { return Queued<PullEvent>(401) >= 1 && Queued<PullEvent>(402) >= 1; }));
  EXPECT_FALSE(LongPollManager::GetInstance().IsSubscribed(9, 401));
  EXPECT_FALSE(LongPollManager::GetInstance().IsSubscribed(9, 402));
  EXPECT_GE(Requests("long_poll"), 1u);
}

TEST_F(LongPollTest, ProfileDigestMakesItsRoundTrip) {
  extra_faults_ = "profile_digest=digest-1\n";
  LinkAt(10, 4421);
  AddTask(10, 501, kHome);
  // The first poll sends no digest; the stand-in's differs, so it answers
  // at once with "profile_changed", which brings a user update ...
  ASSERT_TRUE(WaitFor([] { return Queued<UserUpdateEvent>(501) == 1; }));
  EXPECT_EQ(Queued<PullEvent>(501), 0u) << "no view changed";
  // ... and the next poll sends the digest back and is held.
  ASSERT_TRUE(WaitFor([&] { return HeldWith({kHome}) && Counts().last_long_poll["profile_digest"].asString() ==
                                                               ustring("digest-1"); }));
  EXPECT_EQ(Queued<UserUpdateEvent>(501), 1u);
  EXPECT_TRUE(LongPollManager::GetInstance().IsSubscribed(10, 501));
}

TEST_F(LongPollTest, InterruptEndsAHeldPollAndRemoveAllJoins) {
  LinkAt(11, 4421);
  LinkAt(12, 4421);
  AddTask(11, 601, kHome);
  AddTask(12, 602, kPhotos);
  ASSERT_TRUE(WaitFor([&] { return Counts().held_long_polls == 2; }));
  const uint64_t polls = Requests("long_poll");
  const auto start = Clock::now();
  ASSERT_EQ(LongPollManager::GetInstance().Interrupt(11), 0);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the hold is 400 s";
  // The interrupted poller polls again at once; the other one was not
  // disturbed.
  auto seen = [&] {
    return "long polls " + std::to_string(Requests("long_poll")) + " (" + std::to_string(polls) + " before), held " +
           std::to_string(Counts().held_long_polls) + ", connections " + std::to_string(Counts().accepted_connections);
  };
  ASSERT_TRUE(WaitFor([&] { return Requests("long_poll") == polls + 1 && Counts().held_long_polls == 2; })) << seen();
  ASSERT_EQ(LongPollManager::GetInstance().Interrupt(0), 0);
  ASSERT_TRUE(WaitFor([&] { return Requests("long_poll") == polls + 3 && Counts().held_long_polls == 2; })) << seen();

  ASSERT_EQ(LongPollManager::GetInstance().RemoveAll(), 0);
  EXPECT_FALSE(LongPollManager::GetInstance().HasPoller(11));
  EXPECT_FALSE(LongPollManager::GetInstance().HasPoller(12));
  // Both held requests were given up: the stand-in sees its clients leave.
  EXPECT_TRUE(WaitFor([&] { return Counts().held_long_polls == 0; }));
  EXPECT_EQ(Queued<PullEvent>(601), 0u) << "an interrupt is no failure: no fall-back pull";
}

// A connection-type failure of the poll reaches the GUI's listener
// (engine-ctl listen) as a connection's "error" record; the task still
// gets its fall-back pull.
TEST_F(LongPollTest, ConnectionErrorsOfThePollAreReportedToTheGui) {
  larkspan::testing::TempDir gui_dir("long-poll-gui");
  larkspan::testing::EngineHarness gui(gui_dir.path());
  const int port = gui.StartGui();
  ASSERT_GT(port, 0);
  ASSERT_EQ(larkspan::testing::UseUiPort(dir_.path() + "/ui.conf", port), 0);
  // A refused sign-in: ERR_AUTH, an error of the connection.
  extra_faults_ = "error.long_poll=0x2001\n";
  LinkAt(13, 4421);
  AddTask(13, 701, kHome);
  PObject record;
  std::string error;
  ASSERT_EQ(ParseJsonToPObject(gui.NextNotification(), &record, &error), 0) << error;
  EXPECT_EQ(record["notify"].asString(), ustring("error"));
  EXPECT_EQ(record["connection_id"].asUInt64(), 13u);
  EXPECT_EQ(record["conn_id"].asUInt64(), 13u);
  EXPECT_EQ(record["sess_id"].asUInt64(), 0u);
  EXPECT_EQ(record["error_type"].asUInt64(), static_cast<uint64_t>(int64_t{ERR_AUTH}));
  EXPECT_TRUE(WaitFor([] { return Queued<PullEvent>(701) >= 1; }));
}

// The table's own rules, without a server: the pollers find no connection
// and idle in 1-second passes.
TEST_F(LongPollTest, ManagerKeepsOnePollerPerConnection) {
  LongPollManager& manager = LongPollManager::GetInstance();
  ASSERT_EQ(manager.Register(70, 101, nullptr), 0);
  ASSERT_EQ(manager.Register(70, 102, nullptr), 0);
  EXPECT_TRUE(manager.HasPoller(70));
  EXPECT_TRUE(manager.IsRegistered(70, 101));
  EXPECT_TRUE(manager.IsRegistered(70, 102));
  EXPECT_FALSE(manager.IsSubscribed(70, 101)) << "registered tasks start unsubscribed";

  struct Case { const char* name; std::function<int()> call; int want; };
  const Case kCases[] = {
      {"subscribe on a connection without poller", [&] { return manager.Subscribe(90, 1); }, -1},
      {"unsubscribe on it", [&] { return manager.Unsubscribe(90, 1); }, 0},
      {"subscribe of an unregistered task", [&] { return manager.Subscribe(70, 999); }, 0},
      {"pause without poller", [&] { return manager.Pause(90); }, 0},
      {"resume without poller", [&] { return manager.Resume(90); }, -1},
      {"interrupt without poller", [&] { return manager.Interrupt(90); }, 0},
      {"pause all", [&] { return manager.Pause(0); }, 0},
      {"interrupt a paused poller", [&] { return manager.Interrupt(70); }, 0},
      {"resume all", [&] { return manager.Resume(0); }, 0},
      {"interrupt an idle poller", [&] { return manager.Interrupt(0); }, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    EXPECT_EQ(c.call(), c.want);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  }
  ASSERT_EQ(manager.Remove(70, 101), 0);
  EXPECT_TRUE(manager.HasPoller(70)) << "the last task's removal keeps the poller";
  EXPECT_FALSE(manager.IsRegistered(70, 101));
  ASSERT_EQ(manager.Remove(70, 0), 0);
  EXPECT_FALSE(manager.HasPoller(70));
  EXPECT_EQ(manager.Resume(70), -1);
}

}  // namespace
