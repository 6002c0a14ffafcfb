/*
 * Checks the Registry table of entries keyed by sess_id: stepping through ids, the per-connection
 * count of unpaused entries, clearing, recycle times, searches, and the lifetime of the lists and
 * event database that entry copies share. Tests that need a table build a local one, so no state
 * passes between them; the last test alone asks for the process-wide instance. Results are read
 * back through Find, GetAll or the counters, because an entry held by a test is a copy and not the
 * stored row.
 */
#include "client/core/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lib/testing/temp-dir.h"

namespace {

// The view id and path follow from the session id, so searches can tell entries apart: session 3
// gets view_id 30 and "/share/3". With `pause` left out the entry counts as active, and fields not
// set here keep the defaults of Entry.
Registry::Entry MakeEntry(uint64_t sess_id, uint64_t conn_id, bool pause = false) {
  Registry::Entry entry;
  entry.sess_id = sess_id;
  entry.conn_id = conn_id;
  entry.pause = pause;
  entry.view_id = sess_id * 10;
  entry.remote_path = "/share/" + std::to_string(sess_id);
  return entry;
}

std::vector<uint64_t> Ids(const std::vector<Registry::Entry>& list) {
  std::vector<uint64_t> ids;
  for (const auto& entry : list) ids.push_back(entry.sess_id);
  return ids;
}

// True when this process holds a descriptor open on `file`.
bool ProcessHolds(const std::string& file) {
  // The links in /proc/self/fd show resolved paths, so the wanted path is resolved as well. This
  // overload of canonical throws when the file does not exist, so the file must still be on disk
  // at each call.
  const auto wanted = std::filesystem::canonical(file);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can close between the listing and the read of its link; with an error code it
    // is skipped instead of throwing.
    std::error_code ec;
    auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && target == wanted) return true;
  }
  return false;
}

TEST(RegistryTest, FindNextWrapsAndStartsOverForUnknownIds) {
  Registry registry;
  Registry::Entry out;
  EXPECT_FALSE(registry.FindNext(5, out));
  // Set out of order, so the ascending results below come from the ids and not from the order of
  // insertion.
  for (uint64_t id : {9, 5, 7}) registry.Set(MakeEntry(id, 1));
  struct Case {
    uint64_t from;
    uint64_t expected;
  };
  // Registered ids lead to the next higher one, and 9 wraps to 5. An id that is not registered
  // starts over at the lowest: 6 gives 5, not the nearer 7.
  for (const Case& c : {Case{5, 7}, Case{7, 9}, Case{9, 5}, Case{6, 5}, Case{0, 5}, Case{100, 5}}) {
    ASSERT_TRUE(registry.FindNext(c.from, out)) << c.from;
    EXPECT_EQ(out.sess_id, c.expected) << "from " << c.from;
  }
}

TEST(RegistryTest, ActiveIndexFollowsPauseAndRemoval) {
  Registry registry;
  registry.Set(MakeEntry(1, 3, /*pause=*/true));
  EXPECT_EQ(registry.GetAcitveSessionCount(3), 0u);
  EXPECT_EQ(registry.GetAcitveSessionCount(99), 0u);

  // Setting a known id again replaces its entry, and the count follows the new flag: session 1
  // becomes active, session 2 joins it for a count of 2, and pausing session 2 brings the count
  // back to 1.
  registry.Set(MakeEntry(1, 3, false));
  registry.Set(MakeEntry(2, 3, false));
  EXPECT_EQ(registry.GetAcitveSessionCount(3), 2u);
  registry.Set(MakeEntry(2, 3, true));
  EXPECT_EQ(registry.GetAcitveSessionCount(3), 1u);

  // Moving a task to another connection leaves the old connection's set as
  // it was: the command thread removes and re-adds a task that moves.
  registry.Set(MakeEntry(1, 4, false));
  EXPECT_EQ(registry.GetAcitveSessionCount(4), 1u);
  // Session 2 is paused, so the one still counted under connection 3 is session 1.
  EXPECT_EQ(registry.GetAcitveSessionCount(3), 1u);

  registry.Remove(2);
  registry.Remove(1);
  registry.Remove(42);  // unregistered: nothing happens
  EXPECT_EQ(registry.Size(), 0u);
  EXPECT_EQ(registry.GetAcitveSessionCount(4), 0u);
}

