/*
 * Runs the FS functions against real files and compares their results, and what is left on disk,
 * with what the standard library and plain system calls report. Tests that touch the disk share a
 * fixture that makes a fresh folder, builds paths below it and writes and reads files without the
 * FS layer, so that a fault there cannot hide itself. Most tests walk a table of named cases.
 * Those that need a lease holder or a mount of their own fork a child, which answers through a
 * pipe or its exit code. Where the system does not permit the setup, the test is skipped.
 */
#include "lib/file/file-op.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/testing/loop-volume.h"
#include "lib/testing/temp-dir.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder below the system's temporary folder, removed afterwards
// (std::filesystem::remove_all does not follow links).
class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.emplace("file-op");
    root_ = dir_->path();
  }
  void TearDown() override {
    std::error_code ec;
    // Entries of a folder can be deleted only with write and search permission on it, so the
    // owner's bits are added back before the removal. The error_code form keeps a failure here
    // from throwing out of the teardown.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    dir_.reset();
  }

  std::string P(const std::string& rel) const { return root_ + "/" + rel; }

  // Makes the missing folders of the path first and truncates a file that already exists. The
  // stream closes on return, so the bytes are with the system before the next call looks at the
  // file.
  void Write(const std::string& rel, const std::string& body) {
    fs::create_directories(fs::path(P(rel)).parent_path());
    std::ofstream out(P(rel), std::ios::binary);
    out << body;
  }

  // Takes a full path, where Write takes one relative to the root. A file that cannot be opened
  // reads as an empty string, so comparing with a non-empty text also proves that the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::optional<larkspan::testing::TempDir> dir_;
  std::string root_;
};

TEST(FilePathNames, ParentBaseAndAncestry) {
  struct Case {
    const char* name;
    const char* path;
    const char* parent;
    const char* base;
  };
  // A trailing separator is not stripped: "/a/" splits at its last slash into "/a" and an empty
  // base. In "/x" the separator is the first byte, so the parent stays "/" and does not become
  // empty.
  const Case kCases[] = {
      {"name without separator", "file.txt", "/", "file.txt"},
      {"slash then a name", "/x", "/", "x"},
      {"trailing separator gives empty base", "/a/", "/a", ""},
      {"nested path", "/home/u/docs/a.txt", "/home/u/docs", "a.txt"},
      {"backslash counts as separator", "C:\\a\\b", "C:\\a", "b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(FSParentPath(c.path).c_str_utf8(), c.parent);
    EXPECT_STREQ(FSBaseName(c.path).c_str_utf8(), c.base);
  }

  struct Ancestry {
    const char* name;
    const char* parent;
    const char* child;
    bool want;
  };
  // A bare prefix test would accept "/ab" as a child of "/a"; the match has to end at a separator.
  // A parent written "/a/" does not match even its own child "/a/b", so a caller drops the
  // trailing slash first.
  const Ancestry kAncestry[] = {
      {"a name that only begins like the parent", "/a", "/ab", false},
      {"the folder itself", "/a", "/a", true},
      {"a real child", "/a", "/a/b", true},
      {"a parent with a trailing slash", "/a/", "/a/b", false},
      {"a shorter child", "/a/b", "/a", false},
  };
  for (const Ancestry& c : kAncestry) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FSIsParentFolder(c.parent, c.child), c.want);
  }
}

