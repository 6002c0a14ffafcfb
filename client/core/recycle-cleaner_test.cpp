/*
 * Runs a real RecycleCleaner on its own thread against a temporary folder and a SQLite event
 * database, and checks which recycled items and records go, and when. A fixture case lays out
 * items, dates them with DateRecords and then calls Start, moving the clock before or after that.
 * To stay in step with the cleaner's thread, the cases use the clock, which counts rotations, and
 * the registry's recycle time, which a rotation writes last. The final case needs no fixture and
 * runs the cleaner on an empty registry.
 */
#include "client/core/recycle-cleaner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

constexpr int64_t kRecycled = 1700000000;  // when the fixture's items were recycled

// lstat rather than stat: a link counts as present by itself, whether or not its target exists,
// which the link case depends on.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Polls `done` until it holds, under a ceiling that only guards a hang.
template <typename Pred>
bool Eventually(Pred done) {
  // 1000 tries 20 ms apart give about 20 s before the last try.
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A clock the test sets, which counts how often the cleaner reads it (once
// per rotation of a task with something recycled).
class TestClock {
 public:
  // The returned function keeps a pointer to this object and is called on the cleaner's thread, so
  // the clock must outlive the cleaner and each access takes the mutex.
  RecycleCleaner::Clock Function() {
    return [this] {
      std::lock_guard<std::mutex> hold(mutex_);
      ++reads_;
      changed_.notify_all();
      return now_;
    };
  }
  void Set(int64_t now) {
    std::lock_guard<std::mutex> hold(mutex_);
    now_ = now;
  }
  // Returns once `passes` more rotations have begun; the one before the
  // last has then ended.
  void WaitPasses(int passes) {
    // Counting starts at the reads made so far, so a time given to Set just before is the one
    // these passes see. With 2, the first pass has run to its end on that time when the second
    // reads the clock. After 30 s the wait gives up and leaves the verdict to the caller's checks.
    std::unique_lock<std::mutex> hold(mutex_);
    const int want = reads_ + passes;
    changed_.wait_for(hold, std::chrono::seconds(30), [&] { return reads_ >= want; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_ = 0;
  int reads_ = 0;
};

class RecycleCleanerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    work_ = dir_.path() + "/work";
    recycle_ = work_ + "/#QuilRecycle";
    ASSERT_EQ(mkdir(work_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(recycle_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_.path() + "/db").c_str(), 0755), 0);
    db_file_ = dir_.path() + "/db/event-db.sqlite";
    entry_.sess_id = 7;
    entry_.conn_id = 1;
    entry_.working_dir = work_;
    entry_.event_db = new FileEventDB;
    ASSERT_EQ(entry_.event_db->initialize(ustring(db_file_)), 0);
    // The registry stores a copy that shares the event database with entry_, so records added
    // through entry_ are the ones the cleaner finds.
    registry_.Set(entry_);
  }
  void TearDown() override {
    if (cleaner_) {
      // A case may have stopped and joined it already.
      (void)cleaner_->Stop();
      (void)cleaner_->Join();
    }
  }

  // A recycled file at the top of the recycle-bin folder, with its record.
  void RecycleFile(const std::string& name) {
    // The record path starts with a slash because the cleaner appends it directly to the
    // recycle-bin folder's path.
    WriteFile(recycle_ + "/" + name, "content of " + name);
    ASSERT_EQ(entry_.event_db->addFileToRecycleBin(ustring("/" + name), ustring("/was/" + name), 10,
                                                   ustring("sum-" + name), ustring("")),
              0);
  }
  // A recycled folder with one file inside, and a record for each.
  void RecycleFolder(const std::string& name) {
    ASSERT_EQ(mkdir((recycle_ + "/" + name).c_str(), 0755), 0);
    WriteFile(recycle_ + "/" + name + "/inner", "inner");
    ASSERT_EQ(entry_.event_db->addFileToRecycleBin(ustring("/" + name), ustring("/was/" + name), 0,
                                                   ustring("dir-" + name), ustring("")),
              0);
    ASSERT_EQ(entry_.event_db->addFileToRecycleBin(ustring("/" + name + "/inner"),
                                                   ustring("/was/" + name + "/inner"), 5,
                                                   ustring("sum-" + name + "-inner"), ustring("")),
              0);
  }
  // Every record recycled at `time`, and the task's recycle time with it.
  void DateRecords(int64_t time) {
    // Call this after adding the records and before Start. The registry's recycle time is still 0
    // until then, and a rotation returns on 0 before it reads the clock, so WaitPasses would see
    // no pass.
    Sql("UPDATE recycle_bin_table SET time = " + std::to_string(time) + ";\n");
    registry_.InitRecycleTime(entry_, static_cast<uint32_t>(time));
  }
  std::string Sql(const std::string& script) {
    // Passing the SQL in a file spares it the shell's quoting. Each call overwrites the same file,
    // so calls must not overlap.
    const std::string file = dir_.path() + "/script.sql";
    WriteFile(file, script);
    return platform::testing::RunAndCapture("sqlite3 -batch '" + db_file_ + "' < '" + file + "'");
  }
  std::string Records() { return Sql("SELECT path FROM recycle_bin_table ORDER BY path;\n"); }
  // Looks the entry up afresh, since the cleaner updates the registry's stored copy and not
  // entry_.
  uint32_t RecycleTime() {
    Registry::Entry found;
    EXPECT_TRUE(registry_.Find(entry_.sess_id, found));
    return found.recycle_time;
  }
  void Start(RecycleCleaner::Remover remover = {}) {
    cleaner_ = std::make_unique<RecycleCleaner>(&registry_, clock_.Function(), std::move(remover));
    ASSERT_EQ(cleaner_->Run(), 0);
  }

  TempDir dir_{"recycle-cleaner"};
  std::string work_, recycle_, db_file_;
  Registry registry_;
  Registry::Entry entry_;
  TestClock clock_;
  // Declared last and so destroyed first, while the registry and clock it refers to still exist.
  std::unique_ptr<RecycleCleaner> cleaner_;
};

// Covers both sides of the age limit. At 1799 s the rotation returns before it asks the database
// for anything; at 1800 s the limit it passes is now - 1800 = kRecycled, so records dated exactly
// at the limit must be included.
TEST_F(RecycleCleanerTest, ItemsSurviveAt1799SecondsAndGoAt1800) {
  RecycleFile("f1");
  RecycleFolder("d1");
  DateRecords(kRecycled);
  clock_.Set(kRecycled + 1799);
  Start();
  clock_.WaitPasses(2);
  EXPECT_TRUE(Exists(recycle_ + "/f1"));
  EXPECT_TRUE(Exists(recycle_ + "/d1/inner"));
  EXPECT_EQ(Records(), "/d1\n/d1/inner\n/f1\n");

  clock_.Set(kRecycled + 1800);
  // The recycle time is stored after the deletions and the record removal, so once it reads 0 the
  // checks below cannot race with the pass.
  EXPECT_TRUE(Eventually([&] { return RecycleTime() == 0; }));
  EXPECT_FALSE(Exists(recycle_ + "/f1"));
  EXPECT_FALSE(Exists(recycle_ + "/d1"));
  EXPECT_EQ(Records(), "");
  EXPECT_EQ(RecycleTime(), 0u) << "nothing left: the task is skipped until something is recycled";
}

TEST_F(RecycleCleanerTest, AClockBehindTheRecycleTimeNeverCountsItemsAsOld) {
  struct Case {
    const char* name;
    int64_t now;
  };
  // Each of these gives a negative age. In unsigned 32-bit arithmetic the clock at 100 would
  // instead make the items 2594967396 s old, far past the 1800 s limit.
  const Case kCases[] = {
      {"the clock set back an hour", kRecycled - 3600},
      {"a clock reset to just after 1970", 100},
      {"a clock reset to 1970 itself", 0},
  };
  RecycleFile("fresh");
  DateRecords(kRecycled);
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    clock_.Set(c.now);
    clock_.WaitPasses(2);
    EXPECT_TRUE(Exists(recycle_ + "/fresh"));
    EXPECT_EQ(Records(), "/fresh\n");
    EXPECT_EQ(RecycleTime(), static_cast<uint32_t>(kRecycled));
  }
}

// Exercises both removal routes: the top-level link is unlinked by RemoveItem itself, while the
// links inside d2 go with the folder tree through FSRemove.
TEST_F(RecycleCleanerTest, LinksAreRemovedAndTheirTargetsStay) {
  const std::string outside = dir_.path() + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  WriteFile(outside + "/keep.txt", "keep");
  // A folder holding links to a file and to a folder outside the bin.
  RecycleFolder("d2");
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (recycle_ + "/d2/to-file").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (recycle_ + "/d2/to-folder").c_str()), 0);
  // A link recycled at the top, pointing at the folder outside.
  ASSERT_EQ(symlink(outside.c_str(), (recycle_ + "/l3").c_str()), 0);
  ASSERT_EQ(entry_.event_db->addFileToRecycleBin(ustring("/l3"), ustring("/was/l3"), 0, ustring("sum-l3"),
                                                 ustring("")),
            0);
  DateRecords(kRecycled);
  clock_.Set(kRecycled + 1800);
  Start();
  EXPECT_TRUE(Eventually([&] { return RecycleTime() == 0; }));
  EXPECT_FALSE(Exists(recycle_ + "/d2"));
  EXPECT_FALSE(Exists(recycle_ + "/l3"));
  EXPECT_TRUE(Exists(outside + "/keep.txt"));
  EXPECT_EQ(Records(), "");
}

