// Which paths are the roots of mounted volumes: the system root, a tmpfs
// and a bind mount of a folder of the same device made in a mount
// namespace of the test's own (as root), and what is not.
#include "lib/platform/volume.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

TEST(VolumeRootTest, PlainPathsAreNoRoots) {
  TempDir dir("volume-root");
  ASSERT_EQ(mkdir(dir.path("folder").c_str(), 0755), 0);
  std::ofstream(dir.path("file")) << "x";
  ASSERT_EQ(symlink("/", dir.path("link-to-root").c_str()), 0);
  EXPECT_TRUE(platform::IsVolumeRoot("/"));
  EXPECT_TRUE(platform::IsVolumeRoot(dir.path("link-to-root")));  // links are followed
  EXPECT_FALSE(platform::IsVolumeRoot(dir.path("folder")));
  EXPECT_FALSE(platform::IsVolumeRoot(dir.path("file")));
  EXPECT_FALSE(platform::IsVolumeRoot(dir.path("missing")));
}

TEST(VolumeRootTest, MountsOfTheTestsOwnAreRoots) {
  TempDir dir("volume-root");
  platform::testing::PrivateTmpfs tmpfs;
  if (!tmpfs.Mount(dir.path(), 1 << 20)) GTEST_SKIP() << "mounts of the test's own need root";
  ASSERT_EQ(mkdir((tmpfs.path() + "/inside").c_str(), 0755), 0);
  EXPECT_TRUE(platform::IsVolumeRoot(tmpfs.path()));
  EXPECT_FALSE(platform::IsVolumeRoot(tmpfs.path() + "/inside"));
  // A folder bound onto another of the same device: only the mount says so.
  ASSERT_EQ(mkdir(dir.path("a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.path("b").c_str(), 0755), 0);
  ASSERT_EQ(mount(dir.path("a").c_str(), dir.path("b").c_str(), nullptr, MS_BIND, nullptr), 0);
  EXPECT_TRUE(platform::IsVolumeRoot(dir.path("b")));
  EXPECT_FALSE(platform::IsVolumeRoot(dir.path("a")));
  ASSERT_EQ(umount2(dir.path("b").c_str(), MNT_DETACH), 0);
  EXPECT_FALSE(platform::IsVolumeRoot(dir.path("b")));
}

}  // namespace
