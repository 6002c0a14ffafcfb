/*
 * Drives a LarkspanApp through send_message and pins down the replies, return codes and running
 * state its callers may count on. The fixture starts the command thread before a test and kills it
 * afterwards, while the lifecycle test builds its own app to see the states before run and after
 * kill. No test sends a lower-case link command, so the task commands are met in the unlinked
 * state. Members flattens a reply into sorted texts, so one comparison catches both missing and
 * surplus keys.
 */
#include "client/core/larkspan-app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/log.h"
#include "lib/testing/temp-dir.h"

namespace {

// The reply's members as "key=value" texts, in key order.
std::vector<std::string> Members(const PObject& reply) {
  std::vector<std::string> out;
  for (const auto& [key, value] : reply.asMap()) out.push_back(key.str() + "=" + value.asString().str());
  return out;
}

PObject Action(const char* action) {
  PObject request;
  request["action"] = action;
  return request;
}

class LarkspanAppTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(app_.run(), 0); }
  void TearDown() override { app_.kill(); }

  // A failed send is recorded with EXPECT, since gtest's fatal ASSERT macros need a function that
  // returns void.
  PObject Send(const PObject& request) {
    PObject reply;
    EXPECT_EQ(app_.send_message(request, reply), 0);
    return reply;
  }

  LarkspanApp app_;
};

TEST_F(LarkspanAppTest, CommandsThatNeedTheTasksAreRefusedBeforeLink) {
  const char* const kNeedTasks[] = {
      "pause",          "resume",         "reload_session",       "add_session",
      "remove_session", "add_watch_session", "remove_watch_session",
  };
  for (const char* action : kNeedTasks) {
    SCOPED_TRACE(action);
    EXPECT_EQ(Members(Send(Action(action))), (std::vector<std::string>{"ack=ok", "error=Not linked"}));
  }
  // With all four parameters present the link check answers; the bare command below gets the
  // parameter error although the app is just as unlinked, so the parameters are checked first.
  PObject reload = Action("reload_connection");
  reload["connection_id"] = uint64_t{1};
  reload["server_port"] = uint64_t{1};
  for (const char* key : {"server_ip", "session"}) reload[key] = "1";
  EXPECT_EQ(Members(Send(reload)), (std::vector<std::string>{"ack=ok", "error=Not linked"}));
  EXPECT_EQ(Members(Send(Action("reload_connection"))),
            (std::vector<std::string>{"ack=ok", "error=Invalid parameters"}));
  // Event injection and dump need no task: an unknown task is only logged.
  for (const char* action : {"add_event", "dump_event"}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(Members(Send(Action(action))), (std::vector<std::string>{"ack=ok"}));
  }
  EXPECT_EQ(Members(Send(Action("unlink"))), (std::vector<std::string>{"ack=ok"})) << "unlinking twice is fine";
  EXPECT_TRUE(app_.isRunning());
}

TEST_F(LarkspanAppTest, UnknownActionsAreAnsweredWithAckOnly) {
  struct Case {
    const char* name;
    PObject request;
  };
  PObject no_action;
  no_action["session"] = "s";
  PObject number_action;
  number_action["action"] = uint64_t{1};
  const Case kAckOnly[] = {
      {"differently cased", Action("Link")},
      {"named by the usage text only", Action("reload_setting")},
      {"empty action", Action("")},
      {"no action at all", no_action},
      {"an integer action", number_action},
      {"stop with a trailing blank", Action("stop ")},
  };
  for (const Case& c : kAckOnly) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Members(Send(c.request)), (std::vector<std::string>{"ack=ok"}));
  }
  EXPECT_TRUE(app_.isRunning());
}

TEST_F(LarkspanAppTest, AReplyKeepsWhatTheSenderPreparedAndGainsAck) {
  PObject reply;
  reply["kept"] = "yes";
  // The capital L makes this an unknown action, as the test above shows, so the reply gains ack
  // and nothing else.
  ASSERT_EQ(app_.send_message(Action("Link"), reply), 0);
  EXPECT_EQ(Members(reply), (std::vector<std::string>{"ack=ok", "kept=yes"}));
  EXPECT_EQ(app_.send_message(Action("get_status")), 0) << "the reply may be thrown away";
}

TEST_F(LarkspanAppTest, StopEndsTheThreadAndLaterCommandsAreRefusedAtOnce) {
  PObject reply;
  ASSERT_EQ(app_.send_message(Action("stop"), reply), 0);
  // Checked without any wait: once the stop command is answered, isRunning has to be false
  // already.
  EXPECT_FALSE(app_.isRunning());
  EXPECT_EQ(reply["ack"].asString(), ustring("ok"));

  app_.kill();  // returns at once: the thread has ended
  PObject late;
  EXPECT_EQ(app_.send_message(Action("get_status"), late), -1);
  EXPECT_TRUE(late.isNull()) << "an unanswered reply is untouched";
}

TEST_F(LarkspanAppTest, CommandsFromManySendersAreEachAnsweredOnce) {
  constexpr int kSenders = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> senders;
  std::vector<int> answered(kSenders, 0);
  for (int s = 0; s < kSenders; ++s) {
    // The loop goes on changing s, so it is captured by value; the rest outlives the threads,
    // which are joined below. A thread writes only its own slot of answered, so no lock is needed.
    // With i from 0 to 199 a sender sends 100 Link and 100 get_status commands, and 8 senders make
    // 1600.
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        PObject reply;
        if (app_.send_message(Action(i % 2 ? "get_status" : "Link"), reply) == 0 &&
            reply["ack"].asString() == ustring("ok")) {
          ++answered[s];
        }
      }
    });
  }
  for (std::thread& t : senders) t.join();
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(answered[s], kEach) << "sender " << s;
}

// Uses no fixture, because SetUp would already have called run. The second kill meets an app whose
// thread has ended and must still return.
TEST(LarkspanAppLifecycle, RunOnceAndKillWithoutStop) {
  LarkspanApp app;
  PObject reply;
  EXPECT_EQ(app.send_message(Action("get_status"), reply), -1) << "no thread yet: refused, not hung";
  ASSERT_EQ(app.run(), 0);
  EXPECT_EQ(app.run(), -1);
  EXPECT_TRUE(app.isRunning());
  app.kill();  // the internal stop message ends the thread
  EXPECT_FALSE(app.isRunning());
  app.kill();
}

}  // namespace