TEST_F(RecycleCleanerTest, AFailedDeletionKeepsItsRecordAndIsTriedAgain) {
  RecycleFolder("stuck");
  RecycleFile("other");
  DateRecords(kRecycled);
  clock_.Set(kRecycled + 4000);
  std::atomic<int> stuck_attempts{0};
  std::atomic<bool> release{false};
  // Runs on the cleaner's thread, hence the atomics. Only the folder's own path is refused, so the
  // other file shows that one failure does not end the pass.
  Start([&](const ustring& path) {
    if (path.str() == recycle_ + "/stuck" && !release) {
      ++stuck_attempts;
      return -1;
    }
    return RecycleCleaner::RemoveItem(path);
  });
  clock_.WaitPasses(3);
  // A kept item does not make Rotate fail. The third clock read proves that two passes have ended,
  // each with its own attempt.
  EXPECT_GE(stuck_attempts.load(), 2) << "every pass tries the item again";
  EXPECT_FALSE(Exists(recycle_ + "/other"));
  EXPECT_TRUE(Exists(recycle_ + "/stuck/inner"));
  EXPECT_EQ(Records(), "/stuck\n/stuck/inner\n");
  // The oldest time is read back from the records that were kept; were it 0, later passes would
  // skip the task.
  EXPECT_EQ(RecycleTime(), static_cast<uint32_t>(kRecycled));

  release = true;
  EXPECT_TRUE(Eventually([&] { return RecycleTime() == 0; }));
  EXPECT_FALSE(Exists(recycle_ + "/stuck"));
  EXPECT_EQ(Records(), "");
  EXPECT_EQ(RecycleTime(), 0u);
}

