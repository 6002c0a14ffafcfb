#include "lib/platform/owner-only.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// The permission bits of `path` (links not followed), or -1.
int ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Runs under umask 000, the widest, and restores the caller's.
class OwnerOnlyTest : public testing::Test {
 protected:
  void SetUp() override { old_umask_ = umask(0); }
  void TearDown() override { umask(old_umask_); }

  mode_t old_umask_ = 0;
  larkspan::testing::TempDir dir_{"owner-only"};
};

TEST_F(OwnerOnlyTest, NewFilesAndFoldersAreTheOwnersAlone) {
  const std::string log = dir_.path("log");
  const int fd = platform::OpenOwnerOnlyForAppend(log);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "a", 1), 1);
  close(fd);
  EXPECT_EQ(ModeOf(log), 0600);

  ASSERT_EQ(platform::PrepareOwnerOnlyDatabase(dir_.path("db.sqlite")), 0);
  EXPECT_EQ(ModeOf(dir_.path("db.sqlite")), 0600);
  EXPECT_EQ(ReadFileBytes(dir_.path("db.sqlite")), "") << "an empty file, which SQLite takes for a new database";

  ASSERT_EQ(platform::MakeOwnerOnlyFolders(dir_.path("a/b/c")), 0);
  for (const char* folder : {"a", "a/b", "a/b/c"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(ModeOf(dir_.path(folder)), 0700);
  }
}

// What is already there loses its group and other bits; narrower bits,
// the content and what a link points to are kept.
TEST_F(OwnerOnlyTest, WhatIsThereIsNarrowedNeverWidened) {
  struct Case {
    const char* name;
    int mode;       // the file's mode before
    int want_mode;  // after
  };
  const Case kCases[] = {
      {"readable by all", 0666, 0600},
      {"group-writable", 0660, 0600},
      {"executable by all", 0755, 0700},
      {"already the owner's", 0600, 0600},
      {"read-only for the owner", 0400, 0400},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(std::string("f-") + std::to_string(c.mode));
    WriteFileBytes(path, "kept");
    ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
    ASSERT_EQ(platform::NarrowToOwner(path), 0);
    EXPECT_EQ(ModeOf(path), c.want_mode);
    EXPECT_EQ(ReadFileBytes(path), "kept");
  }

  const std::string log = dir_.path("old.log");
  WriteFileBytes(log, "old\n");
  ASSERT_EQ(chmod(log.c_str(), 0644), 0);
  const int fd = platform::OpenOwnerOnlyForAppend(log);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "new\n", 4), 4);
  close(fd);
  EXPECT_EQ(ModeOf(log), 0600);
  EXPECT_EQ(ReadFileBytes(log), "old\nnew\n") << "appended to, never truncated";

  const std::string db = dir_.path("old.sqlite");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    WriteFileBytes(db + suffix, "x");
    ASSERT_EQ(chmod((db + suffix).c_str(), 0644), 0);
  }
  ASSERT_EQ(platform::PrepareOwnerOnlyDatabase(db), 0);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    EXPECT_EQ(ModeOf(db + suffix), 0600);
    EXPECT_EQ(ReadFileBytes(db + suffix), "x");
  }

  const std::string folder = dir_.path("wide");
  std::filesystem::create_directory(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(platform::MakeOwnerOnlyFolders(folder), 0);
  EXPECT_EQ(ModeOf(folder), 0700);

  const std::string target = dir_.path("target");
  WriteFileBytes(target, "t");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  std::filesystem::create_symlink(target, dir_.path("link"));
  ASSERT_EQ(platform::NarrowToOwner(dir_.path("link")), 0);
  EXPECT_EQ(ModeOf(target), 0644) << "a link is left alone, and what it points to";
}

TEST_F(OwnerOnlyTest, FailuresAreNegativeErrnoValues) {
  EXPECT_EQ(platform::NarrowToOwner(dir_.path("missing")), -ENOENT);
  EXPECT_EQ(platform::PrepareOwnerOnlyFile(dir_.path("missing/db")), -ENOENT);
  WriteFileBytes(dir_.path("file"), "");
  EXPECT_EQ(platform::MakeOwnerOnlyFolders(dir_.path("file")), -ENOTDIR);
  EXPECT_EQ(platform::PrepareOwnerOnlyDatabase(":memory:"), 0);
  EXPECT_FALSE(std::filesystem::exists(":memory:")) << "no file is made for SQLite's memory database";
}

}  // namespace

