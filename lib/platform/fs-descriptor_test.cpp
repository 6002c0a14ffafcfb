/*
 * Checks the platform file calls against real files, mostly through tables of cases that pair a
 * call's result with the value wanted. The calls share one convention: zero or a positive count or
 * descriptor is success, and a negative errno value is failure. The tests move from plain
 * descriptors and background appends to how files are opened, how paths are made canonical, and
 * how entries are reached relative to an opened folder. Modes, flags and contents are read back
 * with direct system calls or standard streams, so that the calls under test do not vouch for
 * themselves.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/platform/async-file.h"
#include "lib/platform/fs.h"
#include "lib/testing/temp-dir.h"

namespace pf = platform;

namespace {

// The test framework builds a new fixture for each test, so every test has its own temporary
// folder and names can repeat between them.
class DescriptorTest : public ::testing::Test {
 protected:
  larkspan::testing::TempDir dir_{"fd"};
};

TEST_F(DescriptorTest, FailuresAreNegativeErrnoValues) {
  const std::string fresh = dir_.path("fresh");
  // Kept open to the end of the test: the read past the end and the impossible seek below both use
  // it.
  const int first = pf::OpenForReceiving(fresh, /*exclusive=*/true);
  ASSERT_GE(first, 0);
  struct stat st;
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a fresh temporary name is private";

  // /dev/full is the Linux device that fails writes with ENOSPC, which gives a full disk without
  // filling one. It exists already, so the open cannot be exclusive.
  const int full = pf::OpenForReceiving("/dev/full", false);
  ASSERT_GE(full, 0);
  struct Case {
    const char* name;
    int64_t got;
    int64_t want;
  };
  char byte = 'x';
  // The calls run while this table is built, from top to bottom; the loop after it only compares.
  // The second exclusive open therefore finds the name that the first one made.
  const Case cases[] = {
      {"open a missing file", pf::OpenForRead(dir_.path("missing")), -ENOENT},
      {"take a fresh name twice", pf::OpenForReceiving(fresh, true), -EEXIST},
      {"write to a full device", pf::WriteAllAt(full, &byte, 1, 0), -ENOSPC},
      {"append to a full device", pf::WriteAllFd(full, &byte, 1), -ENOSPC},
      {"read past the end", pf::ReadAt(first, &byte, 1, 100), 0},
      {"read a closed descriptor", pf::ReadFd(1 << 20, &byte, 1), -EBADF},
      {"seek beyond any offset", pf::SeekFd(first, UINT64_MAX), -EINVAL},
      {"close no descriptor", pf::CloseFd(-1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_TRUE(pf::IsDiskFull(-ENOSPC));
  EXPECT_TRUE(pf::IsDiskFull(-EDQUOT));
  EXPECT_FALSE(pf::IsDiskFull(ENOSPC)) << "results are negative";
  EXPECT_TRUE(pf::IsFileTooBig(-EFBIG));
  // Either sign gives the same text, so the function has to find the magnitude itself, which is
  // where INT_MIN in the next check needs care.
  EXPECT_EQ(pf::ErrorText(-ENOENT), pf::ErrorText(ENOENT));
  EXPECT_FALSE(pf::ErrorText(INT_MIN).empty()) << "no overflow on the one value without a positive form";
  EXPECT_EQ(pf::CloseFd(full), 0);
  EXPECT_EQ(pf::CloseFd(first), 0);
}

TEST_F(DescriptorTest, AsyncAppendsLandInOrderAtTheEnd) {
  const std::string path = dir_.path("out");
  const int fd = pf::CreateForAppend(path);
  ASSERT_GE(fd, 0);
  const std::string small(100, 'a');
  const std::string large(1 << 20, 'b');  // above the synchronous size: the writer thread takes it
  pf::AsyncAppend append;
  EXPECT_EQ(append.Wait(), 0) << "nothing pending";
  ASSERT_EQ(append.Start(fd, small.data(), small.size()), 0);
  EXPECT_EQ(append.Wait(), static_cast<long>(small.size()));
  ASSERT_EQ(append.Start(fd, large.data(), large.size()), 0);
  EXPECT_TRUE(append.IsPending());
  EXPECT_EQ(append.Wait(), static_cast<long>(large.size()));
  // A bad descriptor is reported by Start itself, with no Wait needed. The size check that follows
  // shows the file holds the two earlier appends and nothing else.
  EXPECT_EQ(append.Start(-1, small.data(), small.size()), -EBADF);
  EXPECT_EQ(pf::SizeOfFd(fd), static_cast<int64_t>(small.size() + large.size()));
  ASSERT_EQ(pf::CloseFd(fd), 0);

  const int in = pf::OpenForRead(path);
  ASSERT_GE(in, 0);
  char head[2] = {};
  // Reads across the seam of the two appends: offset 99 is the last 'a' of the 100 and offset 100
  // the first 'b', so "ab" proves the order and the absence of a gap.
  EXPECT_EQ(pf::ReadAt(in, head, 2, small.size() - 1), 2);
  EXPECT_EQ(std::string(head, 2), "ab");
  EXPECT_EQ(pf::CloseFd(in), 0);
}

// The canonical form of a path resolves every link but the last component,
// as realpath(3) of its folder does, for folders reached through links and
// for names that do not exist; a folder that cannot be resolved is an error.
// CreateForAppend leaves every kind of file empty and appends after what it
// writes, whether it made the file, found it empty or found bytes in it; a
// folder or a missing parent folder is an error.
TEST_F(DescriptorTest, CreateForAppendStartsEveryFileEmpty) {
  struct Case {
    const char* name;
    const char* before;  // null: no file
  };
  const Case cases[] = {{"missing", nullptr}, {"empty", ""}, {"holds bytes", "old contents that must go"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(std::string("append-") + c.name);
    // The unnamed stream closes at the end of this statement, so the old bytes are in the file
    // before CreateForAppend opens it.
    if (c.before != nullptr) std::ofstream(path, std::ios::binary) << c.before;
    const int fd = pf::CreateForAppend(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pf::SizeOfFd(fd), 0);
    ASSERT_EQ(write(fd, "new", 3), 3);
    // Moves the offset back to the start on purpose. Without append mode the next write would give
    // "+ew"; with it the file reads "new+".
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    ASSERT_EQ(write(fd, "+", 1), 1) << "appends land at the end wherever the offset stands";
    EXPECT_EQ(pf::CloseFd(fd), 0);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "new+");
  }
  EXPECT_EQ(pf::CreateForAppend(dir_.path("")), -EISDIR);
  EXPECT_EQ(pf::CreateForAppend(dir_.path("no-such-folder/file")), -ENOENT);
}

// The opens for reading are non-blocking only while they open: the
// descriptor handed out reads as usual, read-only, and a FIFO without a
// writer is refused (or opened) at once rather than waited for.
TEST_F(DescriptorTest, ReadOpensHandOutBlockingReadOnlyDescriptors) {
  const std::string path = dir_.path("plain");
  std::ofstream(path, std::ios::binary) << "bytes";
  const std::string fifo = dir_.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pf::FileHandle handle;
  struct Case {
    const char* name;
    int fd;
  };
  // A failed OpenRegularForRead becomes -1 here, so the loop's descriptor check catches it like a
  // failed OpenForRead.
  const Case cases[] = {
      {"OpenForRead", pf::OpenForRead(path)},
      {"OpenRegularForRead", handle.OpenRegularForRead(path) == 0 ? handle.fd() : -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GE(c.fd, 0);
    const int flags = fcntl(c.fd, F_GETFL);
    EXPECT_EQ(flags & O_NONBLOCK, 0);
    // The access mode is a field and not a flag bit, and O_RDONLY is zero on Linux, so it has to
    // be masked out and compared as a whole.
    EXPECT_EQ(flags & O_ACCMODE, O_RDONLY);
    char buffer[8];
    // Asks for 8 bytes and gets the 5 that "bytes" holds.
    EXPECT_EQ(pread(c.fd, buffer, sizeof buffer, 0), 5);
  }
  // Only the bare descriptor is closed by hand; the other one belongs to handle.
  EXPECT_EQ(pf::CloseFd(cases[0].fd), 0);
  pf::FileHandle fifo_handle;
  // The two opens differ on a FIFO: this one accepts regular files only, while OpenForRead below
  // hands out a descriptor. An ordinary blocking open would hang here, as nobody writes.
  EXPECT_EQ(fifo_handle.OpenRegularForRead(fifo), -EINVAL);
  const int fifo_fd = pf::OpenForRead(fifo);
  ASSERT_GE(fifo_fd, 0) << "opened without waiting for a writer";
  EXPECT_EQ(pf::CloseFd(fifo_fd), 0);
}

TEST_F(DescriptorTest, CanonicalPathResolvesTheFolderButNotTheLastLink) {
  namespace stdfs = std::filesystem;
  // The temporary folder may itself lie behind a link, so its resolved path is used as the prefix;
  // otherwise the wanted paths could differ from correct results.
  const std::string real = stdfs::canonical(dir_.path()).string();
  stdfs::create_directories(real + "/a/b");
  stdfs::create_directory_symlink(real + "/a", real + "/to-a");
  stdfs::create_symlink(real + "/a/b", real + "/a/last-link");
  { std::ofstream(real + "/a/file") << "x"; }
  struct Case {
    const char* name;
    std::string path;
    int want_rc;
    std::string want;
  };
  // In to-a/last-link the folder part to-a becomes a, while last-link stays although it points to
  // a/b. A last ".." is no name to keep, so a/b/.. comes out as a.
  const Case cases[] = {
      {"a plain file", real + "/a/file", 0, real + "/a/file"},
      {"a folder reached through a link", real + "/to-a/b", 0, real + "/a/b"},
      {"a link in the last place stays a link", real + "/to-a/last-link", 0, real + "/a/last-link"},
      {"a missing name in an existing folder", real + "/to-a/nothing", 0, real + "/a/nothing"},
      {"trailing slashes and a dot folder", real + "/a/./b//", 0, real + "/a/b"},
      {"a parent step in the last place", real + "/a/b/..", 0, real + "/a"},
      {"a missing folder", real + "/none/x", -ENOENT, ""},
      {"a file as the folder", real + "/a/file/x", -ENOTDIR, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting text makes a success that wrote nothing fail the comparison. After a failure
    // only the return code is checked.
    std::string out = "untouched";
    EXPECT_EQ(pf::CanonicalPathNoFollow(c.path, &out), c.want_rc);
    if (c.want_rc == 0) EXPECT_EQ(out, c.want);
  }
}

// What the updater relies on when it copies a download into a folder of
// its own and runs it: nothing relative to an opened folder follows a link,
// waits on a FIFO or takes its mode from the umask.
TEST_F(DescriptorTest, EntriesOfAnOpenedFolderAreNeverReachedThroughALink) {
  namespace stdfs = std::filesystem;
  const std::string real = stdfs::canonical(dir_.path()).string();
  { std::ofstream(real + "/file") << "bytes"; }
  { std::ofstream(real + "/elsewhere") << "not to be touched"; }
  stdfs::create_symlink(real + "/elsewhere", real + "/link");
  stdfs::create_symlink(real + "/missing-target", real + "/dangling");
  stdfs::create_directories(real + "/folder");
  ASSERT_EQ(mkfifo((real + "/fifo").c_str(), 0600), 0);
  pf::FolderHandle folder;
  ASSERT_EQ(folder.OpenNoFollow(real), 0);

  struct ReadCase {
    const char* name;
    std::string entry;
    int want;
  };
  // An entry must be one plain name: "..", and anything with a slash, is refused with -EINVAL. A
  // link gives -ELOOP even though its target is a readable file.
  const ReadCase reads[] = {
      {"a regular file", "file", 0},
      {"a link to a file", "link", -ELOOP},
      {"a FIFO, without waiting for a writer", "fifo", -EINVAL},
      {"a folder", "folder", -EINVAL},
      {"a missing entry", "none", -ENOENT},
      {"a parent step", "..", -EINVAL},
      {"a path of two components", "folder/x", -EINVAL},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(c.name);
    pf::FileHandle file;
    EXPECT_EQ(folder.OpenFileForReadNoFollow(c.entry, &file), c.want);
    EXPECT_EQ(file.IsOpen(), c.want == 0);
  }

  // Created with exactly the mode asked for, under a umask that would
  // narrow it and one that would widen nothing.
  for (mode_t mask : {mode_t{0}, mode_t{077}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is changed only around the two creating calls
    // and restored before a failing assertion could leave the test.
    const mode_t old_mask = umask(mask);
    std::string child;
    const int made = folder.MakeFreshChild("run-", 0700, &child);
    pf::FileHandle created;
    // The mask is printed in decimal, giving new-0, new-63 and new-191, so each round creates an
    // entry of its own.
    const std::string entry = "new-" + std::to_string(mask);
    const int rc = folder.CreateFileExclusive(entry, 0700, &created);
    umask(old_mask);
    ASSERT_EQ(made, 0);
    EXPECT_EQ(child.rfind("run-", 0), 0u);
    // Four characters of "run-" and six that the call adds.
    EXPECT_EQ(child.size(), 10u);
    struct stat st;
    ASSERT_EQ(lstat((real + "/" + child).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Under mask 0277 a plain create would give 0700 & ~0277 = 0500, so 0700 here shows the mode
    // was not left to the umask. The wider 07777 also rules out stray setuid, setgid or sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(created.IsOpen());
    ASSERT_EQ(created.WriteAll("x", 1), 0);
    ASSERT_EQ(lstat((real + "/" + entry).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  std::string first, second;
  ASSERT_EQ(folder.MakeFreshChild("run-", 0700, &first), 0);
  ASSERT_EQ(folder.MakeFreshChild("run-", 0700, &second), 0);
  EXPECT_NE(first, second);
  // The prefix has to stay within a single name, so one with a slash is refused.
  EXPECT_EQ(folder.MakeFreshChild("a/b", 0700, &first), -EINVAL);

  struct CreateCase {
    const char* name;
    std::string entry;
    int want;
  };
  const CreateCase creates[] = {
      {"an existing file", "file", -EEXIST},
      {"a link to a file", "link", -EEXIST},
      {"a link to nothing, whose target it would make", "dangling", -EEXIST},
      {"a parent step", "..", -EINVAL},
  };
  for (const CreateCase& c : creates) {
    SCOPED_TRACE(c.name);
    pf::FileHandle file;
    EXPECT_EQ(folder.CreateFileExclusive(c.entry, 0600, &file), c.want);
    EXPECT_FALSE(file.IsOpen());
  }
  // The exclusive create on the dangling link must not have made the file the link points to.
  EXPECT_FALSE(stdfs::exists(real + "/missing-target"));

  // A link is removed as a link.
  EXPECT_EQ(folder.RemoveFile("link"), 0);
  // symlink_status looks at the link itself. A plain exists() would follow it and find elsewhere,
  // which is still there, as the next check confirms.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(real + "/link")));
  std::ifstream kept(real + "/elsewhere");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not to be touched");
  EXPECT_EQ(folder.RemoveFile("none"), -ENOENT);
}

}  // namespace
