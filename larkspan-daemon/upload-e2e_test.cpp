// Backups end to end: the real engine program, linked by engine-ctl as the
// GUI, keeps a task folder under the build tree backed up to the real
// stand-in NAS program; the stand-in's export is compared with the folder
// by `diff -r`, its counters show what travelled, and the engine's log is
// read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/platform/testing/lease-holder.h"
#include "tools/engine-ctl/pobject-json.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

class UploadE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("diff");
    ASSERT_TRUE(e2e_.StartNas()) << e2e_.engine().Read("../nas.err");
    ASSERT_TRUE(e2e_.StartEngine("", SystemFilter())) << e2e_.engine().Read("engine.err");
    ASSERT_EQ(e2e_.LinkConnection(1), "");
  }

  // The system black lists of the engine.
  virtual std::string SystemFilter() const { return ""; }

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

// "reload_session" gives a task new settings and leaves its pause state
// as it was: a running task goes on backing up; a paused one stays paused
// (it starts no work the user paused) and runs again, with the new
// settings, once resumed; "pause" then still holds it.
TEST_F(UploadE2ETest, AReloadedTaskKeepsItsPauseStateAndRunsOnceResumed) {
  StartTask(11, "reload");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const std::string reload = R"({"action":"reload_session","session_id":11,"attribute_check_strength":1})";
  EXPECT_EQ(EngineE2E::Error(e2e_.Send(reload)), "");
  ASSERT_EQ(e2e_.Shell("reload", "printf running > running.txt").exit_code, 0);
  EXPECT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("reload").empty(); }))
      << e2e_.DiffWithExport("reload");
  ASSERT_TRUE(e2e_.WaitIdle(11));

  ASSERT_EQ(e2e_.Pause(11), "");
  EXPECT_EQ(EngineE2E::Error(e2e_.Send(reload)), "");
  EXPECT_EQ(e2e_.TaskStatus(11)["status"].asString(), ustring("pause"));
  ASSERT_EQ(e2e_.Shell("reload", "printf paused > paused.txt").exit_code, 0);
  ASSERT_EQ(e2e_.Resume(11), "");
  EXPECT_TRUE(EngineE2E::Eventually([&] { return e2e_.DiffWithExport("reload").empty(); }))
      << e2e_.DiffWithExport("reload");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(e2e_.Pause(11), "");
  EXPECT_EQ(e2e_.TaskStatus(11)["status"].asString(), ustring("pause"));
}

// How many lines of `log` hold `text`.
size_t CountLines(const std::string& log, const std::string& text) {
  size_t count = 0;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) count += line.find(text) != std::string::npos ? 1 : 0;
  return count;
}

