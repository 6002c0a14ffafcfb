// A task's environment on real files under the build tree: event databases
// made by the sqlite3 program, damaged with dd, held locked by a Python
// writer; the filter database read back by sqlite3; the shipped filter
// lists as the build stages them.
#include "libui/session-env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "gui-data/system-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"
#include "libui/ui-pause-cache.h"

using larkspan::testing::TempDir;

namespace {

using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::RunProgram;

ustring U(const QString& text) { return ustring(text.toUtf8().toStdString()); }

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = RunProgram("sqlite3", {file, sql});
  if (r.code != 0) return "FAILED: " + QString::fromUtf8(r.out);
  return QString::fromUtf8(r.out).trimmed();
}

// An event database in write-ahead-log mode, as the engine keeps it, of
// about 60 pages of 4096 bytes.
bool MakeEventDb(const QString& file) {
  return !Sqlite(file,
                 "PRAGMA page_size = 4096; PRAGMA journal_mode = WAL;"
                 "CREATE TABLE event_table (id INTEGER PRIMARY KEY, path TEXT);"
                 "CREATE INDEX event_table_path_idx ON event_table(path);"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                 "INSERT INTO event_table (path) SELECT printf('/folder/%060d', i) FROM n;"
                 "PRAGMA wal_checkpoint(TRUNCATE);")
              .startsWith("FAILED");
}

// Overwrites 4096 bytes at page `page` (from 0) of `file` with zeros, with dd.
bool DamagePage(const QString& file, int page) {
  return RunProgram("dd", {"if=/dev/zero", "of=" + file, "bs=4096", "seek=" + QString::number(page), "count=1",
                           "conv=notrunc"})
             .code == 0;
}

uint32_t ModeOf(const QString& path) {
  struct stat st {};
  if (stat(path.toUtf8().constData(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// A Python process that holds `file` locked exclusively (WAL with the
// exclusive locking mode: no other connection may even read) until its
// standard input closes.
class LockHolder {
 public:
  bool Start(const QString& file) {
    process_.start("python3", {"-c",
                               "import sqlite3, sys\n"
                               "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                               "db.execute('PRAGMA locking_mode = EXCLUSIVE')\n"
                               "db.execute('BEGIN EXCLUSIVE')\n"
                               "db.execute(\"INSERT INTO event_table (path) VALUES ('/held')\")\n"
                               "print('held', flush=True)\n"
                               "sys.stdin.read()\n"
                               "db.execute('COMMIT')\n",
                               file});
    if (!process_.waitForStarted(kCeilingMs)) return false;
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(kCeilingMs)) return false;
    }
    return process_.readLine().trimmed() == "held";
  }
  bool Stop() {
    process_.closeWriteChannel();
    return process_.waitForFinished(kCeilingMs) && process_.exitCode() == 0;
  }
  ~LockHolder() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished();
    }
  }

 private:
  QProcess process_;
};

}  // namespace

class SessionEnvTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("session-env");
    folders_ = AppFoldersFrom(Q(dir_->path("Larkspan.app/bin")));
    QVERIFY(QDir().mkpath(folders_.app + "/conf"));
    QVERIFY(QDir().mkpath(folders_.data));
    // The lists as the build stages them.
    for (const char* list : kTaskFilterFiles) {
      QVERIFY2(QFile::copy(QString(LARKSPAN_STAGE_DIR "/Larkspan.app/conf/") + list, folders_.app + "/conf/" + list),
               list);
    }
    QVERIFY(SystemDB::initialize(U(folders_.data + "/sys.sqlite")) == 0);
  }
  void cleanup() {
    SystemDB::deinitialize();
    dir_.reset();
  }

  // A new task (no db folder): nothing is tested; its folders, the shipped
  // lists and its white-list row are made, the folders the owner's alone.
  void aNewTaskGetsItsFoldersListsAndWhiteListRow() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    SessionInfo task = Task(11);
    prepareSessionEnv(folders_, task, true);
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 11);
    QCOMPARE(paths.task_folder, folders_.data + "/session/11");
    QVERIFY(QFileInfo(paths.db_folder).isDir());
    QVERIFY(!QFile::exists(paths.event_db));
    for (const QString& folder : {paths.task_folder, paths.db_folder, paths.filter_folder}) {
      QCOMPARE(ModeOf(folder), 0700u);
    }
    for (const char* list : kTaskFilterFiles) {
      QCOMPARE(ReadFile(paths.filter_folder + "/" + list), ReadFile(folders_.app + "/conf/" + list));
    }
    QVERIFY(ReadFile(paths.filter_folder + "/whitelist.filter").contains("white_ext = \"*\""));
    QCOMPARE(Sqlite(paths.filter_db, "select sess_id, filter_type, filter_desc from white_list_table"),
             QString("11|-12|*"));
  }

  // The task's own lists, edited since, survive every later preparation.
  void aSecondPreparationKeepsTheTasksEditedLists() {
    SessionInfo task = Task(12);
    prepareSessionEnv(folders_, task, false);
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 12);
    const QByteArray edited = "[Common]\nblack_name = \"secret\"\n";
    QVERIFY(WriteFile(paths.filter_folder + "/blacklist.filter", edited));
    QVERIFY(QFile::remove(paths.filter_folder + "/force-hash-check-list.filter"));
    prepareSessionEnv(folders_, task, false);
    QCOMPARE(ReadFile(paths.filter_folder + "/blacklist.filter"), edited);
    QCOMPARE(ReadFile(paths.filter_folder + "/force-hash-check-list.filter"),
             ReadFile(folders_.app + "/conf/force-hash-check-list.filter"));
  }

  // The local folder comes back in its real form, which the caller sends.
  void theLocalFolderComesBackInItsRealForm() {
    const QString real = Q(dir_->path("local/photos"));
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QDir().mkpath(Q(dir_->path("local/other"))));
    SessionInfo task = Task(13);
    task.sync_folder = U(Q(dir_->path("local/./other/../photos/")));
    prepareSessionEnv(folders_, task, false);
    QCOMPARE(Q(task.sync_folder.str()), real);
  }

  void brokenEventDatabases_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("a db folder without an event database") << "none";
    QTest::newRow("an empty event database") << "empty";
    QTest::newRow("a file that is no database") << "garbage";
    QTest::newRow("header page overwritten with dd") << "dd-header";
    QTest::newRow("a page of the table overwritten with dd") << "dd-page";
  }
  // A broken event database goes with its whole folder (the engine's run
  // marker too) and the task's filter rows; the folder is made anew and the
  // white-list row comes back.
  void brokenEventDatabases() {
    QFETCH(QString, damage);
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    LARKSPAN_QREQUIRE_PROGRAM("dd");
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 14);
    QVERIFY(QDir().mkpath(paths.db_folder));
    QVERIFY(WriteFile(paths.db_folder + "/engine-run", "run\n"));
    if (damage == "empty") QVERIFY(WriteFile(paths.event_db, {}));
    if (damage == "garbage") QVERIFY(WriteFile(paths.event_db, QByteArray(8192, 'x')));
    if (damage.startsWith("dd")) {
      QVERIFY(MakeEventDb(paths.event_db));
      QCOMPARE(DBIntegrityCheck(U(paths.event_db)), static_cast<int>(kDbSound));
      QVERIFY(DamagePage(paths.event_db, damage == "dd-header" ? 0 : 20));
    }
    if (damage != "none") QCOMPARE(DBIntegrityCheck(U(paths.event_db)), static_cast<int>(kDbBroken));
    SessionInfo other = Task(15);
    prepareSessionEnv(folders_, other, false);
    QCOMPARE(Sqlite(paths.filter_db, "insert into filter_table values (14, 0, -13, '/a');"
                                     "insert into filter_range_table values (14, 0, -15, '9');"
                                     "insert into filter_table values (15, 0, -13, '/b');"),
             QString());

    SessionInfo task = Task(14);
    prepareSessionEnv(folders_, task, false);
    QVERIFY(QFileInfo(paths.db_folder).isDir());
    QVERIFY(QDir(paths.db_folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    QCOMPARE(Sqlite(paths.filter_db, "select 'f', sess_id from filter_table union all "
                                     "select 'r', sess_id from filter_range_table union all "
                                     "select 'w', sess_id from white_list_table order by 1, 2"),
             QString("f|15\nw|14\nw|15"));
  }

  // A sound event database and its folder stay as they are.
  void aSoundEventDatabaseStays() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 16);
    QVERIFY(QDir().mkpath(paths.db_folder));
    QVERIFY(MakeEventDb(paths.event_db));
    QVERIFY(WriteFile(paths.db_folder + "/engine-run", "run\n"));
    const QByteArray before = ReadFile(paths.event_db);
    SessionInfo task = Task(16);
    prepareSessionEnv(folders_, task, false);
    QCOMPARE(ReadFile(paths.event_db), before);
    QVERIFY(QFile::exists(paths.db_folder + "/engine-run"));
  }

  // A database another connection keeps locked is not damage: after a
  // short wait it is reported busy and kept with its folder.
  void aDatabaseHeldBusyByAWriterIsKept() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 17);
    QVERIFY(QDir().mkpath(paths.db_folder));
    QVERIFY(MakeEventDb(paths.event_db));
    LockHolder holder;
    QVERIFY(holder.Start(paths.event_db));
    QCOMPARE(DBIntegrityCheck(U(paths.event_db)), static_cast<int>(kDbBusy));
    SessionInfo task = Task(17);
    prepareSessionEnv(folders_, task, false);
    QVERIFY(holder.Stop());
    QCOMPARE(Sqlite(paths.event_db, "select count(*) from event_table"), QString("2001"));
    QCOMPARE(DBIntegrityCheck(U(paths.event_db)), static_cast<int>(kDbSound));
  }

  void integrityCheckOfMissingFile() {
    QCOMPARE(DBIntegrityCheck(U(Q(dir_->path("missing.sqlite")))), static_cast<int>(kDbBroken));
    QVERIFY(!QFile::exists(Q(dir_->path("missing.sqlite"))));
  }

  // Removal: the row, the filter and range rows, the folder and the pause
  // state go; the white-list row stays.
  void removingATaskTakesItsRowRulesFolderAndPauseState() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    SessionInfo task = Task(0);
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    const uint64_t id = task.id;
    prepareSessionEnv(folders_, task, false);
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, id);
    QCOMPARE(Sqlite(paths.filter_db, QString("insert into filter_table values (%1, 0, -13, '/a');"
                                             "insert into filter_range_table values (%1, 0, -15, '9');")
                                         .arg(id)),
             QString());
    UIPauseCache::getInstance().registerSession(1, id);
    QVERIFY(!UIPauseCache::getInstance().isSessionPaused(id));

    QCOMPARE(removeSessionEnv(folders_, id), 0);
    QVERIFY(!QFileInfo::exists(paths.task_folder));
    SessionInfo back;
    back.id = 999;
    QCOMPARE(SystemDB::getSessionInfoBySessionID(id, &back), 0);
    QCOMPARE(back.id, uint64_t{999});
    QCOMPARE(Sqlite(paths.filter_db, QString("select 'f' from filter_table where sess_id = %1 union all "
                                             "select 'r' from filter_range_table where sess_id = %1 union all "
                                             "select 'w' from white_list_table where sess_id = %1")
                                         .arg(id)),
             QString("w"));
    // A task the cache no longer holds reads as paused (and is held again).
    QVERIFY(UIPauseCache::getInstance().isSessionPaused(id));
    UIPauseCache::getInstance().removeSession(id);
  }

  // A task folder that is a link (planted, or left by something else) is
  // not followed: -1, the link's target untouched, the pause state kept.
  void aTaskFolderThatIsALinkIsNotFollowed() {
    const QString target = Q(dir_->path("elsewhere"));
    QVERIFY(QDir().mkpath(target));
    QVERIFY(WriteFile(target + "/keep", "keep"));
    QVERIFY(QDir().mkpath(folders_.data + "/session"));
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, 18);
    QVERIFY(QFile::link(target, paths.task_folder));
    UIPauseCache::getInstance().registerSession(1, 18);
    QCOMPARE(removeSessionEnv(folders_, 18), -1);
    QCOMPARE(ReadFile(target + "/keep"), QByteArray("keep"));
    QVERIFY(!UIPauseCache::getInstance().isSessionPaused(18));
    UIPauseCache::getInstance().removeSession(18);
  }

 private:
  SessionInfo Task(uint64_t id) const {
    SessionInfo task;
    task.id = id;
    task.conn_id = 1;
    task.view_id = 1;
    task.share_name = ustring("home");
    task.remote_path = ustring("/");
    task.sync_folder = ustring(dir_->path("local/" + std::to_string(id)));
    return task;
  }

  std::unique_ptr<TempDir> dir_;
  AppFolders folders_;
};

LARKSPAN_QT_TEST(SessionEnvTest);
#include "session-env_test.moc"