TEST_F(TempTree, StatReportsKindsWithoutFollowingLinks) {
  Write("dir/file.txt", "12345");
  fs::create_symlink(P("dir"), P("link-to-dir"));
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    bool exists;
    FILE_TYPE type;
    uint64_t size;
  };
  // Links are followed in the middle of a path but not in its last place: "link-to-dir" is
  // reported as a link, while "link-to-dir/file.txt" reaches the 5-byte file. A missing folder on
  // the way counts as a missing path, not as a failure.
  const Case kCases[] = {
      {"missing path is not an error", P("nothing"), false, FT_ERR, 0},
      {"missing folder on the way", P("nothing/deeper"), false, FT_ERR, 0},
      {"regular file", P("dir/file.txt"), true, FT_FILE, 5},
      {"folder given with trailing slash", P("dir/"), true, FT_DIR, 0},
      {"link to a folder is a link", P("link-to-dir"), true, FT_SLINK, 0},
      {"FIFO", P("pipe"), true, FT_FIFO, 0},
      {"file inside a linked folder", P("link-to-dir/file.txt"), true, FT_FILE, 5},
  };
  // FSStat gives the real path; FSStatAsGiven the path as given, and the
  // same answer otherwise.
  for (const bool as_given : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (as_given ? ", as given" : ", resolved"));
      FILE_INFO info;
      ASSERT_EQ(as_given ? FSStatAsGiven(c.path, &info, true) : FSStat(c.path, &info, true), 0);
      EXPECT_EQ(info.isExist, c.exists);
      // For a missing path the other fields stay as they were, so there is nothing more to
      // compare.
      if (!c.exists) continue;
      EXPECT_EQ(info.type, c.type);
      // The size the system gives for a folder or link depends on the file system, so the 0 in
      // those rows is only a filler.
      if (c.type == FT_FILE) {
        EXPECT_EQ(info.size, c.size);
      }
      std::string want = c.path;
      while (want.size() > 1 && want.back() == '/') want.pop_back();
      // Resolves the parent folder alone and puts the last name back, which keeps a link in the
      // last place unresolved. For "link-to-dir/file.txt" this gives "dir/file.txt" below the real
      // root, while the as-given form keeps "link-to-dir/file.txt".
      const std::string resolved =
          fs::canonical(fs::path(want).parent_path()).string() + "/" + fs::path(want).filename().string();
      EXPECT_EQ(std::string(info.path.c_str_utf8()), as_given ? want : resolved);
      EXPECT_EQ(std::string(info.name.c_str_utf8()), fs::path(want).filename().string());
    }
  }
  // A last name "." or ".." names a folder relation: both resolve it.
  for (const bool as_given : {false, true}) {
    FILE_INFO info;
    ASSERT_EQ(as_given ? FSStatAsGiven(P("dir/.."), &info, true) : FSStat(P("dir/.."), &info, true), 0);
    ASSERT_TRUE(info.isExist);
    // "dir" lies directly in the test's root, so "dir/.." must come out as the root's canonical
    // path in both forms, with no ".." left in it.
    EXPECT_EQ(std::string(info.path.c_str_utf8()), fs::canonical(P("")).string()) << as_given;
  }
}

