// The window program's side of filter.sqlite on real files under the build
// tree, judged by the sqlite3 program, beside the engine's own FilterDB and
// a Python writer that holds the file's write lock.
#include "gui-data/filter-db-util.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "client/core/filter-db.h"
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

uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// Every rule row of the file, table by table, as "t|sess|type|desc" lines.
QString Rows(const std::string& file) {
  return Sqlite(file,
                "select 'w', sess_id, filter_type, filter_desc from white_list_table union all "
                "select 'f', sess_id, filter_type, filter_desc from filter_table union all "
                "select 'r', sess_id, filter_type, filter_desc from filter_range_table order by 1, 2, 3, 4");
}

}  // namespace

class FilterDbUtilTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("filter-db-util");
    file_ = dir_->path("filter.sqlite");
  }
  void cleanup() {
    FilterDB::getInstance().destroy();
    dir_.reset();
  }

  // A missing file: the engine's tables and indexes, version 2, WAL, the
  // owner's alone, and the task's one default row; a repeat adds nothing.
  void aNewFileGetsTheSchemaVersionTwoAndOneDefaultRow() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 7), 0);
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 7), 0);
    QCOMPARE(ModeOf(file_), 0600u);
    QCOMPARE(Sqlite(file_, "select name from sqlite_master where type = 'table' order by name"),
             QString("config_table\nfilter_range_table\nfilter_table\nwhite_list_table"));
    QCOMPARE(Sqlite(file_, "select count(*) from sqlite_master where type = 'index' and name like '%_idx'"),
             QString("9"));
    QCOMPARE(Sqlite(file_, "select value from config_table where key = 'version'"), QString("2"));
    QCOMPARE(Sqlite(file_, "PRAGMA journal_mode"), QString("wal"));
    QCOMPARE(Sqlite(file_, "select sess_id, sync_id, filter_type, filter_desc from white_list_table"),
             QString("7|0|-12|*"));
  }

  // The engine made the file: its version row stays, the rule is added, and
  // the engine reads the rule as the task's white extension.
  void aFileTheEngineMadeKeepsItsVersionAndGetsTheRule() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(FilterDB::getInstance().initialize(ustring(file_)), 0);
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 9), 0);
    QCOMPARE(Sqlite(file_, "select value from config_table where key = 'version'"), QString("15"));
    SelectiveSyncInfo info;
    QCOMPARE(FilterDB::getInstance().getSelectiveSyncInfo(9, &info), 0);
    QCOMPARE(static_cast<int>(info.white_ext.size()), 1);
    QCOMPARE(info.white_ext.begin()->filter_desc.str(), std::string("*"));
  }

  // What `.schema` prints of a file the window program made equals what it
  // prints of one the engine made.
  void theSchemaEqualsTheEngines() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    const std::string engine_file = dir_->path("engine.sqlite");
    QCOMPARE(FilterDB::getInstance().initialize(ustring(engine_file)), 0);
    FilterDB::getInstance().destroy();
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 1), 0);
    const QString mine = Sqlite(file_, ".schema");
    QVERIFY2(mine.contains("CREATE INDEX filter_range_table_desc_idx"), qPrintable(mine));
    QCOMPARE(mine, Sqlite(engine_file, ".schema"));
  }

  // Another process holds the write lock for 2 s: the row waits for it and
  // then comes; the other's write, committed meanwhile, stays.
  void aWriterHoldingTheLockDelaysTheRowWhichThenComes() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 1), 0);
    QProcess holder;
    holder.start("python3", {"-c",
                             "import sqlite3, sys, time\n"
                             "db = sqlite3.connect(sys.argv[1], timeout=300, isolation_level=None)\n"
                             "db.execute('BEGIN IMMEDIATE')\n"
                             "db.execute(\"INSERT INTO filter_table VALUES (5, 0, -13, '/held')\")\n"
                             "print('held', flush=True)\n"
                             "time.sleep(2)\n"
                             "db.execute('COMMIT')\n",
                             QString::fromStdString(file_)});
    QVERIFY(holder.waitForStarted(kCeilingMs));
    while (!holder.canReadLine()) QVERIFY(holder.waitForReadyRead(kCeilingMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 5), 0);
    QVERIFY(holder.waitForFinished(kCeilingMs));
    QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(Rows(file_), QString("f|5|-13|/held\nw|1|-12|*\nw|5|-12|*"));
  }

  // Files the rule cannot go into: -1, and the file as it was.
  void aFileThatCannotTakeTheRuleIsLeftAsItWas() {
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(dir_->path("no-folder/filter.sqlite")), 1), -1);
    QVERIFY(!QFile::exists(QString::fromStdString(dir_->path("no-folder"))));
    const QByteArray garbage(4096, 'x');
    {
      std::ofstream out(file_, std::ios::binary);
      out.write(garbage.constData(), garbage.size());
    }
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 1), -1);
    QFile back(QString::fromStdString(file_));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), garbage);
    QVERIFY(QDir(QString::fromStdString(dir_->path())).exists("filter.sqlite"));
  }

  // The task's filter and range rows go; its white-list rows and every row
  // of other tasks stay.
  void cleanupDeletesOnlyTheTasksFilterAndRangeRows() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 3), 0);
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 4), 0);
    QCOMPARE(Sqlite(file_, "insert into filter_table values (3, 0, -13, '/a'); "
                           "insert into filter_table values (4, 0, -13, '/b'); "
                           "insert into filter_range_table values (3, 0, -15, '10'); "
                           "insert into filter_range_table values (4, 0, -15, '20');"),
             QString());
    QCOMPARE(CleanUpFilterDBBySession(ustring(file_), 3), 0);
    QCOMPARE(Rows(file_), QString("f|4|-13|/b\nr|4|-15|20\nw|3|-12|*\nw|4|-12|*"));
    QCOMPARE(CleanUpFilterDBBySession(ustring(file_), 3), 0);
  }

  // Nothing to clean: no file (none is made), or a file without one of the
  // two tables (nothing is deleted).
  void cleanupWithNothingToCleanSucceedsAndChangesNothing() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(CleanUpFilterDBBySession(ustring(file_), 3), 0);
    QVERIFY(!QFile::exists(QString::fromStdString(file_)));
    QCOMPARE(Sqlite(file_, "create table filter_table (sess_id, sync_id, filter_type, filter_desc); "
                           "insert into filter_table values (3, 0, -13, '/a');"),
             QString());
    QCOMPARE(CleanUpFilterDBBySession(ustring(file_), 3), 0);
    QCOMPARE(Sqlite(file_, "select count(*) from filter_table"), QString("1"));
  }

  void cleanupOfAFileThatIsNoDatabaseFails() {
    {
      std::ofstream out(file_, std::ios::binary);
      out << std::string(4096, 'x');
    }
    QCOMPARE(CleanUpFilterDBBySession(ustring(file_), 3), -1);
  }

  void isTableExist_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("want");
    QTest::newRow("a table of the file") << "filter_table" << true;
    QTest::newRow("letter case counts") << "FILTER_TABLE" << false;
    QTest::newRow("an index is no table") << "filter_table_type_idx" << false;
    QTest::newRow("a quote stays part of the name") << "x' OR '1'='1" << false;
    QTest::newRow("a table whose name holds a quote") << "it's" << true;
  }
  void isTableExist() {
    QFETCH(QString, name);
    QFETCH(bool, want);
    QCOMPARE(InsertWhiteListDBDefaultValue(ustring(file_), 1), 0);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db, "CREATE TABLE \"it's\" (a);", nullptr, nullptr, nullptr), SQLITE_OK);
    const bool got = IsTableExist(db, ustring(name.toStdString()));
    sqlite3_close_v2(db);
    QCOMPARE(got, want);
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::string file_;
};

LARKSPAN_QT_TEST(FilterDbUtilTest);
#include "filter-db-util_test.moc"
