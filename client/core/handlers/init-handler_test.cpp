// The init handler through a context of its own on a connection to the
// stand-in NAS (its "query_user_info" answers): what a new task queues by
// its sync direction and server build, and the merges it re-arms.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/core/connection-manager.h"
#include "client/core/handlers/init-handler.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/standin-fixture.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/platform/child-process.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/protocol/error-codes/server-codes.h"
#include "lib/testing/peers.h"

namespace {

using namespace larkspan::testing;

constexpr uint64_t kView = 1;

// Runs the handler directly on the test's thread. A test calls Connect to make the task, then
// HandleInit, and reads the outcome through Queued, Requests or Sqlite.
class InitHandlerTest : public enginetest::StandinTest {
 protected:
  static constexpr uint64_t kTask = 7391;

  void TearDown() override {
    // Must go before the base class's teardown; left to the destructor, the task would outlive
    // what StandinTest takes down.
    task_.reset();
    StandinTest::TearDown();
  }

  void Connect(int32_t build, SyncDirection direction, bool sync_mode) {
    // Assigning a new task further down would build it before destroying the old one, and both
    // carry the id kTask. The reset keeps them from overlapping when a test connects repeatedly.
    task_.reset();
    Faults("build=" + std::to_string(build) + "\n");
    Connection conn;
    ConnectionManager::getInstance().clear();
    // ASSERT_EQ returns from the function it stands in, so Connect has to stay void.
    ASSERT_EQ(Link(DirectConnection(kConnId, build), &conn), 0);
    task_ = std::make_unique<ResumedTask>(kTask);
    task_->EditEntry([&](Registry::Entry& entry) {
      entry.working_dir = entry.local_path + "/" + EventContext::WORKING_DIRECTORY;
      entry.remote_path = "/backup";
      entry.view_id = kView;
      entry.sync_direction = direction;
      entry.sync_mode = sync_mode;
    });
  }

  // Looks the entry and the connection up afresh on each call, so it sees what the last Connect
  // set. Returns the handler's own code for the test to judge.
  int HandleInit() {
    auto* event = new InitEvent();
    event->SetSession(kTask);
    Registry::Entry entry;
    EXPECT_TRUE(Registry::getInstance().Find(kTask, entry));
    Connection conn;
    EXPECT_GE(ConnectionManager::getInstance().get(entry.conn_id, conn), 0);
    context_ = std::make_unique<EventContext>();
    context_->SetEvent(EventHandle(event));
    context_->SetEntry(entry);
    context_->SetConnection(conn);
    context_->SetAbortFlag(&abort_flag_);
    context_->Update();
    InitHandler handler;
    handler.SetContext(*context_);
    return handler.Handle();
  }

  // The queued syncer events as "<kind> <content>".
  std::vector<std::string> Queued() {
    // Reads a snapshot, so the events stay queued and a test can inspect them again afterwards.
    // The order is kept, since one test depends on which event comes first.
    std::vector<std::string> out;
    for (const EventHandle& event : SyncerEventManager::GetInstance()->GetEventPool(kTask)->Snapshot()) {
      // The cast is unchecked: it holds only while every event in the task's pool is a UserEvent.
      const PObject& content = static_cast<const UserEvent*>(event.Get())->GetContent();
      std::string kind = "other";
      if (event.GetType() == EventSystem::EventTrait<PullEvent>::type_id) kind = "pull";
      if (event.GetType() == EventSystem::EventTrait<RescanEvent>::type_id) kind = "rescan";
      if (event.GetType() == EventSystem::EventTrait<UserUpdateEvent>::type_id) kind = "user-update";
      std::string text = kind;
      if (kind == "pull") {
        // Flags print as 1 or 0, and the merge part appears only if the event has the key: a
        // two-way pull in sync mode reads "pull next=0 later=1 merge=0", a download pull just
        // "pull next=0 later=0".
        text += " next=" + std::to_string(content["next_sync_id"].asUInt64()) +
                " later=" + std::to_string(content["rescan_later"].asBool()) +
                (content.hasMember("merge_mode") ? " merge=" + std::to_string(content["merge_mode"].asBool()) : "");
      } else if (kind == "rescan") {
        text += " " + content["path"].asString().str() + " merge=" + std::to_string(content["merge_mode"].asBool());
      }
      out.push_back(text);
    }
    return out;
  }

  uint64_t Requests(const std::string& action) {
    const auto snapshot = Counts();
    auto it = snapshot.requests.find(action);
    // An action that was never requested has no entry and counts as 0.
    return it == snapshot.requests.end() ? 0 : it->second;
  }

