/*
 * Checks the folder rules against real nodes on disk: folders, files, links, a FIFO and a socket.
 * The fixture builds a fresh tree for each test and points the data and temporary folders into it
 * through the environment, so the private rules have known paths to match. The tests then run
 * tables of named cases through the public functions. The RAM disk cases depend on the machine:
 * one needs a tmpfs at /dev/shm, the other a private mount, and they are passed over where that is
 * absent.
 */
#include "lib/policy.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/platform/volume.h"
#include "lib/testing/temp-dir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The tree lives below the build folder rather than the temporary folder,
// which is private by rule; the data folder and $TMPDIR point into it.
class PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The canonical path has no links in it, so the links the tests meet are the ones planted
    // below.
    root_ = fs::canonical(dir_.path()).string();
    // Both variables have to be set before a rule is asked, because the private folders are
    // derived from them.
    Save("XDG_DATA_HOME", root_ + "/appdata");
    Save("TMPDIR", root_ + "/usertmp");
    fs::create_directories(root_ + "/appdata");
    fs::create_directories(root_ + "/usertmp");
    fs::create_directories(root_ + "/watch/docs/deep");
    std::ofstream(root_ + "/watch/docs/file.txt") << "x";
    std::ofstream(root_ + "/watch/.hidden") << "h";
    fs::create_directories(root_ + "/elsewhere/inner");
    fs::create_directory_symlink(root_ + "/elsewhere", root_ + "/watch/linked");
    fs::create_symlink(root_ + "/watch/docs/file.txt", root_ + "/watch/file-link");
    ASSERT_EQ(mkfifo((root_ + "/watch/pipe").c_str(), 0600), 0);
    MakeSocket(root_ + "/watch/sock");
    // A link to a volume's root, for the case that such a link is judged as a link and not as the
    // root.
    fs::create_directory_symlink("/", root_ + "/root-link");
  }
  // An empty saved value stands for a variable that was not set, so it is removed again instead of
  // being left as an empty string.
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
  }
  // Copies the old value before setenv, which may invalidate the pointer from getenv. Save a name
  // only once per test: values are restored in saving order, so a second entry would put the
  // test's own value back.
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, old ? old : ""});
    setenv(name.c_str(), value.c_str(), 1);
  }
  // bind creates the node in the file system, and closing the descriptor does not remove it, so
  // the socket stays there to be judged.
  static void MakeSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    // The strict limit leaves at least one zero byte of the cleared address behind the copied
    // path, which ends the string.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }

  larkspan::testing::TempDir dir_{"policy"};
  std::string root_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// "linked/inner" is a real folder behind the link, so only the walk over the ancestors can refuse
