// Test helper: tests that need a real peer program (tinyproxy, squid, rdiff,
// sqlite3, ...) skip when it is missing on a developer's machine, but fail
// under CI (CI=true), where scripts/setup must have installed it.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

namespace larkspan::testing {

// True when CI=true is set in the environment.
inline bool InCI() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The path of `program`: the first executable file of that name in one of
// $PATH's folders, or `program` itself when it holds a "/" and is
// executable; empty when there is none. Peers are started by this path, so
// that a program taken off the PATH counts as missing.
inline std::string FindOnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// True when FindOnPath finds `program`.
inline bool ProgramOnPath(const std::string& program) { return !FindOnPath(program).empty(); }

}  // namespace larkspan::testing

// Skips the running test when `program` is missing; fails it under CI.
#define LARKSPAN_REQUIRE_PROGRAM(program)                                          \
  do {                                                                             \
    if (!::larkspan::testing::ProgramOnPath(program)) {                           \
      if (::larkspan::testing::InCI()) {                                           \
        FAIL() << (program) << " is not on the PATH (scripts/setup installs it)"; \
      } else {                                                                     \
        GTEST_SKIP() << (program) << " is not on the PATH";                       \
      }                                                                            \
    }                                                                              \
  } while (0)

// Skips (or under CI fails) the running test with `why` when `condition`
// does not hold, for peers that are more than a program on the PATH.
#define LARKSPAN_REQUIRE_PEER(condition, why)                   \
  do {                                                          \
    if (!(condition)) {                                         \
      if (::larkspan::testing::InCI()) {                        \
        FAIL() << (why);                                        \
      } else {                                                  \
        GTEST_SKIP() << (why);                                  \
      }                                                         \
    }                                                           \
  } while (0)
