/*
 * Checks the manager against real files in a temporary folder and, for digests, against Python's
 * hashlib, so that the expected MD5 values do not come from the code under test. Each fixture test
 * gets its own folder tree and manager, so nothing carries over between them; only the last test
 * uses the process-wide instance. Tests that call the adders hold the lock by hand and release it
 * before they use a getter, which takes it itself.
 */
#include "lib/selective-sync/profile-manager.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "filter/filter-match.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::WriteFileBytes;

// The manager's digest as Python's hashlib computes it from the files:
// `groups` are "u:<id>:<file>,<file>", "v:..." (view sets) and "s:..."
// (view session sets).
std::string PythonDigest(const larkspan::testing::TempDir& dir, const std::vector<std::string>& groups) {
  // Sorting the MD5s in the script states the rule that a set's hash does not depend on the order
  // of adding. Without groups all three parts are empty and the digested text is ",,". A file path
  // must not contain a comma, which separates the files.
  const std::string script = dir.path("digest.py");
  WriteFileBytes(script,
            "import hashlib, sys\n"
            "parts = {'u': {}, 'v': {}, 's': {}}\n"
            "for g in sys.argv[1:]:\n"
            "    kind, ident, files = g.split(':', 2)\n"
            "    md5s = [hashlib.md5(open(f, 'rb').read()).hexdigest() for f in files.split(',') if f]\n"
            "    parts[kind][int(ident)] = ''.join(sorted(md5s))\n"
            "text = ','.join(''.join(str(k) + v for k, v in sorted(parts[p].items())) for p in 'uvs')\n"
            "print(hashlib.md5(text.encode()).hexdigest())\n");
  std::string command = "python3 " + script;
  for (const std::string& g : groups) command += " '" + g + "'";
  platform::testing::ChildProcess python;
  // These are EXPECTs because a GoogleTest ASSERT returns without a value, which a function
  // returning a string cannot do.
  EXPECT_TRUE(python.Start(command));
  std::string line;
  EXPECT_TRUE(python.ReadLine(&line));
  EXPECT_EQ(python.Wait(), 0);
  return line;
}

class ProfileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"}) std::filesystem::create_directory(dir_.path(name));
    // p0 and p1 both rule out "x.tmp", p0 by extension and p1 by name, so the result code tells
    // which rule answered.
    WriteFileBytes(dir_.path("a/p0"), "[File]\nblack_ext = \"tmp\"\n");
    WriteFileBytes(dir_.path("a/p1"), "[File]\nblack_name = \"x.tmp\", \"only-b\"\n");
    std::filesystem::create_directory(dir_.path("a/sub"));  // folders are not profiles
    WriteFileBytes(dir_.path("b/q"), "[Directory]\nblack_name = \"private\"\n");
    // An extension rule without a value. The digest test expects this file's MD5 to count like the
    // others.
    WriteFileBytes(dir_.path("c/bad"), "[File]\nblack_ext = \n");
  }
  // Declared before the manager and so destroyed after it: the manager can still remove the files
  // it built while the folder exists.
  larkspan::testing::TempDir dir_{"profiles"};
  ProfileManager manager_;
};

TEST_F(ProfileManagerTest, LoadsAFoldersFilesInNameOrder) {
  ASSERT_EQ(manager_.LoadProfiles(0, dir_.path("a")), 0);
  ProfileSet set;
  ASSERT_EQ(manager_.GetUserProfileSet(0, &set), 0);
  // Folder "a" has three entries, but "sub" is a folder, so two profiles remain, with ids 0 and 1.
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(set[0]->GetId(), 0u);
  EXPECT_EQ(set[1]->GetId(), 1u);
  EXPECT_EQ(set[1]->GetPath(), ustring(dir_.path("a") + "/p1"));
  EXPECT_EQ(set.TestFilePath("/only-b"), FILTER_FILE_NAME);
  EXPECT_EQ(set.TestFilePath("/x.tmp"), FILTER_FILE_EXT);
}

