// HomeFolderFilter over a home folder of the test's own: the rules it
// writes into a black list's common section, read back from the file the
// list writes.
#include "libui/home-folder-filter.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest/QtTest>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

QString Q(const std::string& path) { return QString::fromStdString(path); }

// The common section's path and prefix rules of `list`.
QStringList CommonRules(BlackList2* list) {
  QStringList rules;
  Filter* filter = list->GetFilter();
  for (size_t i = 0; i < filter->Common.black_dir_prefix.used; ++i) {
    rules << "path " + QString::fromUtf8(filter->Common.black_dir_prefix.set[i]);
  }
  for (size_t i = 0; i < filter->Common.black_prefix.used; ++i) {
    rules << "prefix " + QString::fromUtf8(filter->Common.black_prefix.set[i]);
  }
  list->ReturnFilter();
  rules.sort();
  return rules;
}

}  // namespace

class HomeFolderFilterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("home-filter");
    home_ = QFileInfo(Q(dir_->path())).canonicalFilePath() + "/home";
    for (const char* folder : {"Documents/letters", "Documents/locked", "Music", "Videos", "Pictures/2024",
                               "Downloads", ".cache/x", "Backup"}) {
      QVERIFY(QDir().mkpath(home_ + "/" + folder));
    }
    QVERIFY(QFile::link(home_ + "/Downloads", home_ + "/Documents/downloads-link"));
    QVERIFY(QFile::link(home_ + "/Documents", home_ + "/docs-link"));
    qputenv("HOME", home_.toUtf8());
    // The standard folders as xdg-user-dirs names them.
    QVERIFY(QDir().mkpath(home_ + "/.config"));
    qputenv("XDG_CONFIG_HOME", (home_ + "/.config").toUtf8());
    QFile dirs(home_ + "/.config/user-dirs.dirs");
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
               "XDG_VIDEOS_DIR=\"$HOME/Videos\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    dirs.close();
  }
  void cleanup() {
    (void)chmod((home_ + "/Documents/locked").toUtf8().constData(), 0755);
    dir_.reset();
  }

  // The user's four standard folders, in their order.
  void theStandardFoldersAreDocumentsMusicMoviesAndPictures() {
    BlackList2 list;
    HomeFolderFilter filter(home_, &list);
    QCOMPARE(filter.standardFolders(),
             (QStringList{home_ + "/Documents", home_ + "/Music", home_ + "/Videos", home_ + "/Pictures"}));
  }

  // Directly in the home folder only the standard folders are kept; below
  // them a folder the user cannot read is left out; links are not walked
  // (a link's target would be ruled twice); the rules are relative to the
  // root and land in the list's common section beside the hidden-name and
  // "/Backup" rules, and the list writes them.
  void theHomeFoldersOwnFoldersAreRuledOut() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    QCOMPARE(chmod((home_ + "/Documents/locked").toUtf8().constData(), 0), 0);
    BlackList2 list;
    {
      HomeFolderFilter filter(home_, &list);
      QVERIFY(filter.isExcluded(QFileInfo(home_ + "/Downloads")));
      QVERIFY(!filter.isExcluded(QFileInfo(home_ + "/Documents")));
      QVERIFY(!filter.isExcluded(QFileInfo(home_ + "/Documents/letters")));
      QVERIFY(filter.isExcluded(QFileInfo(home_ + "/Documents/locked")));
      filter.addHiddenNameRule();
      filter.addBackupFolderRule();
      filter.collectExcludedFolders(home_);
    }
    const QStringList want{"path /.cache", "path /.config", "path /Backup", "path /Documents/locked",
                           "path /Downloads", "prefix ."};
    QCOMPARE(CommonRules(&list), want);
    const std::string written = dir_->path("written.filter");
    QCOMPARE(list.Write(ustring(written)), 0);
    BlackList2 read;
    QCOMPARE(read.Load(ustring(written)), 0);
    QCOMPARE(CommonRules(&read), want);
  }

 private:
  std::unique_ptr<TempDir> dir_;
  QString home_;
};

LARKSPAN_QT_TEST(HomeFolderFilterTest);
#include "home-folder-filter_test.moc"
