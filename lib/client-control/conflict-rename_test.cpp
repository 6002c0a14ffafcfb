/*
 * Exercises conflict naming and renaming on real files in temporary folders, with an injected
 * clock and a fixed time zone so that the expected names are exact. Name generation is tested
 * first, then the renames, each judged by the names and contents left in the folder. The race for
 * a name is made repeatable by letting the clock callback wait for a second thread. Two tests look
 * at the system call itself: one runs that race again under strace, the other makes renameat2 fail
 * in a forked child.
 */
#include "lib/client-control/conflict-rename.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "lib/platform/clock.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

namespace fs = std::filesystem;

// 2026-03-04 05:06:07 UTC; the tests run with TZ=UTC.
constexpr int64_t kFixedTime = 1772600767;
const std::string kTime = "Mar-04-050607-2026";
int64_t FixedClock() { return kFixedTime; }

class UtcEnvironment : public ::testing::Environment {
 public:
  // tzset must follow setenv, because localtime_r is not required to read TZ again by itself. The
  // zone then holds for the tests that follow, whose expected names contain UTC times.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};
// The initialiser of a namespace-scope variable registers the environment before main runs, and so
// ahead of RUN_ALL_TESTS, as GoogleTest requires. GoogleTest owns the object and deletes it.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(ConflictNameTest, TimeTextIsLocalTimeWithEnglishMonth) {
  EXPECT_EQ(ConflictTimeText(kFixedTime), kTime);
  EXPECT_EQ(ConflictTimeText(0), "Jan-01-000000-1970");
  EXPECT_EQ(ConflictTimeText(1798761599), "Dec-31-235959-2026");

  // Local time, not UTC: nine hours east the same instant is 14:06:07.
  setenv("TZ", "JST-9", 1);
  // In a POSIX TZ text the offset is what must be added to reach UTC, so "JST-9" lies east:
  // 05:06:07 becomes 14:06:07. The result is kept and UTC restored before the check, so later
  // tests see their usual zone.
  tzset();
  const std::string east = ConflictTimeText(kFixedTime);
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(east, "Mar-04-140607-2026");
}

TEST(ConflictNameTest, WithoutAnInjectedClockTheWallClockIsUsed) {
  // Bracketed by the clock the name reads: time() reads a coarser copy of
  // it, which in a second's last milliseconds still gives the second before.
  const int64_t before = platform::WallClockSeconds();
  const std::string name = GenerateNewFileName("/d/f", "PC1", "Conflict").str();
  const int64_t after = platform::WallClockSeconds();
  bool found = false;
  // The second may change between the two readings, so a name with any second from `before` to
  // `after` is accepted.
  for (int64_t t = before; t <= after; ++t) found = found || name == "/d/f_PC1_" + ConflictTimeText(t) + "_Conflict";
  EXPECT_TRUE(found) << name;
}

TEST(ConflictNameTest, NamesUnderAFixedClock) {
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  struct Case {
    const char* name;
    const char* path;
    std::string want;
  };
  // The cases follow the split at the last full stop. In "/home/.profile" it comes right after the
  // slash, so the tag goes between them. In "/a.d/readme" it precedes the last slash, and in
  // "/a/name." it is the last character, so the tag ends the path. "notes.txt" has no slash at all
  // and also gets the tag at its end.
  const Case kCases[] = {
      {"extension kept after the tag", "/docs/report.txt", "/docs/report" + tag + ".txt"},
      {"only the last full stop starts the extension", "/a/b.c.txt", "/a/b.c" + tag + ".txt"},
      {"no extension", "/a/b", "/a/b" + tag},
      {"full stop only in a folder name", "/a.d/readme", "/a.d/readme" + tag},
      {"trailing full stop", "/a/name.", "/a/name." + tag},
      {"leading full stop is the extension", "/home/.profile", "/home/" + tag + ".profile"},
      {"leading full stop and extension", "/home/.config.old", "/home/.config" + tag + ".old"},
      {"path without a folder", "notes.txt", "notes.txt" + tag},
      {"folder path with trailing slash", "/x/", "/x/" + tag},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GenerateNewFileName(c.path, "PC1", "Conflict", FixedClock).str(), c.want);
  }
}

