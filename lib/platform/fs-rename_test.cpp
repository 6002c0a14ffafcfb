// RenameNoReplace: the move happens only onto a free name, for files and
// folders; whatever holds the name already is left exactly as it was.
// RenameReplaceWithoutWriteback: the moved file takes the name whether or
// not a file held it, a reader never finds the name missing, and what a
// rename over it would refuse is left as it was.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/platform/fs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

bool Exists(const std::string& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path, &info) == 0;
}

TEST(RenameNoReplaceTest, MovesAFileToAFreeName) {
  larkspan::testing::TempDir dir("noreplace");
  WriteFileBytes(dir.path("a"), "mine");
  ASSERT_EQ(platform::RenameNoReplace(dir.path("a"), dir.path("b")), 0);
  EXPECT_FALSE(Exists(dir.path("a")));
  EXPECT_EQ(ReadFileBytes(dir.path("b")), "mine");
}

TEST(RenameNoReplaceTest, MovesAFolderWithItsContents) {
  larkspan::testing::TempDir dir("noreplace");
  ASSERT_EQ(platform::MakeDir(dir.path("d")), 0);
  WriteFileBytes(dir.path("d/inner"), "kept");
  ASSERT_EQ(platform::RenameNoReplace(dir.path("d"), dir.path("e")), 0);
  EXPECT_FALSE(Exists(dir.path("d")));
  EXPECT_EQ(ReadFileBytes(dir.path("e/inner")), "kept");
}

