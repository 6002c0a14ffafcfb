// The status updater's passes over the real notification queues, registry,
// status cache and history database: what each queue does to the waiting,
// locked and completed lists, the caps and their order, renames in the list
// and in history.sqlite (read back by the sqlite3 program), the task-folder
// prefix, unknown tasks, and the log lines of stop.
#include "ui-backup/ui-updater.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest/QtTest>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "gui-data/history-db.h"
#include "lib/log.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/worker-info-mgr.h"
#include "ui-backup/global-connecter.h"

using larkspan::testing::TempDir;

namespace {

constexpr int kTypeLocalModify = 0x11;
constexpr int kTypeLocalRename = 0x14;

// Two tasks whose folders share a prefix, and one the registry never knew.
constexpr uint64_t kData = 1;      // "/data"
constexpr uint64_t kDatabase = 2;  // "/database"
constexpr uint64_t kRoot = 3;      // "/"
constexpr uint64_t kUnknown = 99;

FileNotifyEntry Note(uint64_t task, const std::string& path, int type = kTypeLocalModify, const std::string& opt = "") {
  FileNotifyEntry e;
  e.type = type;
  e.session_id = task;
  e.path = path;
  e.opt = opt;
  e.report_time = 1700000000;
  return e;
}

void Syncing(const FileNotifyEntry& e) { FileNotificationCaches::getSyncingFileList().append(e); }
void Failed(const FileNotifyEntry& e) { FileNotificationCaches::getErrorFileList().append(e); }
void Noop(const FileNotifyEntry& e) { FileNotificationCaches::getNoopFileList().append(e); }
void Done(const FileNotifyEntry& e) { FileNotificationCaches::getRecentFileList().append(e); }

// One emitted vector as "state:path" words, in order.
QStringList Words(const QVector<FileEventItem>& events) {
  QStringList words;
  for (const FileEventItem& e : events) words << QString("%1:%2").arg(e.state).arg(e.path);
  return words;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

class UIUpdaterTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<UIUpdater> updater_;

  // Runs one pass on the test's thread and returns what it emitted.
  QStringList pass() {
    QSignalSpy spy(updater_.get(), &UIUpdater::sigUpdateRecentActivities);
    updater_->updateAllStatus();
    if (spy.size() != 1) return {"emitted " + QString::number(spy.size()) + " times"};
    return Words(spy.at(0).at(0).value<QVector<FileEventItem>>());
  }

  // The log file's text (UTF-16LE) after the logger is closed.
  QString closeLog() {
    Logger::Destroy();
    const std::string raw = ReadFile(dir_->path("ui.log"));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()), static_cast<int>(raw.size() / 2));
  }

  static void addTask(uint64_t id, const char* folder) {
    SessionInfo task;
    task.id = id;
    task.sync_folder = ustring(folder);
    BHManager::getInstance().addSession(task);
  }

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("ui-updater");
    {
      std::ofstream(dir_->path("levels.conf")) << "ui_updator_debug = 7\n";
    }
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_->path("ui.log")), ustring(dir_->path("levels.conf"))),
             0);
    QCOMPARE(HistoryDB::getInstance().initialize(ustring(dir_->path("history.sqlite"))), 0);
    addTask(kData, "/data");
    addTask(kDatabase, "/database");
    addTask(kRoot, "/");
    SystemStatusCache::getInstance().setStatus(4);
    updater_ = std::make_unique<UIUpdater>(nullptr);
  }

  void cleanup() {
    updater_.reset();
    HistoryDB::getInstance().deinitialize();
    Logger::Destroy();
    dir_.reset();
  }

  // Each case pushes notifications, runs one pass (or two) and reads the
  // emitted vector: locked (2), then waiting (1), then completed (0,
  // newest first).
  void passes_data() {
    QTest::addColumn<QString>("script");  // "op task path[>new]" lines, "|" runs a pass
    QTest::addColumn<QStringList>("want");
    QTest::newRow("a file syncing twice is waiting twice; one completion removes one")
        << "sync 1 /a.txt;sync 1 /a.txt;|;done 1 /a.txt"
        << QStringList{"1:/data/a.txt", "0:/data/a.txt"};
    QTest::newRow("a completion removes the oldest of equal waiting entries")
        << "sync 1 /a;sync 1 /b;sync 1 /a;|;done 1 /a"
        << QStringList{"1:/data/b", "1:/data/a", "0:/data/a"};
    QTest::newRow("waiting keeps arrival order")
        << "sync 1 /b;sync 2 /a;sync 1 /c" << QStringList{"1:/data/b", "1:/database/a", "1:/data/c"};
    QTest::newRow("a failure moves one waiting entry to locked, once")
        << "sync 1 /a;sync 1 /a;fail 1 /a;fail 1 /a"
        << QStringList{"2:/data/a", "1:/data/a"};
    QTest::newRow("a file that fails, then completes, leaves locked and is the newest")
        << "done 1 /old;fail 1 /a;|;done 1 /a" << QStringList{"0:/data/a", "0:/data/old"};
    QTest::newRow("a no-op takes locked first, else waiting")
        << "sync 1 /a;sync 1 /b;fail 1 /b;sync 1 /b;|;noop 1 /b;noop 1 /a"
        << QStringList{"1:/data/b"};
    QTest::newRow("a rename waits and completes under its new path")
        << "sync 1 /old>/new;|;done 1 /old>/new" << QStringList{"0:/data/new"};
    QTest::newRow("a failed rename is locked under its old path")
        << "fail 1 /old>/new" << QStringList{"2:/data/old"};
    QTest::newRow("read-only and no-permission files are never listed")
        << "ro 1 /r;perm 1 /p;sync 1 /w" << QStringList{"1:/data/w"};
    QTest::newRow("unknown tasks are dropped from every queue")
        << "sync 99 /a;fail 99 /b;noop 99 /c;done 99 /d;sync 1 /e" << QStringList{"1:/data/e"};
    QTest::newRow("a task at the root")
        << "sync 3 a.txt" << QStringList{"1:/a.txt"};
  }
  void passes() {
    QFETCH(QString, script);
    QFETCH(QStringList, want);
    QStringList got;
    for (const QString& line : script.split(';')) {
      if (line == "|") {
        got = pass();
        continue;
      }
      const QStringList w = line.split(' ');
      const uint64_t task = w[1].toULongLong();
      const QStringList paths = w[2].split('>');
      const FileNotifyEntry e = paths.size() == 2
                                    ? Note(task, paths[0].toStdString(), kTypeLocalRename, paths[1].toStdString())
                                    : Note(task, paths[0].toStdString());
      if (w[0] == "sync") Syncing(e);
      else if (w[0] == "fail") Failed(e);
      else if (w[0] == "noop") Noop(e);
      else if (w[0] == "done") Done(e);
      else if (w[0] == "ro") FileNotificationCaches::getReadOnlyFileList().append(e);
      else if (w[0] == "perm") FileNotificationCaches::getNoPermFileList().append(e);
      else QFAIL(qPrintable("bad script word " + w[0]));
    }
    got = pass();
    QCOMPARE(got, want);
    // Every queue is drained, the two that are never listed included.
    QCOMPARE(FileNotificationCaches::getSyncingFileList().size(), 0);
    QCOMPARE(FileNotificationCaches::getErrorFileList().size(), 0);
    QCOMPARE(FileNotificationCaches::getNoopFileList().size(), 0);
    QCOMPARE(FileNotificationCaches::getRecentFileList().size(), 0);
    QCOMPARE(FileNotificationCaches::getReadOnlyFileList().size(), 0);
    QCOMPARE(FileNotificationCaches::getNoPermFileList().size(), 0);
  }

  // 60 completions in one pass: the 50 newest, newest first; 60 history
  // rows. 70 waiting and 70 locked files: the first 50 of each shown, all
  // kept, so later completions still find theirs.
  void capsKeepTheNewestAndTheFirst() {
    for (int i = 0; i < 70; ++i) Syncing(Note(kData, "/w" + std::to_string(i)));
    for (int i = 0; i < 70; ++i) Failed(Note(kData, "/l" + std::to_string(i)));
    for (int i = 0; i < 60; ++i) Done(Note(kData, "/d" + std::to_string(i)));
    QStringList want;
    for (int i = 0; i < 50; ++i) want << "2:/data/l" + QString::number(i);
    for (int i = 0; i < 50; ++i) want << "1:/data/w" + QString::number(i);
    for (int i = 59; i >= 10; --i) want << "0:/data/d" + QString::number(i);
    QCOMPARE(pass(), want);
    HistoryFilter all;
    QCOMPARE(HistoryDB::getInstance().entryCount(all), int64_t{60});

    // The 50 shown waiting files complete: the 20 never shown come up.
    for (int i = 0; i < 50; ++i) Done(Note(kData, "/w" + std::to_string(i)));
    const QStringList after = pass();
    QCOMPARE(after.size(), 50 + 20 + 50);
    QCOMPARE(after.at(50), QString("1:/data/w50"));
    QCOMPARE(after.at(69), QString("1:/data/w69"));
    QCOMPARE(after.at(70), QString("0:/data/w49"));
  }

  // Overall status 3 at the end of a pass: only completed files, and the
  // emptied lists stay empty when the status changes again.
  void upToDateEmptiesWaitingAndLocked() {
    Syncing(Note(kData, "/a"));
    Failed(Note(kData, "/b"));
    Done(Note(kData, "/c"));
    SystemStatusCache::getInstance().setStatus(UIUpdater::kStatusUpToDate);
    QCOMPARE(pass(), QStringList{"0:/data/c"});
    SystemStatusCache::getInstance().setStatus(4);
    QCOMPARE(pass(), QStringList{"0:/data/c"});
  }

  // The row of a rename: name and path of the new place in the list, the
  // old path in path and the new one in opt, the folder's last component;
  // a root folder stores itself.
  void renameRowInHistoryFile() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    FileNotifyEntry rename = Note(kData, "/sub/old.txt", kTypeLocalRename, "/sub/new.txt");
    rename.report_time = 1700000123;
    Done(rename);
    Done(Note(kRoot, "top.txt"));
    QCOMPARE(pass(), (QStringList{"0:/top.txt", "0:/data/sub/new.txt"}));

    QProcess sqlite;
    sqlite.start("sqlite3", {QString::fromStdString(dir_->path("history.sqlite")),
                             "SELECT session_id, action, update_time, is_dir, name, path, opt, sync_folder "
                             "FROM history_table ORDER BY id"});
    QVERIFY(sqlite.waitForFinished(30000));
    QCOMPARE(sqlite.exitCode(), 0);
    const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows, (QStringList{"1|20|1700000123|0|new.txt|/data/sub/old.txt|/data/sub/new.txt|data",
                                "3|17|1700000000|0|top.txt|/top.txt||/"}));
  }

  // The next start's list comes from history: renames under their new
  // path, one entry per path, folders left out.
  void startLoadsRecentHistory() {
    Done(Note(kData, "/a"));
    Done(Note(kData, "/a"));
    Done(Note(kData, "/old", kTypeLocalRename, "/new"));
    FileNotifyEntry folder = Note(kData, "/folder");
    folder.is_dir = true;
    Done(folder);
    pass();
    UIUpdater next(nullptr);
    QSignalSpy spy(&next, &UIUpdater::sigUpdateRecentActivities);
    next.loadRecentHistory();
    next.updateAllStatus();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(Words(spy.at(0).at(0).value<QVector<FileEventItem>>()), (QStringList{"0:/data/new", "0:/data/a"}));
  }

  // The prefix ends with the separator: "/data" does not take
  // "/database/a.txt" along; completed files stay.
  void removeFromQueueKeepsSiblingFolders() {
    Syncing(Note(kData, "/a.txt"));
    Syncing(Note(kDatabase, "/a.txt"));
    Failed(Note(kData, "/b.txt"));
    Failed(Note(kDatabase, "/b.txt"));
    Done(Note(kData, "/c.txt"));
    pass();
    SessionInfo data;
    data.id = kData;
    data.sync_folder = ustring("/data");
    updater_->slotRemoveFromQueue({data});
    QCOMPARE(pass(), (QStringList{"2:/database/b.txt", "1:/database/a.txt", "0:/data/c.txt"}));
  }

  // Through the hub and the worker thread: a refresh runs one pass there
  // and its result reaches the hub; clearWaiting from this thread empties
  // waiting and locked; after stop the hub reaches the updater no more,
  // and a start after stop connects once, not twice.
  void passesRunOnTheWorkerThreadThroughTheHub() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    Syncing(Note(kData, "/a"));
    QCOMPARE(updater_->start(), 0);
    QCOMPARE(updater_->start(), 0);
    QThread* ran_on = nullptr;
    connect(updater_.get(), &UIUpdater::sigUpdateRecentActivities, this,
            [&](QVector<FileEventItem>) { ran_on = QThread::currentThread(); }, Qt::DirectConnection);
    QSignalSpy relayed(hub, &GlobalConnecter::sigUpdateRecentActivities);
    Q_EMIT hub->sigUpdateSystemStatus();
    QTRY_COMPARE_WITH_TIMEOUT(relayed.size(), 1, 30000);
    QCOMPARE(ran_on, updater_->workerThread());
    QCOMPARE(Words(relayed.at(0).at(0).value<QVector<FileEventItem>>()), QStringList{"1:/data/a"});

    updater_->clearWaitingActivities();
    Q_EMIT hub->sigUpdateSystemStatus();
    QTRY_COMPARE_WITH_TIMEOUT(relayed.size(), 2, 30000);
    QCOMPARE(Words(relayed.at(1).at(0).value<QVector<FileEventItem>>()), QStringList{});

    updater_->stop();
    QVERIFY(!updater_->isRunning());
    Q_EMIT hub->sigUpdateSystemStatus();
    QCoreApplication::processEvents();

    QCOMPARE(updater_->start(), 0);
    Q_EMIT hub->sigUpdateSystemStatus();
    QTRY_COMPARE_WITH_TIMEOUT(relayed.size(), 3, 30000);
    // A second pass would have come through the same queues by now: the
    // sentinel refresh below is the fourth relay, not the fifth.
    Q_EMIT hub->sigUpdateSystemStatus();
    QTRY_COMPARE_WITH_TIMEOUT(relayed.size(), 4, 30000);
    updater_->stop();
    QCoreApplication::processEvents();
    QCOMPARE(relayed.size(), 4);
  }

  // stop before start and stop twice: both lines each time, nothing else;
  // the unknown-task lines of a pass name the task.
  void logLines() {
    updater_->stop();
    QCOMPARE(updater_->start(), 0);
    updater_->stop();
    updater_->stop();
    Syncing(Note(kUnknown, "/a"));
    Noop(Note(kUnknown, "/b"));
    Done(Note(kUnknown, "/c"));
    Failed(Note(kUnknown, "/d"));
    updater_->updateAllStatus();
    const QString log = closeLog();
    QStringList lines;
    for (const QString& line : log.split('\n', Qt::SkipEmptyParts)) lines << line.section(": ", 1);
    const QString stopping = "Stoping UIUpdater Thread";
    const QString done = "Stoping UIUpdater Thread done";
    QCOMPARE(lines, (QStringList{stopping, done, stopping, done, stopping, done,
                                 "Get getSessionInfoBySessId failed for session 99",
                                 "Get getSessionInfoBySessionID failed for session 99",
                                 "Get getSessionInfoBySessId failed for session 99"}));
    QVERIFY2(log.contains("[INFO] ui-updater("), qPrintable(log));
  }
};

LARKSPAN_QT_TEST(UIUpdaterTest);

#include "ui-updater_test.moc"