TEST(ConflictNameTest, ClientNameCannotLeaveTheFolder) {
  struct Case {
    const char* name;
    const char* client;
    const char* want;
  };
  // Separators go first and pairs of dots afterwards: "a./.b" becomes "a..b" and then "ab". With
  // "..." one pair is removed and a single dot stays, which cannot name a parent folder.
  const Case kCases[] = {
      {"plain", "PC1", "PC1"},
      {"parent then name", "../x", "x"},
      {"separators of both kinds", "a/b\\c", "abc"},
      {"dots joined by removal", "a./.b", "ab"},
      {"four dots", "....", ""},
      {"three dots keep one", "...", "."},
      {"single dot stays", "my.pc", "my.pc"},
      {"only a parent", "..", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SanitizeConflictClientName(c.client), c.want);
    const std::string name = GenerateNewFileName("/d/f.txt", c.client, "Conflict", FixedClock).str();
    // The last slash of "/d/f.txt" is at index 2; a later one would mean that the client name had
    // added a path level.
    EXPECT_EQ(name.rfind('/'), 2u) << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
  }
  // The explicit length 3 carries the NUL into the string; a plain literal, as in the table, would
  // end at it.
  EXPECT_EQ(SanitizeConflictClientName(std::string("a\0b", 3)), "ab");
}

// GenerateNewFileName creates nothing, so the test itself occupies each name to push the number
// on. The number goes before the extension, or at the end of the path when there is none.
TEST(ConflictNameTest, TakenNamesGetTheNextNumberAfterTheTag) {
  larkspan::testing::TempDir dir("conflict");
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  WriteFileBytes(dir.path("r" + tag + ".txt"), "");
  EXPECT_EQ(GenerateNewFileName(dir.path("r.txt"), "PC1", "Conflict", FixedClock).str(),
            dir.path("r" + tag + "_1.txt"));
  WriteFileBytes(dir.path("r" + tag + "_1.txt"), "");
  EXPECT_EQ(GenerateNewFileName(dir.path("r.txt"), "PC1", "Conflict", FixedClock).str(),
            dir.path("r" + tag + "_2.txt"));
  WriteFileBytes(dir.path("n" + tag), "");
  EXPECT_EQ(GenerateNewFileName(dir.path("n"), "PC1", "Conflict", FixedClock).str(), dir.path("n" + tag + "_1"));
}

TEST(ConflictRenameTest, RenamesAFileAndKeepsItsContent) {
  larkspan::testing::TempDir dir("conflict");
  WriteFileBytes(dir.path("report.txt"), "mine");
  ASSERT_EQ(ConflictRename(dir.path("report.txt"), "PC1", "Conflict", FixedClock), 0);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"report_PC1_" + kTime + "_Conflict.txt"});
  EXPECT_EQ(ReadFileBytes(dir.path("report_PC1_" + kTime + "_Conflict.txt")), "mine");
}

TEST(ConflictRenameTest, RenamesAFolderLikeAFile) {
  larkspan::testing::TempDir dir("conflict");
  const std::string tag = "_PC1_" + kTime + "_CaseConflict";
  ASSERT_EQ(mkdir(dir.path("Album").c_str(), 0755), 0);
  WriteFileBytes(dir.path("Album/photo.jpg"), "pixels");
  // An empty folder at the plain name: rename(2) would replace it.
  ASSERT_EQ(mkdir(dir.path("Album" + tag).c_str(), 0755), 0);

  ASSERT_EQ(ConflictRename(dir.path("Album"), "PC1", "CaseConflict", FixedClock), 0);

  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"Album" + tag, "Album" + tag + "_1"}));
  EXPECT_TRUE(fs::is_empty(dir.path("Album" + tag)));
  EXPECT_EQ(ReadFileBytes(dir.path("Album" + tag + "_1/photo.jpg")), "pixels");
}

TEST(ConflictRenameTest, ParentInComputerNameStaysInTheFolder) {
  larkspan::testing::TempDir dir("conflict");
  ASSERT_EQ(mkdir(dir.path("sub").c_str(), 0755), 0);
  WriteFileBytes(dir.path("sub/f.txt"), "mine");
  ASSERT_EQ(ConflictRename(dir.path("sub/f.txt"), "../x", "Conflict", FixedClock), 0);
  // The outer folder must still hold only "sub": had "../x" survived in the tag, the item could
  // have landed here.
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"sub"});
  EXPECT_EQ(Names(dir.path("sub")), std::set<std::string>{"f_x_" + kTime + "_Conflict.txt"});
}

