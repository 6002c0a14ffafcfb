/*
 * Runs WritePidFile and RemovePidFile against real files in a temporary folder, checking both the
 * returned codes and what is left on disk. Contents are compared with this process's own id, and
 * entries are counted to catch a leftover side file. FindLiveHolder is not exercised here.
 */
#include "lib/platform/pid-file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// Counts names directly in `dir`, dot files and folders included, without descending.
size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(PidFileTest, WritesTheIdAsOneLineAndReplacesWhatWasThere) {
  larkspan::testing::TempDir dir("pid-file");
  const std::string path = dir.path("daemon.pid");
  const std::string want = std::to_string(::getpid()) + "\n";

  ASSERT_EQ(platform::WritePidFile(path), 0);
  EXPECT_EQ(ReadFileBytes(path), want);

  // A stale, longer id is replaced whole, not overwritten in place.
  WriteFileBytes(path, "123456789012\n");
  ASSERT_EQ(platform::WritePidFile(path), 0);
  EXPECT_EQ(ReadFileBytes(path), want);

  // A link at the path is replaced; what it points to stays untouched.
  const std::string target = dir.path("precious");
  WriteFileBytes(target, "keep");
  // The path must be free first, since create_symlink throws when the name exists.
  ASSERT_EQ(platform::RemovePidFile(path), 0);
  std::filesystem::create_symlink(target, path);
  ASSERT_EQ(platform::WritePidFile(path), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFileBytes(target), "keep");
  EXPECT_EQ(ReadFileBytes(path), want);
  // The two are the pid file and "precious".
  EXPECT_EQ(EntriesIn(dir.path()), 2u) << "no side file left";

  EXPECT_EQ(platform::RemovePidFile(path), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(platform::RemovePidFile(path), -ENOENT);
}

TEST(PidFileTest, FailuresLeaveNothingBehind) {
  larkspan::testing::TempDir dir("pid-file");
  // Creating the side file already fails here, as its parent folder does not exist.
  EXPECT_EQ(platform::WritePidFile(dir.path("missing/daemon.pid")), -ENOENT);
  EXPECT_EQ(platform::WritePidFile(""), -ENOENT);
  EXPECT_EQ(platform::RemovePidFile(""), -ENOENT);
  // A folder at the path cannot be replaced by the file.
  std::filesystem::create_directory(dir.path("taken"));
  // Here the side file is written and only the rename fails, so WritePidFile must unlink it; the
  // one entry left is "taken".
  EXPECT_LT(platform::WritePidFile(dir.path("taken")), 0);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

}  // namespace
