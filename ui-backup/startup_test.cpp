/*
 * Checks the move of broken data on real files in temporary folders. MakeData builds a data
 * folder, a move function passed to backupBrokenDataIn counts, fails or disturbs single renames,
 * and Tree takes a picture of the folder to compare with the expected one or the one taken before.
 * The moves that are let through are real no-replace renames, so the tests see the same refusals
 * as the program.
 */
#include "ui-backup/startup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "lib/platform/fs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// Every entry under `root`: a file's content, or "<dir>" for a folder.
std::map<std::string, std::string> Tree(const std::string& root) {
  // Keys are paths relative to `root`, so comparing two maps finds missing, extra, renamed and
  // changed files at once, and leftovers under aside names as well.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "<dir>" : ReadFileBytes(e.path().string());
  }
  return out;
}

// A data folder after a failed upgrade: the database with its WAL, a
// task's folder, and (when `with_older_backup`) what an earlier Continue
// left.
void MakeData(const std::string& data, bool with_older_backup) {
  fs::create_directories(data + "/db");
  fs::create_directories(data + "/session/7/conf");
  // There is no -journal and no -shm file, so the current set takes three moves: database, WAL and
  // session folder.
  WriteFileBytes(data + "/db/sys.sqlite", "current database");
  WriteFileBytes(data + "/db/sys.sqlite-wal", "current wal");
  WriteFileBytes(data + "/db/history.sqlite", "history stays");
  WriteFileBytes(data + "/session/7/event-db.sqlite", "current events");
  WriteFileBytes(data + "/session/7/conf/blacklist.filter", "current rules");
  if (with_older_backup) {
    // The older set has a journal but no WAL, unlike the current one. This shows that old
    // companions go even when no current file takes their name.
    fs::create_directories(data + "/session.broken/3");
    WriteFileBytes(data + "/db/sys.sqlite.broken", "older database");
    WriteFileBytes(data + "/db/sys.sqlite.broken-journal", "older journal");
    WriteFileBytes(data + "/session.broken/3/event-db.sqlite", "older events");
  }
}

// Moves as the program makes them, the `fail_at`-th one (from 1) failing;
// 0 fails none.
class CountingMove {
 public:
  explicit CountingMove(int fail_at) : fail_at_(fail_at) {}
  int operator()(const std::string& from, const std::string& to) {
    ++calls_;
    // calls_ is at least 1 here, so a fail_at of 0 never matches. The failing call returns before
    // it touches the disk. Moves back are counted too, but the count is then past fail_at_, so
    // they go through.
    if (calls_ == fail_at_) return -EIO;
    return platform::RenameNoReplace(from, to);
  }
  int calls() const { return calls_; }

 private:
  const int fail_at_;
  int calls_ = 0;
};

TEST(BackupBrokenDataTest, MovesTheSetToBrokenNamesAndReplacesAnOlderSet) {
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "with an older backup" : "first backup");
    larkspan::testing::TempDir dir("broken");
    const std::string data = dir.path("data");
    MakeData(data, older);
    CountingMove move(0);
    // std::function copies what it is given; std::ref makes it call this object, so that the count
    // can be read afterwards.
    ASSERT_EQ(backupBrokenDataIn(QString::fromStdString(data), std::ref(move)), 0);
    // One expectation serves both rounds: with an older backup, its session folder 3, its journal
    // and the aside names must all be gone.
    const std::map<std::string, std::string> want = {
        {"db", "<dir>"},
        {"db/history.sqlite", "history stays"},
        {"db/sys.sqlite.broken", "current database"},
        {"db/sys.sqlite.broken-wal", "current wal"},
        {"session.broken", "<dir>"},
        {"session.broken/7", "<dir>"},
        {"session.broken/7/conf", "<dir>"},
        {"session.broken/7/conf/blacklist.filter", "current rules"},
        {"session.broken/7/event-db.sqlite", "current events"},
    };
    // The older journal does not stay beside the new database.
    EXPECT_EQ(Tree(data), want);
  }
}

TEST(BackupBrokenDataTest, AFailedMoveAtAnyStepPutsEverythingBackAndDeletesNothing) {
  for (const bool older : {false, true}) {
    int moves_needed = 0;
    {
      // A run without failures first counts the moves, so that the loop below can fail each of
      // them once.
      larkspan::testing::TempDir dir("broken");
      MakeData(dir.path("data"), older);
      CountingMove move(0);
      ASSERT_EQ(backupBrokenDataIn(QString::fromStdString(dir.path("data")), std::ref(move)), 0);
      moves_needed = move.calls();
    }
    // Three moves for the current set, and three more to put the older database, journal and
    // session folder aside.
    ASSERT_EQ(moves_needed, older ? 6 : 3);
    for (int n = 1; n <= moves_needed; ++n) {
      SCOPED_TRACE((older ? "older backup, move " : "first backup, move ") + std::to_string(n));
      larkspan::testing::TempDir dir("broken");
      const std::string data = dir.path("data");
      MakeData(data, older);
      const auto before = Tree(data);
      CountingMove move(n);
      // With an older backup and n = 5, three names have gone aside and the database has moved
      // when the WAL's move fails; those four moves must then be undone.
      EXPECT_EQ(backupBrokenDataIn(QString::fromStdString(data), std::ref(move)), -1);
      EXPECT_EQ(Tree(data), before);
    }
  }
}

TEST(BackupBrokenDataTest, ANameTakenMeanwhileIsNeverReplaced) {
  // Something appears at a ".broken" name between the look and the move:
  // the move refuses, and everything is as it was.
  larkspan::testing::TempDir dir("broken");
  const std::string data = dir.path("data");
  MakeData(data, false);
  const auto before = Tree(data);
  int calls = 0;
  const NoReplaceMove racing = [&](const std::string& from, const std::string& to) {
    // The first call moves the database and the second the WAL, so the file appears at
    // sys.sqlite.broken-wal after that name was found free. The third call, which moves the
    // database back, is undisturbed.
    if (++calls == 2) WriteFileBytes(to, "appeared");
    return platform::RenameNoReplace(from, to);
  };
  EXPECT_EQ(backupBrokenDataIn(QString::fromStdString(data), racing), -1);
  auto after = Tree(data);
  EXPECT_EQ(after["db/sys.sqlite.broken-wal"], "appeared");
  // The intruding file must survive with its content; once it is taken out of the picture, the
  // rest has to equal the start.
  after.erase("db/sys.sqlite.broken-wal");
  EXPECT_EQ(after, before);
}

TEST(BackupBrokenDataTest, NothingToMoveIsASuccess) {
  larkspan::testing::TempDir dir("broken");
  const std::string data = dir.path("data");
  fs::create_directories(data + "/db");
  CountingMove move(0);
  EXPECT_EQ(backupBrokenDataIn(QString::fromStdString(data), std::ref(move)), 0);
  // Names that do not exist are skipped before the move is called, so success here means no call
  // at all.
  EXPECT_EQ(move.calls(), 0);
}

}  // namespace