// The second thread creates the plain conflict name after the renamer has
// read its clock, i.e. after the name was chosen and before the move.
TEST(ConflictRenameTest, ConcurrentCreatorKeepsItsContent) {
  larkspan::testing::TempDir dir("conflict");
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  const std::string chosen = dir.path("doc" + tag + ".txt");
  WriteFileBytes(dir.path("doc.txt"), "mine");

  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  bool created = false;
  std::thread creator([&] {
    std::unique_lock<std::mutex> hold(mu);
    // The predicate covers both orders of events: if the clock has already set `go` before this
    // thread starts waiting, the wait returns at once and no wake-up is lost.
    cv.wait(hold, [&] { return go; });
    WriteFileBytes(chosen, "theirs");
    created = true;
    cv.notify_all();
  });
  // ConflictRename calls the clock once, while building the tag and before its first rename.
  // Holding that call until `created` is set puts the other file in place at exactly that moment,
  // without sleeps. Waiting on the condition variable releases the mutex, which the creator needs
  // in order to proceed.
  auto clock = [&]() -> int64_t {
    std::unique_lock<std::mutex> hold(mu);
    go = true;
    cv.notify_all();
    cv.wait(hold, [&] { return created; });
    return kFixedTime;
  };

  const int rc = ConflictRename(dir.path("doc.txt"), "PC1", "Conflict", clock);
  // Join before the first ASSERT: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  creator.join();

  ASSERT_EQ(rc, 0);
  EXPECT_EQ(ReadFileBytes(chosen), "theirs");
  EXPECT_EQ(ReadFileBytes(dir.path("doc" + tag + "_1.txt")), "mine");
  EXPECT_FALSE(fs::exists(dir.path("doc.txt")));
}

// The same run seen from the kernel: the taken name is refused by
// renameat2 with RENAME_NOREPLACE, the next number is taken, and no
// replacing rename is made.
TEST(ConflictRenameTest, StraceShowsNoReplaceRenames) {
  LARKSPAN_REQUIRE_PROGRAM("strace");
  larkspan::testing::TempDir dir("conflict");
  const std::string trace = dir.path("trace");
  char self[4096];
  // The test runs its own executable again under strace, with a filter that selects only the race
  // test, so the child does not come back here. readlink adds no terminator, hence the byte kept
  // free for it.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  int status = -1;
  // LeakSanitizer cannot run under ptrace; the traced run skips it.
  platform::testing::RunAndCapture("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq -o '" + trace + "' -e trace=rename,renameat,renameat2 '" +
                                       std::string(self) +
                                       "' --gtest_filter=ConflictRenameTest.ConcurrentCreatorKeepsItsContent",
                                   &status);
  LARKSPAN_REQUIRE_PEER(fs::exists(trace), "strace could not trace (ptrace refused?)");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(trace);

  const std::string text = ReadFileBytes(trace);
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  bool refused = false;
  bool moved = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(tag) == std::string::npos) continue;
    // Each traced rename that mentions the tag must be a renameat2 with the flag, so a fallback to
    // a plain rename would fail here even if the files ended up right.
    EXPECT_NE(line.find("renameat2("), std::string::npos) << line;
    EXPECT_NE(line.find("RENAME_NOREPLACE"), std::string::npos) << line;
    // The closing quote is part of the match and the extension follows the tag directly, so this
    // finds the plain name only; the numbered one reads "_Conflict_1.txt".
    if (line.find(tag + ".txt\"") != std::string::npos && line.find("= -1 EEXIST") != std::string::npos) {
      refused = true;
    }
    if (line.find(tag + "_1.txt\"") != std::string::npos && line.find(") = 0") != std::string::npos) moved = true;
  }
  EXPECT_TRUE(refused) << text;
  EXPECT_TRUE(moved) << text;
}

TEST(ConflictRenameTest, AllNamesTakenFailsAndReplacesNothing) {
  larkspan::testing::TempDir dir("conflict");
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  WriteFileBytes(dir.path("f"), "mine");
  WriteFileBytes(dir.path("f" + tag), "0");
  // With the plain name this takes all 101 candidates; the item itself makes the 102 names counted
  // at the end.
  for (int i = 1; i <= kConflictNameMaxNumber; ++i) WriteFileBytes(dir.path("f" + tag + "_" + std::to_string(i)), "x");

  // The generator stops at number 100 without finding a free name and returns it although it is
  // taken. The rename tries the same names and reports -EEXIST.
  EXPECT_EQ(GenerateNewFileName(dir.path("f"), "PC1", "Conflict", FixedClock).str(), dir.path("f" + tag + "_100"));
  EXPECT_EQ(ConflictRename(dir.path("f"), "PC1", "Conflict", FixedClock), -EEXIST);

  EXPECT_EQ(ReadFileBytes(dir.path("f")), "mine");
  EXPECT_EQ(ReadFileBytes(dir.path("f" + tag)), "0");
  EXPECT_EQ(ReadFileBytes(dir.path("f" + tag + "_100")), "x");
  EXPECT_EQ(Names(dir.path()).size(), 102u);
}

