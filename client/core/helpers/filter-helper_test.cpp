/*
 * Runs the checks of FilterHelper over tables of paths and compares the code each returns, 0
 * meaning that the path is admitted. Rules are written as small text files into a temporary folder
 * and loaded into white, black and server lists. Several rows break two or more rules at once, so
 * the code returned shows which check ran first, not merely that something refused. The system
 * lists are reached by server version through shared instances, which the fixture resets around
 * its tests. Some tests build a FilterContext by hand; others go through an EventContext, as a
 * worker does.
 */
#include "client/core/helpers/filter-helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>

#include "client/core/event-context.h"
#include "client/event/file-event.h"
#include "filter/filter.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace fs = std::filesystem;
using larkspan::testing::WriteFileBytes;

namespace {

// Joins `times` copies of `piece`; zero or a negative count gives an empty string. The count is of
// pieces, not bytes: Repeat(kHan, 100) is 100 characters but 300 bytes.
std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kAstral = "\xF0\x9F\x98\x80";  // U+1F600: 4 bytes, 2 UTF-16 units
const std::string kHan = "\xE4\xB8\xAD";         // U+4E2D: 3 bytes, 1 unit

// 300 characters in 30 folders of 10, so that no name is over the rules'
// name limit: 30 separators + 300 characters + ".txt".
std::string ThreeHundred(const std::string& ch) {
  std::string out;
  for (int i = 0; i < 30; ++i) out += "/" + Repeat(ch, 10);
  return out + ".txt";
}

class FilterHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lists created through getInstance are not owned by the test that made them, so one left
    // behind could be picked for a later test's build number. They are dropped both before and
    // after.
    BlackList2::ResetInstances();
    // Resolves any symbolic link in the temporary folder's own path, so the only links the node
    // test can meet below root_ are those a test creates itself.
    root_ = fs::canonical(dir_.path()).string();
  }
  void TearDown() override { BlackList2::ResetInstances(); }

  // `context` made ready, as a worker's is, for `event` (of type `type`) of
  // the task `entry` on a connection to a server described by `info`.
  static void Prepare(EventContext& context, FileEvent* event, SupportedFileType type, const Registry::Entry& entry,
                      const ConnectionInfo& info) {
    // Type and session are set on the event before the handle goes into the context. The session
    // is the entry's own id, so that event and entry name the same task.
    event->SetFileType(type);
    event->SetSession(entry.sess_id);
    context.SetEvent(EventHandle(event));
    context.SetEntry(entry);
    context.SetConnection(Connection(info, ProxyInfo(), TunnelInfo()));
    // Runs last, when event, entry and connection are all in place; the filter calls under test
    // come only after it.
    context.Update();
  }

  // Writes a rule file below root_ and returns its path, ready to be given to Load. The rule files
  // of a test share one folder, so each list needs a file name of its own.
  std::string Rules(const std::string& name, const std::string& text) {
    std::string path = root_ + "/" + name;
    WriteFileBytes(path, text);
    return path;
  }

  larkspan::testing::TempDir dir_{"filter-helper"};
  // The canonical path of dir_; empty until SetUp has run.
  std::string root_;
};

TEST(FilterHelperUtf16, CountsUnitsFromUtf8) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t units;
  };
  // Malformed bytes are counted one unit each instead of being dropped: F0 9F 98 lacks its fourth
  // byte and gives 3, where the complete sequence would give 2. The literal "\x80" "a" is split in
  // two because a hex escape takes in every hex digit that follows, so "\x80a" would be read as
  // one escape.
  const Case kCases[] = {
      {"empty", "", 0},
      {"ASCII counts one a byte", "/a/b.txt", 8},
      {"three-byte characters count one", Repeat(kHan, 100), 100},
      {"300 characters outside the BMP count 600", Repeat(kAstral, 300), 600},
      {"a lone continuation byte counts one", "\x80" "a", 2},
      {"a cut four-byte sequence counts a unit a byte", "\xF0\x9F\x98", 3},
      {"an overlong form counts a unit a byte", "\xC0\xAF", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterHelper::Utf16Length(c.text), c.units);
  }
}

