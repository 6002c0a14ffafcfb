// The real larkspan-cleaner on removal lists and folders of the test's own,
// the list written and read as the GUI does (lib/utility-lock.h).
#include "client/wipedata/wipedata.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"
#include "lib/testing/wait.h"
#include "lib/utility-lock.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using larkspan::testing::AnotherUserCanReach;
using larkspan::testing::AsAnotherUser;
using larkspan::testing::kAnotherUserUid;
using platform::testing::ChildProcess;

constexpr int kCeilingMs = 30000;
const std::string kCleaner = std::string(LARKSPAN_STAGE_DIR) + "/Larkspan.app/bin/larkspan-cleaner";

// Waits until `done()` holds, at most this file's ceiling.
template <typename F>
bool WaitFor(F done, int ceiling_ms = kCeilingMs) {
  return larkspan::testing::WaitFor(done, ceiling_ms);
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The log (UTF-16LE) as ASCII.
std::string ReadLog(const std::string& path) {
  const std::string bytes = ReadFileBytes(path);
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out += bytes[i + 1] == 0 ? bytes[i] : '?';
  return out;
}

// What a tree holds, relative to `root`, for before-and-after checks.
std::vector<std::string> Listing(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

class CleanerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(dir_.path("log"));
    WriteFileBytes(level(), "client_wipe_debug=7\nutility_debug=7\n");
  }

  std::string home() const { return dir_.path("home"); }
  std::string level() const { return dir_.path("level"); }
  std::string list() const { return home() + "/.cleanlist"; }
  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string Log() const { return ReadLog(dir_.path("log/larkspan-clean.log")); }

  // A folder with files, a subfolder tree, and links to a folder and a
  // file elsewhere.
  std::string MakeBackedUpFolder(const std::string& name) {
    const std::string folder = path(name);
    fs::create_directories(folder + "/sub/deeper");
    fs::create_directories(path("elsewhere"));
    WriteFileBytes(path("elsewhere/keep.txt"), "keep");
    WriteFileBytes(folder + "/a.txt", "a");
    WriteFileBytes(folder + "/sub/b.txt", "b");
    WriteFileBytes(folder + "/sub/deeper/c.txt", "c");
    if (!fs::exists(fs::symlink_status(folder + "/to-folder"))) {
      fs::create_directory_symlink(path("elsewhere"), folder + "/to-folder");
      fs::create_symlink(path("elsewhere/keep.txt"), folder + "/to-file");
    }
    return folder;
  }

  // Adds `folders` to the list as the GUI does.
  void List(std::vector<std::string> folders) {
    std::vector<ustring> entries(folders.begin(), folders.end());
    ASSERT_EQ(WriteStringListToFile(ustring(home() + "/cleanlist-lock"), ustring(list()), &entries), 0);
  }
  // The list as the GUI reads it; empty when there is no file.
  std::vector<std::string> Listed() const {
    std::vector<ustring> entries;
    if (ReadStringListFromFile(ustring(home() + "/cleanlist-lock"), ustring(list()), &entries, false) != 0) {
      return {};
    }
    std::vector<std::string> out;
    for (const ustring& e : entries) out.emplace_back(e.c_str_utf8(), e.length());
    return out;
  }

  std::string Command(const std::string& tail = "") const {
    return Quote(kCleaner) + " --log_folder " + Quote(dir_.path("log")) + " --info_folder . --log_level " +
           Quote(level()) + " --home_path " + Quote(home()) + tail;
  }
  // The cleaner's exit code (0 to 255) after a run to its end; -1 when it
  // did not end by itself.
  int Run(const std::string& command) {
    ChildProcess cleaner;
    if (!cleaner.Start(command + " 2>" + Quote(dir_.path("stderr")), /*replace_shell=*/false)) return -1;
    int status = 0;
    if (!cleaner.WaitWithin(kCeilingMs, &status)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int Run() { return Run(Command()); }

  larkspan::testing::TempDir dir_{"cleaner"};
};

TEST_F(CleanerTest, EmptiesAFolderOfFilesFoldersAndLinksAndLeavesWhatTheLinksName) {
  const std::string folder = MakeBackedUpFolder("backup/Photos");
  List({folder});

  ASSERT_EQ(Run(), 0) << ReadFileBytes(path("stderr"));

  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_EQ(ReadFileBytes(path("elsewhere/keep.txt")), "keep");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("backup/.LarkspanClean"))));
  EXPECT_FALSE(fs::exists(list())) << "nothing failed, so nothing is written back";
  EXPECT_FALSE(fs::exists(home() + "/larkspan-cleaner.pid"));
  EXPECT_NE(Log().find("WipeSession::Wipe path = " + folder), std::string::npos) << Log();
}

