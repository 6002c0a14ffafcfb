#include "lib/platform/owner-only.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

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