// Only -EEXIST leads to another number, so the first candidate's -ENOENT is returned directly.
TEST(ConflictRenameTest, MissingItemFailsAtOnce) {
  larkspan::testing::TempDir dir("conflict");
  EXPECT_EQ(ConflictRename(dir.path("none"), "PC1", "Conflict", FixedClock), -ENOENT);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// Makes every renameat2 of this process fail with EINVAL, as on a file
// system that does not know RENAME_NOREPLACE.
bool RefuseRenameat2() {
  // The filter loads the system call's number and compares it with renameat2. On a match the jump
  // skips 0 instructions and reaches the errno return; otherwise it skips 1 and reaches the allow
  // return. The errno travels in the low bits selected by SECCOMP_RET_DATA.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog prog = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
  // An unprivileged process may install a filter only after giving up new privileges, so the order
  // of the two calls matters.
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

TEST(ConflictRenameTest, FileSystemWithoutNoReplaceFailsWithoutReplacing) {
  larkspan::testing::TempDir dir("conflict");
  const std::string tag = "_PC1_" + kTime + "_Conflict";
  WriteFileBytes(dir.path("f.txt"), "mine");
  WriteFileBytes(dir.path("f" + tag + ".txt"), "theirs");

  // A seccomp filter cannot be removed again, so it goes into a child and the later tests keep a
  // working renameat2.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!RefuseRenameat2()) _exit(2);
    const int rc = ConflictRename(dir.path("f.txt"), "PC1", "Conflict", FixedClock);
    // The exit code carries the result: 0 for the expected -EINVAL, 1 for another result, 2 for a
    // filter that could not be installed. _exit keeps the child from running the parent's exit
    // handlers and flushing its copied buffers.
    _exit(rc == -EINVAL ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  LARKSPAN_REQUIRE_PEER(WEXITSTATUS(status) != 2, "seccomp filters are not available");
  EXPECT_EQ(WEXITSTATUS(status), 0) << "ConflictRename did not report EINVAL";

  EXPECT_EQ(ReadFileBytes(dir.path("f.txt")), "mine");
  EXPECT_EQ(ReadFileBytes(dir.path("f" + tag + ".txt")), "theirs");
  EXPECT_EQ(Names(dir.path()).size(), 2u) << "no other name was tried";
}

TEST(TailCharacterConflictRenameTest, Cases) {
  struct Case {
    const char* name;
    const char* item;
    const char* base;
    char character;
    const char* occupant;  // taken name in the folder, or nullptr
    std::string want;      // the item's new name
  };
  // With "report" free, "report  " simply loses its spaces. With "a.txt" taken, the conflict name
  // is built from the trimmed path, so the tag goes before ".txt". "..." trims to nothing, leaving
  // the folder path with its slash, and the new name is the tag alone inside that folder.
  const Case kCases[] = {
      {"trailing full stops trimmed", "notes...", "notes...", '.', nullptr, "notes"},
      {"trailing spaces trimmed", "report  ", "report  ", ' ', nullptr, "report"},
      {"trimmed name taken, space", "report  ", "report  ", ' ', "report",
       "report_PC1_" + kTime + "_WhiteSpaceConflict"},
      {"trimmed name taken, full stop", "a.txt.", "a.txt.", '.', "a.txt",
       "a_PC1_" + kTime + "_TailCharacterConflict.txt"},
      {"name made only of the character", "...", "...", '.', nullptr, "_PC1_" + kTime + "_TailCharacterConflict"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::TempDir dir("tail");
    ASSERT_EQ(mkdir(dir.path("x").c_str(), 0755), 0);
    const std::string item = dir.path("x/") + c.item;
    WriteFileBytes(item, "mine");
    // The whole folder is compared, so a leftover old name or a vanished occupant fails the case
    // as surely as a wrong new name.
    std::set<std::string> want = {c.want};
    if (c.occupant != nullptr) {
      WriteFileBytes(dir.path("x/") + c.occupant, "theirs");
      want.insert(c.occupant);
    }
    ASSERT_EQ(TailCharacterConflictRename(item, c.base, "PC1", c.character, FixedClock), 0);
    EXPECT_EQ(Names(dir.path("x")), want);
    EXPECT_EQ(ReadFileBytes(dir.path("x/") + c.want), "mine");
    if (c.occupant != nullptr) {
      EXPECT_EQ(ReadFileBytes(dir.path("x/") + c.occupant), "theirs");
    }
  }
}

}  // namespace