// A task's start: its first request (on a connection without a known
// route) succeeds, so the init runs once and is not retried; and the task
// shows "uptodate" only once the first scan and the uploads it led to are
// done. The stand-in holds its answers for a while at first, so that the
// start is seen in flight.
TEST_F(UploadE2ETest, AStartRunsOnceAndIsUpToDateOnlyWhenTheFolderIsBackedUp) {
  // The files are there before the task: only its first scan finds them.
  std::filesystem::create_directories(e2e_.Local("start"));
  ASSERT_EQ(e2e_.Shell("start", "mkdir -p a/b && printf one > a/one.txt && printf two > a/b/two.txt && "
                                "head -c 70000 /dev/urandom > top.bin")
                .exit_code,
            0);
  ASSERT_EQ(e2e_.AddTask(11, 1, "start"), "");
  e2e_.Faults("delay_ms=8000\n");
  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Log().find("Query user request") != std::string::npos; },
                                    30000));
  // The init's request is held: nothing has been scanned yet.
  EXPECT_EQ(e2e_.TaskStatus(11)["status"].asString(), ustring("syncing"));
  e2e_.Faults("");
  // The first "uptodate" comes with the folder on the stand-in.
  ASSERT_TRUE(EngineE2E::Eventually(
      [&] { return e2e_.TaskStatus(11)["status"].asString() == ustring("uptodate"); }));
  EXPECT_EQ(e2e_.DiffWithExport("start"), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const std::string log = e2e_.Log();
  EXPECT_EQ(CountLines(log, "Initialize session 11 with sync_id"), 1u) << "the init was retried";
  EXPECT_EQ(CountLines(log, "Failed to send/recv query user request"), 0u);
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

// The versions of `path` the stand-in holds, one "size md4" line each.
std::string StoredVersionsOf(const EngineE2E& e2e, const std::string& path) {
  platform::ProgramResult r;
  (void)platform::RunProgram({"sqlite3", "-cmd", ".timeout 10000", "-separator", " ", e2e.nas_data() + "/nas.db",
                              "SELECT size, md4 FROM versions WHERE path = '" + path +
                                  "' AND is_removed = 0 ORDER BY sync_id"},
                             "", &r);
  return r.out + r.err;
}

// An upload cut after 60% of its body continues from the offset the
// stand-in kept: the bytes it received in all stay about the file's size,
// the cut body never becomes a version, and the engine keeps running.
TEST_F(UploadE2ETest, AnUploadCutAt60PercentResumesFromTheServersOffset) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  constexpr uint64_t kSize = 8u << 20;
  StartTask(11, "cut");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const int engine_pid = e2e_.engine().engine_pid();
  e2e_.Faults("cut_request.resume_upload=" + std::to_string(kSize * 6 / 10) + "\n");
  const uint64_t before = e2e_.Counter("bytes_in");
  // Made beside the folder and moved in whole, so that no upload of a
  // half-written file comes first.
  const std::string make = "head -c " + std::to_string(kSize) + " /dev/urandom > ../cut.new && mv ../cut.new cut.bin";
  ASSERT_EQ(e2e_.Shell("cut", make).exit_code, 0);
  // Once the cut body has arrived the stand-in takes uploads whole again.
  ASSERT_TRUE(EngineE2E::Eventually([&] { return e2e_.Counter("bytes_in.resume_upload") >= kSize / 2; }, 30000))
      << larkspan::testing::ReadFileBytes(e2e_.nas_data() + "/stats.conf");
  // The cut connection's count also holds what was still in flight when it
  // closed (loopback socket buffers reach megabytes): only what comes after
  // it is compared with the rest of the file.
  const uint64_t at_cut = e2e_.Counter("bytes_in");
  EXPECT_EQ(StoredVersionsOf(e2e_, "cut.bin"), "") << "the cut body became a version";
  e2e_.Faults("");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("cut"), "");
  const uint64_t received = e2e_.Counter("bytes_in") - before;
  EXPECT_GE(received, kSize);
  const uint64_t resumed = e2e_.Counter("bytes_in") - at_cut;
  EXPECT_GE(resumed, kSize * 4 / 10 - (64u << 10));
  EXPECT_LT(resumed, kSize / 2) << "the rest was sent from the server's offset, not again from the start";
  EXPECT_GE(e2e_.Counter("requests.resume_get_status"), 1u);
  EXPECT_GE(e2e_.Counter("requests.resume_upload"), 2u);
  const std::string stored = StoredVersionsOf(e2e_, "cut.bin");
  EXPECT_EQ(stored.rfind(std::to_string(kSize) + " ", 0), 0u) << stored;
  EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 1) << "one whole version: " << stored;
  EXPECT_EQ(::kill(engine_pid, 0), 0) << "the engine ended";
  EXPECT_EQ(std::atoi(larkspan::testing::ReadFileBytes(e2e_.engine().pid_path()).c_str()), engine_pid);
}

// A first backup sends each byte once. A two-way task's first merge is
// followed by a rescan of the whole folder, which meets the large file
// while its upload runs (the stand-in takes it slowly): that second event
// finds the file as its upload read it, so the upload goes on to its end
// and the second event has nothing to do. The resumable transfer starts
// once and carries the file once; the whole backup reaches the stand-in
// within 2% of the data's size, beside 2 KiB for each small file's request.
TEST_F(UploadE2ETest, AFirstBackupSendsALargeFileOnceBesideManySmallOnes) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  constexpr uint64_t kBig = 24u << 20;
  constexpr int kSmall = 1200;
  constexpr uint64_t kSmallBytes = 1000;
  std::filesystem::create_directories(e2e_.Local("first"));
  const platform::ProgramResult made = e2e_.Shell(
      "first", "python3 -c 'import os\n"
               "with open(\"big file.bin\", \"wb\") as f: f.write(os.urandom(" + std::to_string(kBig) + "))\n"
               "for i in range(" + std::to_string(kSmall) + "):\n"
               "  d = \"d%d\" % (i % 40)\n"
               "  os.makedirs(d, exist_ok=True)\n"
               "  open(\"%s/s%d.txt\" % (d, i), \"wb\").write(os.urandom(" + std::to_string(kSmallBytes) + "))'");
  ASSERT_EQ(made.exit_code, 0) << made.err;
  ASSERT_EQ(e2e_.AddTask(11, 1, "first", ",\"sync_direction\":0"), "");
  // About 4 s for the large file; the small ones go through at once.
  e2e_.Faults("receive_bytes_per_second=6000000\n");
  const uint64_t before = e2e_.Counter("bytes_in");
  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("first"), "");
  EXPECT_EQ(e2e_.Counter("requests.resume_get_token"), 1u) << "the large file's transfer started again";
  EXPECT_LE(e2e_.Counter("bytes_in.resume_upload"), kBig + kBig / 50);
  const uint64_t data = kBig + kSmall * kSmallBytes;
  const uint64_t received = e2e_.Counter("bytes_in") - before;
  EXPECT_LE(received, data + data / 50 + kSmall * 2048u) << "of " << data << " bytes of data";
}

