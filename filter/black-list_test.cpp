/*
 * Tests the choice of system lists by version, reloading, editing, copying and concurrent use of a
 * black list. Rules come either from small filter files written to a temporary folder or from
 * edits between GetFilter and ReturnFilter. The checks then ask the list about paths and sizes,
 * where 0 means that the item passes and any other result names the rule that barred it.
 */
#include "filter/black-list.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::WriteFileBytes;

// The system lists outlive a single test, so they are dropped both before and after each one;
// otherwise versions created by one test would change the lookups of the next.
class SystemListsTest : public ::testing::Test {
 protected:
  void SetUp() override { BlackList2::ResetInstances(); }
  void TearDown() override { BlackList2::ResetInstances(); }
};

TEST_F(SystemListsTest, PicksTheHighestVersionNotAboveTheServers) {
  BlackList2* v0 = BlackList2::getInstance(0, BlackList2::INST_CREATE);
  BlackList2* v4150 = BlackList2::getInstance(4150, BlackList2::INST_CREATE);
  ASSERT_NE(v0, v4150);
  struct Case {
    int version;
    BlackList2* want;
  };
  // With 0 and 4150 stored, the cases sit on both sides of the threshold: 4149 still gets version
  // 0, 4150 its own list. -5 lies below every stored version and falls back to version 0.
  const Case kCases[] = {{4149, v0}, {4150, v4150}, {9999, v4150}, {-5, v0}, {0, v0}, {INT32_MAX, v4150}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(BlackList2::getInstance(c.version), c.want);
  }
  // A threshold added later takes over the versions from 7 up to 4149, while 6 keeps getting
  // version 0.
  BlackList2* v7 = BlackList2::getInstance(7, BlackList2::INST_CREATE);
  EXPECT_EQ(BlackList2::getInstance(100), v7);
  EXPECT_EQ(BlackList2::getInstance(6), v0);
  EXPECT_EQ(BlackList2::getInstance(7, BlackList2::INST_CREATE), v7);
}

TEST_F(SystemListsTest, FallsBackToAnEmptyVersionZero) {
  BlackList2* v7 = BlackList2::getInstance(7, BlackList2::INST_CREATE);
  EXPECT_EQ(BlackList2::getInstance(100), v7);
  BlackList2* low = BlackList2::getInstance(3);
  EXPECT_NE(low, v7);
  // Asking for exactly version 0 returns the same pointer, which shows that the lookup for 3
  // stored its fallback list in the table.
  EXPECT_EQ(low, BlackList2::getInstance(0, BlackList2::INST_CREATE));
  EXPECT_EQ(low->TestFilePath("/anything.tmp"), 0);
}

TEST_F(SystemListsTest, ResetStartsFromAnEmptyTable) {
  BlackList2* v4150 = BlackList2::getInstance(4150, BlackList2::INST_CREATE);
  Filter* f = v4150->GetFilter();
  EXPECT_EQ(BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, "tmp"), 0);
  v4150->ReturnFilter();
  // 5000 resolves to the 4150 list, so the rule added above is seen through a lookup by another
  // version.
  EXPECT_EQ(BlackList2::getInstance(5000)->TestFilePath("/a.tmp"), FILTER_FILE_EXT);
  BlackList2::ResetInstances();
  // v4150 points to a destroyed list by now, so the test asks by version again. The table is
  // empty, and the lookup creates a version 0 without rules.
  EXPECT_EQ(BlackList2::getInstance(5000)->TestFilePath("/a.tmp"), 0);
}