TEST_F(CleanerTest, RefusedPathsLeaveTheListAndStayAsTheyAre) {
  const std::string valid = MakeBackedUpFolder("backup/Photos");
  const std::string linked_target = MakeBackedUpFolder("backup/Linked");
  fs::create_directory_symlink(linked_target, path("backup/link-to-folder"));
  WriteFileBytes(path("backup/a-file"), "file");
  const std::string dotted = MakeBackedUpFolder("backup/Dotted");
  WriteFileBytes(home() + "/own.txt", "own");
  const std::vector<std::string> refused = {
      "backup/Photos",                      // relative
      path("backup/link-to-folder"),        // a link, whatever it names
      path("backup/a-file"),                // not a folder
      path("backup/Photos/../Dotted"),      // a ".." element
      path("backup/./Dotted"),              // a "." element
      home(),                               // the home folder
      home() + "/",                         // the same with a slash
      path(""),                             // a folder above the home folder
  };
  std::vector<std::string> listed = refused;
  listed.push_back(valid);
  List(listed);
  const std::vector<std::string> linked_before = Listing(linked_target);
  const std::vector<std::string> dotted_before = Listing(dotted);

  ASSERT_EQ(Run(), 0);

  EXPECT_TRUE(fs::is_empty(valid));
  EXPECT_EQ(Listing(linked_target), linked_before);
  EXPECT_TRUE(fs::is_symlink(path("backup/link-to-folder")));
  EXPECT_EQ(Listing(dotted), dotted_before);
  EXPECT_EQ(ReadFileBytes(path("backup/a-file")), "file");
  EXPECT_EQ(ReadFileBytes(home() + "/own.txt"), "own");
  EXPECT_FALSE(fs::exists(list())) << "refused paths leave the list";
  const std::string log = Log();
  for (const std::string& p : refused) {
    EXPECT_NE(log.find("refusing to empty '" + p + "'"), std::string::npos) << p;
  }
}

TEST(CleanerRulesTest, OnlyRealFoldersBelowTheHomeFolderMayBeEmptied) {
  larkspan::testing::TempDir dir("rules");
  const std::string home = dir.path("home");
  fs::create_directories(home + "/Docs");
  fs::create_directories(dir.path("elsewhere"));
  fs::create_directory_symlink(home + "/Docs", dir.path("linked-home-docs"));
  fs::create_directory_symlink(home, dir.path("linked-home"));
  struct Case {
    const char* name;
    std::string folder;
    bool refused;
  };
  const std::vector<Case> cases = {
      {"the root folder", "/", true},
      {"the root folder, two slashes", "//", true},
      {"the root folder, a dot", "/.", true},
      {"empty", "", true},
      {"relative", "home/Docs", true},
      {"a dot-dot element", home + "/Docs/..", true},
      {"the home folder", home, true},
      {"the home folder through a link", dir.path("linked-home"), true},
      {"above the home folder", dir.path(""), true},
      {"a link to a folder", dir.path("linked-home-docs"), true},
      {"a folder below the home folder", home + "/Docs", false},
      {"with a trailing slash", home + "/Docs/", false},
      {"a folder beside the home folder", dir.path("elsewhere"), false},
      {"a folder that does not exist", home + "/Gone", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wipedata::RefusalOf(c.folder, home) != nullptr, c.refused);
  }
}