// Files other programs hold under advisory locks (an fcntl record lock as
// python's lockf takes it, a whole-file flock) are backed up while the
// locks last: a lock never stops a read on this system, and nothing is
// reported to the GUI as locked.
TEST_F(UploadE2ETest, FilesUnderAnotherProgramsLockAreBackedUpWhileTheLocksHold) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  StartTask(11, "locked");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  // Made and locked beside the folder, then moved in with the locks held.
  const std::string outside = e2e_.root() + "/outside";
  platform::testing::ChildProcess holder;
  ASSERT_TRUE(holder.Start("python3 -c 'import fcntl, os, sys, time\n"
                           "os.makedirs(sys.argv[1])\n"
                           "a = open(sys.argv[1] + \"/report.doc\", \"wb\")\n"
                           "fcntl.lockf(a, fcntl.LOCK_EX)\n"
                           "a.write(b\"record-locked content\"); a.flush()\n"
                           "b = open(sys.argv[1] + \"/sheet.xls\", \"wb\")\n"
                           "fcntl.flock(b, fcntl.LOCK_EX)\n"
                           "b.write(b\"flock-ed content\"); b.flush()\n"
                           "print(\"locked\", flush=True)\n"
                           "time.sleep(600)' '" +
                           outside + "'"));
  std::string line;
  ASSERT_TRUE(holder.WaitForLine("locked", &line)) << line;
  ASSERT_EQ(e2e_.Shell("locked", "mv '" + outside + "' held").exit_code, 0);
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("locked"), "") << "the locked files were not backed up while held";
  EXPECT_EQ(::kill(holder.pid(), 0), 0) << "the holder (and its locks) ended early";
  for (std::string n = e2e_.engine().NextNotification(0); !n.empty(); n = e2e_.engine().NextNotification(0)) {
    EXPECT_EQ(n.find("\"locked_file\""), std::string::npos) << n;
  }
}

// A file that truly cannot be opened now, here one under another
// program's write lease (every open by others waits for the holder), is
// reported to the GUI as "locked_file" and backed up once it is let go.
// The engine's open never waits on the lease.
TEST_F(UploadE2ETest, AFileThatCannotBeOpenedIsReportedLockedAndBackedUpOnceReleased) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  StartTask(11, "leased");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const std::string outside = e2e_.root() + "/outside.doc";
  larkspan::testing::WriteFileBytes(outside, "leased content");
  platform::testing::ChildProcess holder;
  // The engine's first try reports the file well before the system breaks
  // the lease.
  ASSERT_TRUE(platform::testing::HoldLease(holder, outside));
  ASSERT_EQ(e2e_.Shell("leased", "mv '" + outside + "' report.doc").exit_code, 0);
  bool reported = false;
  for (std::string n = e2e_.engine().NextNotification(); !n.empty() && !reported;
       n = e2e_.engine().NextNotification()) {
    reported = n.find("\"locked_file\"") != std::string::npos && n.find("/report.doc") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_NE(e2e_.DiffWithExport("leased"), "") << "nothing of the held file was stored";
  ASSERT_TRUE(holder.Signal(SIGKILL));
  (void)holder.Wait();
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("leased"), "");
}

