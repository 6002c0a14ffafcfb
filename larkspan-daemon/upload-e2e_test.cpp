// Backups end to end: the real engine program, linked by engine-ctl as the
// GUI, keeps a task folder under the build tree backed up to the real
// stand-in NAS program; the stand-in's export is compared with the folder
// by `diff -r`, its counters show what travelled, and the engine's log is
// read back.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

class UploadE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine()) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  // A failed case shows the end of the engine's log.
  void TearDown() override {
    if (HasFailure()) std::cerr << "--- end of the engine's log ---\n" << e2e_.LogTail(40000);
  }

  // Adds and resumes task `sess` for folder `name`.
  void StartTask(uint64_t sess, const std::string& name) {
    ASSERT_EQ(e2e_.AddTask(sess, 1, name), "");
    ASSERT_EQ(e2e_.Resume(sess), "");
  }

  larkspan::testing::TempDir dir_{"upload-e2e"};
  EngineE2E e2e_{dir_.path()};
};

TEST_F(UploadE2ETest, ATreeMadeAfterResumeIsBackedUpWhole) {
  StartTask(11, "tree");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const platform::ProgramResult made = e2e_.Shell(
      "tree",
      "mkdir -p a/b/c && printf one > a/one.txt && printf two > a/b/two.txt && head -c 70000 /dev/urandom > "
      "a/b/c/blob.bin && mkdir -p ../src/x/y && printf copied > ../src/x/y/copied.txt && printf top > "
      "../src/x/top.txt && cp -r ../src/x a/b/x && : > empty.txt");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("tree"), "");
  EXPECT_GE(e2e_.Counter("requests.upload"), 6u);
}

}  // namespace