// An immutable file (which stops root too) cannot be moved: the folder
// stays on the list, behind the entry the GUI added while the cleaner
// worked. The cleaner is held at its first step on the volume by freezing
// the volume until the GUI's entry is in. Killed there instead, it loses
// no entry of the list.
TEST_F(CleanerTest, AFolderItCouldNotEmptyGoesBackBehindTheGuisNewEntries) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "loop-mounted volumes need root");
  LARKSPAN_REQUIRE_PROGRAM("chattr");
  LARKSPAN_REQUIRE_PROGRAM("fsfreeze");
  platform::testing::LoopVolume volume;
  LARKSPAN_REQUIRE_PEER(volume.Mount(path("volume.img"), path("volume"), 16), "cannot mount an ext4 volume");
  const std::string docs = path("volume/Docs");
  fs::create_directories(docs + "/sub");
  WriteFileBytes(docs + "/held", "held");
  WriteFileBytes(docs + "/other.txt", "other");
  WriteFileBytes(docs + "/sub/x", "x");
  ASSERT_EQ(std::system(("chattr +i " + Quote(docs + "/held")).c_str()), 0);
  // Ended after the volume is thawed (below), never while it waits on it.
  ChildProcess cleaner;
  struct Release {
    std::string volume, held;
    bool frozen = false;
    ~Release() {
      if (frozen) (void)std::system(("fsfreeze -u " + Quote(volume)).c_str());
      (void)std::system(("chattr -i " + Quote(held) + " 2>/dev/null").c_str());
    }
  } release{path("volume"), docs + "/held"};
  List({docs});

  ASSERT_EQ(std::system(("fsfreeze -f " + Quote(path("volume"))).c_str()), 0);
  release.frozen = true;
  ASSERT_TRUE(cleaner.Start(Command()));
  ASSERT_TRUE(WaitFor([&] { return Log().find("WipeSession::Wipe path = " + docs) != std::string::npos; }))
      << "the cleaner never took the list";
  const std::string added = MakeBackedUpFolder("backup/Added");
  List({added});
  ASSERT_EQ(std::system(("fsfreeze -u " + Quote(path("volume"))).c_str()), 0);
  release.frozen = false;

  int status = 0;
  ASSERT_TRUE(cleaner.WaitWithin(kCeilingMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Listed(), (std::vector<std::string>{added, docs}));
  EXPECT_EQ(Listing(docs), std::vector<std::string>{"held"});
  EXPECT_FALSE(fs::exists(path("volume/.LarkspanClean")));
  EXPECT_NE(Log().find("Can't move file \"" + docs + "/held\""), std::string::npos) << Log();
  EXPECT_FALSE(fs::is_empty(added)) << "the GUI's entry waits for the next run";
}

TEST_F(CleanerTest, ACleanerKilledMidRunLosesNoEntry) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "loop-mounted volumes need root");
  LARKSPAN_REQUIRE_PROGRAM("fsfreeze");
  platform::testing::LoopVolume volume;
  LARKSPAN_REQUIRE_PEER(volume.Mount(path("volume.img"), path("volume"), 16), "cannot mount an ext4 volume");
  const std::string first = MakeBackedUpFolder("backup/First");
  const std::string held = path("volume/Held");
  fs::create_directories(held);
  WriteFileBytes(held + "/a", "a");
  const std::string last = MakeBackedUpFolder("backup/Last");
  List({first, held, last});
  ChildProcess cleaner;
  struct Thaw {
    std::string volume;
    ~Thaw() { (void)std::system(("fsfreeze -u " + Quote(volume) + " 2>/dev/null").c_str()); }
  } thaw{path("volume")};
  ASSERT_EQ(std::system(("fsfreeze -f " + Quote(path("volume"))).c_str()), 0);
  ASSERT_TRUE(cleaner.Start(Command()));
  ASSERT_TRUE(WaitFor([&] { return Log().find("WipeSession::Wipe path = " + held) != std::string::npos; }));
  // SIGKILL waits for the frozen volume like the cleaner does; it takes
  // effect once the volume thaws.
  ASSERT_TRUE(cleaner.Signal(SIGKILL));
  ASSERT_EQ(std::system(("fsfreeze -u " + Quote(path("volume"))).c_str()), 0);
  int status = 0;
  ASSERT_TRUE(cleaner.WaitWithin(kCeilingMs, &status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  EXPECT_TRUE(fs::is_empty(first));
  EXPECT_EQ(Listed(), (std::vector<std::string>{first, held, last}));
  // The next run finishes the work; the pid file the killed one left is no
  // obstacle.
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_empty(held));
  EXPECT_TRUE(fs::is_empty(last));
  EXPECT_FALSE(fs::exists(list()));
}