// Edits that keep a file's size and put its old mtime back, as cp -p,
// tar x and restore tools do: the watcher saw the write, so the content is
// compared, and each new content reaches the stand-in.
TEST_F(UploadE2ETest, ASameSizeEditThatKeepsTheOldMtimeIsBackedUp) {
  LARKSPAN_REQUIRE_PROGRAM("tar");
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* file;
    const char* edit;  // run in the task folder; the new content is 4 bytes too
  };
  const Case kCases[] = {
      {"cp -p of a same-size file with the old mtime", "copied.txt",
       "printf BBBB > ../copied.src && touch -r copied.txt ../copied.src && cp -p ../copied.src copied.txt"},
      {"a write in place, then the old mtime put back", "written.txt",
       "touch -r written.txt ../written.ref && printf CCCC > written.txt && touch -r ../written.ref written.txt"},
      {"tar x of an archive made with the old mtime", "restored.txt",
       "mkdir -p ../arch && printf DDDD > ../arch/restored.txt && touch -r restored.txt ../arch/restored.txt && "
       "tar -C ../arch -cf ../restored.tar restored.txt && tar -xf ../restored.tar"},
  };
  StartTask(11, "same");
  // Each first content arrives whole (made beside the folder, then moved
  // in), so the engine cannot back up an empty file in between.
  for (const Case& c : kCases) {
    const std::string made = std::string("../") + c.file + ".first";
    ASSERT_EQ(e2e_.Shell("same", "printf AAAA > " + made + " && touch -d '2020-01-02 03:04:05' " + made + " && mv " +
                                     made + " " + c.file)
                  .exit_code,
              0);
  }
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(e2e_.DiffWithExport("same"), "");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const platform::ProgramResult r = e2e_.Shell("same", c.edit);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("same"), "");
  // An edit in place can be seen half-way (cp and tar truncate, then
  // write), and a version of that moment is a fair backup; what counts is
  // that the old content was kept and the new one came after it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string stored = StoredVersionsOf(e2e_, c.file);
    EXPECT_GE(std::count(stored.begin(), stored.end(), '\n'), 2) << "a version of each content: " << stored;
    const std::string first = stored.substr(0, stored.find('\n'));
    const std::string last = stored.substr(stored.rfind('\n', stored.size() - 2) + 1);
    EXPECT_EQ(first.rfind("4 ", 0), 0u) << "the first content was kept whole: " << stored;
    EXPECT_NE(first + "\n", last) << "the newest version is the edit: " << stored;
  }
}

// A pause while large files go up to a slow server stops their work: its
// reply comes with no upload of the task left running (each transfer given
// up at once, not after the server has taken what was under way), and
// after the resume each transfer goes on from the server's offset: the
// folder is backed up whole, each file's transfer begun once and its bytes
// sent about once.
TEST_F(UploadE2ETest, APauseStopsRunningUploadsAndTheResumeGoesOnFromTheServersOffset) {
  constexpr uint64_t kSize = 12u << 20;
  constexpr int kFiles = 2;  // the harness's engine has two workers
  StartTask(11, "paused");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  // About 4 s for each file.
  e2e_.Faults("receive_bytes_per_second=3000000\n");
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "large-" + std::to_string(i) + ".bin";
    ASSERT_EQ(e2e_.Shell("paused", "head -c " + std::to_string(kSize) + " /dev/urandom > ../" + name + " && mv ../" +
                                       name + " " + name)
                  .exit_code,
              0);
  }
  const auto uploads = [&](bool sending_only) {
    const PObject status = e2e_.Send(R"({"action":"get_status"})");
    int n = 0;
    if (status["worker_list"].isArray()) {
      for (const PObject& w : status["worker_list"].asArray()) {
        n += w["status"].asString() == ustring("uploading") && (!sending_only || w["progress"].asUInt64() > 0);
      }
    }
    return n;
  };
  ASSERT_TRUE(EngineE2E::Eventually([&] { return uploads(true) == kFiles; }));
  ASSERT_EQ(e2e_.Pause(11), "");
  EXPECT_EQ(uploads(false), 0) << "an upload still runs after the pause's reply";
  ASSERT_EQ(e2e_.Resume(11), "");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("paused"), "");
  EXPECT_EQ(e2e_.Counter("requests.resume_get_token"), static_cast<uint64_t>(kFiles)) << "a transfer began again";
  EXPECT_GE(e2e_.Counter("requests.resume_get_status"), static_cast<uint64_t>(kFiles));
  // What the reset dropped of the socket's queue (megabytes on loopback)
  // goes again, nothing more.
  EXPECT_LE(e2e_.Counter("bytes_in.resume_upload"), kFiles * (kSize + (4u << 20)));
}

