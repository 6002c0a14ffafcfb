// The tests' child-process helper ends what it started: a program that
// leaves on SIGTERM is reaped at once, one that ignores it is killed after
// the ceiling and named on standard error, never waited for forever.
#include "lib/platform/testing/child-process.h"

#include <chrono>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace {

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(TestChildProcessTest, TheDestructorEndsAProgramWhetherOrNotItHeedsSigterm) {
  struct Case {
    const char* name;
    const char* command;
    bool replace_shell;
    bool killed;  // reported and killed after the ceiling
  };
  const Case kCases[] = {
      {"leaves on SIGTERM", "echo ready; exec sleep 600", false, false},
      {"ignores SIGTERM", "trap '' TERM; echo ready; while :; do sleep 0.05; done", false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pid_t pid = -1;
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    {
      platform::testing::ChildProcess child;
      ASSERT_TRUE(child.Start(c.command, c.replace_shell));
      std::string line;
      ASSERT_TRUE(child.ReadLine(&line));
      ASSERT_EQ(line, "ready");
      pid = child.pid();
      child.set_end_ceiling_ms(300);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Gone(pid)) << "reaped";
    EXPECT_LT(took, std::chrono::seconds(20)) << "a ceiling, not a timing";
    EXPECT_EQ(report.find("still runs 300 ms after SIGTERM: killed") != std::string::npos, c.killed) << report;
    if (c.killed) EXPECT_NE(report.find("(sh)"), std::string::npos) << "named by its program alone: " << report;
  }
}

}  // namespace
