// The punch task's states against the stand-in relay service: a punch that
// fails, one stopped while its echo-list request is held, and a task
// destroyed while it still punches.
#include "client/punchd/punch-task.h"

#include <udt/udt.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/punchd/testing/punchd-program.h"
#include "lib/fernlink.h"
#include "tools/relay-service/relay-service.h"

namespace {

using ::PunchDaemon::StatusCode;
using punchdtest::Eventually;

class PunchTaskTest : public ::testing::Test {
 protected:
  void SetUp() override { UDT::startup(); }
  void TearDown() override {
    Fernlink::SetSettings(FernlinkSettings());
    UDT::cleanup();
  }
  // The global server is the stand-in with `config`, or `endpoint` when given.
  void UseRelay(const std::string& config, const std::string& endpoint = "") {
    if (endpoint.empty()) {
      ASSERT_TRUE(relay_.Start(relayservice::ServiceOptions()));
      std::string error;
      ASSERT_TRUE(relay_.LoadText(config, {}, &error)) << error;
    }
    FernlinkSettings settings;
    settings.global_endpoint = endpoint.empty() ? relay_.endpoint() : endpoint;
    Fernlink::SetSettings(settings);
  }
  static StatusCode Status(punchd::PunchTask& task, int* port = nullptr) {
    StatusCode status = ::PunchDaemon::SC_Disconnected;
    int p = 0;
    task.GetInfo(status, p);
    if (port != nullptr) *port = p;
    return status;
  }

  relayservice::RelayService relay_;
};

TEST_F(PunchTaskTest, AFailedPunchStaysFailedWithoutAPort) {
  const struct {
    const char* name;
    std::string config;
    std::string endpoint;
  } kCases[] = {
      {"no global server", "", "127.0.0.1:1"},
      {"an echo list that is not JSON", R"({"echo_list": {"_raw": "not json"}})", ""},
      {"an echo list without servers", R"({"echo_list": {"errno": 0, "sites": [], "port": 7000}})", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    relay_.Stop();
    UseRelay(c.config, c.endpoint);
    punchd::PunchTask task("nas-1", "127.0.0.1", 0);
    // An empty echo list fails only at the punch deadline: a short one.
    LibPunch::RELAYDAEMON_CONFIG config;
    config.prestartMsTimeout = 1000;
    task.SetRelayConfig(config);
    int port = 0;
    EXPECT_EQ(Status(task, &port), ::PunchDaemon::SC_WaitToPunch);
    EXPECT_EQ(port, -1);
    ASSERT_EQ(task.Start(), 0);
    ASSERT_TRUE(Eventually([&] { return task.IsFinished(); }));
    EXPECT_EQ(Status(task, &port), ::PunchDaemon::SC_PunchFailed);
    EXPECT_EQ(port, -1);
    task.Stop();
    EXPECT_EQ(task.Join(), 0);
    EXPECT_EQ(Status(task), ::PunchDaemon::SC_PunchFailed);
  }
}

TEST_F(PunchTaskTest, ATaskStoppedWhilePunchingStaysPunching) {
  UseRelay(R"({"echo_list": {"_stall": true}})");
  punchd::PunchTask task("nas-1", "127.0.0.1", 0);
  ASSERT_EQ(task.Start(), 0);
  ASSERT_TRUE(Eventually([&] { return relay_.CountCommand("get_echo_list") == 1; }));
  int port = 0;
  EXPECT_EQ(Status(task, &port), ::PunchDaemon::SC_Punching);
  task.Stop();  // ends the held request
  EXPECT_EQ(task.Join(), 0);
  EXPECT_EQ(Status(task, &port), ::PunchDaemon::SC_Punching);
  EXPECT_EQ(port, -1);
}

TEST_F(PunchTaskTest, ATaskDestroyedWhileItPunchesEndsItsThreadFirst) {
  UseRelay(R"({"echo_list": {"_stall": true}})");
  auto task = std::make_unique<punchd::PunchTask>("nas-1", "127.0.0.1", 0);
  ASSERT_EQ(task->Start(), 0);
  ASSERT_TRUE(Eventually([&] { return relay_.CountCommand("get_echo_list") == 1; }));
  task.reset();  // must neither crash nor hang (the relay daemon goes with the object)
  SUCCEED();

  // One never started goes at once.
  punchd::PunchTask never("nas-2", "127.0.0.1", 0);
  EXPECT_EQ(Status(never), ::PunchDaemon::SC_WaitToPunch);
}

}  // namespace
