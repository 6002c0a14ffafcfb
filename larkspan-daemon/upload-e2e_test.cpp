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

// A 1 KiB change in the middle of a 100 MiB file travels as a delta made
// against the stored signature: the stand-in receives a small part of the
// file, and its newest version equals the file.
TEST_F(UploadE2ETest, ASmallChangeInALargeFileTravelsAsADelta) {
  constexpr uint64_t kSize = 100u << 20;
  StartTask(11, "large");
  ASSERT_EQ(e2e_.Shell("large", "head -c " + std::to_string(kSize) + " /dev/urandom > big.bin").exit_code, 0);
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(e2e_.DiffWithExport("large"), "");
  const uint64_t first = e2e_.Counter("bytes_in");
  EXPECT_GE(first, kSize);

  ASSERT_EQ(e2e_.Shell("large", "head -c 1024 /dev/urandom | dd of=big.bin bs=1024 seek=51200 conv=notrunc "
                                "status=none")
                .exit_code,
            0);
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("large"), "");
  const uint64_t second = e2e_.Counter("bytes_in") - first;
  EXPECT_LT(second, kSize / 20) << "the change went as a delta, not the whole file";
}

// An upload cut after 60% of its body continues from the offset the
// stand-in kept: the bytes it received in all stay about the file's size.
TEST_F(UploadE2ETest, AnUploadCutAt60PercentResumesFromTheServersOffset) {
  constexpr uint64_t kSize = 8u << 20;
  StartTask(11, "cut");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  e2e_.Faults("cut_request.resume_upload=" + std::to_string(kSize * 6 / 10) + "\n");
  const uint64_t before = e2e_.Counter("bytes_in");
  ASSERT_EQ(e2e_.Shell("cut", "head -c " + std::to_string(kSize) + " /dev/urandom > cut.bin").exit_code, 0);
  // Once the cut body has arrived the stand-in takes uploads whole again.
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Counter("bytes_in.resume_upload") >= kSize / 2; }, 30000))
      << larkspan::testing::ReadFileBytes(e2e_.nas_data() + "/stats.conf");
  e2e_.Faults("");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("cut"), "");
  const uint64_t received = e2e_.Counter("bytes_in") - before;
  EXPECT_GE(received, kSize);
  EXPECT_LT(received, kSize + kSize / 5) << "the rest was sent from the server's offset, not again from the start";
  EXPECT_GE(e2e_.Counter("requests.resume_get_status"), 1u);
  EXPECT_GE(e2e_.Counter("requests.resume_upload"), 2u);
}

// A file another process holds a lock on (fcntl, as python's lockf takes
// it) is reported to the GUI as "locked_file" and backed up once the lock
// is released.
TEST_F(UploadE2ETest, ALockedFileIsReportedAndBackedUpOnceReleased) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  StartTask(11, "locked");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  // Made and locked beside the folder, then moved in with its lock held.
  const std::string outside = e2e_.root() + "/outside.doc";
  platform::testing::ChildProcess holder;
  ASSERT_TRUE(holder.Start("python3 -c 'import fcntl, sys, time\n"
                           "f = open(sys.argv[1], \"wb\")\n"
                           "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                           "f.write(b\"locked content\"); f.flush()\n"
                           "print(\"locked\", flush=True)\n"
                           "time.sleep(600)' '" +
                           outside + "'"));
  std::string line;
  ASSERT_TRUE(holder.WaitForLine("locked", &line));
  ASSERT_EQ(e2e_.Shell("locked", "mv '" + outside + "' report.doc").exit_code, 0);
  bool reported = false;
  for (std::string n = e2e_.engine().NextNotification(); !n.empty() && !reported;
       n = e2e_.engine().NextNotification()) {
    reported = n.find("\"locked_file\"") != std::string::npos && n.find("/report.doc") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_NE(e2e_.DiffWithExport("locked"), "") << "nothing of the locked file was stored";
  ASSERT_TRUE(holder.Signal(SIGKILL));
  (void)holder.Wait();
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("locked"), "");
}

}  // namespace