// While a large file goes up, "get_status" shows its worker uploading it
// with the bytes sent so far, growing and never beyond the total.
TEST_F(UploadE2ETest, StatusShowsTheBytesSentOfTheFileInTransfer) {
  constexpr uint64_t kSize = 256u << 20;
  StartTask(11, "progress");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(e2e_.Shell("progress", "head -c " + std::to_string(kSize) + " /dev/urandom > ../big.new && mv ../big.new "
                                   "big.bin")
                .exit_code,
            0);
  uint64_t seen_progress = 0;
  std::string seen;
  ASSERT_TRUE(EngineE2E::Eventually([&] {
    const PObject status = e2e_.Send(R"({"action":"get_status"})");
    if (status["worker_list"].isArray()) {
      for (const PObject& w : status["worker_list"].asArray()) {
        seen = w.toString().c_str_utf8();
        if (w["status"].asString() != ustring("uploading") || w["path"].asString() != ustring("/big.bin")) continue;
        EXPECT_LE(w["progress"].asUInt64(), w["total_size"].asUInt64()) << seen;
        if (w["progress"].asUInt64() > 0) seen_progress = w["progress"].asUInt64();
      }
    }
    // Or the file is stored, and its transfer was missed.
    return seen_progress > 0 || e2e_.Counter("file_bytes.resume_upload") >= kSize;
  })) << seen;
  EXPECT_GT(seen_progress, 0u) << "the upload's progress never showed; last worker: " << seen;
  ASSERT_TRUE(e2e_.WaitIdle(11));
  EXPECT_EQ(e2e_.DiffWithExport("progress"), "");
}

// The GUI's records so far, as engine-ctl printed them.
std::vector<PObject> GuiRecords(EngineE2E& e2e) {
  std::vector<PObject> records;
  std::istringstream in(e2e.engine().Read("gui.out"));
  std::string line;
  while (std::getline(in, line)) {
    PObject record;
    std::string error;
    if (ParseJsonToPObject(line, &record, &error) == 0) records.push_back(record);
  }
  return records;
}

// Names the server refuses (a backslash in a file's and in a folder's
// name): each path is reported to the GUI once as left out, it is not
// retried while nothing changes it, the rest is backed up and the task
// settles without a task error.
TEST_F(UploadE2ETest, APathTheServerRefusesIsReportedOnceAndNotRetried) {
  StartTask(11, "refused");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  // The refused file arrives whole, by a rename from outside the folder: a
  // write in place is a creation and then a change of content, and each is
  // a change of the path that is reported again.
  ASSERT_EQ(e2e_.Shell("refused", "printf x > ../refused-staged && mv ../refused-staged 'back\\slash.txt' && "
                                  "mkdir 'dir\\name' && printf ok > fine.txt")
                .exit_code,
            0);
  ASSERT_TRUE(e2e_.WaitIdle(11)) << "the task never settled";
  const std::string out = e2e_.root() + "/refused-export";
  ASSERT_EQ(e2e_.Export(out), "");
  EXPECT_EQ(larkspan::testing::ReadFileBytes(out + "/fine.txt"), "ok");
  const uint64_t uploads = e2e_.Counter("requests.upload");
  // Long enough for several of the old 3 s retries.
  ASSERT_FALSE(EngineE2E::Eventually([&] { return e2e_.Counter("requests.upload") != uploads; }, 7000))
      << "a refused path was sent again";
  std::map<std::string, int> left_out;
  for (const PObject& r : GuiRecords(e2e_)) {
    const std::string notify = r["notify"].asString().c_str_utf8();
    EXPECT_NE(notify, "error") << "a task error: " << r.toString().c_str_utf8();
    if (notify == "noop_file") ++left_out[r["path"].asString().c_str_utf8()];
  }
  EXPECT_EQ(left_out["/back\\slash.txt"], 1);
  EXPECT_EQ(left_out["/dir\\name"], 1);
}

class UploadFilterE2ETest : public UploadE2ETest {
 protected:
  std::string SystemFilter() const override {
    return "[File]\nblack_name = \"Thumbs.db\"\nmax_size = 1000000\n";
  }
};