// A plain rename(2) would replace each of these occupants (an empty folder
// included); the no-replace form refuses and touches neither side.
TEST(RenameNoReplaceTest, NeverReplacesWhatHoldsTheName) {
  struct Case {
    const char* name;
    bool source_is_folder;
    const char* occupant;  // "file", "empty folder", "dangling link"
  };
  const Case kCases[] = {
      {"file onto a file", false, "file"},
      {"file onto a dangling link", false, "dangling link"},
      {"folder onto an empty folder", true, "empty folder"},
      {"folder onto a file", true, "file"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir dir("noreplace");
    const std::string from = dir.path("from");
    const std::string to = dir.path("to");
    if (c.source_is_folder) {
      ASSERT_EQ(platform::MakeDir(from), 0);
      WriteFileBytes(from + "/inner", "source");
    } else {
      WriteFileBytes(from, "source");
    }
    const std::string occupant = c.occupant;
    platform::NodeKind want_kind = platform::NodeKind::kRegular;
    if (occupant == "file") {
      WriteFileBytes(to, "occupant");
    } else if (occupant == "empty folder") {
      ASSERT_EQ(platform::MakeDir(to), 0);
      want_kind = platform::NodeKind::kDirectory;
    } else {
      ASSERT_EQ(symlink("nowhere", to.c_str()), 0);
      want_kind = platform::NodeKind::kSymlink;
    }

    EXPECT_EQ(platform::RenameNoReplace(from, to), -EEXIST);
    // The form that leaves the folder's sync to its caller refuses alike.
    EXPECT_EQ(platform::RenameNoReplaceUnsynced(from, to), -EEXIST);

    EXPECT_EQ(ReadFileBytes(c.source_is_folder ? from + "/inner" : from), "source");
    platform::NodeInfo info;
    ASSERT_EQ(platform::StatNoFollow(to, &info), 0);
    EXPECT_EQ(info.kind, want_kind);
    if (occupant == "file") {
      EXPECT_EQ(ReadFileBytes(to), "occupant");
    }
  }
}

TEST(RenameNoReplaceTest, MissingSourceIsENOENT) {
  larkspan::testing::TempDir dir("noreplace");
  EXPECT_EQ(platform::RenameNoReplace(dir.path("none"), dir.path("b")), -ENOENT);
  EXPECT_FALSE(Exists(dir.path("b")));
}

// The moves without the folder's sync, and the sync on its own, which a
// caller runs after letting go of the lock it held around the move.
TEST(RenameUnsyncedTest, MovesLikeTheSyncedFormsAndTheFolderSyncsAfter) {
  larkspan::testing::TempDir dir("noreplace");
  WriteFileBytes(dir.path("a"), "new");
  WriteFileBytes(dir.path("b"), "old");
  ASSERT_EQ(platform::RenameReplaceUnsynced(dir.path("a"), dir.path("b")), 0);
  EXPECT_FALSE(Exists(dir.path("a")));
  EXPECT_EQ(ReadFileBytes(dir.path("b")), "new");
  ASSERT_EQ(platform::RenameNoReplaceUnsynced(dir.path("b"), dir.path("c")), 0);
  EXPECT_EQ(ReadFileBytes(dir.path("c")), "new");
  EXPECT_EQ(platform::SyncParentFolder(dir.path("c")), 0);

  EXPECT_EQ(platform::RenameReplaceUnsynced(dir.path("none"), dir.path("d")), -ENOENT);
  EXPECT_EQ(platform::SyncParentFolder(dir.path("missing/c")), -ENOENT);
}

TEST(RenameReplaceWithoutWritebackTest, TheMovedFileTakesTheNameAndNoOtherNameStays) {
  struct Case {
    const char* name;
    const char* occupant;  // nullptr: the name is free
  };
  const Case kCases[] = {{"onto a file", "old"}, {"onto a free name", nullptr}, {"onto an empty file", ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir dir("replace-lazily");
    WriteFileBytes(dir.path("new.tmp"), "new counts");
    if (c.occupant != nullptr) WriteFileBytes(dir.path("stats"), c.occupant);
    ASSERT_EQ(platform::RenameReplaceWithoutWriteback(dir.path("new.tmp"), dir.path("stats")), 0);
    EXPECT_EQ(ReadFileBytes(dir.path("stats")), "new counts");
    EXPECT_FALSE(Exists(dir.path("new.tmp"))) << "the old file is gone with the temporary name";
  }
}

TEST(RenameReplaceWithoutWritebackTest, AFolderOrAMissingSourceIsRefusedAndLeftAsItWas) {
  larkspan::testing::TempDir dir("replace-lazily");
  ASSERT_EQ(platform::RenameReplaceWithoutWriteback(dir.path("none"), dir.path("stats")), -ENOENT);
  EXPECT_FALSE(Exists(dir.path("stats")));

  WriteFileBytes(dir.path("new.tmp"), "new counts");
  ASSERT_EQ(platform::MakeDir(dir.path("stats")), 0);
  WriteFileBytes(dir.path("stats/inner"), "kept");
  EXPECT_NE(platform::RenameReplaceWithoutWriteback(dir.path("new.tmp"), dir.path("stats")), 0);
  EXPECT_EQ(ReadFileBytes(dir.path("new.tmp")), "new counts");
  EXPECT_EQ(ReadFileBytes(dir.path("stats/inner")), "kept");
}

// A reader that opens the name over and over while it is replaced
// thousands of times always finds a whole file: never an error for a
// missing name, never a half-written one.
TEST(RenameReplaceWithoutWritebackTest, AReaderAlwaysFindsAWholeFile) {
  larkspan::testing::TempDir dir("replace-lazily");
  const std::string stats = dir.path("stats");
  const std::string body(3000, 'c');
  WriteFileBytes(stats, body);
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, partial{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const int fd = ::open(stats.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        ++missing;
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      ::close(fd);
      if (n != static_cast<ssize_t>(body.size())) ++partial;
      ++reads;
    }
  });
  int failed = 0;
  for (int i = 0; i < 3000 && failed == 0; ++i) {
    WriteFileBytes(dir.path("stats.tmp"), body);
    failed = platform::RenameReplaceWithoutWriteback(dir.path("stats.tmp"), stats);
  }
  done = true;
  reader.join();
  EXPECT_EQ(failed, 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(partial.load(), 0);
}

}  // namespace
