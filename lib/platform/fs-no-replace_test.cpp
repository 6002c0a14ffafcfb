// RenameNoReplace: the move happens only onto a free name, for files and
// folders; whatever holds the name already is left exactly as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace
