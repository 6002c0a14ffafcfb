/*
 * Checks that a folder is opened below a base, or from the root, only when no element of its path
 * is a symbolic link. A fixture builds a small tree of real folders, a file and links, and holds
 * its base open. The tests below that base run through a table of two openers, so the kernel's
 * walk and the fallback must give the same codes and reach the same folder. Success is judged by
 * comparing device and inode numbers with those of the expected path, not by the return code
 * alone.
 */
#include "lib/platform/open-beneath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::WriteFileBytes;
using platform::FolderHandle;

using Opener = std::function<int(const FolderHandle&, const std::string&, FolderHandle*)>;

struct Way {
  const char* name;
  Opener open;
};
// Both entries take the same arguments, so a case added to a loop over this table covers both. On
// a kernel without openat2 the first entry falls back to the second's walk, and the two then test
// the same code.
const Way kWays[] = {
    {"the kernel's walk where it has one", platform::OpenFolderBeneath},
    {"element by element", platform::internal::OpenFolderBeneathByElements},
};

// The identity of what `handle` holds, to compare with the path's.
std::pair<uint64_t, uint64_t> IdOf(const FolderHandle& handle) {
  platform::NodeInfo info;
  if (handle.Stat(&info) != 0) return {0, 0};
  return {info.dev, info.ino};
}
// The path must name the real folder: a link in its last place would give the link's own inode and
// never match an opened folder.
std::pair<uint64_t, uint64_t> IdOf(const std::string& path) {
  platform::NodeInfo info;
  if (platform::StatNoFollow(path, &info) != 0) return {0, 0};
  return {info.dev, info.ino};
}

class OpenBeneathTest : public ::testing::Test {
 protected:
  // Each link leads to a folder that exists, and away/c and near/c would both resolve if followed.
  // A refusal therefore comes from the link itself, not from a missing target.
  void SetUp() override {
    fs::create_directories(dir_.path("base/a/b/c"));
    fs::create_directories(dir_.path("outside/c"));
    WriteFileBytes(dir_.path("base/a/file"), "f");
    fs::create_directory_symlink(dir_.path("outside"), dir_.path("base/a/away"));
    // The relative target is resolved from the link's own folder, so near stands for base/a/b.
    fs::create_directory_symlink("b", dir_.path("base/a/near"));
    fs::create_directory_symlink(dir_.path("base/a/b/c"), dir_.path("base/a/b/to-c"));
    ASSERT_EQ(base_.OpenNoFollow(dir_.path("base")), 0);
  }

  larkspan::testing::TempDir dir_{"open-beneath"};
  FolderHandle base_;
};

TEST_F(OpenBeneathTest, OpensRealFoldersAndRefusesEveryLinkOnTheWay) {
  struct Case {
    const char* name;
    std::string relative;
    int want;              // 0 or the -errno
    std::string expected;  // on success: the folder opened, below base
  };
  // Links and plain files need different codes, though Linux's openat with O_NOFOLLOW |
  // O_DIRECTORY reports ENOTDIR for both. "a/../a" would end inside the base and is still -EINVAL:
  // dots are refused as such, not resolved.
  const std::vector<Case> cases = {
      {"the base itself", "", 0, ""},
      {"a folder three deep", "a/b/c", 0, "a/b/c"},
      {"repeated and trailing slashes", "a//b/c/", 0, "a/b/c"},
      {"a link at the end", "a/b/to-c", -ELOOP, ""},
      {"a link to a folder outside on the way", "a/away/c", -ELOOP, ""},
      {"a link to a folder beside it on the way", "a/near/c", -ELOOP, ""},
      {"a link to a folder outside at the end", "a/away", -ELOOP, ""},
      {"a file on the way", "a/file/c", -ENOTDIR, ""},
      {"a file at the end", "a/file", -ENOTDIR, ""},
      {"a missing folder on the way", "a/gone/c", -ENOENT, ""},
      {"a dot-dot element", "a/../a", -EINVAL, ""},
      {"a dot-dot element at the start", "../outside", -EINVAL, ""},
      {"a dot element", "a/./b", -EINVAL, ""},
      {"an absolute path", "/a", -EINVAL, ""},
  };
  for (const Way& way : kWays) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way.name) + ": " + c.name);
      FolderHandle out;
      // Starts with an open handle, so that the IsOpen check after a refusal shows it was closed.
      ASSERT_EQ(out.OpenNoFollow(dir_.path("outside")), 0);  // closed by a failure
      EXPECT_EQ(way.open(base_, c.relative, &out), c.want);
      if (c.want != 0) {
        EXPECT_FALSE(out.IsOpen());
        continue;
      }
      ASSERT_TRUE(out.IsOpen());
      EXPECT_EQ(IdOf(out), IdOf(dir_.path("base") + (c.expected.empty() ? "" : "/" + c.expected)));
      std::vector<std::string> names;
      // Listing fails on a descriptor opened with O_PATH, which the identity check above would
      // accept.
      EXPECT_EQ(out.ListNames(&names), 0) << "opened for listing";
    }
  }
}

TEST_F(OpenBeneathTest, AnAbsolutePathOpensFromTheRootFolderWithoutLinks) {
  fs::create_directory_symlink(dir_.path("base"), dir_.path("linked-base"));
  FolderHandle out;
  EXPECT_EQ(platform::OpenFolderNoLinks(dir_.path("base/a/b"), &out), 0);
  EXPECT_EQ(IdOf(out), IdOf(dir_.path("base/a/b")));
  EXPECT_EQ(platform::OpenFolderNoLinks(dir_.path("linked-base/a/b"), &out), -ELOOP);
  EXPECT_EQ(platform::OpenFolderNoLinks(dir_.path("base/a/away/c"), &out), -ELOOP);
  EXPECT_EQ(platform::OpenFolderNoLinks("relative/path", &out), -EINVAL);
  // Unlike OpenFolderBeneath, where "" opens the base again, an empty path has no leading slash
  // and is refused.
  EXPECT_EQ(platform::OpenFolderNoLinks("", &out), -EINVAL);
  EXPECT_EQ(platform::OpenFolderNoLinks("/", &out), 0);
  EXPECT_EQ(IdOf(out), IdOf("/"));
  EXPECT_EQ(platform::OpenFolderNoLinks("//", &out), 0);
  EXPECT_EQ(IdOf(out), IdOf("/"));
}

// A listed folder may be a volume of its own, and one on the way too.
TEST_F(OpenBeneathTest, MountPointsOnTheWayAreCrossed) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "mounting a tmpfs needs root");
  platform::testing::PrivateTmpfs tmpfs;
  LARKSPAN_REQUIRE_PEER(tmpfs.Mount(dir_.path("base/a"), 1 << 20), "cannot mount a tmpfs");
  fs::create_directories(tmpfs.path() + "/inside");
  // Opened again: a folder held from before the mount namespace was made
  // sees the mounts of the namespace it was opened in.
  ASSERT_EQ(base_.OpenNoFollow(dir_.path("base")), 0);
  // The mount sits directly in base/a, so its last name is enough to build a path that crosses it
  // in the middle.
  const std::string relative = "a/" + fs::path(tmpfs.path()).filename().string() + "/inside";
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    FolderHandle out;
    ASSERT_EQ(way.open(base_, relative, &out), 0);
    EXPECT_EQ(IdOf(out), IdOf(tmpfs.path() + "/inside"));
  }
}

// The folders on the way need only let us pass, as they do for a lookup
// by path.
TEST_F(OpenBeneathTest, AFolderThatMayBeSearchedButNotReadIsPassed) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  const std::string a = dir_.path("base/a");
  ASSERT_EQ(chmod(a.c_str(), 0111), 0);
  // Restores the mode even when an ASSERT leaves the test early, and before the fixture's members
  // are destroyed.
  struct Restore {
    std::string path;
    ~Restore() { (void)chmod(path.c_str(), 0755); }
  } restore{a};
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    FolderHandle out;
    EXPECT_EQ(way.open(base_, "a/b/c", &out), 0);
    // The same folder is passed as a step to b/c but refused as the end, because mode 0111 grants
    // search without read.
    EXPECT_EQ(way.open(base_, "a", &out), -EACCES) << "the end is opened for listing";
  }
}

}  // namespace
