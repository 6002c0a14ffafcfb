/*
 * Packs small archives from lists of entries, unpacks them with Extractor, and checks the result
 * code, the tree left on disk and the progress reports. Two tests also unpack their good packages
 * with bsdtar and compare the trees. Failures come in two sorts that call for different checks.
 * Kinds and sizes are refused by the first reading, so the target must stay empty. Names and link
 * targets are judged entry by entry in the second, so earlier entries may remain and what matters
 * is that nothing changed outside the target.
 */
#include "launcher/extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "launcher/testing/packages.h"
#include "lib/platform/testing/private-tmpfs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using namespace launcher_testing;

// The target, the folder beside it and the packages share one temporary folder, so an entry that
// climbs out with ".." lands where a listing of that folder shows it.
class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("python3");
    LARKSPAN_REQUIRE_PROGRAM("bsdtar");
    // Extract resolves the target with realpath before it writes and returns -1 when that fails,
    // so the folder has to exist beforehand.
    fs::create_directories(target());
    fs::create_directories(outside());
    WriteFileBytes(outside() + "/secret", "s");
    // With no context object the lambda runs directly on the emitting thread. Extract is called on
    // the test's own thread, so progress_ is complete by the time it returns.
    connection_ = QObject::connect(Notify_Adapter::instance(), &Notify_Adapter::sigUpdateProgress,
                                   [this](int total, int current) { progress_.emplace_back(total, current); });
  }
  // The adapter lives until the process exits, and the lambda holds this fixture's address. Left
  // connected, it would write into a destroyed fixture during the next test's extraction.
  void TearDown() override { QObject::disconnect(connection_); }

  std::string target() const { return dir_.path("target"); }
  std::string outside() const { return dir_.path("outside"); }
  std::string package(const std::string& format) const { return dir_.path("larkspan." + format); }
  Extractor extractor(const std::string& archive) const {
    // The target comes first, the archive second. Both are QString, so swapping them would still
    // compile.
    return Extractor{QString::fromStdString(target()), QString::fromStdString(archive)};
  }

  larkspan::testing::TempDir dir_{"extractor"};
  std::vector<std::pair<int, int>> progress_;
  QMetaObject::Connection connection_;
};

// What a shipped package holds: the version file, programs, folders of
// files, a library link and (where the format has them) a hard link.
std::vector<Entry> ProgramTree(bool with_hard_link) {
  // Only bin has a folder entry. The parents conf, conf/sub and lib are left for the writer to
  // make on the way to their files.
  std::vector<Entry> entries = {
      File("INFO", "[Version]\nbuild_version=4421\n"),
      Dir("bin"),
      FileFrom("bin/larkspan-ui", LARKSPAN_FAKE_PROGRAM, 0755),
      File("conf/filter", "*.tmp\n"),
      File("conf/sub/deep.txt", "deep"),
      File("lib/libquil.so.1", "library"),
      Symlink("lib/libquil.so", "libquil.so.1"),
  };
  // The hard link follows the file it names, because the writer links to what is already on disk.
  // It brings the list from seven entries to eight.
  if (with_hard_link) entries.push_back(Hardlink("bin/larkspan-ui-copy", "bin/larkspan-ui"));
  return entries;
}