TEST(RegistryTest, ClearByIdAndClearAll) {
  Registry registry;
  for (uint64_t id : {7, 8, 9}) registry.Set(MakeEntry(id, 1));
  registry.Clear(8);
  Registry::Entry out;
  EXPECT_FALSE(registry.Find(8, out));
  EXPECT_EQ(registry.Size(), 2u);
  // Zero stands for the whole table here, so it cannot double as the id of a single session.
  registry.Clear(0);
  EXPECT_EQ(registry.Size(), 0u);
  EXPECT_EQ(registry.GetAcitveSessionCount(1), 0u);
}

TEST(RegistryTest, RecycleTimeRules) {
  Registry registry;
  Registry::Entry entry = MakeEntry(1, 1);
  registry.Set(entry);
  struct Step {
    bool init;  // InitRecycleTime, else UpdateRecycleTime
    uint32_t time;
    uint32_t stored_after;
  };
  const Step steps[] = {
      {true, 100, 100},   // stored 0: taken
      {true, 150, 100},   // not older: kept
      {true, 50, 50},     // older: taken
      {false, 150, 150},  // update always stores
      {false, 0, 0},
      {true, 70, 70},     // stored 0 again: taken
  };
  // The steps build on each other: each one starts from the time its predecessor stored, so
  // reordering the table changes the expected values.
  for (const Step& step : steps) {
    if (step.init) {
      registry.InitRecycleTime(entry, step.time);
    } else {
      registry.UpdateRecycleTime(entry, step.time);
    }
    Registry::Entry out;
    ASSERT_TRUE(registry.Find(1, out));
    EXPECT_EQ(out.recycle_time, step.stored_after) << (step.init ? "init " : "update ") << step.time;
  }
  registry.InitRecycleTime(MakeEntry(2, 1), 5);  // unregistered: nothing
  EXPECT_EQ(registry.Size(), 1u);
}