// A folder that will hold programs to run is trusted only when no one else
// can change what is in it; nothing at the path is followed.
TEST_F(OwnerOnlyTest, OnlyAFolderOfOursThatNoOneElseMayWriteIsPrivate) {
  std::filesystem::create_directories(dir_.path("target"));
  chmod(dir_.path("target").c_str(), 0700);
  std::filesystem::create_directory_symlink(dir_.path("target"), dir_.path("link"));
  WriteFileBytes(dir_.path("file"), "x");
  struct Case {
    const char* name;
    const char* path;
    int mode;  // set on the path before the check; -1 leaves it
    int want;
  };
  const Case kCases[] = {
      {"0700 folder", "mine", 0700, 0},
      {"0755 folder: others may read, not write", "readable", 0755, 0},
      {"group may write", "group", 0770, -EACCES},
      {"others may write", "world", 0757, -EACCES},
      {"sticky but open to all, as /tmp", "sticky", 01777, -EACCES},
      {"a link to a private folder is not followed", "link", -1, -ELOOP},
      {"a file", "file", -1, -ENOTDIR},
      {"nothing there", "missing", -1, -ENOENT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(c.path);
    if (c.mode >= 0) {
      std::filesystem::create_directories(path);
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    EXPECT_EQ(platform::CheckOwnerOnlyFolder(path), c.want);
  }
  // Another user's folder, however narrow (only root can hand one over).
  if (geteuid() == 0) {
    const std::string theirs = dir_.path("theirs");
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0700), 0);
    EXPECT_EQ(platform::CheckOwnerOnlyFolder(theirs), -EPERM);
  }
}