TEST_F(CleanerTest, ALeftoverAsideFolderFailsOneMoveAndTheNextRunSucceeds) {
  const std::string folder = MakeBackedUpFolder("backup/Photos");
  fs::create_directories(path("backup/.LarkspanClean/sub/left"));
  WriteFileBytes(path("backup/.LarkspanClean/a.txt"), "left over");
  List({folder});

  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(Listing(folder), (std::vector<std::string>{"sub", "sub/b.txt", "sub/deeper", "sub/deeper/c.txt"}));
  EXPECT_FALSE(fs::exists(path("backup/.LarkspanClean")));
  EXPECT_EQ(Listed(), std::vector<std::string>{folder});

  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(list()));
}

TEST_F(CleanerTest, AnAsideNameThatIsNotOurFolderKeepsTheFolderListed) {
  struct Case {
    const char* name;
    bool link;
  };
  for (const Case c : {Case{"a link to a folder elsewhere", true}, Case{"a file", false}}) {
    SCOPED_TRACE(c.name);
    const std::string folder = MakeBackedUpFolder("backup/Photos");
    const std::string aside = path("backup/.LarkspanClean");
    fs::remove_all(aside);
    if (c.link) {
      fs::create_directory_symlink(path("elsewhere"), aside);
    } else {
      WriteFileBytes(aside, "a file");
    }
    const std::vector<std::string> before = Listing(folder);
    List({folder});

    ASSERT_EQ(Run(), 0);

    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(Listing(path("elsewhere")), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(Listed(), std::vector<std::string>{folder});
    fs::remove(list());
    fs::remove(aside);
  }
}

TEST_F(CleanerTest, AFolderListedTwiceLeavesTheListBothTimes) {
  const std::string folder = MakeBackedUpFolder("backup/Photos");
  List({folder, folder});
  ASSERT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(list()));
}

TEST_F(CleanerTest, AListThatIsNotAnArrayOfTextsNamesNoFolders) {
  const std::string folder = MakeBackedUpFolder("backup/Photos");
  const std::vector<std::string> before = Listing(folder);
  for (const std::string& text : {"{\"folder\":\"" + folder + "\"}\n", std::string("[1,2]\n"),
                                 "\"" + folder + "\"\n", std::string("not json\n"), std::string("")}) {
    SCOPED_TRACE(text);
    WriteFileBytes(list(), text);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Listing(folder), before);
    EXPECT_FALSE(fs::exists(list()));
  }
  // No list at all: nothing done, nothing written.
  ASSERT_EQ(Run(), 0);
  EXPECT_FALSE(fs::exists(list()));
}

TEST_F(CleanerTest, ASecondCleanerEndsAtOnceAndAStalePidFileBlocksNothing) {
  const std::string folder = MakeBackedUpFolder("backup/Photos");
  List({folder});
  // The first cleaner waits for the list's lock, which the test holds.
  CreateLockFilePlatform gui_lock(ustring(home() + "/cleanlist-lock"));
  gui_lock.LockFile();
  ChildProcess first;
  ASSERT_TRUE(first.Start(Command()));
  const std::string pid_file = home() + "/larkspan-cleaner.pid";
  ASSERT_TRUE(WaitFor([&] { return !ReadFileBytes(pid_file).empty(); }));

  EXPECT_EQ(Run(), 255) << "-1";
  EXPECT_NE(Log().find("Cleaner is already up. Second Out"), std::string::npos);
  // Read past the lock, which the test holds itself.
  EXPECT_EQ(ReadFileBytes(list()), "[" + std::string("\"") + folder + "\"]\n") << "the second one touched nothing";

  (void)gui_lock.closeLockFile();
  int status = 0;
  ASSERT_TRUE(first.WaitWithin(kCeilingMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(pid_file));

  // A pid file that a killed cleaner left.
  WriteFileBytes(pid_file, "999999\n");
  MakeBackedUpFolder("backup/Photos");
  List({folder});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(pid_file));
}

