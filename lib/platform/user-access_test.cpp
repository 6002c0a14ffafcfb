// Another user's reach, asked of the kernel as her, and folders that only
// one user may enter, on a /run of the test's own that every user reaches
// (root and setpriv; skipped without them, failed under CI).
#include "lib/platform/user-access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "lib/platform/testing/private-run.h"
#include "lib/testing/another-user.h"
#include "lib/testing/peers.h"
#include "lib/testing/shell.h"

namespace {

using larkspan::testing::AsAnotherUser;
using larkspan::testing::kAnotherUserUid;
using larkspan::testing::Quote;

constexpr uid_t kThirdUserUid = larkspan::testing::kAnotherUserUid + 1;

class UserAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PEER(geteuid() == 0 && platform::testing::MountPrivateRun(),
                          "another user's reach needs root and a private /run");
    LARKSPAN_REQUIRE_PROGRAM("setpriv");
    ASSERT_EQ(mkdir(Path("").c_str(), 0755), 0);
  }
  static std::string Path(const std::string& name) { return "/run/user-access/" + name; }
  static bool Make(const std::string& name, mode_t mode, uid_t owner = 0) {
    return mkdir(Path(name).c_str(), mode) == 0 && chmod(Path(name).c_str(), mode) == 0 &&
           chown(Path(name).c_str(), owner, owner) == 0;
  }
  // What `uid`'s own `ls` says of the folder: its exit status.
  static int ListsAs(uid_t uid, const std::string& path) {
    return std::system((AsAnotherUser(uid) + "ls " + Quote(path) + " >/dev/null 2>&1").c_str());
  }
};

TEST_F(UserAccessTest, TheKernelDecidesForTheUserAllAlongTheWay) {
  ASSERT_TRUE(Make("open", 0755));
  ASSERT_TRUE(Make("private", 0700));
  ASSERT_TRUE(Make("private/open-inside", 0755));
  ASSERT_TRUE(Make("search-only", 0711));
  ASSERT_TRUE(Make("hers", 0700, kAnotherUserUid));
  ASSERT_TRUE(Make("group-only", 0750, 0));
  ASSERT_EQ(chown(Path("group-only").c_str(), 0, kAnotherUserUid), 0);
  ASSERT_EQ(symlink(Path("private").c_str(), Path("link").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    uid_t uid;
    int want;
    // Her own `ls` agrees. Not for root, whose `ls` runs without the
    // capabilities, nor for a group that setpriv gives but no account does.
    bool as_her_ls = true;
  };
  const Case kCases[] = {
      {"an open folder", Path("open"), kAnotherUserUid, 0},
      {"a folder only root reads", Path("private"), kAnotherUserUid, -EACCES},
      {"an open folder below one she cannot pass", Path("private/open-inside"), kAnotherUserUid, -EACCES},
      {"a folder she may pass but not list", Path("search-only"), kAnotherUserUid, -EACCES},
      {"her own folder", Path("hers"), kAnotherUserUid, 0},
      {"her own folder, for another user", Path("hers"), kThirdUserUid, -EACCES},
      {"no group from a uid without an account", Path("group-only"), kAnotherUserUid, -EACCES, false},
      {"a link to a folder she cannot read", Path("link"), kAnotherUserUid, -EACCES},
      {"nothing at the path", Path("missing"), kAnotherUserUid, -ENOENT},
      {"root reads everything", Path("private/open-inside"), 0, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::UserCanReadFolder(c.path, c.uid), c.want);
    if (c.as_her_ls) EXPECT_EQ(ListsAs(c.uid, c.path) == 0, c.want == 0);
  }
}

TEST_F(UserAccessTest, AFolderForAUserLetsHerInAndNoOneElse) {
  ASSERT_EQ(platform::MakeFolderForUser(Path("for-her"), kAnotherUserUid), 0);
  ASSERT_TRUE(Make("for-her/inside", 0755));
  struct stat st {};
  ASSERT_EQ(lstat(Path("for-her").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0750u) << "the access list's mask shows as the group bits";
  EXPECT_EQ(platform::UserCanReadFolder(Path("for-her/inside"), kAnotherUserUid), 0);
  EXPECT_EQ(ListsAs(kAnotherUserUid, Path("for-her")), 0);
  EXPECT_NE(ListsAs(kThirdUserUid, Path("for-her")), 0);
  EXPECT_EQ(platform::UserCanReadFolder(Path("for-her/inside"), kThirdUserUid), -EACCES);
  // She may enter, never change what is there.
  EXPECT_NE(std::system((AsAnotherUser() + "mv " + Quote(Path("for-her/inside")) + " " +
                         Quote(Path("for-her/moved")) + " 2>/dev/null").c_str()),
            0);
  EXPECT_EQ(platform::MakeFolderForUser(Path("for-her"), kAnotherUserUid), -EEXIST);
  ASSERT_EQ(platform::MakeFolderForUser(Path("own"), 0), 0);
  ASSERT_EQ(lstat(Path("own").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_NE(ListsAs(kAnotherUserUid, Path("own")), 0);
}

}  // namespace
