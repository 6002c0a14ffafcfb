// The event-table rebuild on files the engine's own FileEventDB made, judged
// by the sqlite3 program; faults come from the file itself (a name the
// definition needs taken, a trigger that refuses the sync id) and from a
// Python writer that holds the write lock.
#include "gui-data/connection-updater.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <memory>
#include <string>
#include <thread>

#include "client/event-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

// The sqlite3 program's answer to `sql` on `file`, or "FAILED: ...".
QString Sqlite(const std::string& file, const QString& sql) {
  QProcess p;
  p.start("sqlite3", {QString::fromStdString(file), sql});
  if (!p.waitForFinished(kCeilingMs) || p.exitCode() != 0) {
    return "FAILED: " + QString::fromUtf8(p.readAllStandardError());
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Three rows as the engine writes them, and a sync id of its own.
constexpr char kEngineRows[] =
    "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
    "fileCheckSum, path) VALUES (0, 1, 11, 11, 5, 1, 1, 'c1', '/a'), (0, 1, 12, 12, 6, 1, 1, 'c2', '/b'), "
    "(1, 1, 13, 13, 0, 1, 1, '', '/d');"
    "UPDATE config_table SET value = '4711' WHERE key = 'sync_id';";

// What a rebuild must keep or give: the rows, the sync id, and the layout.
QString State(const std::string& file) {
  return Sqlite(file, "select group_concat(path) from (select path from event_table order by path)") + "|" +
         Sqlite(file, "select value from config_table where key = 'sync_id'");
}

// Every table, index and trigger of the file, in name order.
QString Layout(const std::string& file) {
  return Sqlite(file, "select type, name, tbl_name, sql from sqlite_master order by name");
}

}  // namespace

class ConnectionUpdaterTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("connection-updater");
    file_ = dir_->path("event-db.sqlite");
  }
  void cleanup() { dir_.reset(); }

  // The rebuilt table is the one the engine makes, empty, with sync id 0;
  // the other tables and config rows stay, and the engine opens the file
  // again and writes to it.
  void rebuildGivesTheEnginesEmptyTableAndSyncIdZero() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    MakeEngineFile();
    const QString engine_schema = Sqlite(file_, ".schema event_table");
    const QString whole_schema = Layout(file_);
    QVERIFY(!engine_schema.startsWith("FAILED"));
    QCOMPARE(Sqlite(file_, "select count(*) from pragma_table_info('event_table')"), QString("35"));
    QCOMPARE(Sqlite(file_, "select count(*) from sqlite_master where type = 'index' and tbl_name = 'event_table' "
                           "and sql is not null"),
             QString("8"));
    QCOMPARE(Sqlite(file_, kEngineRows), QString());
    QCOMPARE(State(file_), QString("/a,/b,/d|4711"));

    ConnectionUpdater updater;
    QCOMPARE(updater.open(ustring(file_)), 0);
    ConnectionUpdater::Step failed = ConnectionUpdater::Step::kOpen;
    QCOMPARE(updater.rebuildEventTable(0, &failed), 0);
    QCOMPARE(failed, ConnectionUpdater::Step::kNone);
    QCOMPARE(Sqlite(file_, ".schema event_table"), engine_schema);
    QCOMPARE(Layout(file_), whole_schema);
    QCOMPARE(State(file_), QString("|0"));
    QCOMPARE(Sqlite(file_, "select typeof(value) from config_table where key = 'sync_id'"), QString("text"));
    QCOMPARE(Sqlite(file_, "select value from config_table where key = 'version'"), QString("15"));
    QCOMPARE(Sqlite(file_, "select name from sqlite_master where type = 'trigger'"),
             QString("event_table_delete_trigger"));

    // A large id is stored as its decimal text.
    QCOMPARE(updater.rebuildEventTable(18446744073709551615ull, &failed), 0);
    QCOMPARE(State(file_), QString("|18446744073709551615"));

    FileEventDB engine;
    QCOMPARE(engine.initialize(ustring(file_)), 0);
    QCOMPARE(engine.setSyncId(9), 0);
    engine.destroy();
    QCOMPARE(State(file_), QString("|9"));
  }

  // A fault at a step after the transaction began leaves the old table,
  // its rows, its layout and the sync id as they were.
  void failureAtAnyStepKeepsTheOldTable_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("step");
    QTest::newRow("an index name already taken by a view")
        << "DROP INDEX event_table_isExist_idx; CREATE VIEW event_table_isExist_idx AS SELECT 1;" << static_cast<int>(ConnectionUpdater::Step::kCreate);
    QTest::newRow("the sync id refused by a trigger")
        << "CREATE TRIGGER refuse BEFORE UPDATE ON config_table BEGIN SELECT RAISE(ABORT, 'refused'); END;"
        << static_cast<int>(ConnectionUpdater::Step::kSyncId);
  }
  void failureAtAnyStepKeepsTheOldTable() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, fault);
    QFETCH(int, step);
    MakeEngineFile();
    QCOMPARE(Sqlite(file_, kEngineRows), QString());
    QCOMPARE(Sqlite(file_, fault), QString());
    const QString schema = Layout(file_);
    ConnectionUpdater updater;
    QCOMPARE(updater.open(ustring(file_)), 0);
    ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
    QCOMPARE(updater.rebuildEventTable(0, &failed), -1);
    QCOMPARE(static_cast<int>(failed), step);
    QCOMPARE(State(file_), QString("/a,/b,/d|4711"));
    QCOMPARE(Layout(file_), schema);
    // Nothing is left open: a writer of its own gets the lock at once.
    QCOMPARE(Sqlite(file_, "BEGIN IMMEDIATE; CREATE TABLE probe (a); ROLLBACK;"), QString());
  }

  // Another writer's lock is waited for, but only as long as the time-out:
  // a lock never released fails at the start and changes nothing.
  void anotherWritersLockIsWaitedForWithinTheTimeOut() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    MakeEngineFile();
    QCOMPARE(Sqlite(file_, kEngineRows), QString());

    QProcess holder;
    HoldLock(&holder);
    {
      ConnectionUpdater updater(/*busy_timeout_ms=*/200);
      QCOMPARE(updater.open(ustring(file_)), 0);
      ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
      QCOMPARE(updater.rebuildEventTable(0, &failed), -1);
      QCOMPARE(failed, ConnectionUpdater::Step::kOpen);
    }
    QCOMPARE(State(file_), QString("/a,/b,/d|4711"));

    // With the full time-out the rebuild outlasts a lock released later.
    ConnectionUpdater updater;
    QCOMPARE(updater.open(ustring(file_)), 0);
    int result = 1;
    std::thread rebuild([&] {
      ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
      result = updater.rebuildEventTable(0, &failed);
    });
    QThread::msleep(300);  // lets the rebuild meet the lock; passes without too
    holder.write("go\n");
    QVERIFY(holder.waitForBytesWritten(kCeilingMs));
    rebuild.join();
    QVERIFY(holder.waitForFinished(kCeilingMs));
    QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(result, 0);
    QCOMPARE(State(file_), QString("|0"));
  }

  // The edges of opening: no file is made for a missing path, a second
  // open keeps the first database, and an updater never opened refuses.
  void openAndTheStepsWithoutADatabase() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
    {
      ConnectionUpdater never_opened;
      QCOMPARE(never_opened.rebuildEventTable(0, &failed), -1);
      QCOMPARE(failed, ConnectionUpdater::Step::kOpen);
    }
    const std::string missing = dir_->path("missing/event-db.sqlite");
    ConnectionUpdater updater;
    QCOMPARE(updater.open(ustring(missing)), -1);
    QVERIFY(!QFile::exists(QString::fromStdString(missing)));
    QVERIFY(updater.path().empty());
    QCOMPARE(updater.rebuildEventTable(0, &failed), -1);

    // A file without event_table and without a sync id row gets the table;
    // no row is added.
    const std::string bare = dir_->path("bare.sqlite");
    QCOMPARE(Sqlite(bare, "CREATE TABLE config_table (key VARCHAR PRIMARY KEY, value VARCHAR NOT NULL);"),
             QString());
    QCOMPARE(updater.open(ustring(bare)), 0);
    QCOMPARE(updater.open(ustring(file_)), 0);
    QCOMPARE(updater.path().str(), bare);
    QCOMPARE(updater.rebuildEventTable(0, &failed), 0);
    QCOMPARE(Sqlite(bare, "select count(*) from pragma_table_info('event_table')"), QString("35"));
    QCOMPARE(Sqlite(bare, "select count(*) from config_table"), QString("0"));
    QVERIFY(!QFile::exists(QString::fromStdString(file_)));

    // Not a database: opening may pass, the rebuild fails.
    const std::string junk = dir_->path("junk.sqlite");
    {
      QFile f(QString::fromStdString(junk));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(4096, 'x'));
    }
    ConnectionUpdater on_junk;
    if (on_junk.open(ustring(junk)) == 0) {
      QCOMPARE(on_junk.rebuildEventTable(0, &failed), -1);
    }
  }

 private:
  // An event database as the engine makes it.
  void MakeEngineFile() {
    FileEventDB engine;
    QCOMPARE(engine.initialize(ustring(file_)), 0);
    engine.destroy();
  }

  // Starts a Python writer that holds the file's write lock until it reads
  // a line; returns once it holds it.
  void HoldLock(QProcess* holder) {
    holder->start("python3", {"-c",
                              "import sqlite3, sys\n"
                              "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                              "db.execute('BEGIN IMMEDIATE')\n"
                              "db.execute(\"UPDATE config_table SET value = 'held' WHERE key = 'uid'\")\n"
                              "print('locked', flush=True)\n"
                              "sys.stdin.readline()\n"
                              "db.execute('ROLLBACK')\n",
                              QString::fromStdString(file_)});
    QVERIFY(holder->waitForStarted(kCeilingMs));
    QVERIFY(holder->waitForReadyRead(kCeilingMs));
    QCOMPARE(holder->readLine().trimmed(), QByteArray("locked"));
  }

  std::unique_ptr<TempDir> dir_;
  std::string file_;
};

LARKSPAN_QT_TEST(ConnectionUpdaterTest);
#include "connection-updater_test.moc"
