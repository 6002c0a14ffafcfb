// Test helper: tests about permission bits (unreadable folders, read-only
// files) under root. Root passes those bits, so as root such a test runs
// again in a child process of the same test program, started through
// setpriv without the two capabilities that let root pass them
// (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): in the child the test meets the
// bits as any user does, and its failures fail the test in the parent. The
// child keeps root's uid, so every path of the tree stays open to it
// wherever the tree is cloned, and it cannot regain the capabilities.
//
//   TEST_F(WalkTest, UnreadableFolderFailsTheWalk) {
//     LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
//     ...  // the test's body: runs as any other user, or in the child
//   }
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/peers.h"
#include "lib/testing/shell.h"
#include "lib/testing/unprivileged-env.h"

namespace larkspan::testing {

// Runs the running test alone in a child without the two capabilities and
// checks that it passed there. For LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE.
inline void RunRunningTestWithoutFileAccessOverride() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string command = platform::testing::WithoutFileAccessOverride() + "env " +
                              kWithoutOverrideChildEnv + "=1 /proc/" + std::to_string(getpid()) +
                              "/exe --gtest_filter=" + test->test_suite_name() + "." + test->name();
  platform::testing::ChildProcess child;
  ASSERT_TRUE(child.Start(command)) << command;
  const std::string output = child.ReadAll();
  EXPECT_EQ(child.Wait(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace larkspan::testing

// As root: runs the running test in a child that meets permission bits,
// then returns from the test. Elsewhere, and in that child: does nothing.
#define LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE()                    \
  do {                                                                 \
    if (!::larkspan::testing::MeetsPermissionBits()) {                 \
      LARKSPAN_REQUIRE_PROGRAM("setpriv");                             \
      ::larkspan::testing::RunRunningTestWithoutFileAccessOverride();  \
      return;                                                          \
    }                                                                  \
  } while (0)
