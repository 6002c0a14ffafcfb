/*
 * Runs real programs through RunProgram and compares exit code and collected texts with a table of
 * cases, then checks what the result holds when nothing could be started.
 */
#include "lib/platform/child-process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RunProgram, CollectsOutputsAndExitCode) {
  // A Linux pipe holds 65536 bytes by default, so cat stalls on its output unless that is read
  // while input is still being written.
  const std::string big(300000, 'x');  // more than a pipe holds, both ways
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string input;
    int exit_code;
    std::string out;
    bool err_empty;
  };
  const Case cases[] = {
      {"input comes back on stdout", {"cat"}, "a b\nc", 0, "a b\nc", true},
      {"large input and output", {"cat"}, big, 0, big, true},
      {"arguments reach the program unchanged", {"printf", "%s|", "$HOME", "a b", ";ls"}, "", 0, "$HOME|a b|;ls|",
       true},
      {"exit code is reported", {"false"}, "", 1, "", true},
      {"stderr is collected apart", {"ls", "/no/such/path/at/all"}, "", 2, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ProgramResult r;
    ASSERT_EQ(platform::RunProgram(c.argv, c.input, &r), 0);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.empty(), c.err_empty) << r.err;
  }
}

TEST(RunProgram, ProgramThatCannotStart) {
  platform::ProgramResult r;
  // Old text put here shows that the result is reset even when the start fails.
  r.out = "stale";
  EXPECT_EQ(platform::RunProgram({"no-such-program-larkspan"}, "", &r), -1);
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(platform::RunProgram({}, "", &r), -1);
}

}  // namespace