TEST_F(RecycleCleanerTest, APauseWithABarrierIsAnsweredDuringALongPassAndNothingGoesUntilResume) {
  constexpr int kItems = 200;
  for (int i = 0; i < kItems; ++i) RecycleFile("f" + std::to_string(1000 + i));
  DateRecords(kRecycled);
  clock_.Set(kRecycled + 1800);
  std::mutex mutex;
  std::condition_variable changed;
  int removed = 0;
  // Each deletion takes a while, so the pass lasts seconds.
  Start([&](const ustring& path) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int rc = RecycleCleaner::RemoveItem(path);
    std::lock_guard<std::mutex> hold(mutex);
    ++removed;
    changed.notify_all();
    return rc;
  });
  {
    std::unique_lock<std::mutex> hold(mutex);
    // Five deletions prove that the pass is under way, with most of the 200 items still to go.
    changed.wait_for(hold, std::chrono::seconds(30), [&] { return removed >= 5; });
  }
  // Pause comes before SetAbort because NotifyAbortDone clears the abort flag if the state is
  // still RUN, and the cleaner would then carry on deleting.
  ASSERT_EQ(cleaner_->Pause(), 0);
  Barrier barrier;
  cleaner_->SetAbort(&barrier);
  const auto asked = std::chrono::steady_clock::now();
  barrier.Wait();
  const auto answered_after = std::chrono::steady_clock::now() - asked;
  int removed_at_barrier = 0;
  {
    std::lock_guard<std::mutex> hold(mutex);
    removed_at_barrier = removed;
  }
  EXPECT_LT(removed_at_barrier, kItems) << "the barrier came only after the whole pass";
  // 200 items at 10 ms each make at least 2 s for a whole pass, so an answer below that came from
  // stopping early.
  EXPECT_LT(answered_after, std::chrono::seconds(kItems * 10 / 1000)) << "not answered within the pass";
  // The records of what is left stay for the next pass.
  EXPECT_EQ(std::stoi(Sql("SELECT count(*) FROM recycle_bin_table;\n")), kItems - removed_at_barrier);

  // A paused cleaner's loop turns once a second: watch it for two turns.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  {
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(removed, removed_at_barrier) << "deleted while paused";
  }
  // The two owners left are entry_ and the registry's stored copy; the cleaner's context would be
  // a third.
  EXPECT_EQ(entry_.event_db.use_count(), 2u) << "the cleaner still holds the task's database";

  ASSERT_EQ(cleaner_->Resume(), 0);
  {
    std::unique_lock<std::mutex> hold(mutex);
    changed.wait_for(hold, std::chrono::seconds(30), [&] { return removed >= kItems; });
    // Exactly 200 calls over both passes: no item deleted before the pause is handed to the
    // remover again.
    EXPECT_EQ(removed, kItems);
  }
  EXPECT_TRUE(Eventually([&] { return RecycleTime() == 0; }));
  EXPECT_EQ(Records(), "");
}

// With no task, UpdateContext fails and Rotate is not called, so the clock stays unread. The
// barrier must still be answered, though there is no context to let go.
TEST(RecycleCleanerIdleTest, NoTasksMeansNoRotationAndAQuickStop) {
  Registry empty;
  std::atomic<int> reads{0};
  RecycleCleaner cleaner(&empty, [&] {
    ++reads;
    return int64_t{0};
  });
  ASSERT_EQ(cleaner.Run(), 0);
  Barrier barrier;
  ASSERT_EQ(cleaner.Pause(), 0);
  cleaner.SetAbort(&barrier);
  barrier.Wait();
  EXPECT_EQ(cleaner.Stop(), 0);
  EXPECT_EQ(cleaner.Join(), 0);
  EXPECT_EQ(reads.load(), 0);
}

}  // namespace
