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