TEST(BlackList2Load, FailedReloadKeepsTheOldRules) {
  larkspan::testing::TempDir dir("blacklist");
  const std::string good = dir.path("good.filter");
  WriteFileBytes(good, "[File]\nblack_ext = \"tmp\"\n");
  BlackList2 list;
  ASSERT_EQ(list.Load(good), 0);
  ASSERT_EQ(list.TestFilePath("/a.tmp"), FILTER_FILE_EXT);

  struct Case {
    const char* name;
    const char* text;  // null: no file
  };
  // Two of the texts hold a valid "bak" rule ahead of the faulty line, so a load that applied
  // rules while still reading would be noticed.
  const Case kCases[] = {
      {"missing file", nullptr},
      {"syntax error", "[File]\nblack_ext = \"bak\"\nblack_ext = tmp\n"},
      {"unknown key in version 1.0", "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"bak\"\nx = 1\n"},
      {"unknown section", "[Files]\n"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case has a file name of its own, so the missing-file case can't pick up a file written
    // by another case.
    const std::string path = dir.path("bad" + std::to_string(n++) + ".filter");
    if (c.text != nullptr) WriteFileBytes(path, c.text);
    EXPECT_EQ(list.Load(path), -1);
    EXPECT_EQ(list.TestFilePath("/a.tmp"), FILTER_FILE_EXT);
    // A refused file must leave nothing behind: the old "tmp" rule still bars, and "bak" from the
    // rejected text does not.
    EXPECT_EQ(list.TestFilePath("/a.bak"), 0);
  }

  const std::string next = dir.path("next.filter");
  WriteFileBytes(next, "[Version]\nmajor = 1\nminor = 4\n[File]\nblack_ext = \"bak\"\n");
  ASSERT_EQ(list.Load(next), 0);
  // A successful load replaces the rules instead of merging them, so "tmp" passes again.
  EXPECT_EQ(list.TestFilePath("/a.tmp"), 0);
  EXPECT_EQ(list.TestFilePath("/a.bak"), FILTER_FILE_EXT);
  EXPECT_EQ(list.GetMajorVersion(), 1);
  EXPECT_EQ(list.GetMinorVersion(), 4);

  list.Clear();
  EXPECT_EQ(list.TestFilePath("/a.bak"), 0);
}

TEST(BlackList2Edit, InsertsOncePerFoldedTextAndRemovesExactly) {
  BlackList2 list;
  // The list stays locked from here to ReturnFilter, so the checks in between read the record
  // through `f` and call no testing method on the list.
  Filter* f = list.GetFilter();
  EXPECT_EQ(BlackList2::InsertFilter(&f->Version, 1, 1), 0);
  EXPECT_EQ(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PREFIX, "~Lock"), 0);
  EXPECT_EQ(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PREFIX, "~lock"), 0);
  EXPECT_EQ(f->Common.black_prefix.used, 1u);
  EXPECT_EQ(BlackList2::RemoveFilter(&f->Common, BlackList2::FILTER_KEY_PREFIX, "~lock"), 0);
  EXPECT_EQ(f->Common.black_prefix.used, 1u);  // case counts when removing
  EXPECT_EQ(BlackList2::RemoveFilter(&f->Common, BlackList2::FILTER_KEY_PREFIX, "~Lock"), 0);
  EXPECT_EQ(f->Common.black_prefix.used, 0u);

  struct Case {
    const char* name;
    int got;
    int want;
  };
  // The edits run while this array is being built, from top to bottom and still under the lock;
  // the loop below merely compares the results they left.
  const Case kCases[] = {
      {"common path", BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, "/Private"), 0},
      {"common name length", BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_NAME_LEN, uint64_t{200}), 0},
      {"common size is not a common key",
       BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_FILE_SIZE, uint64_t{5}), -1},
      {"common glob is not a common key", BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_GLOB, "*"), -1},
      {"file glob", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_GLOB, "*.bak"), 0},
      {"file ext", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, "iso"), 0},
      {"file size", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_FILE_SIZE, uint64_t{1000}), 0},
      {"file path is not a file key", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_PATH, "/x"), -1},
      {"directory name", BlackList2::InsertFilter(&f->Directory, BlackList2::FILTER_KEY_NAME, ".git"), 0},
      {"directory ext is not a directory key",
       BlackList2::InsertFilter(&f->Directory, BlackList2::FILTER_KEY_EXT, "x"), -1},
      {"empty text would bar everything", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_SUFFIX, ""), -1},
      {"empty characters", BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_CHAR, ""), -1},
      {"remove a missing text", BlackList2::RemoveFilter(&f->File, BlackList2::FILTER_KEY_EXT, "zip"), 0},
      {"remove by a key the section lacks",
       BlackList2::RemoveFilter(&f->Common, BlackList2::FILTER_KEY_EXT, "iso"), -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // Has to come before the path tests, which take the same lock.
  list.ReturnFilter();

  // The rules match with case folded, although removal above did not: "/Private" bars "/private/x"
  // and "*.bak" bars "/a.BAK". A file below ".git" is barred by the directory's name, and 1001
  // bytes exceed the limit of 1000.
  EXPECT_EQ(list.TestDirectoryPath("/private/x"), FILTER_COMMON_PATH);
  EXPECT_EQ(list.TestFilePath("/a.BAK"), FILTER_FILE_GLOB);
  EXPECT_EQ(list.TestFilePath("/src/.git/config"), FILTER_DIR_NAME);
  EXPECT_EQ(list.TestFileSize(1001), FILTER_FILE_FILE_SIZE);
  // Only a name length was set, no path length, so a full path of 1048576 passes.
  EXPECT_EQ(list.TestFullPathSize(1u << 20), 0);

  larkspan::testing::TempDir dir("blacklist");
  const std::string path = dir.path("blacklist.filter");
  ASSERT_EQ(list.Write(path), 0);
  BlackList2 back;
  ASSERT_EQ(back.Load(path), 0);
  EXPECT_EQ(back.TestFilePath("/src/.git/config"), FILTER_DIR_NAME);
  EXPECT_EQ(back.TestFilePath("/a.iso"), FILTER_FILE_EXT);
  // The minor version 1 was set by InsertFilter, so it has survived both writing and loading.
  EXPECT_EQ(back.GetMinorVersion(), 1);
}

