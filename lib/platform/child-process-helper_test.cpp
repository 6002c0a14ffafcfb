// The tests' child-process helper reads a program's output line by line
// and ends what it started: a program that leaves on SIGTERM is reaped at
// once, one that ignores it is killed after the ceiling and named on
// standard error, and a line that never comes ends the output after its
// own ceiling; nothing is waited for forever.
#include "lib/platform/testing/child-process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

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

// Lines come whole whatever the writes that carry them: split, several in
// one write, empty, or a last one without a line break.
TEST(TestChildProcessTest, LinesComeWholeHoweverTheyAreWritten) {
  struct Case {
    const char* name;
    const char* command;
    std::vector<std::string> lines;
  };
  const Case kCases[] = {
      {"split across writes", "printf 'he'; sleep 0.1; printf 'llo\\nwor'; sleep 0.1; printf 'ld\\n'", {"hello", "world"}},
      {"several in one write", "printf 'a\\nb\\n\\nc\\n'", {"a", "b", "", "c"}},
      {"a last line without a break", "printf 'a\\nlast'", {"a", "last"}},
      {"no output", "true", {}},
      {"a line longer than one read", "head -c 10000 /dev/zero | tr '\\0' x; echo; echo end",
       {std::string(10000, 'x'), "end"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::testing::ChildProcess child;
    ASSERT_TRUE(child.Start(c.command, /*replace_shell=*/false));
    std::vector<std::string> got;
    for (std::string line; child.ReadLine(&line);) got.push_back(line);
    EXPECT_EQ(got, c.lines);
    std::string line = "x";
    EXPECT_FALSE(child.ReadLine(&line)) << "the end stays the end";
    EXPECT_EQ(line, "");
    EXPECT_FALSE(child.output_cut()) << "a program's own end is no hang";
  }
}

// A program that stops writing mid-line and hangs: the read ends after the
// line's ceiling with what came and a report naming the program, and the
// output counts as ended from then on.
TEST(TestChildProcessTest, ALineThatNeverComesEndsTheOutputAfterItsCeiling) {
  ::testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  platform::testing::ChildProcess child;
  ASSERT_TRUE(child.Start("echo first; printf 'half'; exec sleep 600", /*replace_shell=*/false));
  child.set_line_ceiling_ms(300);
  std::string line;
  ASSERT_TRUE(child.ReadLine(&line));
  EXPECT_EQ(line, "first");
  EXPECT_FALSE(child.ReadLine(&line));
  EXPECT_EQ(line, "half");
  EXPECT_FALSE(child.ReadLine(&line)) << "false at once, not after a second ceiling";
  EXPECT_EQ(child.ReadAll(), "");
  const auto took = std::chrono::steady_clock::now() - start;
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("(sleep) wrote no line within 300 ms"), std::string::npos) << report;
  EXPECT_EQ(report.find("wrote no line", report.find("wrote no line") + 1), std::string::npos)
      << "one report for one hang: " << report;
  EXPECT_LT(took, std::chrono::seconds(20)) << "a ceiling, not a timing";
  EXPECT_TRUE(child.output_cut());
  EXPECT_GT(child.pid(), 0) << "still running: the destructor ends it";
}

}  // namespace