TEST_F(CleanerTest, AShortCommandLineEndsWithMinusOne) {
  EXPECT_EQ(Run(Quote(kCleaner) + " --log_folder " + Quote(path("log")) + " --info_folder . --log_level x"), 255);
  EXPECT_NE(ReadFileBytes(path("stderr")).find("usage: larkspan-cleaner"), std::string::npos);
}

// What the home folder holds besides the cleaner's own files (the list,
// its lock, the pid file), for before-and-after checks.
std::vector<std::string> HomeListing(const std::string& home) {
  std::vector<std::string> out = Listing(home);
  std::erase_if(out, [](const std::string& p) {
    return p == ".cleanlist" || p == "cleanlist-lock" || p == "larkspan-cleaner.pid";
  });
  return out;
}

// Another user swaps the parent of a listed folder (a folder of hers, in a
// folder of hers) for a link to the home folder's parent, over and over,
// while root's cleaner runs: the listed folder has the home folder's name,
// so a cleaner that follows the link on its way empties the home folder.
// Opened from the root folder down without following a link, the parent
// is either the real one (the listed folder is emptied) or the link (the
// folder is refused); the home folder is never touched.
TEST_F(CleanerTest, AParentThatAnotherUserSwapsForALinkIsNeverFollowed) {
  constexpr int kRuns = 400;
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's program and our folders in hers need root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  LARKSPAN_REQUIRE_PEER(AnotherUserCanReach(dir_.path()), "another user cannot reach the build tree");
  WriteFileBytes(home() + "/own.txt", "own");
  fs::create_directories(home() + "/Docs/deep");
  WriteFileBytes(home() + "/Docs/deep/letter.txt", "letter");
  const std::vector<std::string> home_before = HomeListing(home());

  // Hers: the folder she works in, the parent of the listed folder, and
  // the link to the home folder's parent that she swaps in for it.
  const std::string area = path("area");
  fs::create_directories(area + "/parent");
  fs::create_directory_symlink(dir_.path(), area + "/link");
  for (const std::string& p : {area, area + "/parent", area + "/link"}) {
    ASSERT_EQ(lchown(p.c_str(), kAnotherUserUid, kAnotherUserUid), 0) << p;
  }
  // Ours, with the home folder's name, held open to fill it between runs
  // whichever way its path leads meanwhile.
  const std::string listed = area + "/parent/home";
  fs::create_directory(listed);
  const int listed_fd = open(listed.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(listed_fd, 0);
  struct CloseFd {
    int fd;
    ~CloseFd() { close(fd); }
  } close_listed{listed_fd};
  const std::string held = "/proc/self/fd/" + std::to_string(listed_fd);

  ChildProcess swapper;
  ASSERT_TRUE(swapper.Start(AsAnotherUser() + Quote(LARKSPAN_SWAP_ENTRIES) + " " + Quote(area) + " parent link"));
  std::string line;
  ASSERT_TRUE(swapper.ReadLine(&line) && line == "swapping") << line;

  int emptied = 0, refused = 0, home_touched = 0, kept_listed = 0;
  std::string first_damage;
  for (int run = 0; run < kRuns; ++run) {
    WriteFileBytes(held + "/photo.jpg", "photo");
    List({listed});
    ASSERT_EQ(Run(), 0) << "run " << run;
    if (HomeListing(home()) != home_before) {
      if (home_touched++ == 0) first_damage = "run " + std::to_string(run);
      // Put the home folder back for the next runs.
      fs::create_directories(home() + "/Docs/deep");
      WriteFileBytes(home() + "/own.txt", "own");
      WriteFileBytes(home() + "/Docs/deep/letter.txt", "letter");
    }
    if (fs::exists(held + "/photo.jpg")) {
      ++refused;
    } else {
      ++emptied;
    }
    if (fs::exists(list())) {
      ++kept_listed;
      fs::remove(list());
    }
  }
  ASSERT_TRUE(swapper.Signal(SIGKILL));

  EXPECT_EQ(home_touched, 0) << "the home folder was emptied in " << home_touched << " of " << kRuns
                             << " runs, first in " << first_damage;
  EXPECT_EQ(kept_listed, 0) << "an emptied or refused folder leaves the list";
  EXPECT_EQ(ReadFileBytes(home() + "/own.txt"), "own");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path(".LarkspanClean"))));
  // Both ways were met: the swaps raced the cleaner.
  EXPECT_GT(emptied, 0);
  EXPECT_GT(refused, 0);
  std::printf("%d runs: %d emptied the listed folder, %d refused it, %d touched the home folder\n", kRuns, emptied,
              refused, home_touched);
}

