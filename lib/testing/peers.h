// Test helper: tests that need a real peer program (tinyproxy, squid, rdiff,
// sqlite3, ...) skip when it is missing on a developer's machine, but fail
// under CI (CI=true), where scripts/setup must have installed it.
#pragma once

#include <gtest/gtest.h>

#include "lib/testing/find-program.h"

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
