#include "ui-backup/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lib/platform/fs.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;

// Every entry under `root`: a file's content, or "<dir>" for a folder.
std::map<std::string, std::string> Tree(const std::string& root) {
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
  WriteFileBytes(data + "/db/sys.sqlite", "current database");
  WriteFileBytes(data + "/db/sys.sqlite-wal", "current wal");
  WriteFileBytes(data + "/db/history.sqlite", "history stays");
  WriteFileBytes(data + "/session/7/event-db.sqlite", "current events");
  WriteFileBytes(data + "/session/7/conf/blacklist.filter", "current rules");
  if (with_older_backup) {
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
    ASSERT_EQ(backupBrokenDataIn(QString::fromStdString(data), std::ref(move)), 0);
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
      larkspan::testing::TempDir dir("broken");
      MakeData(dir.path("data"), older);
      CountingMove move(0);
      ASSERT_EQ(backupBrokenDataIn(QString::fromStdString(dir.path("data")), std::ref(move)), 0);
      moves_needed = move.calls();
    }
    ASSERT_EQ(moves_needed, older ? 6 : 3);
    for (int n = 1; n <= moves_needed; ++n) {
      SCOPED_TRACE((older ? "older backup, move " : "first backup, move ") + std::to_string(n));
      larkspan::testing::TempDir dir("broken");
      const std::string data = dir.path("data");
      MakeData(data, older);
      const auto before = Tree(data);
      CountingMove move(n);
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
    if (++calls == 2) WriteFileBytes(to, "appeared");
    return platform::RenameNoReplace(from, to);
  };
  EXPECT_EQ(backupBrokenDataIn(QString::fromStdString(data), racing), -1);
  auto after = Tree(data);
  EXPECT_EQ(after["db/sys.sqlite.broken-wal"], "appeared");
  after.erase("db/sys.sqlite.broken-wal");
  EXPECT_EQ(after, before);
}

TEST(BackupBrokenDataTest, NothingToMoveIsASuccess) {
  larkspan::testing::TempDir dir("broken");
  const std::string data = dir.path("data");
  fs::create_directories(data + "/db");
  CountingMove move(0);
  EXPECT_EQ(backupBrokenDataIn(QString::fromStdString(data), std::ref(move)), 0);
  EXPECT_EQ(move.calls(), 0);
}

// One offscreen application for the boxes of this process.
QApplication* App() {
  static int argc = 1;
  static char name[] = "startup_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return app;
}

// Answers each box the code under test shows, in order, by the text of a
// button (the boxes are modal and have no parent, so the answer comes from
// a timer inside their own loop); records what each box said and saves its
// picture in `pictures` when that is not empty.
class BoxAnswerer {
 public:
  BoxAnswerer(std::vector<QString> answers, std::string pictures = "")
      : answers_(std::move(answers)), pictures_(std::move(pictures)) {
    App();
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }
  const std::vector<QString>& texts() const { return texts_; }

 private:
  void Answer() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr || !box->isVisible() || next_ >= answers_.size()) continue;
      texts_.push_back(box->windowTitle() + " | " + box->text());
      if (!pictures_.empty()) {
        box->grab().save(QString::fromStdString(pictures_ + "/box-" + std::to_string(next_) + ".png"));
      }
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == answers_[next_]) {
          ++next_;
          b->click();
          return;
        }
      }
    }
  }

  const std::vector<QString> answers_;
  const std::string pictures_;
  size_t next_ = 0;
  std::vector<QString> texts_;
  QTimer timer_;
};

const QString kUpgradeBox =
    "Larkspan Backup | Failed to update Larkspan database. Please restart or reinstall Larkspan Backup to resume "
    "syncing.";

TEST(FailedUpgradeTest, ContinueMovesTheBrokenDataAsideAndExitMovesNothing) {
  for (const bool go_on : {true, false}) {
    SCOPED_TRACE(go_on ? "Continue" : "Exit");
    larkspan::testing::TempDir dir("upgrade");
    const std::string data = dir.path("data");
    MakeData(data, /*with_older_backup=*/true);
    const auto before = Tree(data);
    const char* pictures = std::getenv("LARKSPAN_SCREENSHOT_DIR");
    BoxAnswerer answerer({go_on ? "Continue" : "Exit"}, pictures != nullptr ? pictures : "");
    EXPECT_EQ(continueAfterFailedUpgrade(QString::fromStdString(data)), go_on);
    ASSERT_EQ(answerer.texts().size(), 1u);
    EXPECT_EQ(answerer.texts()[0], kUpgradeBox);
    if (go_on) {
      EXPECT_EQ(ReadFileBytes(data + "/db/sys.sqlite.broken"), "current database");
      EXPECT_EQ(ReadFileBytes(data + "/session.broken/7/event-db.sqlite"), "current events");
      EXPECT_FALSE(fs::exists(data + "/db/sys.sqlite"));
      EXPECT_FALSE(fs::exists(data + "/session.broken/3"));
    } else {
      EXPECT_EQ(Tree(data), before);
    }
  }
}

TEST(FailedUpgradeTest, ABackupThatCannotMoveWarnsAndLeavesEverything) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  larkspan::testing::TempDir dir("upgrade");
  const std::string data = dir.path("data");
  MakeData(data, /*with_older_backup=*/true);
  // The database's folder takes no new names: the first move fails.
  ASSERT_EQ(chmod((data + "/db").c_str(), 0555), 0);
  const auto before = Tree(data);
  BoxAnswerer answerer({"Continue", "OK"});
  EXPECT_FALSE(continueAfterFailedUpgrade(QString::fromStdString(data)));
  ASSERT_EQ(answerer.texts().size(), 2u);
  EXPECT_EQ(answerer.texts()[1],
            "Larkspan Backup | An error occurred (error code: -3). Please contact Quillmar Online Support for help.");
  EXPECT_EQ(Tree(data), before);
  ASSERT_EQ(chmod((data + "/db").c_str(), 0755), 0);
}

}  // namespace
