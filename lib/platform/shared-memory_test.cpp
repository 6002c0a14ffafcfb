// The named block's Linux form: a file in a folder only its publisher can
// make names in. What a reader refuses (another owner, others' write bits,
// links, FIFOs, short blocks), what a publisher refuses and replaces, and
// where each user's blocks live.
#include "lib/platform/shared-memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

constexpr uid_t kOtherUid = 65534;
constexpr size_t kBlockBytes = 32;

class SharedBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Traversable by the other user, as /run is.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  }
  // Publishes "port" with `first` as its first byte.
  void Publish(platform::SharedBlock* block, unsigned char first = 0x51) {
    ASSERT_EQ(block->Create(folder_, "port", kBlockBytes), 0);
    ASSERT_EQ(block->Write(&first, 1), 0);
  }
  int OpenAsReader(platform::SharedBlock* reader) { return reader->OpenReadOnly(folder_, "port", kBlockBytes); }

  TempDir dir_{"shared-block"};
  const std::string folder_ = dir_.path("run");
};

TEST_F(SharedBlockTest, APublishedBlockIsReadWholeAndGoesWithItsPublisher) {
  const mode_t old_umask = umask(077);
  platform::SharedBlock publisher;
  Publish(&publisher, 0x39);
  umask(old_umask);
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "readers of other users must reach the block";
  ASSERT_EQ(stat((folder_ + "/port").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(kBlockBytes));

  platform::SharedBlock reader;
  ASSERT_EQ(OpenAsReader(&reader), 0);
  EXPECT_EQ(reader.owner_uid(), platform::CurrentUserId());
  unsigned char bytes[kBlockBytes] = {1};
  ASSERT_EQ(reader.Read(bytes, sizeof bytes), 0);
  EXPECT_EQ(bytes[0], 0x39);
  EXPECT_EQ(bytes[1], 0) << "the rest of a new block is zero";
  EXPECT_EQ(reader.Write(bytes, 1), -EBADF) << "the reader's block is read-only";
  EXPECT_EQ(reader.Read(bytes, kBlockBytes + 1), -EINVAL);

  EXPECT_EQ(publisher.Close(), 0);
  EXPECT_EQ(access((folder_ + "/port").c_str(), F_OK), -1);
  platform::SharedBlock late;
  EXPECT_EQ(OpenAsReader(&late), -ENOENT);
}

// A publisher killed outright leaves its block (and perhaps its staging
// file); the next run replaces it whole, whatever is there, and a link is
// replaced as a link, never followed. An older publisher that closes late
// leaves the newer block in place.
TEST_F(SharedBlockTest, ALeftoverIsReplacedWholeAndALateCloseLeavesTheNewBlock) {
  ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
  const std::string elsewhere = dir_.path("elsewhere");
  std::ofstream(elsewhere) << "not to be touched";
  ASSERT_EQ(symlink(elsewhere.c_str(), (folder_ + "/port").c_str()), 0);
  std::ofstream(folder_ + "/.port.new") << "a killed run's";
  platform::SharedBlock older;
  Publish(&older, 0x01);
  std::ifstream untouched(elsewhere);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(untouched)), std::istreambuf_iterator<char>()),
            "not to be touched");

  platform::SharedBlock newer;
  Publish(&newer, 0x02);
  EXPECT_EQ(older.Close(), 0);
  platform::SharedBlock reader;
  ASSERT_EQ(OpenAsReader(&reader), 0);
  unsigned char first = 0;
  ASSERT_EQ(reader.Read(&first, 1), 0);
  EXPECT_EQ(first, 0x02);
  struct stat st;
  EXPECT_NE(lstat((folder_ + "/.port.new").c_str(), &st), 0) << "a staging file stayed";
}

