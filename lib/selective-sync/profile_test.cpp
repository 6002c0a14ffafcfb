/*
 * Checks the profile classes against small rule files written to a temporary directory. The tests
 * build up from a single profile, through sets whose order decides the returned code, to session
 * entries that are skipped for their own task. The last one replaces a set's contents while worker
 * threads test a path against it.
 */
#include "lib/selective-sync/profile.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter-match.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::WriteFileBytes;

// Uses EXPECT_EQ because the ASSERT macros return without a value and so do not compile in a
// function that returns one.
shared_pointer<Profile> LoadedProfile(const std::string& path) {
  shared_pointer<Profile> p(new Profile);
  EXPECT_EQ(p->LoadFromFile(path), 0);
  return p;
}

TEST(Profile, LoadsRulesAndTheDigestOfTheFile) {
  larkspan::testing::TempDir dir("profile");
  const std::string path = dir.path("p1");
  WriteFileBytes(path, "[File]\nblack_ext = \"tmp\"\nmax_size = 10\n");
  Profile p;
  EXPECT_EQ(p.TestFilePath("/a.tmp"), 0);  // nothing loaded yet
  ASSERT_EQ(p.LoadFromFile(path), 0);
  EXPECT_EQ(p.TestFilePath("/a.tmp"), FILTER_FILE_EXT);
  // 11 is one over the max_size of 10 in the rule text.
  EXPECT_EQ(p.TestFileSize(11), FILTER_FILE_FILE_SIZE);
  EXPECT_EQ(p.GetPath(), ustring(path));
  // md5 of the file's bytes, as `printf '[File]\nblack_ext = "tmp"\nmax_size = 10\n' | md5sum`
  EXPECT_EQ(p.GetMd5(), Profile::CalFileMD5(path));
  EXPECT_EQ(Profile::CalFileMD5(dir.path("missing")), ustring("d41d8cd98f00b204e9800998ecf8427e"));

  Profile copy(p);
  // Asked of the copy, so the rules must have been copied too; the upper-case name shows that
  // extensions match without regard to case.
  EXPECT_EQ(copy.TestFilePath("/b.TMP"), FILTER_FILE_EXT);
  EXPECT_EQ(copy.GetMd5(), p.GetMd5());
}

TEST(Profile, InvalidRuleTextBarsNothingButCountsItsDigest) {
  larkspan::testing::TempDir dir("profile");
  const std::string path = dir.path("broken");
  WriteFileBytes(path, "this is not a rule file\n");
  Profile p;
  ASSERT_EQ(p.LoadFromFile(path), 0);
  EXPECT_EQ(p.TestFilePath("/a.tmp"), 0);
  EXPECT_EQ(p.GetMd5().length(), 32u);
  // Differing from the digest of a missing file shows that the refused text itself was hashed.
  EXPECT_NE(p.GetMd5(), Profile::CalFileMD5(dir.path("missing")));
}

TEST(ProfileSet, ReturnsTheFirstBarringProfileAndHashesInSortedOrder) {
  larkspan::testing::TempDir dir("profile");
  WriteFileBytes(dir.path("a"), "[File]\nblack_ext = \"tmp\"\n");
  WriteFileBytes(dir.path("b"), "[File]\nblack_name = \"x.tmp\"\n[Directory]\nblack_name = \"out\"\n");
  shared_pointer<Profile> a = LoadedProfile(dir.path("a"));
  shared_pointer<Profile> b = LoadedProfile(dir.path("b"));
  ProfileSet empty;
  EXPECT_EQ(empty.TestFilePath("/x.tmp"), 0);
  EXPECT_EQ(empty.GetHash(), ustring());

  ProfileSet ab, ba;
  ab.Add(a);
  ab.Add(b);
  ba.Add(b);
  ba.Add(a);
  // Both profiles bar this path, each by a different rule, so the code returned tells which one
  // was asked first.
  EXPECT_EQ(ab.TestFilePath("/x.tmp"), FILTER_FILE_EXT);
  EXPECT_EQ(ba.TestFilePath("/x.tmp"), FILTER_FILE_NAME);
  // Profile a has no directory rule and gives 0, so the walk must go on to b.
  EXPECT_EQ(ab.TestDirectoryPath("/out"), FILTER_DIR_NAME);
  EXPECT_EQ(ab.GetHash(), ba.GetHash());
  std::string ma = a->GetMd5().c_str_utf8(), mb = b->GetMd5().c_str_utf8();
  EXPECT_EQ(std::string(ab.GetHash().c_str_utf8()), ma < mb ? ma + mb : mb + ma);
  EXPECT_EQ(ab.size(), 2u);
  EXPECT_EQ(ab[1].get(), b.get());
  EXPECT_FALSE(ab[2]);

  ProfileSet copy(ab);
  // Clear empties only ab's own list; the copy keeps its two entries.
  ab.Clear();
  EXPECT_EQ(copy.TestFilePath("/y.tmp"), FILTER_FILE_EXT);  // copies share the profiles
}

TEST(SessionProfileSet, SkipsTheTasksOwnEntries) {
  larkspan::testing::TempDir dir("profile");
  WriteFileBytes(dir.path("a"), "[File]\nblack_ext = \"tmp\"\n");
  shared_pointer<SessionProfile> entry(new SessionProfile);
  ASSERT_EQ(entry->_profile.LoadFromFile(dir.path("a")), 0);
  entry->_session = "task-1";
  SessionProfileSet set;
  set.Add(entry);
  EXPECT_EQ(set.TestFilePath("task-1", "/a.tmp"), 0);
  EXPECT_EQ(set.TestFilePath("task-2", "/a.tmp"), FILTER_FILE_EXT);
  // Differs from the entry's session only in the case of one letter, so the entry is not skipped
  // and its rule applies.
  EXPECT_EQ(set.TestFilePath("Task-1", "/a.tmp"), FILTER_FILE_EXT);
  EXPECT_EQ(set.GetHash(), entry->_profile.GetMd5());
}

// A task's set is replaced by a new copy while workers test against it;
// both sets bar the path, so no test may ever pass.
TEST(ProfileSetConcurrency, CopyIntoASetWhileTestingNeverLetsAPathThrough) {
  larkspan::testing::TempDir dir("profile");
  WriteFileBytes(dir.path("a"), "[File]\nblack_ext = \"tmp\"\n");
  WriteFileBytes(dir.path("b"), "[Common]\nblack_suffix = \".tmp\"\n");
  ProfileSet one, two;
  one.Add(LoadedProfile(dir.path("a")));
  two.Add(LoadedProfile(dir.path("b")));
  // Each of the two rules bars the worker's path by itself, so whichever set is in place the
  // result must be negative.
  two.Add(LoadedProfile(dir.path("a")));
  ProfileSet task = one;
  std::atomic<bool> done{false};
  std::atomic<int> passed{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) {
    workers.emplace_back([&] {
      const ustring path("/w/x.tmp");
      while (!done.load(std::memory_order_acquire)) {
        // A replacement that emptied the list before filling it would show here as a 0, and in the
        // next check as an empty hash.
        if (task.TestFilePath(path) == 0) passed.fetch_add(1);
        if (task.GetHash().empty()) passed.fetch_add(1);
      }
    });
  }
  // Even rounds assign two and odd rounds one, so the contents change every time; round 499 leaves
  // one in place.
  for (int i = 0; i < 500; ++i) task = i % 2 ? one : two;
  done.store(true, std::memory_order_release);
  // The workers use task, done and passed by reference, so they must end before the count is read
  // and those locals go away.
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(passed.load(), 0);
}

}  // namespace