// A listed folder that is a volume of its own cannot lend its entries to
// a sibling folder on another volume (the move fails with EXDEV): it is
// emptied in place, and leaves the list. Both kinds of mount: a file
// system of its own, and a folder of the same file system bound there.
TEST_F(CleanerTest, AListedFolderThatIsAMountPointIsEmptiedInPlace) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "mounting needs root");
  fs::create_directories(path("backup"));
  platform::testing::PrivateTmpfs tmpfs;
  LARKSPAN_REQUIRE_PEER(tmpfs.Mount(path("backup"), 8 << 20), "cannot mount a tmpfs");
  fs::create_directories(path("backup/Bound"));
  fs::create_directories(path("bound-source"));
  ASSERT_EQ(mount(path("bound-source").c_str(), path("backup/Bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  struct Unmount {
    std::string at;
    ~Unmount() { (void)umount2(at.c_str(), MNT_DETACH); }
  } unmount{path("backup/Bound")};

  for (const std::string& folder : {tmpfs.path(), path("backup/Bound")}) {
    SCOPED_TRACE(folder);
    MakeBackedUpFolder(fs::path(folder).lexically_relative(dir_.path()).string());
    List({folder});

    ASSERT_EQ(Run(), 0);

    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder)) << Log();
    EXPECT_EQ(ReadFileBytes(path("elsewhere/keep.txt")), "keep") << "a link's target stays";
    EXPECT_FALSE(fs::exists(fs::symlink_status(path("backup/.LarkspanClean"))));
    EXPECT_FALSE(fs::exists(list())) << "an emptied folder leaves the list";
  }
  EXPECT_TRUE(fs::is_empty(path("bound-source")));
}

// Root's cleaner empties only root's own folders, and never the home
// folder or one above it by another path (a folder bound there).
TEST_F(CleanerTest, AnotherUsersFolderAndTheHomeFolderBoundElsewhereAreRefused) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's folder and bind mounts need root");
  ASSERT_TRUE(platform::testing::EnterPrivateMountNamespace());
  WriteFileBytes(home() + "/own.txt", "own");
  const std::string hers = MakeBackedUpFolder("backup/Hers");
  ASSERT_EQ(chown(hers.c_str(), kAnotherUserUid, kAnotherUserUid), 0);
  struct Bound {
    const char* name;
    std::string source;
  };
  const std::vector<Bound> bounds = {{"HomeBound", home()}, {"AboveHomeBound", dir_.path()}};
  std::vector<std::string> unmount_at;
  for (const Bound& b : bounds) {
    const std::string at = path(std::string("backup/") + b.name);
    fs::create_directories(at);
    ASSERT_EQ(mount(b.source.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), 0) << at;
    unmount_at.push_back(at);
  }
  struct Unmount {
    std::vector<std::string>* at;
    ~Unmount() {
      for (const std::string& p : *at) (void)umount2(p.c_str(), MNT_DETACH);
    }
  } unmount{&unmount_at};
  const std::vector<std::string> hers_before = Listing(hers);
  const std::vector<std::string> home_before = HomeListing(home());
  List({hers, path("backup/HomeBound"), path("backup/AboveHomeBound")});

  ASSERT_EQ(Run(), 0);

  EXPECT_EQ(Listing(hers), hers_before);
  EXPECT_EQ(HomeListing(home()), home_before);
  EXPECT_EQ(ReadFileBytes(home() + "/own.txt"), "own");
  EXPECT_FALSE(fs::exists(list())) << "refused folders leave the list";
  const std::string log = Log();
  for (const std::string& p : {hers, path("backup/HomeBound"), path("backup/AboveHomeBound")}) {
    EXPECT_NE(log.find("refusing to empty '" + p + "'"), std::string::npos) << p << "\n" << log;
  }
}

}  // namespace