TEST_F(SharedBlockTest, AReaderTrustsOnlyWhatNoOtherUserCouldHaveWritten) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    bool needs_root;
    void (*spoil)(const std::string& folder);
    int want;
  };
  const Case kCases[] = {
      {"the block as published", false, [](const std::string&) {}, 0},
      {"a block others may write", false, [](const std::string& f) { (void)chmod((f + "/port").c_str(), 0666); },
       -EACCES},
      {"a block the group may write", false, [](const std::string& f) { (void)chmod((f + "/port").c_str(), 0664); },
       -EACCES},
      {"a folder others may write in", false, [](const std::string& f) { (void)chmod(f.c_str(), 0777); }, -EACCES},
      {"a block of another user", true,
       [](const std::string& f) { (void)chown((f + "/port").c_str(), kOtherUid, kOtherUid); }, -EPERM},
      {"a folder of another user", true, [](const std::string& f) { (void)chown(f.c_str(), kOtherUid, kOtherUid); },
       -EPERM},
      {"a link in the block's place", false,
       [](const std::string& f) {
         (void)rename((f + "/port").c_str(), (f + "/real").c_str());
         (void)symlink("real", (f + "/port").c_str());
       },
       -ELOOP},
      {"a FIFO in the block's place (never opened)", false,
       [](const std::string& f) {
         (void)unlink((f + "/port").c_str());
         (void)mkfifo((f + "/port").c_str(), 0644);
       },
       -ENXIO},
      {"a folder in the block's place", false,
       [](const std::string& f) {
         (void)unlink((f + "/port").c_str());
         (void)mkdir((f + "/port").c_str(), 0755);
       },
       -ENXIO},
      {"a block shorter than asked for", false,
       [](const std::string& f) { (void)truncate((f + "/port").c_str(), kBlockBytes - 1); }, -EMSGSIZE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && !root) continue;
    {
      // Whatever the last case left, a fresh folder and block.
      std::error_code ec;
      std::filesystem::remove_all(folder_, ec);
    }
    platform::SharedBlock publisher;
    Publish(&publisher);
    c.spoil(folder_);
    platform::SharedBlock reader;
    EXPECT_EQ(OpenAsReader(&reader), c.want);
    EXPECT_EQ(reader.IsOpen(), c.want == 0);
  }

  // A link in the folder's place.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
  const std::string real = dir_.path("real-run");
  platform::SharedBlock publisher;
  ASSERT_EQ(publisher.Create(real, "port", kBlockBytes), 0);
  ASSERT_EQ(symlink(real.c_str(), folder_.c_str()), 0);
  platform::SharedBlock reader;
  const int linked = OpenAsReader(&reader);
  EXPECT_TRUE(linked == -ELOOP || linked == -ENOTDIR) << linked;
}

TEST_F(SharedBlockTest, APublisherUsesOnlyAFolderOfItsOwn) {
  // A link in the folder's place is not followed.
  const std::string real = dir_.path("real-run");
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), folder_.c_str()), 0);
  platform::SharedBlock block;
  const int linked = block.Create(folder_, "port", kBlockBytes);
  EXPECT_TRUE(linked == -ELOOP || linked == -ENOTDIR) << linked;
  EXPECT_NE(access((real + "/port").c_str(), F_OK), 0);
  ASSERT_EQ(unlink(folder_.c_str()), 0);

  EXPECT_EQ(block.Create(folder_, "a/b", kBlockBytes), -EINVAL);
  EXPECT_EQ(block.Create(folder_, "..", kBlockBytes), -EINVAL);
  EXPECT_EQ(block.Create(folder_, "port", 0), -EINVAL);

  // One of ours that others could write in is narrowed first.
  ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
  ASSERT_EQ(chmod(folder_.c_str(), 0777), 0);
  ASSERT_EQ(block.Create(folder_, "port", kBlockBytes), 0);
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(block.Close(), 0);

  if (geteuid() != 0) return;
  ASSERT_EQ(chown(folder_.c_str(), kOtherUid, kOtherUid), 0);
  EXPECT_EQ(block.Create(folder_, "port", kBlockBytes), -EPERM);
  EXPECT_NE(access((folder_ + "/port").c_str(), F_OK), 0) << "published into another user's folder";
}

// Each user's own folder: the superuser's under /run, another user's in its
// runtime folder, which is then read before the superuser's. Run in a child
// that becomes another user, as the superuser only.
TEST(BlockFoldersTest, EachUserPublishesInAFolderOnlyItCanMakeNamesIn) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (geteuid() == 0) {
    setenv("XDG_RUNTIME_DIR", "/run/user/0", 1);
    EXPECT_EQ(platform::OwnBlockFolder(), "/run/larkspan-vss") << "the superuser ignores a runtime folder";
    EXPECT_EQ(platform::BlockFoldersToRead(), std::vector<std::string>{"/run/larkspan-vss"});
    if (runtime != nullptr) {
      setenv("XDG_RUNTIME_DIR", runtime, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setresgid(kOtherUid, kOtherUid, kOtherUid) != 0 || setresuid(kOtherUid, kOtherUid, kOtherUid) != 0) _exit(2);
      setenv("XDG_RUNTIME_DIR", "/run/user/65534", 1);
      const std::vector<std::string> with_runtime = platform::BlockFoldersToRead();
      unsetenv("XDG_RUNTIME_DIR");
      const bool ok = with_runtime == std::vector<std::string>{"/run/user/65534/larkspan-vss", "/run/larkspan-vss"} &&
                      platform::OwnBlockFolder() == "/run/user/65534/larkspan-vss";
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return;
  }
  setenv("XDG_RUNTIME_DIR", "/run/user/4321", 1);
  EXPECT_EQ(platform::OwnBlockFolder(), "/run/user/4321/larkspan-vss");
  if (runtime != nullptr) {
    setenv("XDG_RUNTIME_DIR", runtime, 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