// What the filters make of a file, through the upload handler: the system
// list (a name, a size limit) and the task's lists (a black-listed
// extension, a size limit, the white list) keep a file out, the task's
// recorded as filtered; the server's on-write profile refuses it (-27, a
// "readonly_file" record to the GUI); a name with a trailing dot or space
// is renamed without it and then backed up.
TEST_F(UploadFilterE2ETest, FilterOutcomes) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  namespace fs = std::filesystem;
  const std::string conf = e2e_.Config("filters") + "/conf";
  fs::create_directories(conf);
  fs::create_directories(e2e_.Config("filters") + "/db/on-write-profile");
  larkspan::testing::WriteFileBytes(conf + "/blacklist.filter", "[File]\nblack_ext = \"tmp\"\nmax_size = 5000\n");
  larkspan::testing::WriteFileBytes(conf + "/whitelist.filter",
                                    "[File]\nwhite_ext = \"txt\", \"db\", \"tmp\", \"dat\", \"lock\"\n");
  // The on-write profile is the server's: the engine fetches it with the
  // user's values and keeps its folder as the server lists it.
  fs::create_directories(e2e_.nas_data() + "/profiles");
  larkspan::testing::WriteFileBytes(e2e_.nas_data() + "/profiles/no-lock",
                                    "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"lock\"\n");
  larkspan::testing::WriteFileBytes(e2e_.nas_data() + "/state.conf",
                                    std::string("user ") + EngineE2E::kUser + " on_write_profiles=no-lock\n");
  StartTask(11, "filters");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  struct Case {
    const char* what;
    const char* task;       // "filters": the lists above; "names": the default lists
    const char* name;       // as written
    size_t size;
    const char* log;        // a line the log holds about it, or null
    const char* stored_as;  // its name in the stand-in's export; null: not stored
    bool recorded;          // in the task's filtered items
  };
  const Case kCases[] = {
      {"passes every list", "filters", "keep.txt", 100, nullptr, "keep.txt", false},
      {"system list: black-listed name (kept out before the handler)", "filters", "Thumbs.db", 10, nullptr, nullptr,
       false},
      {"system list: size limit", "filters", "huge.dat", 1200000, "Filtered Event (system): '/huge.dat'", nullptr,
       false},
      {"task list: black-listed extension", "filters", "x.tmp", 10, "Filtered Event (session): '/x.tmp'", nullptr,
       true},
      {"task list: size limit", "filters", "mid.dat", 8000, "Filtered Event (session): '/mid.dat'", nullptr, true},
      {"white list: extension not listed", "filters", "prog.exe", 10, "Filtered Event (session): '/prog.exe'", nullptr,
       true},
      {"on-write profile: no upload permission", "filters", "y.lock", 10, "File '/y.lock' hits server on write filter",
       nullptr, false},
      {"trailing dot", "names", "dot.txt.", 10, "TailCharacterConflict", "names/dot.txt", false},
      {"trailing space", "names", "space.txt ", 10, "TailCharacterConflict", "names/space.txt", false},
  };
  // The second task backs up a folder below the first one's remote root.
  ASSERT_EQ(e2e_.AddTask(12, 1, "names", ",\"remote_path\":\"/names\""), "");
  ASSERT_EQ(e2e_.Resume(12), "");
  ASSERT_TRUE(e2e_.WaitIdle(12));
  for (const char* task : {"filters", "names"}) {
    std::string script = "true";
    for (const Case& c : kCases) {
      if (std::string(c.task) == task) {
        // Made beside the folder and moved in whole: a file seen half-written
        // would meet another list's limit than its final size does.
        script += " && head -c " + std::to_string(c.size) + " /dev/urandom > '../" + c.name + ".new' && mv '../" +
                  c.name + ".new' '" + c.name + "'";
      }
    }
    ASSERT_EQ(e2e_.Shell(task, script).exit_code, 0);
  }
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_TRUE(e2e_.WaitIdle(12));

  const std::string out = e2e_.root() + "/filters-export";
  ASSERT_EQ(e2e_.Export(out), "");
  const std::string log = e2e_.Log();
  std::set<std::string> want_recorded;
  std::set<std::string> want_stored = {"names"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.log != nullptr) EXPECT_NE(log.find(c.log), std::string::npos);
    if (c.stored_as != nullptr) {
      want_stored.insert(c.stored_as);
      EXPECT_EQ(larkspan::testing::ReadFileBytes(out + "/" + c.stored_as).size(), c.size);
      const std::string local_name = std::string(c.stored_as).substr(std::string(c.stored_as).rfind('/') + 1);
      EXPECT_TRUE(fs::exists(e2e_.Local(c.task) + "/" + local_name)) << "renamed locally too";
    }
    if (c.recorded) want_recorded.insert(std::string("/") + c.name);
  }
  std::set<std::string> exported;
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    exported.insert(entry.path().lexically_relative(out).string());
  }
  EXPECT_EQ(exported, want_stored) << "nothing else reached the stand-in";

  bool readonly_reported = false;
  for (std::string n = e2e_.engine().NextNotification(2000); !n.empty() && !readonly_reported;
       n = e2e_.engine().NextNotification(2000)) {
    readonly_reported = n.find("\"readonly_file\"") != std::string::npos && n.find("/y.lock") != std::string::npos;
  }
  EXPECT_TRUE(readonly_reported);

  platform::ProgramResult rows;
  ASSERT_EQ(platform::RunProgram({"sqlite3", e2e_.Config("filters") + "/db/event-db.sqlite",
                                  "select path from local_filter_table order by path"},
                                 "", &rows),
            0);
  std::string want_rows;
  for (const std::string& path : want_recorded) want_rows += path + "\n";  // both in byte order
  EXPECT_EQ(rows.out, want_rows) << rows.err;
}

