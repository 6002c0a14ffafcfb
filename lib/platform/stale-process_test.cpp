#include "lib/platform/stale-process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using platform::StaleProcess;

constexpr int kGraceMs = 5000;

// A copy of a system program under the name of one of ours, so that its
// /proc/PID/exe is that name.
std::string CopyProgram(const larkspan::testing::TempDir& dir, const std::string& system_program,
                        const std::string& name) {
  const std::string path = dir.path(name);
  std::filesystem::copy_file(system_program, path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Whether `child` has ended; reaps it.
bool EndedWithin(platform::testing::ChildProcess* child, int* status) {
  return child->WaitWithin(20000, status);
}

// Waits until the shell that started `pid` has exec'd `program`.
bool RunsProgram(pid_t pid, const std::string& program) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  for (int waited_ms = 0; waited_ms < 20000; waited_ms += 5) {
    std::error_code ec;
    if (std::filesystem::read_symlink(link, ec).string() == program) return true;
    usleep(5000);
  }
  return false;
}

TEST(StaleProcessTest, ParsesOnlyADecimalIdAboveOne) {
  struct Case {
    const char* name;
    const char* text;
    uint64_t want;
  };
  const Case kCases[] = {
      {"the engine's own form", "4242\n", 4242},
      {"without a line break", "4242", 4242},
      {"with a Windows line break", "4242\r\n", 4242},
      {"empty", "", 0},
      {"zero would signal the process group", "0\n", 0},
      {"minus one would signal every process of the user", "-1\n", 0},
      {"one is init", "1\n", 0},
      {"text", "abc\n", 0},
      {"digits then text", "12abc", 0},
      {"leading space", " 12\n", 0},
      {"plus sign", "+12\n", 0},
      {"a second line", "12\n13\n", 0},
      {"above the largest id", "2147483648\n", 0},
      {"the largest id", "2147483647\n", 2147483647},
      {"eleven digits", "00000000012\n", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::ParseStalePid(c.text), c.want);
  }
}

TEST(StaleProcessTest, FilesThatNameNoProcessChangeNothing) {
  larkspan::testing::TempDir dir("stale");
  const std::string engine = CopyProgram(dir, "/bin/sleep", "larkspan-daemon");
  platform::testing::ChildProcess other;  // a program of ours that must survive every case
  ASSERT_TRUE(other.Start(engine + " 600"));
  ASSERT_TRUE(RunsProgram(other.pid(), engine));
  const std::string pid_file = dir.path("daemon.pid");
  const std::string spaced_id = " " + std::to_string(other.pid()) + "\n";

  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    StaleProcess want;
  };
  const Case kCases[] = {
      {"no file", nullptr, StaleProcess::kNoPidFile},
      {"empty file", "", StaleProcess::kNoValidId},
      {"zero", "0\n", StaleProcess::kNoValidId},
      {"minus one", "-1\n", StaleProcess::kNoValidId},
      {"text", "abc\n", StaleProcess::kNoValidId},
      {"its id behind a space", spaced_id.c_str(), StaleProcess::kNoValidId},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(pid_file);
    if (c.text != nullptr) WriteFileBytes(pid_file, c.text);
    platform::StaleProcessOutcome outcome;
    EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
    EXPECT_EQ(outcome.what, c.want);
    EXPECT_EQ(kill(other.pid(), 0), 0) << "the engine copy was signalled";
    if (c.text != nullptr) {
      EXPECT_EQ(ReadFileBytes(pid_file), c.text) << "the pid file changed";
    }
  }

  // A folder where the file should be cannot be read.
  std::filesystem::remove(pid_file);
  std::filesystem::create_directory(pid_file);
  platform::StaleProcessOutcome outcome;
  EXPECT_LT(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kUnreadable);
}

TEST(StaleProcessTest, OnlyOurOwnProgramOfThisUserIsEnded) {
  larkspan::testing::TempDir dir("stale");
  const std::string engine = CopyProgram(dir, "/bin/sleep", "larkspan-daemon");
  const std::string pid_file = dir.path("daemon.pid");

  // The id now belongs to another program (after a reboot): it survives.
  platform::testing::ChildProcess stranger;
  ASSERT_TRUE(stranger.Start("/bin/sleep 600"));
  WriteFileBytes(pid_file, std::to_string(stranger.pid()) + "\n");
  platform::StaleProcessOutcome outcome;
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kNotOurs);
  EXPECT_EQ(outcome.pid, static_cast<uint64_t>(stranger.pid()));
  EXPECT_EQ(kill(stranger.pid(), 0), 0);

  // The caller itself is never ended.
  WriteFileBytes(pid_file, std::to_string(getpid()) + "\n");
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kNotOurs);

  // An id that no process has.
  int status = 0;
  platform::testing::ChildProcess gone;
  ASSERT_TRUE(gone.Start("/bin/true"));
  const pid_t gone_pid = gone.pid();
  ASSERT_TRUE(gone.WaitWithin(20000, &status));
  WriteFileBytes(pid_file, std::to_string(gone_pid) + "\n");
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kNotOurs);

  // Our program of the same folder is ended by SIGTERM; the file stays.
  platform::testing::ChildProcess stale;
  ASSERT_TRUE(stale.Start(engine + " 600"));
  ASSERT_TRUE(RunsProgram(stale.pid(), engine));
  const std::string line = std::to_string(stale.pid()) + "\n";
  WriteFileBytes(pid_file, line);
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {dir.path("other-program"), engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kEnded);
  // It has ended by the time the call returns: reaping does not wait.
  EXPECT_EQ(waitpid(stale.pid(), &status, WNOHANG), stale.pid());
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(ReadFileBytes(pid_file), line);
}