namespace {

// Whether this user's group is a private one, as Debian makes one per
// user: named as the user, the user's primary group, with no members.
bool OwnGroupIsPrivate() {
  const struct group* group = getgrgid(getegid());
  const struct passwd* user = getpwuid(geteuid());
  return group != nullptr && user != nullptr && group->gr_mem[0] == nullptr && user->pw_gid == getegid() &&
         std::string(group->gr_name) == user->pw_name;
}

// A folder of `mode` at `path`, made whatever the umask.
void MakeFolder(const std::string& path, mode_t mode) {
  std::filesystem::create_directories(path);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

}  // namespace

// Every folder on the way counts: another user who may write in a folder
// above ours could move ours aside and put hers in its place. A sticky
// folder open to all keeps each user's own entries; links on the way are
// followed when they are ours.
TEST_F(OwnerOnlyTest, EveryFolderOnTheWayMustBeOursOrRootsAndClosedToOthers) {
  const bool as_root = geteuid() == 0;
  MakeFolder(dir_.path("closed/mine"), 0700);
  ASSERT_EQ(chmod(dir_.path("closed").c_str(), 0755), 0);
  MakeFolder(dir_.path("open/mine"), 0700);
  ASSERT_EQ(chmod(dir_.path("open").c_str(), 0777), 0);
  MakeFolder(dir_.path("sticky/mine"), 0700);
  ASSERT_EQ(chmod(dir_.path("sticky").c_str(), 01777), 0);
  MakeFolder(dir_.path("group/mine"), 0700);
  ASSERT_EQ(chmod(dir_.path("group").c_str(), 0775), 0);
  std::filesystem::create_directory_symlink(dir_.path("closed"), dir_.path("way-link"));
  std::filesystem::create_directory_symlink("../open", dir_.path("closed/way-through-open"));
  std::filesystem::create_directory_symlink(dir_.path("way-link"), dir_.path("link-to-link"));
  std::filesystem::create_directory_symlink("self", dir_.path("self"));

  struct Case {
    const char* name;
    std::string path;
    int want;
    std::string at;  // where the check stopped; "" when it passed
  };
  std::vector<Case> cases = {
      {"a way of closed folders", dir_.path("closed/mine"), 0, ""},
      {"a folder open to others on the way", dir_.path("open/mine"), -EACCES, dir_.path("open")},
      {"a sticky folder open to all, as /tmp, on the way", dir_.path("sticky/mine"), 0, ""},
      {"our link on the way is followed", dir_.path("way-link/mine"), 0, ""},
      {"a link to a link on the way", dir_.path("link-to-link/mine"), 0, ""},
      {"a link on the way whose target passes an open folder", dir_.path("closed/way-through-open/mine"), -EACCES,
       dir_.path("open")},
      {"the dots of a path are walked, not cut", dir_.path("closed/../open/./mine"), -EACCES, dir_.path("open")},
      {"a link to itself", dir_.path("self/mine"), -ELOOP, dir_.path("self")},
      {"a relative path from the working folder", "", 0, ""},
  };
  // A group that holds only us may write: no one else can.
  if (OwnGroupIsPrivate()) {
    cases.push_back({"a folder writable by our own private group", dir_.path("group/mine"), 0, ""});
  }
  if (as_root) {
    // Folders and links that only root can hand to another user.
    MakeFolder(dir_.path("theirs/mine"), 0700);
    ASSERT_EQ(chmod(dir_.path("theirs").c_str(), 0755), 0);
    ASSERT_EQ(chown(dir_.path("theirs").c_str(), 65534, 65534), 0);
    MakeFolder(dir_.path("their-group/mine"), 0700);
    ASSERT_EQ(chmod(dir_.path("their-group").c_str(), 0775), 0);
    ASSERT_EQ(chown(dir_.path("their-group").c_str(), 0, 65534), 0);
    std::filesystem::create_directory_symlink(dir_.path("closed"), dir_.path("their-link"));
    ASSERT_EQ(lchown(dir_.path("their-link").c_str(), 65534, 65534), 0);
    MakeFolder(dir_.path("sticky/theirs-inside/mine"), 0700);
    ASSERT_EQ(chown(dir_.path("sticky/theirs-inside").c_str(), 65534, 65534), 0);
    cases.push_back({"another user's folder on the way", dir_.path("theirs/mine"), -EPERM, dir_.path("theirs")});
    cases.push_back({"a folder another group may write", dir_.path("their-group/mine"), -EACCES,
                     dir_.path("their-group")});
    cases.push_back({"another user's link on the way", dir_.path("their-link/mine"), -EPERM,
                     dir_.path("their-link")});
    cases.push_back({"another user's entry of a sticky folder", dir_.path("sticky/theirs-inside/mine"), -EPERM,
                     dir_.path("sticky/theirs-inside")});
  }
  const std::filesystem::path old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path("closed"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.path.empty() ? "mine" : c.path;
    platform::OwnershipProblem problem;
    EXPECT_EQ(platform::CheckOwnerOnlyFolder(path, &problem), c.want) << platform::OwnershipProblemText(problem);
    if (c.want != 0) EXPECT_EQ(problem.path, c.at);
  }
  std::filesystem::current_path(old_cwd);
}

// A file that a program trusts: ours (or root's), a regular file, that no
// one else may write, in a folder that no one else may write.
TEST_F(OwnerOnlyTest, AFileIsTrustedOnlyWhenNoOneElseCanChangeItOrSwapIt) {
  MakeFolder(dir_.path("closed"), 0755);
  MakeFolder(dir_.path("open"), 0777);
  MakeFolder(dir_.path("sticky"), 01777);
  struct Case {
    const char* name;
    const char* path;
    int mode;  // of the file made there; -1: none made
    int want;
    const char* at;  // below the test's folder, where the check stopped
  };
  const Case kCases[] = {
      {"ours, readable by all", "closed/a", 0644, 0, ""},
      {"ours, the owner's alone", "closed/b", 0600, 0, ""},
      {"writable by the group", "closed/c", 0664, -EACCES, "closed/c"},
      {"writable by all", "closed/d", 0666, -EACCES, "closed/d"},
      {"in a folder others may write", "open/e", 0600, -EACCES, "open"},
      {"in a sticky folder open to all", "sticky/f", 0600, -EACCES, "sticky"},
      {"a folder", "closed", -1, -EINVAL, "closed"},
      {"nothing there", "closed/missing", -1, -ENOENT, "closed/missing"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(c.path);
    if (c.mode >= 0) {
      WriteFileBytes(path, "x");
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
    }
    platform::OwnershipProblem problem;
    EXPECT_EQ(platform::CheckOwnedFile(path, &problem), c.want) << platform::OwnershipProblemText(problem);
    if (c.want != 0) EXPECT_EQ(problem.path, dir_.path(c.at));
  }
  std::filesystem::create_symlink(dir_.path("closed/a"), dir_.path("closed/link"));
  EXPECT_EQ(platform::CheckOwnedFile(dir_.path("closed/link")), -ELOOP) << "the last name is never followed";
  if (geteuid() == 0) {
    WriteFileBytes(dir_.path("closed/theirs"), "x");
    ASSERT_EQ(chmod(dir_.path("closed/theirs").c_str(), 0600), 0);
    ASSERT_EQ(chown(dir_.path("closed/theirs").c_str(), 65534, 65534), 0);
    platform::OwnershipProblem problem;
    EXPECT_EQ(platform::CheckOwnedFile(dir_.path("closed/theirs"), &problem), -EPERM);
    EXPECT_EQ(platform::OwnershipProblemText(problem), "'" + dir_.path("closed/theirs") + "': owned by uid 65534");
    MakeFolder(dir_.path("their-folder"), 0755);
    WriteFileBytes(dir_.path("their-folder/ours"), "x");
    ASSERT_EQ(chmod(dir_.path("their-folder/ours").c_str(), 0600), 0);
    ASSERT_EQ(chown(dir_.path("their-folder").c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::CheckOwnedFile(dir_.path("their-folder/ours"), &problem), -EPERM) << "she may swap it";
    EXPECT_EQ(problem.path, dir_.path("their-folder"));
  }
}

// Made or narrowed, then checked: whatever the umask (000 here) the folder
// and its missing parents are 0700; another user's folder is not changed.
TEST_F(OwnerOnlyTest, AnOwnerOnlyFolderIsMadeOrNarrowedAndThenChecked) {
  ASSERT_EQ(platform::MakeOwnerOnlyFolder(dir_.path("new/inner")), 0);
  EXPECT_EQ(ModeOf(dir_.path("new")), 0700);
  EXPECT_EQ(ModeOf(dir_.path("new/inner")), 0700);
  MakeFolder(dir_.path("wide"), 0777);
  ASSERT_EQ(platform::MakeOwnerOnlyFolder(dir_.path("wide")), 0);
  EXPECT_EQ(ModeOf(dir_.path("wide")), 0700);

  // Below a folder open to others: made, but refused, and the open folder
  // above is not ours to narrow.
  MakeFolder(dir_.path("open"), 0777);
  platform::OwnershipProblem problem;
  EXPECT_EQ(platform::MakeOwnerOnlyFolder(dir_.path("open/inner"), &problem), -EACCES);
  EXPECT_EQ(problem.path, dir_.path("open"));
  EXPECT_EQ(ModeOf(dir_.path("open")), 0777);
  WriteFileBytes(dir_.path("file"), "");
  EXPECT_EQ(platform::MakeOwnerOnlyFolder(dir_.path("file")), -ENOTDIR);

  if (geteuid() == 0) {
    MakeFolder(dir_.path("theirs"), 0777);
    ASSERT_EQ(chown(dir_.path("theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(platform::MakeOwnerOnlyFolder(dir_.path("theirs"), &problem), -EPERM);
    EXPECT_EQ(platform::OwnershipProblemText(problem), "'" + dir_.path("theirs") + "': owned by uid 65534");
    EXPECT_EQ(ModeOf(dir_.path("theirs")), 0777) << "her folder is left as it is";
    EXPECT_EQ(platform::MakeOwnerOnlyFolders(dir_.path("theirs")), -EPERM);
  }
}

// What another user may have put in a folder while it was open to her is
// found at any depth, a link of hers included; a link of ours is not
// followed to what it names.
TEST_F(OwnerOnlyTest, AnEntryOfAnotherUserBelowAFolderIsFound) {
  MakeFolder(dir_.path("base/data/db"), 0700);
  MakeFolder(dir_.path("base/log"), 0700);
  WriteFileBytes(dir_.path("base/data/db/sys.sqlite"), "x");
  std::filesystem::create_symlink("/", dir_.path("base/data/root-link"));
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), platform::kMaxFoldersDeep), 0);
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("missing"), 1), -ENOENT);
  if (geteuid() != 0) GTEST_SKIP() << "handing an entry to another user needs root";

  WriteFileBytes(dir_.path("elsewhere"), "theirs");
  ASSERT_EQ(chown(dir_.path("elsewhere").c_str(), 65534, 65534), 0);
  std::filesystem::create_symlink(dir_.path("elsewhere"), dir_.path("base/log/our-link"));
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), platform::kMaxFoldersDeep), 0) << "what our link names is not walked";

  enum Kind { kFile, kFolder, kLink };
  struct Case {
    const char* name;
    const char* entry;  // below base, handed to uid 65534
    Kind kind;
  };
  const Case kCases[] = {
      {"a database of hers", "data/db/her.sqlite", kFile},
      {"a folder of hers", "data/session", kFolder},
      {"a link of hers", "log/her-link", kLink},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(std::string("base/") + c.entry);
    switch (c.kind) {
      case kFile: WriteFileBytes(path, ""); break;
      case kFolder: std::filesystem::create_directory(path); break;
      case kLink: std::filesystem::create_symlink(dir_.path("base/data"), path); break;
    }
    ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
    platform::OwnershipProblem problem;
    EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), platform::kMaxFoldersDeep, &problem), -EPERM);
    EXPECT_EQ(problem.path, path);
    EXPECT_EQ(problem.reason, std::string(c.kind == kLink ? "a link " : "") + "owned by uid 65534");
    std::filesystem::remove(path);
  }

  // Only as many levels as asked: her file three levels below.
  WriteFileBytes(dir_.path("base/data/db/her.sqlite"), "");
  ASSERT_EQ(chown(dir_.path("base/data/db/her.sqlite").c_str(), 65534, 65534), 0);
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), 2), 0);
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), 3), -EPERM);
  EXPECT_EQ(platform::CheckNothingForeignBelow(dir_.path("base"), 0), -EINVAL);
}