TEST(BlackList2Copy, CopiesAreIndependent) {
  BlackList2 a;
  Filter* f = a.GetFilter();
  ASSERT_EQ(BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, "tmp"), 0);
  a.ReturnFilter();
  BlackList2 b(a);
  BlackList2 c;
  c = a;
  // The reference makes the next assignment a true self-assignment, which must keep the rules.
  BlackList2& same = c;
  c = same;  // self-assignment
  // Emptying the source shows that b and c hold rules of their own.
  a.Clear();
  EXPECT_EQ(b.TestFilePath("/x.tmp"), FILTER_FILE_EXT);
  EXPECT_EQ(c.TestFilePath("/x.tmp"), FILTER_FILE_EXT);
  EXPECT_EQ(a.TestFilePath("/x.tmp"), 0);
}

// Testers must never see an empty list while another thread reloads: each
// of the files bars the path, and a refused file keeps the rules in place.
TEST(BlackList2Concurrency, ReloadDuringPathTestsNeverLetsAPathThrough) {
  larkspan::testing::TempDir dir("blacklist");
  const std::string a = dir.path("a.filter");
  const std::string b = dir.path("b.filter");
  const std::string bad = dir.path("bad.filter");
  // The first two files bar "/docs/report.tmp" in different ways, by extension and by the
  // case-folded suffix ".TMP", so either set of rules gives a non-zero result. The third lacks its
  // closing quote and is refused.
  WriteFileBytes(a, "[File]\nblack_ext = \"tmp\"\n");
  WriteFileBytes(b, "[Common]\nblack_suffix = \".TMP\"\n[File]\nblack_name = \"x\"\n");
  WriteFileBytes(bad, "[File]\nblack_ext = \"tmp\n");
  BlackList2 list;
  ASSERT_EQ(list.Load(a), 0);

  constexpr int kReloads = 200;
  std::atomic<bool> done{false};
  // Counts wrong answers of both kinds: the file let through, or the directory "/docs" barred,
  // which no rule here does.
  std::atomic<int> passed{0};
  std::vector<std::thread> testers;
  for (int t = 0; t < 3; ++t) {
    testers.emplace_back([&] {
      const ustring path("/docs/report.tmp");
      while (!done.load(std::memory_order_acquire)) {
        if (list.TestFilePath(path) == 0) passed.fetch_add(1);
        if (list.TestDirectoryPath("/docs") != 0) passed.fetch_add(1);
      }
    });
  }
  int failed_loads = 0;
  for (int i = 0; i < kReloads; ++i) {
    // Cycles through a, b and bad, so each refused load follows a good one and has b's rules to
    // keep.
    const std::string& next = i % 3 == 0 ? a : i % 3 == 1 ? b : bad;
    if (list.Load(next) != 0) ++failed_loads;
    // Copies on this thread while the testers use the list, so copying has to deliver a full set
    // of rules as well.
    BlackList2 copy(list);
    EXPECT_NE(copy.TestFilePath("/docs/report.tmp"), 0);
  }
  done.store(true, std::memory_order_release);
  // The testers use `list`, `done` and `passed` by reference, so they must end before these go out
  // of scope; joining also makes the count below final.
  for (std::thread& t : testers) t.join();
  EXPECT_EQ(passed.load(), 0);
  // The refused file is taken at i = 2, 5, ... 197, which is 66 times, the same as 200 / 3 in
  // whole numbers.
  EXPECT_EQ(failed_loads, kReloads / 3);
}

}  // namespace