TEST(RegistryTest, FindByCriteriaAppendsInIdOrder) {
  Registry registry;
  registry.Set(MakeEntry(4, 3));
  registry.Set(MakeEntry(2, 3));
  registry.Set(MakeEntry(3, 5));
  // The entry already in the list shows that Find appends. Its return value counts the matches
  // alone: 3, although the list then holds 4.
  std::vector<Registry::Entry> list = {MakeEntry(77, 0)};
  EXPECT_EQ(registry.Find(Registry::SearchCriteria{}, list), 3u);
  EXPECT_EQ(Ids(list), (std::vector<uint64_t>{77, 2, 3, 4}));

  struct Case {
    Registry::SearchCriteria criteria;
    std::vector<uint64_t> expected;
  };
  // Fields left unset do not narrow the search, and those that are set must match together.
  // Connection 5 with view 20 finds nothing: session 3 has the connection but view 30, session 2
  // has the view but connection 3.
  const Case cases[] = {
      {{3, 0, ""}, {2, 4}},
      {{0, 30, ""}, {3}},
      {{0, 0, "/share/4"}, {4}},
      {{0, 0, "/share/"}, {}},  // exact, not a prefix
      {{5, 20, ""}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Registry::Entry> found;
    registry.Find(c.criteria, found);
    EXPECT_EQ(Ids(found), c.expected) << c.criteria.connection_id << " " << c.criteria.view_id << " "
                                      << c.criteria.remote_path;
  }
  // GetAll replaces the contents, unlike Find: entry 77 is gone afterwards.
  registry.GetAll(list);
  EXPECT_EQ(Ids(list), (std::vector<uint64_t>{2, 3, 4}));
}

TEST(RegistryTest, CopiesShareListsAndOverwriteReleasesOldOnes) {
  Registry registry;
  Registry::Entry entry = MakeEntry(1, 1);
  entry.white_list = new WhiteListCpp;
  // A bare address for comparison; it is no owner and does not add to use_count.
  WhiteListCpp* first = entry.white_list.get();
  registry.Set(entry);

  Registry::Entry copy;
  ASSERT_TRUE(registry.Find(1, copy));
  EXPECT_EQ(copy.white_list.get(), first);
  EXPECT_EQ(first, entry.white_list.get());

  // A new list set into a copy is not seen by the table until Set.
  copy.white_list = new WhiteListCpp;
  Registry::Entry again;
  ASSERT_TRUE(registry.Find(1, again));
  EXPECT_EQ(again.white_list.get(), first);
  EXPECT_EQ(again.white_list.use_count(), 3u);  // entry, table, again

  registry.Set(copy);
  // Dropping these two copies releases the old list. The new one then has three owners: `copy`,
  // the table and, after the Find, `again`.
  again = Registry::Entry();
  entry = Registry::Entry();
  ASSERT_TRUE(registry.Find(1, again));
  EXPECT_EQ(again.white_list.get(), copy.white_list.get());
  EXPECT_EQ(again.white_list.use_count(), 3u);
}

TEST(RegistryTest, ClearKeepsOnlyTheOnWriteProfiles) {
  Registry::Entry entry = MakeEntry(3, 4);
  entry.local_path = "/home/u/docs";
  entry.sync_temp_file = true;
  entry.conflict_policy = "overwrite_server";
  entry.black_list = new BlackList2;
  entry.server_black_lists = new ProfileSet;
  entry.server_on_write_profile_lists = new ProfileSet;
  ProfileSet* on_write = entry.server_on_write_profile_lists.get();
  entry.clear();
  EXPECT_EQ(entry.sess_id, 0u);
  EXPECT_EQ(entry.conn_id, 0u);
  EXPECT_TRUE(entry.local_path.empty());
  // A cleared entry is paused, so it would not count as active if it were stored.
  EXPECT_TRUE(entry.pause);
  EXPECT_FALSE(entry.sync_temp_file);
  EXPECT_EQ(entry.conflict_policy, ustring("compare_mtime"));
  EXPECT_EQ(entry.perm_mode, PERM_SYNC_ALL);
  EXPECT_FALSE(entry.black_list);
  EXPECT_FALSE(entry.server_black_lists);
  EXPECT_EQ(entry.server_on_write_profile_lists.get(), on_write);
}

// Copies made and dropped on eight threads while one thread overwrites the
// entry: every reader sees a whole entry, and the last copy to go closes the
// event database.
TEST(RegistryTest, CopiesOnManyThreadsAndTheLastOneClosesTheDatabase) {
  larkspan::testing::TempDir dir("registry");
  const std::string db_file = dir.path("event.sqlite");
  Registry registry;
  {
    // The inner scope ends this copy early, so that the table is the sole holder of the database
    // before the threads start.
    Registry::Entry entry = MakeEntry(1, 1);
    // MakeEntry would pair view_id 10 with "/share/1", which the readers would count as torn; the
    // path is rebuilt from view_id to "/share/10".
    entry.remote_path = "/share/" + std::to_string(entry.view_id);
    entry.event_db = new FileEventDB;
    ASSERT_EQ(entry.event_db->initialize(db_file), 0);
    registry.Set(entry);
  }
  ASSERT_TRUE(ProcessHolds(db_file));

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        Registry::Entry copy;
        if (!registry.Find(1, copy) || !copy.event_db) {
          ++torn;
          continue;
        }
        // view_id and remote_path are written together by the writer.
        if (copy.remote_path != "/share/" + std::to_string(copy.view_id)) ++torn;
        std::vector<Registry::Entry> all;
        registry.GetAll(all);
      }
    });
  }
  // Each entry written below is a copy of `base` and carries the same database pointer, so
  // overwriting the row does not close the database.
  Registry::Entry base;
  ASSERT_TRUE(registry.Find(1, base));
  for (uint64_t i = 0; i < 2000; ++i) {
    Registry::Entry next = base;
    next.view_id = i;
    next.remote_path = "/share/" + std::to_string(i);
    next.pause = (i % 2) == 0;
    registry.Set(next);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn.load(), 0);

  EXPECT_TRUE(ProcessHolds(db_file));
  registry.Remove(1);
  EXPECT_TRUE(ProcessHolds(db_file));  // `base` still holds it
  base = Registry::Entry();
  EXPECT_FALSE(ProcessHolds(db_file));
}

TEST(RegistryTest, OneInstancePerProcess) {
  EXPECT_EQ(&Registry::getInstance(), &Registry::getInstance());
}

}  // namespace