  // Queries the database file from a separate process, past the engine's own access code. Output
  // is sqlite3's default form, columns split by "|" and a newline after each row, as in "/|2".
  std::string Sqlite(const std::string& sql) {
    platform::ProgramResult run;
    EXPECT_EQ(platform::RunProgram({"sqlite3", task_->db_file(), sql}, "", &run), 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  std::unique_ptr<ResumedTask> task_;
  std::unique_ptr<EventContext> context_;
  std::atomic<int> abort_flag_{0};
};

// Every case uses build 4099, the last one that is not asked about the user, so each queue holds
// the first work alone. The merge flag wanted is the opposite of the sync_mode in the row.
TEST_F(InitHandlerTest, FirstWorkFollowsTheSyncDirection) {
  struct Case {
    const char* name;
    SyncDirection direction;
    bool sync_mode;
    std::vector<std::string> want;
  };
  const Case kCases[] = {
      {"two-way: a pull with a later rescan, merging", TWO_WAY, false, {"pull next=0 later=1 merge=1"}},
      {"two-way in sync mode: no merge", TWO_WAY, true, {"pull next=0 later=1 merge=0"}},
      {"upload only: a rescan of the root", ONE_WAY_UPLOAD, true, {"rescan / merge=0"}},
      {"upload only, merging", ONE_WAY_UPLOAD, false, {"rescan / merge=1"}},
      {"download only: a pull alone", ONE_WAY_DOWNLOAD, false, {"pull next=0 later=0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Connect(4099, c.direction, c.sync_mode);
    EXPECT_EQ(HandleInit(), 0);
    EXPECT_EQ(Queued(), c.want);
  }
  EXPECT_EQ(Requests("query_user_info"), 0u) << "build 4099 is not asked";
}

TEST_F(InitHandlerTest, ServerAbove4099IsAskedForTheUserFirstWithoutTheLoginTokenInTheLog) {
  const std::string levels = dir_.path() + "/levels";
  std::ofstream(levels) << "worker_debug=7\n";
  // Level 7 lets the debug lines through; without them there would be no request text to search
  // for the token.
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);
  ::testing::internal::CaptureStderr();
  Connect(4421, ONE_WAY_UPLOAD, false);
  // Taken after Connect, so that a user query made while linking is not counted as the handler's.
  const uint64_t asked_at_link = Requests("query_user_info");
  const int rc = HandleInit();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The quieter level is put back before the result checks, so that an assertion leaving the test
  // early cannot leave debug logging on for later tests.
  std::ofstream(levels) << "worker_debug=4\n";
  ASSERT_EQ(Logger::Initialize(Logger::STDERR_LOGGER, "", ustring(levels)), 0);

  EXPECT_EQ(rc, 0);
  EXPECT_EQ(Requests("query_user_info") - asked_at_link, 1u);
  // The update goes before the first work.
  EXPECT_EQ(Queued(), (std::vector<std::string>{"user-update", "rescan / merge=1"}));
  const EventHandle update = SyncerEventManager::GetInstance()->GetEventPool(kTask)->Snapshot().front();
  const PObject& content = static_cast<const UserEvent*>(update.Get())->GetContent();
  EXPECT_TRUE(content.hasMember("is_admin"));
  EXPECT_TRUE(content.hasMember("uid"));
  EXPECT_TRUE(content.hasMember("group_set"));
  // Expected to be arrays even if the reply has nothing for this view, because the handler then
  // fills in empty ones.
  EXPECT_TRUE(content["view_profiles"].isArray());
  EXPECT_TRUE(content["session_profiles"].isArray());
  // Proves that the request was logged at all; on an empty log the token check below would pass
  // without testing anything.
  EXPECT_NE(log.find("Query user request: "), std::string::npos) << log;
  EXPECT_NE(log.find("get_profile_view_filter"), std::string::npos);
  // Searching for an empty string succeeds at position 0, so the token has to be known before its
  // absence means anything.
  ASSERT_FALSE(session_.empty());
  EXPECT_EQ(log.find(session_), std::string::npos) << "the token never appears";
}

TEST_F(InitHandlerTest, FailedUserQueryIssuesNothingAndKeepsTheScanPaths) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  Connect(4421, TWO_WAY, false);
  (void)Queued();  // the task's syncer pool, made now, re-arms its paths once
  // Raises the count to 2 so that a reset shows: at 1, a reset that ran and one that did not would
  // look the same.
  ASSERT_EQ(task_->db().setThreeWayMergeEvent("/"), 0);  // "/" twice now
  Faults("error.query_user_info=" + std::to_string(SPROTO_ERR_ACCESS_DENY) + "\n");
  // The server's denial comes back as the handler's code by way of ProtoResp2ErrorCode.
  EXPECT_EQ(HandleInit(), ERR_PERMISS);
  EXPECT_TRUE(Queued().empty());
  // Still 2, so the handler returned before it reached the reset.
  EXPECT_EQ(Sqlite("SELECT path, ref_cnt FROM scan_path_table;"), "/|2\n");

  Faults("");
  // The same task handled again without the fault now passes the query and gets to the reset,
  // which takes the count from 2 to 1.
  EXPECT_EQ(HandleInit(), 0);
  EXPECT_EQ(Sqlite("SELECT path, ref_cnt FROM scan_path_table;"), "/|1\n") << "re-armed once";
}

TEST(InitHandlerMatchOne, ComparesAllSixtyFourBitsOfTheViewId) {
  auto element = [](uint64_t view_id, const char* tag) {
    PObject e;
    e["view_id"] = view_id;
    e["profiles"] = PObject::array_type{PObject(tag)};
    return e;
  };
  // The lower 32 bits are 7 and the upper half is 1. The first element below has the same lower
  // half but 2 above, so a comparison cut to 32 bits would wrongly pick it.
  const uint64_t view = 0x100000007ull;
  PObject list;
  // Two elements carry the wanted id; the expected tag "match" shows that the earlier one is
  // returned.
  list = PObject::array_type{element(0x200000007ull, "upper differs"), element(view, "match"),
                             element(view, "later match")};
  const PObject matched = InitHandler::MatchOne(view, list);
  ASSERT_TRUE(matched.isMap()) << list.toString().c_str_utf8();
  PObject want;
  want = PObject::array_type{PObject("match")};
  EXPECT_EQ(matched["profiles"].toString(), want.toString());
  EXPECT_TRUE(InitHandler::MatchOne(0x7, list).isNull()) << "only the lower 32 bits agree";
  // A null list is not an array, so it gives null before any element is looked at.
  EXPECT_TRUE(InitHandler::MatchOne(view, PObject()).isNull());
}

}  // namespace
