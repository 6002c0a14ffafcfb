#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ProgramOnPath;
using larkspan::testing::TempDir;

TEST(TempDirTest, LivesUnderTheBuildTreeAndGoesWithItsContent) {
  std::string root;
  {
    TempDir dir("probe");
    root = dir.path();
    EXPECT_EQ(root.rfind(std::string(LARKSPAN_BINARY_DIR) + "/test-tmp/probe-", 0), 0u) << root;
    std::filesystem::create_directories(dir.path("a/b"));
    std::ofstream(dir.path("a/b/f")) << "x";
    TempDir other("probe");
    EXPECT_NE(other.path(), root);
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(PeersTest, FindsProgramsOnThePath) {
  EXPECT_TRUE(ProgramOnPath("sh"));
  EXPECT_TRUE(ProgramOnPath("/bin/sh"));
  EXPECT_FALSE(ProgramOnPath("no-such-program-larkspan"));
  EXPECT_FALSE(ProgramOnPath("/no/such/program"));
}

}  // namespace