TEST_F(ExtractorTest, UnpacksEveryFormatAsBsdtarDoes) {
  for (const std::string format : {"tar", "tgz", "zip"}) {
    SCOPED_TRACE(format);
    // Zip runs last and has no hard link, so a bin/larkspan-ui-copy left from the tgz round would
    // show up as a difference from bsdtar's tree.
    fs::remove_all(target());
    fs::create_directories(target());
    progress_.clear();
    const bool hard_link = format != "zip";
    const std::vector<Entry> entries = ProgramTree(hard_link);
    ASSERT_TRUE(MakePackage(package(format), format, entries));

    ASSERT_EQ(extractor(package(format)).Extract(), 0);

    const std::string peer = dir_.path("bsdtar-" + format);
    ASSERT_TRUE(BsdtarExtract(package(format), peer));
    EXPECT_EQ(DiffTrees(target(), peer), "");
    EXPECT_EQ(ListTree(target()), ListTree(peer));
    struct stat st {};
    ASSERT_EQ(stat((target() + "/bin/larkspan-ui").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u) << "a program stays executable";
    // One report per entry, each against the count of the first pass.
    const int n = static_cast<int>(entries.size());
    ASSERT_EQ(progress_.size(), entries.size());
    // For the eight entries of a tar this expects (8, 1), (8, 2) and so on to (8, 8): the total is
    // known before the first entry is written and does not move.
    for (int i = 0; i < n; ++i) EXPECT_EQ(progress_[i], std::make_pair(n, i + 1));
  }
}

TEST_F(ExtractorTest, HostilePackagesWriteNothingOutsideTheTarget) {
  struct Case {
    const char* name;
    const char* format;
    std::vector<Entry> entries;
  };
  const std::string out = outside();
  // The first reading checks kinds and sizes, not names, so these packages pass it and fail in the
  // second at the offending entry. In the cases with a link first, the link itself is written, and
  // the entry that would pass through it is refused.
  const std::vector<Case> cases = {
      {"a name climbing out", "tar", {File("INFO", "i"), File("../escaped", "x")}},
      {"a name climbing out from below", "tar", {File("bin/../../escaped", "x")}},
      {"an absolute name", "tar", {File("INFO", "i"), File(out + "/absolute", "x")}},
      {"a link and then a file through it", "tar", {Symlink("conf", out), File("conf/evil", "x")}},
      {"a link and then a folder through it", "tar", {Symlink("conf", out), Dir("conf/made")}},
      {"a link to a folder above and a file through it", "tar", {Symlink("up", ".."), File("up/escaped", "x")}},
      {"a hard link climbing out", "tar", {Hardlink("stolen", "../outside/secret"), File("stolen", "x")}},
      {"a hard link to an absolute path", "tar", {Hardlink("stolen", out + "/secret"), File("stolen", "x")}},
      {"a hard link through a link", "tar", {Symlink("l", out), Hardlink("stolen", "l/secret")}},
      {"a zip name climbing out", "zip", {File("INFO", "i"), File("../escaped", "x")}},
      {"a zip absolute name", "zip", {File(out + "/absolute", "x")}},
      {"a zip link and then a file through it", "zip", {Symlink("conf", out), File("conf/evil", "x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left a link to the outside folder in the target. remove_all removes
    // such a link without following it, so the secret survives the cleanup.
    fs::remove_all(target());
    fs::create_directories(target());
    ASSERT_TRUE(MakePackage(package(c.format), c.format, c.entries));
    // Listed after the package is made, so that the package file appears both before and after the
    // extraction.
    const std::set<std::string> with_package = ListTree(dir_.path());

    EXPECT_EQ(extractor(package(c.format)).Extract(), -1);

    std::set<std::string> after = ListTree(dir_.path());
    // What lies under the target is left out of the comparison, since entries written before the
    // refused one stay there, such as INFO ahead of "../escaped".
    std::erase_if(after, [](const std::string& p) { return p.rfind("target/", 0) == 0; });
    std::set<std::string> expected = with_package;
    std::erase_if(expected, [](const std::string& p) { return p.rfind("target/", 0) == 0; });
    EXPECT_EQ(after, expected) << "something was written outside the target";
    // A write through a hard link to the secret would add no name outside the target, so its
    // content is checked as well.
    EXPECT_EQ(ReadFileBytes(out + "/secret"), "s");
  }
}

// Names as `tar -C folder .` writes them, and a hard link to a link.
TEST_F(ExtractorTest, DotSlashNamesAndAHardLinkToALinkUnpackAsBsdtarDoes) {
  // "./" has no elements left once cleaned and stands for the target itself, which is allowed. The
  // package holds no libquil.so.1, so libquil.so dangles, and the hard link has to be made to the
  // link itself, not to what it points at.
  ASSERT_TRUE(MakePackage(package("tar"), "tar",
                          {Dir("./"), File("./INFO", "i"), File("./bin//larkspan-ui", "x"),
                           Symlink("./lib/libquil.so", "libquil.so.1"), Hardlink("./lib/libquil.so.0", "./lib/libquil.so")}));

  ASSERT_EQ(extractor(package("tar")).Extract(), 0);

  const std::string peer = dir_.path("bsdtar");
  ASSERT_TRUE(BsdtarExtract(package("tar"), peer));
  EXPECT_EQ(ListTree(target()), ListTree(peer));
  EXPECT_EQ(ReadFileBytes(target() + "/bin/larkspan-ui"), "x");
}

TEST_F(ExtractorTest, AnEmptyArchiveFailsWithNothingCounted) {
  ASSERT_TRUE(MakePackage(package("tar"), "tar", {}));
  EXPECT_EQ(extractor(package("tar")).CountFiles(), 0);
  // A count of 0 is a valid answer from CountFiles, but Extract treats a total below 1 as a
  // failure.
  EXPECT_EQ(extractor(package("tar")).Extract(), -1);
  EXPECT_TRUE(progress_.empty());
}

TEST_F(ExtractorTest, ADamagedThirdHeaderCountsTwoAndFailsAfterTwoFiles) {
  // Three files of one 512-byte block each: headers at 0, 1024 and 2048.
  const std::string block(512, 'b');
  ASSERT_TRUE(MakePackage(package("tar"), "tar", {File("one", block), File("two", block), File("three", block)}));
  {
    // Opening with both in and out keeps the existing bytes, where out alone would empty the file.
    // The inner block closes the stream, so the change is on disk before the archive is read.
    std::fstream f(package("tar"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2048 + 148);  // the third header's checksum
    // A tar checksum is written in octal digits, so these letters cannot match the header.
    f.write("zzzzzz", 6);
  }
  EXPECT_EQ(extractor(package("tar")).CountFiles(), 2);
  // The first reading stops at the bad header without refusing the package, so its total is 2. The
  // second writes those two entries, then gets an error where the end of the archive should be,
  // and returns -1.
  EXPECT_EQ(extractor(package("tar")).Extract(), -1);
  EXPECT_EQ(ReadFileBytes(target() + "/one"), block);
  EXPECT_EQ(ReadFileBytes(target() + "/two"), block);
  EXPECT_FALSE(fs::exists(target() + "/three"));
  EXPECT_EQ(progress_, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}}));
}

TEST_F(ExtractorTest, ATruncatedArchiveFails) {
  const std::string big(100000, 'x');
  ASSERT_TRUE(MakePackage(package("tar"), "tar", {File("INFO", "i"), File("big", big), File("after", "a")}));
  // Keeps INFO's header and data block, then big's header and 40000 of its 100000 bytes. The
  // header is whole, so the first reading still counts big, and the failure comes while the second
  // reading copies its data.
  fs::resize_file(package("tar"), 512 + 512 + 512 + 40000);
  EXPECT_EQ(extractor(package("tar")).Extract(), -1);
  EXPECT_FALSE(fs::exists(target() + "/after"));
}

TEST_F(ExtractorTest, WhatIsInAnEntrysPlaceIsReplacedNotFollowed) {
  WriteFileBytes(target() + "/INFO", "old");
  // RefusalOf looks for links among the folders on an entry's way, not in its last element. This
  // link is therefore no ground for refusal, and the writer must remove it rather than write
  // through it into the secret.
  fs::create_symlink(outside() + "/secret", target() + "/linked");
  ASSERT_TRUE(MakePackage(package("tar"), "tar", {File("INFO", "new"), File("linked", "new")}));

  ASSERT_EQ(extractor(package("tar")).Extract(), 0);

  EXPECT_EQ(ReadFileBytes(target() + "/INFO"), "new");
  EXPECT_FALSE(fs::is_symlink(target() + "/linked"));
  EXPECT_EQ(ReadFileBytes(target() + "/linked"), "new");
  EXPECT_EQ(ReadFileBytes(outside() + "/secret"), "s");
}

// The target's own parents may be links (a linked home or data folder):
// the writer, which refuses links on an entry's way, must not take them
// for one of the package's and remove them.
TEST_F(ExtractorTest, ALinkAmongTheTargetsParentsStaysALink) {
  fs::create_directories(dir_.path("real/app"));
  fs::create_directory_symlink(dir_.path("real"), dir_.path("via"));
  ASSERT_TRUE(MakePackage(package("tar"), "tar", {File("INFO", "i"), File("bin/x", "x")}));
  // Extract turns via/app into real/app before it builds any entry's path, so the writer never
  // meets the link.
  const Extractor through_link{QString::fromStdString(dir_.path("via/app")),
                               QString::fromStdString(package("tar"))};

  ASSERT_EQ(through_link.Extract(), 0);

  EXPECT_TRUE(fs::is_symlink(dir_.path("via")));
  EXPECT_EQ(ReadFileBytes(dir_.path("real/app/bin/x")), "x");
}

TEST_F(ExtractorTest, EmptyArgumentsAndAMissingArchiveFail) {
  // The package was never made, but the empty argument is caught before anything is opened. The
  // extra parentheses keep the macro from splitting at the comma inside the braces.
  EXPECT_EQ((Extractor{QString(), QString::fromStdString(package("tar"))}.Extract()), -1);
  EXPECT_EQ((Extractor{QString::fromStdString(target()), QString()}.Extract()), -1);
  EXPECT_EQ((Extractor{QString(), QString::fromStdString(package("tar"))}.CountFiles()), -1);
  EXPECT_EQ(extractor(dir_.path("missing.qpk")).CountFiles(), -1);
  EXPECT_EQ(extractor(dir_.path("missing.qpk")).Extract(), -1);
}

// Only files, folders and links: a device node (one with /dev/mem's
// numbers among them), a FIFO or a socket anywhere in a package refuses
// the whole package before any entry is written.
TEST_F(ExtractorTest, DeviceNodesFifosAndSocketsRefuseThePackageBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    const char* format;
    Entry node;
  };
  const std::vector<Case> cases = {
      {"a character device with /dev/mem's numbers", "tar", Node("bin/mem", "chardev", 1, 1)},
      {"a block device", "tar", Node("disk", "blockdev", 8, 0)},
      {"a FIFO", "tgz", Node("conf/pipe", "fifo")},
      {"a zip character device", "zip", Node("mem", "chardev")},
      {"a zip socket", "zip", Node("sock", "socket")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(target());
    fs::create_directories(target());
    progress_.clear();
    // The node comes third, so a check made only while writing would leave INFO and
    // bin/larkspan-ui behind.
    ASSERT_TRUE(MakePackage(package(c.format), c.format,
                            {File("INFO", "i"), File("bin/larkspan-ui", "x"), c.node, File("after", "a")}));

    EXPECT_EQ(extractor(package(c.format)).Extract(), -1);

    EXPECT_EQ(ListTree(target()), std::set<std::string>{}) << "nothing is written";
    EXPECT_TRUE(progress_.empty());
  }
}

// Permissions are not restored: the set-user-id, set-group-id and sticky
// bits of a package's files and folders never reach the disk, and a
// program stays executable.
TEST_F(ExtractorTest, SetIdAndStickyBitsAreDropped) {
  Entry sticky_dir = Dir("shared");
  // Set-group-id (02000) and sticky (01000) on top of 0777. Extract masks the mode with 0777, so
  // 03777 becomes 0777 and a file's 04755 becomes 0755.
  sticky_dir.mode = 03777;
  ASSERT_TRUE(MakePackage(package("tar"), "tar",
                          {FileWithMode("bin/setuid", "x", 04755), FileWithMode("bin/setgid", "x", 02755),
                           FileWithMode("bin/sticky", "x", 01755), sticky_dir}));

  ASSERT_EQ(extractor(package("tar")).Extract(), 0);

  for (const char* name : {"bin/setuid", "bin/setgid", "bin/sticky", "shared"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(lstat((target() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_ISVTX), 0u);
    // Just the owner's execute bit is checked, as the umask may take away those of group and
    // others.
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
  }
}

// A small package that expands beyond the free space of the target's
// volume, or whose index states more than any package of ours may hold,
// is refused before an entry is written: the volume is never filled.
TEST_F(ExtractorTest, APackageThatExpandsBeyondTheFreeSpaceOrTheCeilingWritesNothing) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "mounting a small volume needs root");
  platform::testing::PrivateTmpfs volume;
  LARKSPAN_REQUIRE_PEER(volume.Mount(dir_.path(), 16 << 20), "cannot mount a tmpfs");
  struct Case {
    const char* name;
    const char* format;
    std::vector<Entry> entries;
    bool on_small_volume;
  };
  // A 64-bit type, because 64 * 1024 * kMiB is 68719476736 and would overflow a 32-bit int.
  const int64_t kMiB = 1 << 20;
  // The seventeen files of 1 MiB would each fit alone. Together they need 17825792 bytes against a
  // volume of 16777216, so the sum has to be compared. The 64 GiB header passes the 4 GiB ceiling
  // on its stated size, before the free space is looked at, and so needs no small volume.
  const std::vector<Case> cases = {
      {"64 MiB of zeros in a gzip tar, 16 MiB free", "tgz", {File("INFO", "i"), Zeros("data/blob", 64 * kMiB)}, true},
      {"64 MiB of zeros in a zip, 16 MiB free", "zip", {File("INFO", "i"), Zeros("blob", 64 * kMiB)}, true},
      {"many files of 1 MiB, 16 MiB free", "tgz",
       {Zeros("a", kMiB), Zeros("b", kMiB), Zeros("c", kMiB), Zeros("d", kMiB), Zeros("e", kMiB), Zeros("f", kMiB),
        Zeros("g", kMiB), Zeros("h", kMiB), Zeros("i", kMiB), Zeros("j", kMiB), Zeros("k", kMiB), Zeros("l", kMiB),
        Zeros("m", kMiB), Zeros("n", kMiB), Zeros("o", kMiB), Zeros("p", kMiB), Zeros("q", kMiB)},
       true},
      {"a header stating 64 GiB", "tgz", {File("INFO", "i"), Truncated("huge", 64 * 1024 * kMiB, 2 * kMiB)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder inside the volume, since the loop removes and remakes it for each case, which
    // cannot be done to a mount point.
    const std::string folder = c.on_small_volume ? volume.path() + "/app" : target();
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_TRUE(MakePackage(package(c.format), c.format, c.entries));
    const Extractor bomb{QString::fromStdString(folder), QString::fromStdString(package(c.format))};

    EXPECT_EQ(bomb.Extract(), -1);

    // Writing until the volume is full would also return -1. The empty folder, without even INFO,
    // shows that the refusal came first.
    EXPECT_EQ(ListTree(folder), std::set<std::string>{}) << "nothing is written";
  }
}

}  // namespace