// it. For "docs/new/later.txt" both the folder and the file are missing, and both are passed over.
TEST_F(PolicyTest, NodesBelowTheRoot) {
  const std::string w = root_ + "/watch";
  struct Case {
    const char* name;
    std::string path;
    bool valid;
  };
  const Case kCases[] = {
      {"the root itself", w, true},
      {"the root with a trailing slash", w + "/", true},
      {"an ordinary file", w + "/docs/file.txt", true},
      {"a folder", w + "/docs/deep", true},
      {"a hidden file", w + "/.hidden", true},
      {"a path that does not exist yet", w + "/docs/new/later.txt", true},
      {"a link to a folder", w + "/linked", false},
      {"a file below a linked folder", w + "/linked/inner", false},
      {"a link to a file", w + "/file-link", false},
      {"a FIFO", w + "/pipe", false},
      {"a socket", w + "/sock", false},
      {"backslashes count as separators", w + "\\docs\\file.txt", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both values of the flag have to give the same answer.
    EXPECT_EQ(IsValidNode(w, c.path, false), c.valid);
    EXPECT_EQ(IsValidNode(w, c.path, true), c.valid);
  }
}

// The two prefix rules differ on purpose: "LarkspanOther" matches by its first bytes and is
// private, while "usertmpdata" is a separate folder beside "usertmp" and is not.
TEST_F(PolicyTest, PrivateFolders) {
  struct Case {
    const char* name;
    std::string path;
    bool is_private;
  };
  const Case kCases[] = {
      {"the program's data", root_ + "/appdata/LarkspanBackup/db", true},
      {"a name only beginning like it", root_ + "/appdata/LarkspanOther", true},
      {"the data folder's Temp", root_ + "/appdata/Temp/x", true},
      {"the user's temporary folder", root_ + "/usertmp/upload.tmp", true},
      {"the temporary folder itself", root_ + "/usertmp", true},
      {"a name beginning like the temporary folder", root_ + "/usertmpdata/a", false},
      {"other application data", root_ + "/appdata/Other", false},
      {"the user's documents", root_ + "/watch/docs", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPrivateDirectory(c.path), c.is_private);
  }
  // The file does not exist, which alone would make it valid, so the refusal comes from the
  // private test even though the task's folder is the temporary folder itself.
  EXPECT_FALSE(IsValidNode(root_ + "/usertmp", root_ + "/usertmp/a", false));
}

TEST_F(PolicyTest, SyncFolders) {
  struct Case {
    const char* name;
    std::string path;
    bool valid;
  };
  const Case kCases[] = {
      {"an ordinary folder", root_ + "/watch/docs", true},
      {"a hidden or read-only folder still counts", root_ + "/watch", true},
      {"a link to a folder", root_ + "/watch/linked", false},
      {"a file", root_ + "/watch/docs/file.txt", false},
      {"a FIFO", root_ + "/watch/pipe", false},
      {"a missing folder", root_ + "/nothing", false},
      {"the root of the system volume", "/", true},
      {"a link to the system volume's root", root_ + "/root-link", false},
      {"the temporary folder", root_ + "/usertmp", false},
      {"a folder inside the temporary folder", root_ + "/usertmp/docs", false},
      {"a name beginning like the temporary folder", root_ + "/usertmpdata", true},
  };
  // Both folders have to exist: a missing one is refused anyway, which would hide the temporary
  // folder rule in one case and fail the other.
  fs::create_directories(root_ + "/usertmp/docs");
  fs::create_directories(root_ + "/usertmpdata");
  // Without write bits "watch" has the attribute word 0x10 + 0x1 = 0x11, and the directory bit
  // alone decides. The bits come back after the loop, since entries cannot be deleted from a
  // folder its owner may not write to.
  fs::permissions(root_ + "/watch", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidSyncFolder(c.path), c.valid);
  }
  fs::permissions(root_ + "/watch", fs::perms::owner_write, fs::perm_options::add);
  // A RAM disk's root is refused by its drive type, where one is mounted.
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  bool shm_is_tmpfs_root = false;
  while (std::getline(mounts, line)) {
    // In a mountinfo line the mount point stands between spaces and the type follows the " - "
    // separator, so both have to match on the same line.
    if (line.find(" /dev/shm ") != std::string::npos && line.find(" - tmpfs ") != std::string::npos) {
      shm_is_tmpfs_root = true;
    }
  }
  if (shm_is_tmpfs_root) {
    EXPECT_FALSE(IsValidSyncFolder("/dev/shm"));
  }
}

// A folder anywhere on a RAM disk is refused, not only the disk's root,
// while the disk's type is read from the file system itself.
TEST_F(PolicyTest, FoldersOnARamDiskAreRefused) {
  platform::testing::PrivateTmpfs ram;
  if (!ram.Mount(root_, 1 << 20)) GTEST_SKIP() << "no private tmpfs (needs root)";
  fs::create_directories(ram.path() + "/docs/deep");
  std::string type;
  ASSERT_EQ(platform::FileSystemTypeOf(ram.path() + "/docs", &type), 0);
  EXPECT_EQ(type, "tmpfs");
  EXPECT_FALSE(IsValidSyncFolder(ram.path()));
  // This folder is not a volume's root, so DriveTypeOf does not see the RAM disk; the file system
  // type refuses it.
  EXPECT_FALSE(IsValidSyncFolder(ram.path() + "/docs/deep"));
  ASSERT_EQ(platform::FileSystemTypeOf(root_ + "/watch", &type), 0);
  // The build folder must itself lie off a tmpfs, or the ordinary folder below would be refused as
  // well.
  EXPECT_NE(type, "tmpfs");
  EXPECT_TRUE(IsValidSyncFolder(root_ + "/watch/docs"));
  EXPECT_LT(platform::FileSystemTypeOf(root_ + "/nothing", &type), 0);
}

}  // namespace