// The "Upload send request" lines of the log for remote `path`, in order.
std::vector<std::string> SendLinesFor(const std::string& log, const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("Upload send request") != std::string::npos &&
        line.find("\"path\": \"" + path + "\"") != std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Refusals of "upload" as the stand-in gives them on demand: 0x9001 (no
// base) and 0x6002 (whole file needed) have the next attempt send the whole
// file; 0x9002 (an older base) ends the change; 0x6004 (case conflict)
// renames the local file, which is then backed up under its new name;
// 0x9005 records the item as filtered, never retried.
TEST_F(UploadE2ETest, RefusedUploadsEndAsTheServerAsks) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  StartTask(11, "refused");
  ASSERT_EQ(e2e_.Shell("refused", "head -c 300000 /dev/urandom > d1.bin && head -c 300000 /dev/urandom > d2.bin")
                .exit_code,
            0);
  ASSERT_TRUE(e2e_.WaitIdle(11));
  ASSERT_EQ(e2e_.DiffWithExport("refused"), "");
  e2e_.Faults(
      "error.upload:/d1.bin=0x9001\nerror.upload:/d2.bin=0x6002\nerror.upload:/old.txt=0x9002\n"
      "error.upload:/c.txt=0x6004\nerror.upload:/f.txt=0x9005\n");
  const std::string kChange = "head -c 1024 /dev/urandom | dd of=\"$0\" bs=1024 seek=100 conv=notrunc status=none";
  // The new files are made beside the folder and moved in whole: a file
  // written in place may be seen empty first and be sent twice.
  ASSERT_EQ(e2e_.Shell("refused", "for f in d1.bin d2.bin; do sh -c '" + kChange +
                                      "' $f; done && printf old > ../old.tmp && mv ../old.tmp old.txt && "
                                      "printf case > ../c.tmp && mv ../c.tmp c.txt && printf filtered > ../f.tmp && "
                                      "mv ../f.tmp f.txt")
                .exit_code,
            0);
  // Each delta refused, the next attempt of that path goes whole.
  for (const char* path : {"/d1.bin", "/d2.bin"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(EngineE2E::Eventually([&] {
      const std::vector<std::string> sent = SendLinesFor(e2e_.Log(), path);
      for (size_t i = 1; i < sent.size(); ++i) {
        if (sent[i - 1].find("\"is_delta\": 1") != std::string::npos &&
            sent[i].find("\"is_delta\": 0") != std::string::npos) {
          return true;
        }
      }
      return false;
    }, 30000)) << e2e_.LogTail(20000);
  }
  EXPECT_TRUE(EngineE2E::Eventually([&] { return !std::filesystem::exists(e2e_.Local("refused") + "/c.txt"); }));
  e2e_.Faults("");
  ASSERT_TRUE(e2e_.WaitIdle(11));
  const std::string log = e2e_.Log();
  EXPECT_EQ(SendLinesFor(log, "/old.txt").size(), 1u) << "0x9002 ends the change\n" << e2e_.LogTail(30000);
  EXPECT_EQ(SendLinesFor(log, "/f.txt").size(), 1u) << "0x9005 is not retried";
  EXPECT_EQ(SendLinesFor(log, "/c.txt").size(), 1u);

  // What the stand-in holds: d1 and d2 as they are now, the renamed file,
  // neither old.txt nor f.txt.
  const std::string out = e2e_.root() + "/refused-export";
  ASSERT_EQ(e2e_.Export(out), "");
  const std::string local = e2e_.Local("refused");
  for (const char* name : {"d1.bin", "d2.bin"}) {
    EXPECT_EQ(larkspan::testing::ReadFileBytes(out + "/" + name), larkspan::testing::ReadFileBytes(local + "/" + name))
        << name;
  }
  EXPECT_FALSE(std::filesystem::exists(out + "/old.txt"));
  EXPECT_FALSE(std::filesystem::exists(out + "/f.txt"));
  EXPECT_FALSE(std::filesystem::exists(out + "/c.txt"));
  std::string renamed;
  for (const auto& entry : std::filesystem::directory_iterator(local)) {
    const std::string name = entry.path().filename().string();
    if (name != "c.txt" && name.rfind("c", 0) == 0 && larkspan::testing::ReadFileBytes(entry.path().string()) == "case") {
      renamed = name;
    }
  }
  ASSERT_FALSE(renamed.empty()) << "the case conflict renamed c.txt";
  EXPECT_EQ(larkspan::testing::ReadFileBytes(out + "/" + renamed), "case");

  platform::ProgramResult rows;
  ASSERT_EQ(platform::RunProgram({"sqlite3", e2e_.Config("refused") + "/db/event-db.sqlite",
                                  "select path from local_filter_table order by path"},
                                 "", &rows),
            0);
  EXPECT_EQ(rows.out, "/f.txt\n") << rows.err;
}

// Before build 4000 an upload travels as one message, from 4150 (the
// first build after the refused 4000..4149) as a header and a body; both
// under the engine's command 1. A server of build 4000 is refused and gets
// nothing. No form writes the login token into the engine's log.
TEST(UploadE2EWireTest, TheFormsAtBuilds3999And4000And4150AndNoTokenInTheLog) {
  LARKSPAN_REQUIRE_PROGRAM("diff");
  struct Case {
    int build;
    bool refused;
    bool with_body;
  };
  for (const Case c : {Case{3999, false, false}, Case{4000, true, false}, Case{4150, false, true}}) {
    SCOPED_TRACE(c.build);
    larkspan::testing::TempDir dir("upload-wire");
    EngineE2E e2e(dir.path());
    ASSERT_TRUE(e2e.StartNas({"build=" + std::to_string(c.build)}));
    ASSERT_TRUE(e2e.StartEngine());
    ASSERT_EQ(e2e.LinkConnection(1), "");
    ASSERT_EQ(e2e.AddTask(11, 1, "wire"), "");
    ASSERT_EQ(e2e.Resume(11), "");
    // A small file (one "upload"), then one for the resumable transfer.
    ASSERT_EQ(e2e.Shell("wire", "printf small > small.txt").exit_code, 0);
    if (c.refused) {
      EXPECT_TRUE(EngineE2E::Eventually(
          [&] { return e2e.Log().find("Server build number 4000 is too old") != std::string::npos; }));
      EXPECT_NE(e2e.DiffWithExport("wire"), "");
      EXPECT_EQ(e2e.Counter("requests.upload") + e2e.Counter("requests.resume_upload"), 0u);
      continue;
    }
    ASSERT_TRUE(e2e.WaitIdle(11)) << e2e.LogTail(20000);
    // body_flags: those of the action's last request body; none for one
    // message.
    auto has_body = [&](const std::string& action) {
      const auto counters = e2e.Counters();
      const auto it = counters.find("body_flags." + action);
      return it != counters.end() && !it->second.empty();
    };
    EXPECT_EQ(has_body("upload"), c.with_body);
    ASSERT_EQ(e2e.Shell("wire", "head -c 700000 /dev/urandom > resumable.bin").exit_code, 0);
    ASSERT_TRUE(e2e.WaitIdle(11)) << e2e.LogTail(20000);
    EXPECT_EQ(has_body("resume_upload"), c.with_body);
    EXPECT_EQ(e2e.DiffWithExport("wire"), "");
    EXPECT_GE(e2e.Counter("requests.upload.1"), 1u);
    EXPECT_EQ(e2e.Counter("requests.upload"), e2e.Counter("requests.upload.1"));
    EXPECT_GE(e2e.Counter("requests.resume_upload.1"), 1u);
    EXPECT_EQ(e2e.Counter("requests.resume_upload"), e2e.Counter("requests.resume_upload.1"));
    const std::string log = e2e.Log();
    ASSERT_FALSE(e2e.session().empty());
    EXPECT_EQ(log.find(e2e.session()), std::string::npos) << "the login token stands in the log";
    EXPECT_NE(log.find("Upload send request"), std::string::npos);
    EXPECT_NE(log.find("\"session\": \"********\""), std::string::npos);
  }
}

}  // namespace