TEST_F(TempTree, ListingOfEmptyFolderGivesDotEntriesThenEnd) {
  fs::create_directory(P("empty"));
  Write("full/a.txt", "abc");
  // The target is relative to the link's own folder and does exist, so a listing that followed
  // links would report "l" as a regular file.
  fs::create_symlink("a.txt", P("full/l"));
  struct Case {
    const char* name;
    std::string folder;
    std::vector<std::string> want;  // sorted
  };
  const Case kCases[] = {
      {"empty folder", P("empty"), {".", ".."}},
      {"file and link", P("full"), {".", "..", "a.txt", "l"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DIR_HANDLE h;
    // Bit 0 of the flag asks for times and sizes; the size check on "a.txt" below depends on it.
    ASSERT_EQ(FSOpenDir(c.folder, 1, &h), 0);
    std::vector<std::string> got;
    DIR_ENTRY e;
    int rc;
    // Both the end (0) and an error (-1) stop the loop, so the last result is kept and checked
    // afterwards; otherwise a listing cut short by an error could pass as complete.
    while ((rc = FSReadDir(&h, &e)) == 1) {
      got.push_back(e.name.c_str_utf8());
      if (got.back() == "a.txt") {
        EXPECT_EQ(e.type, FT_FILE);
        EXPECT_EQ(e.size, 3u);
      }
      if (got.back() == "l") {
        EXPECT_EQ(e.type, FT_SLINK);
      }
    }
    EXPECT_EQ(rc, 0);
    // The system returns entries in no fixed order, so they are sorted to match the expected
    // lists.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(FSCloseDir(&h), 0);
  }
  DIR_HANDLE missing;
  // Opening a missing folder succeeds because the search starts only with the first read, which is
  // where the error appears.
  ASSERT_EQ(FSOpenDir(P("no-such"), 0, &missing), 0);
  DIR_ENTRY e;
  EXPECT_EQ(FSReadDir(&missing, &e), -1);
}

// Each case builds its own tree, runs one operation and checks what is left.
TEST_F(TempTree, FileOperationsOnRealTree) {
  struct Case {
    const char* name;
    // The ASSERT macros return from the enclosing function, so inside one of these lambdas they
    // end that lambda only; the loop still goes on to the case's next step.
    std::function<void()> build;
    std::function<int()> run;
    int want;
    std::function<void()> check;
  };
  const std::string outside = P("outside");
  // The cases run in this order in one shared root, so their names must not collide by accident.
  // The case of the link itself relies on "outside/keep.txt", which the tree removal before it
  // created and had to spare; moving or dropping that earlier case breaks the later one.
  const Case kCases[] = {
      {"remove of a missing path is success", [] {}, [&] { return FSRemove(P("ghost"), false); }, 0, [] {}},
      {"remove of a file", [&] { Write("f.txt", "x"); }, [&] { return FSRemove(P("f.txt"), false); }, 0,
       [&] { EXPECT_FALSE(fs::exists(P("f.txt"))); }},
      {"tree removal through a link spares the link's target",
       [&] {
         Write("outside/keep.txt", "precious");
         Write("tree/sub/a.txt", "a");
         // One link to a folder deep in the tree and one to a file at its top: a removal that
         // followed either would reach "outside", which is not part of the tree.
         fs::create_directory_symlink(outside, P("tree/sub/link-to-outside"));
         fs::create_symlink(outside + "/keep.txt", P("tree/file-link"));
       },
       [&] { return FSRemove(P("tree"), false); }, 0,
       [&] {
         EXPECT_FALSE(fs::exists(fs::symlink_status(P("tree"))));
         EXPECT_EQ(Read(outside + "/keep.txt"), "precious");
       }},
      {"a link itself is not removed as a tree", [&] { fs::create_directory_symlink(P("outside"), P("top-link")); },
       [&] { return FSRemove(P("top-link"), false); }, -1,
       [&] {
         // symlink_status looks at the link itself; plain status would follow it and report the
         // folder behind it.
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P("top-link"))));
         EXPECT_EQ(Read(outside + "/keep.txt"), "precious");
       }},
      {"tree with a FIFO is removed without opening it",
       [&] {
         Write("ftree/a", "a");
         ASSERT_EQ(mkfifo(P("ftree/pipe").c_str(), 0600), 0);
       },
       [&] { return FSRemove(P("ftree"), false); }, 0, [&] { EXPECT_FALSE(fs::exists(P("ftree"))); }},
      {"rename onto an existing file replaces it",
       [&] {
         Write("from.txt", "new");
         Write("to.txt", "old");
       },
       [&] { return FSRename(P("from.txt"), P("to.txt"), true); }, 0,
       [&] {
         EXPECT_EQ(Read(P("to.txt")), "new");
         EXPECT_FALSE(fs::exists(P("from.txt")));
       }},
      {"rename of a missing source", [] {}, [&] { return FSRename(P("ghost"), P("x"), false); }, -1, [] {}},
      {"rename to a name that is too long", [&] { Write("short.txt", "s"); },
       [&] { return FSRename(P("short.txt"), P(std::string(300, 'n')), false); }, FS_ERR_NAME_TOO_LONG,
       [&] { EXPECT_TRUE(fs::exists(P("short.txt"))); }},
      {"no-replace rename to a free name moves",
       [&] { Write("nr-from.txt", "new"); },
       [&] { return FSRenameNoReplace(P("nr-from.txt"), P("nr-to.txt")); }, 0,
       [&] {
         EXPECT_EQ(Read(P("nr-to.txt")), "new");
         EXPECT_FALSE(fs::exists(P("nr-from.txt")));
       }},
      {"no-replace rename to a taken name keeps both",
       [&] {
         Write("nr-a.txt", "new");
         Write("nr-b.txt", "the user's");
       },
       [&] { return FSRenameNoReplace(P("nr-a.txt"), P("nr-b.txt")); }, FS_ERR_TARGET_EXISTS,
       [&] {
         EXPECT_EQ(Read(P("nr-a.txt")), "new");
         EXPECT_EQ(Read(P("nr-b.txt")), "the user's");
       }},
      {"no-replace rename onto a dangling link keeps the link",
       [&] {
         Write("nr-c.txt", "new");
         // The link's target does not exist, so a check that follows links would call the name
         // free and the move would destroy the link. The name counts as taken by the link itself.
         fs::create_symlink(P("nowhere"), P("nr-link"));
       },
       [&] { return FSRenameNoReplace(P("nr-c.txt"), P("nr-link")); }, FS_ERR_TARGET_EXISTS,
       [&] { EXPECT_TRUE(fs::is_symlink(fs::symlink_status(P("nr-link")))); }},
      {"no-replace rename of a missing source", [] {}, [&] { return FSRenameNoReplace(P("ghost"), P("x")); }, -1,
       [] {}},
      {"no-replace rename to a name that is too long", [&] { Write("nr-short.txt", "s"); },
       [&] { return FSRenameNoReplace(P("nr-short.txt"), P(std::string(300, 'n'))); }, FS_ERR_NAME_TOO_LONG,
       [&] { EXPECT_TRUE(fs::exists(P("nr-short.txt"))); }},
      {"rename of a folder onto a non-empty folder keeps both",
       [&] {
         // Both folders have contents because the system's rename does replace an empty target
         // folder; only a non-empty one makes it fail.
         Write("d1/a", "1");
         Write("d2/b", "2");
       },
       [&] { return FSRename(P("d1"), P("d2"), false); }, -1,
       [&] {
         EXPECT_EQ(Read(P("d1/a")), "1");
         EXPECT_EQ(Read(P("d2/b")), "2");
       }},
      {"folders from a root are made in order", [&] { fs::create_directory(P("r")); },
       [&] { return FSMKDirFromRoot(P("r/b/c"), P("r")); }, 0,
       [&] { EXPECT_TRUE(fs::is_directory(P("r/b/c"))); }},
      {"no root starts at the file-system root", [] {}, [&] { return FSMKDirFromRoot(P("fr/a/b"), ""); }, 0,
       [&] { EXPECT_TRUE(fs::is_directory(P("fr/a/b"))); }},
      {"a target without any root", [] {}, [&] { return FSMKDirFromRoot("plain", ""); }, -1, [] {}},
      {"a root that is not a parent", [] {}, [&] { return FSMKDirFromRoot(P("x/y"), P("other")); }, -1, [] {}},
      {"one folder where a file has the name fails", [&] { Write("taken", "file"); },
       [&] { return FSMKDir(P("taken"), false); }, -1, [&] { EXPECT_EQ(Read(P("taken")), "file"); }},
      {"one folder that exists is success", [&] { fs::create_directory(P("exists")); },
       [&] { return FSMKDir(P("exists"), false); }, 0, [] {}},
      {"a chain whose last part is a file fails", [&] { Write("chain/file", "keep"); },
       [&] { return FSMKDirP(P("chain/file"), nullptr, false); }, -1,
       [&] { EXPECT_EQ(Read(P("chain/file")), "keep"); }},
      {"a chain through a FIFO fails", [&] { ASSERT_EQ(mkfifo(P("fifo-in-chain").c_str(), 0600), 0); },
       [&] { return FSMKDirP(P("fifo-in-chain/x"), nullptr, false); }, -1, [] {}},
      {"a chain is made whole", [] {}, [&] { return FSMKDir(P("m/n/o"), true); }, 0,
       [&] { EXPECT_TRUE(fs::is_directory(P("m/n/o"))); }},
      {"copy keeps content and permission bits",
       [&] {
         Write("src.bin", std::string(100000, 'z'));
         // Sets exact bits, so the expected mode of the copy does not depend on the umask of the
         // run.
         fs::permissions(P("src.bin"), fs::perms::owner_read | fs::perms::owner_write);
       },
       [&] { return FSCopy(P("src.bin"), P("dst.bin"), false); }, 0,
       [&] {
         EXPECT_EQ(Read(P("dst.bin")), std::string(100000, 'z'));
         EXPECT_EQ(fs::status(P("dst.bin")).permissions() & fs::perms::all,
                   fs::perms::owner_read | fs::perms::owner_write);
         EXPECT_TRUE(fs::exists(P("src.bin")));
       }},
      {"copy of a file larger than one copy call keeps every byte in its place",
       [&] {
         std::string big(40u << 20, '\0');
         // Stamps each 4096-byte block of the 40 MiB with its own offset, 10240 different blocks
         // in all. A block copied twice, left out or put in the wrong place then changes the
         // content, which a file of equal bytes would not show. The check compares with
         // EXPECT_TRUE so that a failure does not print both files.
         for (size_t i = 0; i < big.size(); i += 4096) std::memcpy(&big[i], &i, sizeof i);
         Write("big-src", big);
       },
       [&] { return FSCopy(P("big-src"), P("big-dst"), false); }, 0,
       [&] { EXPECT_TRUE(Read(P("big-dst")) == Read(P("big-src"))); }},
      {"move by copy removes the source",
       [&] {
         Write("mv-src", "moved");
         Write("mv-dst", "old");
       },
       [&] { return FSCopy(P("mv-src"), P("mv-dst"), true); }, 0,
       [&] {
         EXPECT_EQ(Read(P("mv-dst")), "moved");
         EXPECT_FALSE(fs::exists(P("mv-src")));
       }},
      {"copy of a file onto itself with delete keeps it", [&] { Write("self", "only copy"); },
       [&] { return FSCopy(P("self"), P("self"), true); }, -1, [&] { EXPECT_EQ(Read(P("self")), "only copy"); }},
      {"copy from a FIFO is refused without waiting for a writer",
       [&] { ASSERT_EQ(mkfifo(P("src-fifo").c_str(), 0600), 0); },
       [&] { return FSCopy(P("src-fifo"), P("from-fifo"), false); }, -1,
       [&] { EXPECT_FALSE(fs::exists(P("from-fifo"))); }},
      {"copy to a name near the length limit", [&] { Write("long-src", "l"); },
       [&] { return FSCopy(P("long-src"), P(std::string(250, 'n')), false); }, 0,
       [&] { EXPECT_EQ(Read(P(std::string(250, 'n'))), "l"); }},
      {"copy from a missing source", [] {}, [&] { return FSCopy(P("ghost"), P("dst2"), false); }, -1,
       [&] { EXPECT_FALSE(fs::exists(P("dst2"))); }},
      {"copy into a missing folder leaves the source", [&] { Write("lonely", "l"); },
       [&] { return FSCopy(P("lonely"), P("no-dir/x"), true); }, -1, [&] { EXPECT_TRUE(fs::exists(P("lonely"))); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.build();
    // A wrong result does not stop the case: its check still runs and shows what the operation did
    // to the disk.
    EXPECT_EQ(c.run(), c.want);
    c.check();
  }
  // No copy left a half-written sibling behind.
  for (const auto& e : fs::directory_iterator(root_)) {
    // Runs after the whole table, so it covers failed and successful copies alike. The copy to a
    // 250-byte name matters here too: with the usual limit of 255 bytes, adding the 7 bytes of
    // ".lkcopy" to the full name would give 257 and could not be created.
    EXPECT_EQ(e.path().string().find(".lkcopy"), std::string::npos) << e.path();
  }
}

TEST_F(TempTree, TempFilesAreFreshAndPrivate) {
  std::vector<std::string> made;
  // The files are all left in place, so each new name has to differ from those that already exist.
  for (int i = 0; i < 20; ++i) {
    ustring path;
    ASSERT_EQ(FSMktemp(root_, &path), 0);
    made.push_back(path.c_str_utf8());
    EXPECT_EQ(FSParentPath(path), ustring(root_));
    EXPECT_EQ(fs::file_size(made.back()), 0u);
    EXPECT_EQ(fs::status(made.back()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
  std::sort(made.begin(), made.end());
  // In the sorted list equal names would be neighbours, so finding no equal pair proves that all
  // 20 differ.
  EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());

  ustring name;
  ASSERT_EQ(FSCreateTempPath(root_, &name), 0);
  // Only a name is returned and nothing holds it: another program could take it before the caller
  // creates the file. FSMktemp is the call that reserves one.
  EXPECT_FALSE(fs::exists(name.c_str_utf8()));

  ustring none;
  EXPECT_EQ(FSMktemp(P("no/such/folder"), &none), -1);
}

TEST_F(TempTree, ModifiedTimeIsSetOnTheLinkItself) {
  Write("timed", "t");
  fs::create_symlink(P("timed"), P("timed-link"));
  ASSERT_EQ(FSUTime(P("timed"), 0, 1000000000u), 0);
  FILE_INFO info;
  ASSERT_EQ(FSStat(P("timed"), &info), 0);
  EXPECT_EQ(info.mtime, 1000000000u);
  // A different time is given to the link, so if the call followed it the target would now read
  // 1200000000 instead of 1000000000.
  ASSERT_EQ(FSUTime(P("timed-link"), 0, 1200000000u), 0);
  ASSERT_EQ(FSStat(P("timed"), &info), 0);
  EXPECT_EQ(info.mtime, 1000000000u);
  EXPECT_EQ(FSUTime(P("ghost"), 0, 1), -1);
  // Only equal values are compared, since the answer for times one second apart depends on the
  // process-wide flag FSInit may have set.
  EXPECT_TRUE(FSTimeEqual(5, 5));
}

TEST_F(TempTree, LockedAndPermittedFollowOtherHolders) {
  Write("held", "h");
  int other = open(P("held").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(isFileLocked(P("held"), FS_ACCESS_READ));
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // An OFD lock belongs to the open file description, not to the process, so it conflicts with a
  // probe through another descriptor even here in one process. A classic F_SETLK lock would not,
  // and would need a second process. Start and length are 0, which covers the whole file.
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
  // An advisory lock stops no read: only writers must respect it.
  EXPECT_FALSE(isFileLocked(P("held"), FS_ACCESS_READ));
  EXPECT_TRUE(isFileLocked(P("held"), FS_ACCESS_WRITE | FS_ACCESS_DELETE));
  // Closing the only descriptor of that description releases the lock, so the next check needs no
  // explicit unlock.
  close(other);
  EXPECT_FALSE(isFileLocked(P("held"), FS_ACCESS_WRITE));
  EXPECT_TRUE(hasFilePermission(P("held"), FS_ACCESS_READ));
  EXPECT_EQ(ProbeForReading(P("held")), ReadProbe::kReadable);

  // Nobody has the FIFO open for writing, so a plain blocking open for reading would hang the test
  // at the next line. The probes have to answer without waiting.
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(isFileLocked(P("fifo"), FS_ACCESS_READ));
  EXPECT_TRUE(hasFilePermission(P("fifo"), FS_ACCESS_READ));
  EXPECT_EQ(ProbeForReading(P("fifo")), ReadProbe::kReadable);
  EXPECT_EQ(ProbeForReading(P("ghost")), ReadProbe::kReadable) << "the read that follows reports it";
}

// A write lease another process holds makes every open of the file by
// others wait until the holder lets go (or the system breaks the lease):
// the probe and OpenForRead answer at once instead, the file counted as
// locked, and both see it free again once the lease is gone.
TEST_F(TempTree, ALeaseHeldByAnotherProcessLocksEvenAReadWithoutWaiting) {
  Write("leased", "l");
  // The child reports through "ready" whether it got the lease; the parent ends the child by
  // closing its end of "release", which the child sees as end of file.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(ready[0]);
    // The child must drop its own copy of the write end, or its read of "release" would never see
    // end of file and the parent's waitpid would hang.
    close(release[1]);
    // The kernel signals the holder when its lease is to be broken.
    signal(SIGIO, SIG_IGN);
    const int fd = open(P("leased").c_str(), O_RDONLY);
    // The kernel grants a write lease only while nobody else has the file open, so the parent must
    // not open it before the answer arrives.
    const char ok = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    // Leaves without running destructors or the fixture's teardown, which would delete the folder
    // the parent still uses. The exit also closes the leased descriptor and so ends the lease.
    _exit(0);
  }
  // With the parent's copy closed, a child that dies before it writes makes the read below return
  // 0 and fail the test instead of blocking it.
  close(ready[1]);
  close(release[0]);
  char ok = '0';
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  if (ok != '1') {
    close(release[1]);
    waitpid(holder, nullptr, 0);
    GTEST_SKIP() << "no lease on this file system";
  }
  // Even a refused open makes the kernel start breaking the lease. The holder ignores the signal
  // and keeps the lease, so the checks up to its release all find it, provided they finish within
  // the system's lease-break time.
  EXPECT_TRUE(isFileLocked(P("leased"), FS_ACCESS_READ));
  EXPECT_EQ(platform::OpenForRead(P("leased")), -EAGAIN);
  EXPECT_TRUE(hasFilePermission(P("leased"), FS_ACCESS_READ)) << "held, yet permitted";
  EXPECT_EQ(ProbeForReading(P("leased")), ReadProbe::kLocked);
  close(release[1]);
  // Waiting for the exit guarantees that the lease is gone before the checks that expect a free
  // file.
  ASSERT_EQ(waitpid(holder, nullptr, 0), holder);
  close(ready[0]);
  EXPECT_FALSE(isFileLocked(P("leased"), FS_ACCESS_READ));
  EXPECT_EQ(ProbeForReading(P("leased")), ReadProbe::kReadable);
  const int fd = platform::OpenForRead(P("leased"));
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(read(fd, &byte, 1), 1) << "reads wait as usual once opened";
  EXPECT_EQ(byte, 'l');
  // The descriptor handed out must not carry O_NONBLOCK, or later reads by the caller could return
  // early instead of waiting.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

// The spelling check on both kinds of folder: a case-sensitive one where
// both spellings are entries of their own, and a FAT volume that folds case
// (through the FUSE driver where the kernel has none, which numbers each
// spelling as an inode of its own).
TEST_F(TempTree, CaseCheckFindsTheSpellingOnDisk) {
  Write("Both.txt", "1");
  Write("BOTH.TXT", "2");
  EXPECT_TRUE(IsFileExist(P("Both.txt"), true));
  EXPECT_TRUE(IsFileExist(P("BOTH.TXT"), true));
  // Neither entry is spelled this way, so the name does not exist although two others differ from
  // it only in case.
  EXPECT_FALSE(IsFileExist(P("both.txt"), true));

  platform::testing::LoopVolume fat;
  // The case-sensitive half above has already been checked when this skips.
  if (!fat.Mount(P("fat.img"), P("fat"), 8, "mkfs.vfat")) GTEST_SKIP() << "cannot mount a FAT volume here";
  const ustring upper = ustring(fat.mount_point() + "/Upper.txt");
  std::ofstream(fat.mount_point() + "/Upper.txt") << "u";
  EXPECT_TRUE(IsMSDOS(upper));
  EXPECT_TRUE(IsFileExist(upper, true));
  EXPECT_TRUE(IsFileExist(ustring(fat.mount_point() + "/upper.txt"), false)) << "the volume folds case";
  // The same spelling as in the line before, with the check switched on: the volume would open the
  // file, but the disk says "Upper.txt", so the path counts as missing.
  EXPECT_FALSE(IsFileExist(ustring(fat.mount_point() + "/upper.txt"), true));
  EXPECT_FALSE(IsFileExist(ustring(fat.mount_point() + "/UPPER.TXT"), true));
}

TEST_F(TempTree, VolumeChecksNeedAbsolutePaths) {
  EXPECT_EQ(FSInit("relative/path"), -1);
  EXPECT_EQ(FSInit(root_), 0);
  EXPECT_FALSE(IsMSDOS("relative"));
  EXPECT_FALSE(isMountPoint(root_));
  EXPECT_TRUE(IsFileExist("/", true));
  Write("Upper.txt", "u");
  EXPECT_TRUE(IsFileExist(P("Upper.txt"), true));
  EXPECT_FALSE(IsFileExist(P("upper.txt"), true));
  // Without the spelling check the answer is the same, because the temporary folder is expected to
  // be on a case-sensitive file system.
  EXPECT_FALSE(IsFileExist(P("upper.txt"), false));
  ASSERT_EQ(FSRemove(P("upper.txt"), false), 0) << "a name differing in case is missing: nothing removed";
  EXPECT_TRUE(fs::exists(P("Upper.txt")));
  EXPECT_FALSE(IsFileExist("", false));
  ustring real = root_ + "/./";
  ASSERT_EQ(FSGetRealPath(&real), 0);
  EXPECT_EQ(std::string(real.c_str_utf8()), fs::canonical(root_).string());
  ustring missing = P("no/such");
  EXPECT_EQ(FSGetRealPath(&missing), -1);
  // A failed call must leave the caller's path untouched, not empty or half resolved.
  EXPECT_EQ(std::string(missing.c_str_utf8()), P("no/such"));
}

// The desktop Trash: the item leaves its place, the Trash lists it, and its
// info file says where it came from.
TEST_F(TempTree, RecycledFileIsListedInTheTrash) {
  const std::string data = P("data");
  fs::create_directory(data);
  const char* old = std::getenv("XDG_DATA_HOME");
  // The text is copied before setenv, which may invalidate the pointer getenv returned. Afterwards
  // "old" only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  // The home Trash lives below XDG_DATA_HOME, so this keeps the tester's own Trash out of the
  // test. The folder is in the same root as the items, so they need not go to a volume's Trash.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  Write("docs/report 1.txt", "quarterly");
  Write("docs/report 2.txt", "second");
  ASSERT_EQ(FSRemove(P("docs/report 1.txt"), true), 0);
  ASSERT_EQ(FSRemove(P("docs"), true), 0);
  EXPECT_FALSE(fs::exists(P("docs")));

  // The Trash records the resolved path, which differs from root_ when the temporary folder is
  // reached through a link.
  std::string real_root = fs::canonical(root_).string();
  std::string listing;
  if (std::system("command -v gio >/dev/null 2>&1") == 0) {
    FILE* p = popen("gio trash --list 2>/dev/null", "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) listing.append(buf, n);
    // An empty listing sends the test to the info files below, so a gio that cannot list does not
    // count as a failure.
    if (pclose(p) != 0) listing.clear();  // gio without a trash backend
  }
  if (!listing.empty()) {
    EXPECT_NE(listing.find(real_root + "/docs/report 1.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find(real_root + "/docs"), std::string::npos) << listing;
  } else {
    std::string info = Read(data + "/Trash/info/report 1.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
    // The Path value is percent-encoded, so "report 1.txt" becomes "report%201.txt", while the
    // names of the info file and of the trashed file keep the space.
    std::string escaped = real_root + "/docs/report%201.txt";
    EXPECT_NE(info.find("Path=" + escaped + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(data + "/Trash/info/docs.trashinfo"));
  }
  EXPECT_EQ(Read(data + "/Trash/files/report 1.txt"), "quarterly");
  EXPECT_EQ(Read(data + "/Trash/files/docs/report 2.txt"), "second");

  // A second item of the same name gets a name of its own in the Trash.
  Write("docs/report 1.txt", "again");
  ASSERT_EQ(FSRemove(P("docs/report 1.txt"), true), 0);
  EXPECT_EQ(Read(data + "/Trash/files/report 1.txt"), "quarterly");
  // The number goes after the whole name, extension included, and the first item keeps its
  // content.
  EXPECT_EQ(Read(data + "/Trash/files/report 1.txt.2"), "again");

  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

// An item on another volume goes to that volume's own Trash folder, with a
// Path relative to the volume's root, and never crosses volumes.
TEST_F(TempTree, RecycledFileOnAnotherVolumeStaysOnIt) {
  const std::string mnt = P("vol");
  fs::create_directory(mnt);
  fs::create_directory(P("data"));
  // The mount and the changed environment stay in the child, so the parent has nothing to undo.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (unshare(CLONE_NEWNS) != 0) _exit(77);
    // Marks all mounts private, recursively; with shared propagation the new tmpfs would also
    // appear in the parent's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
    // A tmpfs is a device of its own, so moving the item to the Trash below "data" would mean
    // crossing volumes.
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
    setenv("XDG_DATA_HOME", P("data").c_str(), 1);
    fs::create_directory(mnt + "/sub");
    std::ofstream(mnt + "/sub/doc.txt") << "on the stick";
    if (FSRemove(mnt + "/sub/doc.txt", true) != 0) _exit(10);
    const std::string trash = mnt + "/.Trash-" + std::to_string(geteuid());
    if (Read(trash + "/files/doc.txt") != "on the stick") _exit(11);
    // The line breaks on both sides make this match the whole line: the path must be relative to
    // the volume's root, not absolute.
    if (Read(trash + "/info/doc.txt.trashinfo").find("\nPath=sub/doc.txt\n") == std::string::npos) _exit(12);
    if (fs::exists(P("data/Trash/files/doc.txt"))) _exit(13);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code to read, so this comes before the code is
  // interpreted.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not removed, 11: not in the volume's Trash, 12: info, 13: crossed volumes";
}

// Exit codes of the full-disk child.
enum FullDiskResult {
  kFullDiskOk = 0,
  kFullDiskWrongCode = 10,
  kFullDiskSourceLost = 11,
  kFullDiskOldDestinationLost = 12,
  kFullDiskLeftovers = 13,
  kFullDiskSetupFailed = 14,
  kFullDiskNotPermitted = 77,
};

TEST_F(TempTree, CopyToFullDiskFailsAndKeepsSource) {
  const std::string mnt = P("small");
  fs::create_directory(mnt);
  const std::string src = P("big.bin");
  // 2 MiB against a volume of 1 MiB: the copy is bound to run out of space part way. It is written
  // before the fork and outside the small volume, so the parent can check it too.
  Write("big.bin", std::string(2 * 1024 * 1024, 'q'));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A private mount namespace, so the 1 MiB tmpfs is seen by this child only.
    if (unshare(CLONE_NEWNS) != 0) _exit(kFullDiskNotPermitted);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kFullDiskNotPermitted);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(kFullDiskNotPermitted);
    const std::string dst = mnt + "/dest.bin";
    {
      // The inner scope closes the stream, so the old content is in the file before the copy
      // starts.
      std::ofstream out(dst, std::ios::binary);
      out << "old version";
    }
    if (Read(dst) != "old version") _exit(kFullDiskSetupFailed);
    // Asks for the source to be deleted, the setting in which treating a failed copy as complete
    // would lose the user's only data.
    int rc = FSCopy(src, dst, true);
    if (rc != FS_ERR_DISK_FULL) _exit(kFullDiskWrongCode);
    if (fs::file_size(src) != 2u * 1024 * 1024) _exit(kFullDiskSourceLost);
    if (Read(dst) != "old version") _exit(kFullDiskOldDestinationLost);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(mnt)) {
      (void)e;
      ++entries;
    }
    // Only "dest.bin" may remain; a second entry would be the unfinished sibling, still taking up
    // the full disk.
    if (entries != 1) _exit(kFullDiskLeftovers);
    _exit(kFullDiskOk);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kFullDiskNotPermitted) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), kFullDiskOk)
      << "10: wrong code, 11: source lost, 12: old destination lost, 13: leftovers, 14: setup";
  EXPECT_EQ(fs::file_size(src), 2u * 1024 * 1024);
}

}  // namespace