// The common test asks the white list, then the task's black list, then
// the server black lists, and returns the first rejection.
TEST_F(FilterHelperTest, CommonFilterOrder) {
  BlackList2 black;
  // The limit of 633 is one less than the 634 units of the astral path below, so that path fails
  // by a single unit. The Han path has 934 bytes but only 334 units and passes, which shows that
  // local paths are not measured in bytes.
  ASSERT_EQ(black.Load(Rules("black.filter",
                             "[Common]\nmax_path = 633\nblack_name = \"blocked\"\n[File]\nblack_ext = \"bak\"\n")),
            0);
  WhiteListCpp white;
  // "bak" is admitted here on purpose: /a.bak has to get past the white list for the black list's
  // extension rule to be the one that answers.
  ASSERT_EQ(white.Load(Rules("white.filter", "[File]\nwhite_ext = \"txt\", \"bak\", \"srv\"\n")), 0);
  shared_pointer<Profile> profile(new Profile);
  // The server limit of 304 is measured on the remote path in bytes. "/srv/" and 99 Han characters
  // make 5 + 297 = 302 and fit; with 100 characters it is 305 and is refused. The Han local path,
  // at 334 units, would be over this limit too if the server lists measured local paths.
  ASSERT_EQ(profile->LoadFromFile(Rules("profile.filter",
                                        "[Common]\nmax_path = 304\nblack_name = \"srvdir\"\n"
                                        "[File]\nblack_prefix = \"srv-\"\n")),
            0);
  ProfileSet profiles;
  profiles.Add(profile);

  const std::string astral = ThreeHundred(kAstral);  // 634 units, 1234 bytes
  const std::string han = ThreeHundred(kHan);        // 334 units, 934 bytes
  // Guards the number that the black list's limit relies on: 30 separators, 300 characters of 2
  // units and 4 for ".txt" make 634.
  ASSERT_EQ(FilterHelper::Utf16Length(astral), 634u);

  struct Case {
    const char* name;
    bool is_dir;
    std::string path;
    std::string remote;  // empty: "/share" + path
    int want;
  };
  // Rows about order use a path that two lists would refuse with different codes. /blocked/a.exe
  // breaks the white list and the black list, and /blocked/srv-a.txt breaks the black list's name
  // rule and the server's prefix rule. Swapping two checks therefore changes the code, even though
  // the path is still refused.
  const Case kCases[] = {
      {"an admitted file passes", false, "/docs/a.txt", "", 0},
      {"the white list rejects the file", false, "/docs/a.exe", "", FILTER_COMMON_EXT_WHITE_LIST},
      {"the white list is asked before the black list", false, "/blocked/a.exe", "", FILTER_COMMON_EXT_WHITE_LIST},
      {"the white list is asked before the server lists", false, "/srv-a.exe", "", FILTER_COMMON_EXT_WHITE_LIST},
      {"the black list rejects an extension", false, "/a.bak", "", FILTER_FILE_EXT},
      {"the black list is asked before the server lists", false, "/blocked/srv-a.txt", "", FILTER_COMMON_NAME},
      {"the server lists reject a prefix", false, "/srv-a.txt", "", FILTER_FILE_PREFIX},
      {"a folder never meets the white list", true, "/docs.exe", "", 0},
      {"a folder rejected by the black list", true, "/blocked", "", FILTER_COMMON_NAME},
      {"a folder rejected by the server lists", true, "/srvdir", "", FILTER_COMMON_NAME},
      {"300 characters outside the BMP count 600 local units", false, astral, "/s", FILTER_COMMON_PATH_LEN},
      {"300 BMP characters count 300 local units", false, han, "/s", 0},
      {"a server path of 100 three-byte characters counts 300 bytes", false, "/a.txt",
       "/srv/" + Repeat(kHan, 100), FILTER_COMMON_PATH_LEN},
      {"99 three-byte characters fit the server limit", false, "/a.txt", "/srv/" + Repeat(kHan, 99), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The long local paths bring the short remote "/s" with them; with the default, their remote
    // form would exceed the server limit of 304 bytes and hide the result of the local check.
    const std::string remote = c.remote.empty() ? "/share" + c.path : c.remote;
    FilterContext context(c.is_dir, c.path, c.path, remote, 4000);
    context.SetWhiteList(white);
    context.SetBlackList(black);
    context.SetProfileSet(profiles);
    EXPECT_EQ(FilterHelper::TestCommonFilter(context), c.want);
  }
}

// A context on which no list was set must admit files and folders alike, including the root and
// the empty path, which have no name to test.
TEST_F(FilterHelperTest, CommonFilterWithoutListsPassesEverything) {
  for (const char* path : {"/a.exe", "/blocked", "/", ""}) {
    for (bool is_dir : {false, true}) {
      FilterContext context(is_dir, path, path, path, 0);
      EXPECT_EQ(FilterHelper::TestCommonFilter(context), 0) << path;
    }
  }
}

// TestFile answers -1 for a refusal, not one of the FILTER_ codes that TestCommonFilter returns. A
// path without a last component, "/" or "", is admitted. In /x.txt/a.exe the folder's "txt" does
// not help, because only a.exe is looked at.
TEST_F(FilterHelperTest, WhiteListTestsTheName) {
  WhiteListCpp white;
  ASSERT_EQ(white.Load(Rules("white.filter", "[File]\nwhite_ext = \"txt\"\n")), 0);
  struct Case {
    const char* name;
    const char* path;
    int want;
  };
  const Case kCases[] = {
      {"the task root", "/", 0},
      {"the empty path", "", 0},
      {"a file at the root", "/a.txt", 0},
      {"a file at the root with another extension", "/a.exe", -1},
      {"only the last component counts", "/x.txt/a.exe", -1},
      {"a bare name", "a.txt", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterHelper::TestFile(white, c.path), c.want);
  }
}

// The system test measures the length first, then the valid node, then the
// system list's path rules, with the list of the server's version.
TEST_F(FilterHelperTest, SystemFilterOrder) {
  const std::string watch = root_ + "/watch";
  fs::create_directories(watch + "/docs");
  fs::create_directories(root_ + "/outside");
  fs::create_directory_symlink(root_ + "/outside", watch + "/link");
  const size_t base = watch.size();
  // The limit is set relative to the watch folder's length, since the full path is what gets
  // measured and the temporary folder's length is not fixed. The short rows stay within the 40
  // extra characters.
  ASSERT_EQ(BlackList2::getInstance(0, BlackList2::INST_CREATE)
                ->Load(Rules("sys0.filter", "[Common]\nmax_path = " + std::to_string(base + 40) +
                                                "\nblack_name = \"sysbad\"\n")),
            0);
  // This list has no name rule and no length limit, so /docs/sysbad is admitted for build 4421.
  // That result would differ if the rules of version 0 were merged into it.
  ASSERT_EQ(BlackList2::getInstance(4000, BlackList2::INST_CREATE)
                ->Load(Rules("sys4000.filter", "[File]\nblack_ext = \"v4\"\n")),
            0);
  // Breaks all three checks at once: its 53 characters exceed the 40 allowed after the watch
  // folder, it passes through the link, and it contains the name sysbad. Only the order of the
  // checks decides that the length code comes back. The next row drops the tail, so the node test
  // answers instead.
  const std::string long_tail = "/link/sysbad/" + std::string(40, 'x');

  struct Case {
    const char* name;
    std::string path;
    int version;
    bool with_watch;
    int want;
  };
  const Case kCases[] = {
      {"a plain file passes", "/docs/a.txt", 100, true, 0},
      {"the length comes before the node and the rules", long_tail, 100, true, FILTER_COMMON_PATH_LEN},
      {"the node comes before the rules", "/link/sysbad", 100, true, FILTER_INVALID_NODE},
      {"the system rules", "/docs/sysbad", 100, true, FILTER_COMMON_NAME},
      {"an empty watch skips the node test", "/link/a.txt", 100, false, 0},
      {"a build below every list uses version 0", "/docs/sysbad", 3999, true, FILTER_COMMON_NAME},
      {"a build at a list's version uses it", "/docs/a.v4", 4000, true, FILTER_FILE_EXT},
      {"a later build uses the highest list not above it", "/docs/a.v4", 4421, true, FILTER_FILE_EXT},
      {"version 0's rules do not reach the later list", "/docs/sysbad", 4421, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FilterContext context(false, c.path, watch + c.path, "/share" + c.path, c.version);
    // Without a watch folder there is no root to hold the path against, so the row below the link
    // is admitted although the link exists on disk.
    if (c.with_watch) context.SetLocalWatch(watch);
    EXPECT_EQ(FilterHelper::TestSystemFilter(context), c.want);
  }
}

TEST_F(FilterHelperTest, ValidNodeRefusesHostilePaths) {
  const std::string r = root_ + "/r";
  fs::create_directories(r + "/a");
  // Shares its leading bytes with the root r, so a plain prefix comparison would take rX/a for
  // something inside r. The match has to end at a separator.
  fs::create_directories(root_ + "/rX/a");
  // The folder really exists, so r/../etc leads to a real place and its refusal comes from the
  // parent step, not from a missing target.
  fs::create_directories(root_ + "/etc");
  fs::create_directories(root_ + "/outside");
  fs::create_directory_symlink(root_ + "/outside", r + "/link");
  ustring with_nul(r + "/aXb");
  // Overwrites the X: the '/' is at r.size() and the 'a' follows it, so the X is at r.size() + 2.
  // The bytes after the NUL remain part of the string, where a C call would stop reading.
  with_nul[r.size() + 2] = '\0';

  struct Case {
    const char* name;
    ustring path;
    int want;
  };
  // Steps are refused for their form, not for where they lead: r/a/../a ends inside the root and
  // is still invalid. Names that merely begin with dots, such as "..." and ".hidden", are
  // ordinary. A missing last component is no reason to refuse, since the file may be yet to come.
  const Case kCases[] = {
      {"a folder below the root", r + "/a", 0},
      {"a path that does not exist yet", r + "/a/new.txt", 0},
      {"the root itself", r, 0},
      {"the root with a trailing slash", r + "/", 0},
      {"a name of three dots", r + "/...", 0},
      {"a hidden name", r + "/.hidden", 0},
      {"a parent step out of the root", r + "/../etc", FILTER_INVALID_NODE},
      {"a parent step inside the root", r + "/a/../a", FILTER_INVALID_NODE},
      {"a trailing parent step", r + "/a/..", FILTER_INVALID_NODE},
      {"a current-folder step", r + "/./a", FILTER_INVALID_NODE},
      {"an empty component", r + "//a", FILTER_INVALID_NODE},
      {"a sibling sharing the root's bytes", root_ + "/rX/a", FILTER_INVALID_NODE},
      {"a path outside the root", root_ + "/etc", FILTER_INVALID_NODE},
      {"the root's parent", root_, FILTER_INVALID_NODE},
      {"backslash parent steps", r + "\\..\\etc", FILTER_INVALID_NODE},
      {"a NUL inside the path", with_nul, FILTER_INVALID_NODE},
      {"a symbolic-link parent", r + "/link/x", FILTER_INVALID_NODE},
      {"the symbolic link itself", r + "/link", FILTER_INVALID_NODE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterHelper::IsValidNode(r, c.path, false), c.want);
    // Each row must give the same answer when the root has a trailing slash and the last argument
    // is true.
    EXPECT_EQ(FilterHelper::IsValidNode(r + "/", c.path, true), c.want);
  }
}

// The root "/" already ends in its separator, so the boundary rule that keeps rX out of r must not
// ask for a second one. Parent steps are refused here too, although nothing lies outside this
// root.
TEST_F(FilterHelperTest, RootWatchAdmitsAbsolutePaths) {
  EXPECT_EQ(FilterHelper::IsValidNode("/", root_, false), 0);
  EXPECT_EQ(FilterHelper::IsValidNode("/", root_ + "/../x", false), FILTER_INVALID_NODE);
}

// The context overloads take the event's paths, the server's build, the
// task's folder and lists from the context.
TEST_F(FilterHelperTest, ContextOverloadsUseTheTasksFolderAndLists) {
  const std::string local = root_ + "/local";
  fs::create_directories(local + "/docs");
  fs::create_directories(root_ + "/outside");
  fs::create_directory_symlink(root_ + "/outside", local + "/link");
  ASSERT_EQ(BlackList2::getInstance(4000, BlackList2::INST_CREATE)
                ->Load(Rules("sys4000.filter", "[File]\nblack_ext = \"v4\"\n")),
            0);
  Registry::Entry entry;
  entry.sess_id = 5;
  entry.local_path = ustring(local);
  entry.remote_path = "/share";
  entry.white_list = new WhiteListCpp;
  // "v4" is admitted by the task's white list so that /docs/a.v4 is refused by the system list
  // alone, and the two results of that row stay apart.
  ASSERT_EQ(entry.white_list->Load(Rules("white.filter", "[File]\nwhite_ext = \"txt\", \"v4\"\n")), 0);
  entry.black_list = new BlackList2;
  ASSERT_EQ(entry.black_list->Load(Rules("black.filter", "[Common]\nblack_name = \"private\"\n")), 0);
  ConnectionInfo info;
  // Lies above the only system list, 4000, so the .v4 row also shows that the build is read from
  // the connection and the highest list not above it is used.
  info.version_info.build_number = 4100;

  struct Case {
    const char* name;
    const char* path;
    SupportedFileType type;
    int want_system;
    int want_common;
  };
  // Both tests run on one context and neither result depends on the other. The file below the link
  // fails the node test yet passes the common test, which looks only at the lists.
  const Case kCases[] = {
      {"a plain file", "/docs/a.txt", SFT_REGULAR_FILE, 0, 0},
      {"below a link: the node test runs", "/link/a.txt", SFT_REGULAR_FILE, FILTER_INVALID_NODE, 0},
      {"the server's build picks the system list", "/docs/a.v4", SFT_REGULAR_FILE, FILTER_FILE_EXT, 0},
      {"the task's white list", "/docs/a.exe", SFT_REGULAR_FILE, 0, FILTER_COMMON_EXT_WHITE_LIST},
      {"a folder skips the white list", "/docs/d.exe", SFT_DIRECTORY, 0, 0},
      {"the task's black list", "/private", SFT_DIRECTORY, 0, FILTER_COMMON_NAME},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventContext context;
    Prepare(context, new FileModifyEvent(c.path), c.type, entry, info);
    EXPECT_EQ(FilterHelper::TestSystemFilter(context), c.want_system);
    EXPECT_EQ(FilterHelper::TestCommonFilter(context), c.want_common);
  }
}

// The gone item of a removal: what stands at its path now (a link, a
// FIFO) is not what the test judges, though the folders above it still
// must be valid nodes; a path that holds a file or a folder, or nothing,
// is judged as TestSystemFilter judges it.
TEST_F(FilterHelperTest, AGoneItemIsJudgedAsTheRecordedItemNotAsWhatStandsThere) {
  const std::string local = root_ + "/local";
  fs::create_directories(local + "/docs");
  fs::create_directories(root_ + "/outside");
  fs::create_directory_symlink(root_ + "/outside", local + "/link");
  // The link's target does not exist in docs, so nothing can be learned by following it; the node
  // test has to judge the link itself.
  fs::create_symlink("a.txt", local + "/docs/was-a-file.txt");
  ASSERT_EQ(::mkfifo((local + "/docs/was-a-fifo.txt").c_str(), 0600), 0);
  WriteFileBytes(local + "/docs/still.txt", "x");
  ASSERT_EQ(BlackList2::getInstance(4100, BlackList2::INST_CREATE)
                ->Load(Rules("sys.filter", "[File]\nblack_ext = \"tmp\"\n")),
            0);
  Registry::Entry entry;
  entry.sess_id = 5;
  entry.local_path = ustring(local);
  entry.remote_path = "/share";
  ConnectionInfo info;
  info.version_info.build_number = 4100;
  struct Case {
    const char* name;
    const char* path;
    SupportedFileType type;
    int want_system;
    int want_gone;
  };
  // The two tests part only where the last component is a link or a FIFO. For /link the link is
  // the removed item itself and is forgiven; for /link/a.txt the same link is a folder above the
  // item, so both tests refuse it.
  const Case kCases[] = {
      {"a link in a file's place", "/docs/was-a-file.txt", SFT_REGULAR_FILE, FILTER_INVALID_NODE, 0},
      {"a FIFO in a file's place", "/docs/was-a-fifo.txt", SFT_REGULAR_FILE, FILTER_INVALID_NODE, 0},
      {"a link in a folder's place", "/link", SFT_DIRECTORY, FILTER_INVALID_NODE, 0},
      {"below a link the folders above count", "/link/a.txt", SFT_REGULAR_FILE, FILTER_INVALID_NODE,
       FILTER_INVALID_NODE},
      {"a file still there", "/docs/still.txt", SFT_REGULAR_FILE, 0, 0},
      {"nothing there", "/docs/gone.txt", SFT_REGULAR_FILE, 0, 0},
      {"the system rules still apply", "/docs/gone.tmp", SFT_REGULAR_FILE, FILTER_FILE_EXT, FILTER_FILE_EXT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EventContext context;
    Prepare(context, new FileRemoveEvent(c.path), c.type, entry, info);
    EXPECT_EQ(FilterHelper::TestSystemFilter(context), c.want_system);
    EXPECT_EQ(FilterHelper::TestSystemFilterOfGoneItem(context), c.want_gone);
  }
}

// Which system filter outcomes mean "longer than the system takes": the
// black list's full-path limit, and an invalid node only when its full
// path has PATH_MAX bytes or more (other invalid nodes, and every other
// code, are kept out for other reasons).
TEST(FilterHelperPathLimit, TellsAPathBeyondTheLimitFromOtherRefusals) {
  const std::string short_path = "/home/u/docs/a.txt";
  // PATH_MAX counts the terminating NUL, so this is the longest path that still fits. Where
  // PATH_MAX is 4096, it has 4095 bytes and `beyond` has 4096.
  const std::string at_limit = "/" + std::string(PATH_MAX - 2, 'x');  // PATH_MAX - 1 bytes
  const std::string beyond = at_limit + "y";
  struct Case {
    const char* name;
    int code;
    std::string full_path;
    bool want;
  };
  // The code is decisive before the length is: a path length refusal counts even for a short path,
  // while a name refusal or a pass does not count even for a path of PATH_MAX bytes.
  const Case kCases[] = {
      {"black list path length", FILTER_COMMON_PATH_LEN, short_path, true},
      {"invalid node of PATH_MAX bytes", FILTER_INVALID_NODE, beyond, true},
      {"invalid node just inside", FILTER_INVALID_NODE, at_limit, false},
      {"invalid node, short path", FILTER_INVALID_NODE, short_path, false},
      {"a name rule", FILTER_COMMON_NAME, beyond, false},
      {"passes", 0, beyond, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FilterHelper::IsBeyondPathLimit(c.code, ustring(c.full_path)), c.want);
  }
}

}  // namespace