TEST_F(ProfileManagerTest, DigestsEqualPythonsMd5InAnyLoadOrder) {
  LARKSPAN_REQUIRE_PROGRAM("python3");
  EXPECT_EQ(manager_.GetProfileDigest(), ustring(PythonDigest(dir_, {})));  // ",,"

  const std::string a0 = dir_.path("a/p0"), a1 = dir_.path("a/p1"), b = dir_.path("b/q"), c = dir_.path("c/bad");
  // Adds the same files forwards or backwards, each with id 0, so only their contents and the ids
  // of users and views can shape the digest.
  auto fill = [&](ProfileManager* m, bool reversed) {
    m->GetProfileManagerLock();
    std::vector<std::string> files = {a0, a1, b, c};
    if (reversed) files = {c, b, a1, a0};
    for (const std::string& f : files) {
      // User 12 lacks file c, which gives the two users different sets. The ids 7 and 12 also tell
      // number order from text order, in which "12" would come first.
      std::vector<uint64_t> users = {7};
      if (f != c) users.push_back(12);
      std::vector<uint64_t> views = {f == b ? 3u : 40u};
      ASSERT_EQ(m->AddProfileByFile(0, "", f, users, views), 0);
    }
    // File b is filed here under view 5 as a session profile, so the third part of the digest is
    // not empty.
    ASSERT_EQ(m->AddSessionProfileByFile(0, "", b, "task", {5}), 0);
    m->PutProfileManagerLock();
  };
  ProfileManager forward, backward;
  fill(&forward, false);
  fill(&backward, true);
  const std::string want = PythonDigest(dir_, {"u:7:" + a0 + "," + a1 + "," + b + "," + c,
                                               "u:12:" + a0 + "," + a1 + "," + b, "v:3:" + b,
                                               "v:40:" + a0 + "," + a1 + "," + c, "s:5:" + b});
  ASSERT_EQ(want.size(), 32u);
  EXPECT_EQ(forward.GetProfileDigest(), ustring(want));
  EXPECT_EQ(backward.GetProfileDigest(), ustring(want));
  EXPECT_EQ(forward.GetHash(12), backward.GetHash(12));
  EXPECT_EQ(forward.GetHash(99), ustring());

  // A folder load must digest like single adds: the two files of "a" under user 0, with both view
  // parts empty.
  ASSERT_EQ(manager_.LoadProfiles(0, dir_.path("a")), 0);
  EXPECT_EQ(manager_.GetProfileDigest(), ustring(PythonDigest(dir_, {"u:0:" + a0 + "," + a1})));
}

TEST_F(ProfileManagerTest, MissingFolderGivesAnEmptySetAfterAnotherTaskLoaded) {
  ProfileSet first_task;
  ASSERT_EQ(manager_.LoadUserProfileSet(0, dir_.path("a"), &first_task), 0);
  ASSERT_EQ(first_task.size(), 2u);

  ProfileSet second_task = first_task;  // as if it held rules already
  EXPECT_EQ(manager_.LoadUserProfileSet(0, dir_.path("missing"), &second_task), -1);
  EXPECT_EQ(second_task.size(), 0u);
  EXPECT_EQ(second_task.TestFilePath("/x.tmp"), 0);
  EXPECT_EQ(first_task.TestFilePath("/x.tmp"), FILTER_FILE_EXT);  // copied sets stay usable

  // Slot 0 holds b's profile before the failing load, so the size of 0 below shows that the load
  // emptied the slot.
  ASSERT_EQ(manager_.LoadProfiles(0, dir_.path("b")), 0);
  EXPECT_EQ(manager_.LoadProfiles(0, dir_.path("a/p0")), -1);  // a file, not a folder
  ProfileSet on_write;
  ASSERT_EQ(manager_.GetUserProfileSet(0, &on_write), 0);
  EXPECT_EQ(on_write.size(), 0u);
  EXPECT_EQ(manager_.GetHash(0), ustring());
}

// A getter that finds nothing leaves the caller's set alone, so the two profiles copied for user 0
// are still there after the question about user 1. LoadUserProfileSet differs: it empties the set
// when it fails.
TEST_F(ProfileManagerTest, UnknownUserLeavesTheCallersSet) {
  ASSERT_EQ(manager_.LoadProfiles(0, dir_.path("a")), 0);
  ProfileSet set;
  ASSERT_EQ(manager_.GetUserProfileSet(0, &set), 0);
  EXPECT_EQ(manager_.GetUserProfileSet(1, &set), -1);
  EXPECT_EQ(set.size(), 2u);
  ProfileSet view;
  EXPECT_EQ(manager_.GetViewProfileSet(1, &view), -1);
  SessionProfileSet session;
  EXPECT_EQ(manager_.GetSessionProfileSet(1, &session), -1);
}