TEST(StaleProcessTest, AProcessIgnoringSigtermIsKilled) {
  larkspan::testing::TempDir dir("stale");
  const std::string relay = CopyProgram(dir, "/bin/sleep", "larkspan-connect");
  const std::string pid_file = dir.path("larkspan-connect.pid");
  platform::testing::ChildProcess stale;
  // An ignored signal stays ignored across exec.
  ASSERT_TRUE(stale.Start("trap '' TERM; exec " + relay + " 600", /*replace_shell=*/false));
  ASSERT_TRUE(RunsProgram(stale.pid(), relay));
  WriteFileBytes(pid_file, std::to_string(stale.pid()) + "\n");
  platform::StaleProcessOutcome outcome;
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {relay}, /*grace_ms=*/200, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kKilled);
  int status = 0;
  EXPECT_EQ(waitpid(stale.pid(), &status, WNOHANG), stale.pid());
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

TEST(StaleProcessTest, AProgramReplacedSinceItStartedIsStillOurs) {
  larkspan::testing::TempDir dir("stale");
  const std::string engine = CopyProgram(dir, "/bin/sleep", "larkspan-daemon");
  platform::testing::ChildProcess stale;
  ASSERT_TRUE(stale.Start(engine + " 600"));
  ASSERT_TRUE(RunsProgram(stale.pid(), engine));
  // An upgrade puts a new file at the name: /proc shows "... (deleted)".
  std::filesystem::remove(engine);
  CopyProgram(dir, "/bin/sleep", "larkspan-daemon");
  const std::string pid_file = dir.path("daemon.pid");
  WriteFileBytes(pid_file, std::to_string(stale.pid()) + "\n");
  platform::StaleProcessOutcome outcome;
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kEnded);
  int status = 0;
  EXPECT_TRUE(EndedWithin(&stale, &status));
}

TEST(StaleProcessTest, AnotherUsersCopyOfOurProgramSurvives) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  larkspan::testing::TempDir dir("stale");
  const std::string engine = CopyProgram(dir, "/bin/sleep", "larkspan-daemon");
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  std::filesystem::permissions(engine, std::filesystem::perms::all);
  platform::testing::ChildProcess theirs;
  ASSERT_TRUE(theirs.Start("setpriv --reuid=65534 --regid=65534 --clear-groups " + engine + " 600"));
  // setpriv execs the program: wait until the process is the copy.
  ASSERT_TRUE(RunsProgram(theirs.pid(), engine));
  const std::string pid_file = dir.path("daemon.pid");
  WriteFileBytes(pid_file, std::to_string(theirs.pid()) + "\n");
  platform::StaleProcessOutcome outcome;
  EXPECT_EQ(platform::EndStaleProcess(pid_file, {engine}, kGraceMs, &outcome), 0);
  EXPECT_EQ(outcome.what, StaleProcess::kNotOurs);
  EXPECT_EQ(kill(theirs.pid(), 0), 0);
}

// The launcher's form of the check: every running copy of the program,
// found by listing /proc, each held before it is signalled.
TEST(StaleProcessTest, OnlyThisUsersRunningCopiesOfTheProgramAreHeld) {
  larkspan::testing::TempDir dir("stale");
  const std::string gui = CopyProgram(dir, "/bin/sleep", "larkspan-ui");
  const std::string other = CopyProgram(dir, "/bin/sleep", "larkspan-ui-other");
  platform::testing::ChildProcess first, second, stranger;
  ASSERT_TRUE(first.Start(gui + " 600"));
  ASSERT_TRUE(second.Start(gui + " 600"));
  ASSERT_TRUE(stranger.Start(other + " 600"));
  for (auto* child : {&first, &second}) ASSERT_TRUE(RunsProgram(child->pid(), gui));
  ASSERT_TRUE(RunsProgram(stranger.pid(), other));

  std::vector<platform::OwnProcess> held;
  ASSERT_EQ(platform::HoldProcessesInSession({gui}, &held), 0);
  ASSERT_EQ(held.size(), 2u);
  std::vector<uint64_t> ids = {static_cast<uint64_t>(first.pid()), static_cast<uint64_t>(second.pid())};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(held[0].pid(), ids[0]);
  EXPECT_EQ(held[1].pid(), ids[1]);

  platform::OwnProcess process;
  EXPECT_EQ(process.Hold(static_cast<uint64_t>(stranger.pid()), {gui}, true), -ENOEXEC);
  EXPECT_EQ(process.Hold(static_cast<uint64_t>(getpid()), {gui}, true), -ESRCH);
  EXPECT_FALSE(process.IsHeld());

  for (platform::OwnProcess& p : held) {
    EXPECT_EQ(p.Signal(SIGTERM), 0);
    EXPECT_TRUE(p.WaitForExit(20000));
  }
  // Ended (zombies until reaped): no longer held, and never signalled again.
  held.clear();
  ASSERT_EQ(platform::HoldProcessesInSession({gui}, &held), 0);
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(kill(stranger.pid(), 0), 0);
}

}  // namespace