TEST_F(ProfileManagerTest, BuildsProfilesFromJson) {
  const std::string tmp = dir_.path("tmp");
  ASSERT_EQ(manager_.Initialize(tmp, true), 0);
  ASSERT_TRUE(std::filesystem::is_directory(tmp));
  manager_.GetProfileManagerLock();
  // The call succeeds although parts are left out: 5 and "" are not usable extensions, -3 is not
  // unsigned, and "other" is not a member that is read.
  EXPECT_EQ(manager_.AddProfileByContext(
                1, "sales", R"({"filtered_extensions": ["tmp", 5, ""], "filtered_names": ["Thumbs.db"],
                    "black_path_prefix_selective_sync": ["/Archive"], "filtered_max_upload_size": 100,
                    "filtered_max_name_length": -3, "other": true})",
                {0}, {9}),
            0);
  // Text after the closing brace does not stop the build; the object before it is used.
  EXPECT_EQ(manager_.AddSessionProfileByContext(2, "", R"({"filtered_names": ["a"]} trailing junk)", "t1", {9}),
            0);
  // The text ends inside the array. The call still returns 0 and writes a file, which the count of
  // three below includes.
  EXPECT_EQ(manager_.AddProfileByContext(3, "", "{\"filtered_names\": [\"half\"", {4}, {}), 0);
  manager_.PutProfileManagerLock();

  ProfileSet set;
  ASSERT_EQ(manager_.GetUserProfileSet(0, &set), 0);
  ASSERT_EQ(set.size(), 1u);
  struct Case {
    const char* path;
    int want;
  };
  // "/.tmp" ends in ".tmp" and matches, while "/tmp" has no full stop and does not. "Thumbs.db"
  // and "/Archive" match in lower case, so letter case is ignored. The last path passes because
  // the length limit of -3 was left out.
  const Case kCases[] = {{"/a.tmp", FILTER_FILE_SUFFIX}, {"/.tmp", FILTER_FILE_SUFFIX}, {"/tmp", 0},
                         {"/x/thumbs.db", FILTER_FILE_NAME}, {"/archive/y", FILTER_COMMON_PATH},
                         {"/long-name-is-fine", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(set.TestFilePath(c.path), c.want);
  }
  // The limit is 100, so 101 is the first size over it.
  EXPECT_EQ(set.TestFileSize(101), FILTER_FILE_FILE_SIZE);
  // View 9 also has a session profile, but this getter returns only the ordinary one, "sales".
  ASSERT_EQ(manager_.GetViewProfileSet(9, &set), 0);
  EXPECT_EQ(set[0]->GetName(), ustring("sales"));
  SessionProfileSet session;
  ASSERT_EQ(manager_.GetSessionProfileSet(9, &session), 0);
  EXPECT_EQ(session.TestFilePath("t2", "/a"), FILTER_FILE_NAME);

  // One file is expected for each of the three successful builds, the session profile's included.
  int built = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp)) {
    (void)e;
    ++built;
  }
  EXPECT_EQ(built, 3);
  ASSERT_EQ(manager_.LoadProfiles(0, dir_.path("a")), 0);  // clears: built files go, folder files stay
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  EXPECT_TRUE(std::filesystem::exists(dir_.path("a/p0")));
}

TEST_F(ProfileManagerTest, RefusesJsonProfilesWithoutATemporaryFolder) {
  ASSERT_EQ(manager_.Initialize("", false), 0);
  manager_.GetProfileManagerLock();
  EXPECT_EQ(manager_.AddProfileByContext(1, "", "{}", {0}, {}), -1);
  manager_.PutProfileManagerLock();
  ProfileSet set;
  // The refused build must file nothing: the answer is -1 for a missing slot, not 0 with an empty
  // set.
  EXPECT_EQ(manager_.GetUserProfileSet(0, &set), -1);
}

// Two tasks load their own folders into user slot 0 at once; each must end
// up with its own folder's profiles every time.
TEST_F(ProfileManagerTest, ConcurrentTaskLoadsEachGetTheirOwnFolder) {
  // Loads made before the threads start supply the expected hashes. The folders' files differ, so
  // a set taken from the other task's load has another hash.
  ProfileSet want_a, want_b;
  ASSERT_EQ(manager_.LoadUserProfileSet(0, dir_.path("a"), &want_a), 0);
  ASSERT_EQ(manager_.LoadUserProfileSet(0, dir_.path("b"), &want_b), 0);
  std::atomic<int> wrong{0};
  auto task = [&](const std::string& folder, const ustring& want) {
    for (int i = 0; i < 100; ++i) {
      ProfileSet set;
      // Failures are counted in an atomic, since both threads report them, and checked once after
      // the joins.
      if (manager_.LoadUserProfileSet(0, folder, &set) != 0 || set.GetHash() != want) wrong.fetch_add(1);
    }
  };
  std::thread ta(task, dir_.path("a"), want_a.GetHash());
  std::thread tb(task, dir_.path("b"), want_b.GetHash());
  ta.join();
  tb.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ProfileManagerInstance, IsOnePerProcess) {
  EXPECT_EQ(ProfileManager::GetInstance(), ProfileManager::GetInstance());
  // Even an empty manager has a digest of full length, because the MD5 of ",," is 32 digits like
  // any other.
  EXPECT_EQ(ProfileManager::GetInstance()->GetProfileDigest().length(), 32u);
}

}  // namespace
