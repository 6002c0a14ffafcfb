// HistoryDB against real files, judged by the sqlite3 program and by
// Python's sqlite3 module.
#include "gui-data/history-db.h"

#include <QProcess>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

// Runs `sql` in a separate sqlite3 process, so a test sees what has been committed to the file and
// not the state of db_'s own connection. A failure comes back as text starting with "FAILED: ", so
// the caller's QCOMPARE fails and prints the program's error. Statements that print nothing give
// an empty result, which callers compare with QString().
QString Sqlite(const std::string& file, const QString& sql) {
  QProcess p;
  p.start("sqlite3", {QString::fromStdString(file), sql});
  if (!p.waitForFinished(kCeilingMs) || p.exitCode() != 0) {
    // After a time-out the child is still running; it is killed and waited for so that its error
    // text can be read and no live process is left to the QProcess destructor.
    p.kill();
    p.waitForFinished();
    return "FAILED: " + QString::fromUtf8(p.readAllStandardError());
  }
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The failure value has bits outside 07777, so a file that is missing can never compare equal to
// an expected mode.
uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// The defaults give rows the same update_time unless a test sets one, so order checks on such rows
// depend on the order of insertion and not on the time.
HistoryEntry Entry(uint64_t task, const std::string& name, const std::string& path, uint32_t time = 1700000000,
                   int32_t action = 0x11, bool is_dir = false) {
  HistoryEntry e;
  e.session_id = task;
  e.name = ustring(name);
  e.path = ustring(path);
  e.opt = ustring("");
  e.sync_folder = ustring("/home/u/Sync");
  e.update_time = time;
  e.action = action;
  e.is_dir = is_dir;
  return e;
}

}  // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each row of a
// _data function, so every case starts with an empty folder and a HistoryDB that is built but
// still closed.
class HistoryDbTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("history-db");
    QVERIFY(mkdir(dir_->path("db").c_str(), 0700) == 0);
    file_ = dir_->path("db/history.sqlite");
    db_ = std::make_unique<HistoryDB>();
  }
  void cleanup() {
    // The database object goes first, so its connection is closed while the folder object still
    // exists.
    db_.reset();
    dir_.reset();
  }

  void newFileIsOwnerOnlyWalWithItsRows() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    // A write while the connection stays open makes sure there is a -wal file to check; SQLite
    // normally removes it when the last connection closes.
    QCOMPARE(db_->updateFileEntry(Entry(1, "a", "/a")), 0);
    QCOMPARE(ModeOf(file_), 0600u);
    QCOMPARE(ModeOf(file_ + "-wal"), 0600u);
    // WAL mode is recorded in the database file itself, which is why another process can read it
    // back here.
    QCOMPARE(Sqlite(file_, "PRAGMA journal_mode;"), QString("wal"));
    QCOMPARE(Sqlite(file_, "SELECT key || '=' || value FROM config_table ORDER BY key;"),
             QString("release_version=16\nrotate_cnt=100000\nupdate_cnt=1"));
    QCOMPARE(Sqlite(file_, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'history%';"),
             QString("history_table_path_idx"));
  }

  void existingFileKeepsItsValuesAndIsNarrowed() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    QCOMPARE(db_->setRotateCount(7), 0);
    // initialize() on an open object returns 0 at once, so without this close the second call
    // would neither narrow the file nor meet the stored values.
    db_->deinitialize();
    // Both values differ from the defaults ('0' and '16'), so a reopen that wrote the defaults
    // again would show up below.
    QCOMPARE(Sqlite(file_, "UPDATE config_table SET value = '33' WHERE key = 'update_cnt';"
                           "UPDATE config_table SET value = '15' WHERE key = 'release_version';"), QString());
    QVERIFY(chmod(file_.c_str(), 0644) == 0);
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    QCOMPARE(ModeOf(file_), 0600u);
    int32_t count = -1;
    QCOMPARE(db_->getUpdateCount(&count), 0);
    QCOMPARE(count, 33);
    QCOMPARE(Sqlite(file_, "SELECT key || '=' || value FROM config_table ORDER BY key;"),
             QString("release_version=15\nrotate_cnt=7\nupdate_cnt=33"));
    QCOMPARE(db_->resetUpdateCount(), 0);
    QCOMPARE(db_->getUpdateCount(&count), 0);
    QCOMPARE(count, 0);
  }

  void rotationKeepsOneMoreThanTheCount() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    QCOMPARE(db_->setRotateCount(50), 0);
    // After insert 60 the rows with an id below 60 - 50 = 10 are gone, leaving ids 10 to 60, which
    // is 51 rows. All share one path, so this also shows that equal paths are kept as separate
    // rows.
    for (int i = 1; i <= 60; ++i) QCOMPARE(db_->updateFileEntry(Entry(1, "f" + std::to_string(i), "/p")), 0);
    QCOMPARE(Sqlite(file_, "SELECT count(*), min(name), max(id) FROM history_table;"), QString("51|f10|60"));
    // update_cnt counts the inserts, not the rows that remain, so rotation does not lower it.
    QCOMPARE(Sqlite(file_, "SELECT value FROM config_table WHERE key = 'update_cnt';"), QString("60"));
    HistoryEntry newest;
    QCOMPARE(db_->dumpFileEntry(&newest), 0);
    QCOMPARE(newest.name.str(), std::string("f60"));
  }

  // A trigger makes the count's update fail after the row went in: the
  // transaction is rolled back whole and the next insert works.
  void failureInsideTheInsertLeavesNothing() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    QCOMPARE(db_->updateFileEntry(Entry(1, "before", "/b")), 0);
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open with the new row in it. The row disappears only if updateFileEntry() rolls back itself.
    QCOMPARE(Sqlite(file_, "CREATE TRIGGER fail_count BEFORE UPDATE ON config_table "
                           "BEGIN SELECT RAISE(ABORT, 'count refused'); END;"), QString());
    QCOMPARE(db_->updateFileEntry(Entry(1, "refused", "/r")), -1);
    QCOMPARE(Sqlite(file_, "SELECT group_concat(name) FROM history_table;"), QString("before"));
    QCOMPARE(Sqlite(file_, "SELECT value FROM config_table WHERE key = 'update_cnt';"), QString("1"));
    QCOMPARE(Sqlite(file_, "DROP TRIGGER fail_count;"), QString());
    // A transaction left open by the failed call would make a new BEGIN fail, so this success also
    // shows that the connection is usable again.
    QCOMPARE(db_->updateFileEntry(Entry(1, "after", "/a")), 0);
    QCOMPARE(Sqlite(file_, "SELECT group_concat(name) FROM history_table;"), QString("before,after"));
    QCOMPARE(Sqlite(file_, "SELECT value FROM config_table WHERE key = 'update_cnt';"), QString("2"));
  }

  void keywordSelection_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("want");  // names, newest first
    QTest::newRow("a quote in the keyword") << "o'b" << "it's o'brien";
    QTest::newRow("lower case finds upper case") << "report" << "REPORT.txt";
    // In "it's o'brien" the t of "it's" is followed later by the b of "o'brien"; "REPORT.txt" has
    // a t but no b.
    QTest::newRow("percent is a wild card") << "t%b" << "it's o'brien";
    // The "_" stands for any one character: "e_o" in "name_one" and "EPO" in "REPORT.txt". The
    // later insert, name_one, is listed first.
    QTest::newRow("underscore is a wild card") << "e_o" << "name_one,REPORT.txt";
    // Pasted into the statement, this text would close the quote and add a condition that is
    // always true; as a bound value it is just a name that no row contains.
    QTest::newRow("an SQL text stays a keyword") << "x' OR '1'='1" << "";
  }
  void keywordSelection() {
    QFETCH(QString, keyword);
    QFETCH(QString, want);
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    for (const char* name : {"REPORT.txt", "it's o'brien", "name_one"}) {
      QCOMPARE(db_->updateFileEntry(Entry(1, name, std::string("/") + name)), 0);
    }
    HistoryFilter f;
    f.keyword = ustring(keyword.toStdString());
    // The default limit is 0, so a list query needs one set. It must exceed the three rows here,
    // because the size of the list is compared with entryCount() below.
    f.limit = 10;
    QList<HistoryEntry> got;
    QCOMPARE(db_->getFileEntryList(f, &got), 0);
    QStringList names;
    for (const HistoryEntry& e : got) names << QString::fromStdString(e.name.str());
    QCOMPARE(names.join(','), want);
    QCOMPARE(db_->entryCount(f), int64_t(got.size()));
  }

  void filters_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<qint64>("count");
    QTest::newRow("everything") << "all" << qint64{5};
    QTest::newRow("one task") << "task" << qint64{3};
    QTest::newRow("action mask 0 selects every row") << "mask0" << qint64{5};
    QTest::newRow("action mask 0x20") << "mask20" << qint64{2};
    QTest::newRow("since and until") << "window" << qint64{2};
    QTest::newRow("files only") << "files" << qint64{4};
    QTest::newRow("group by path counts paths") << "group" << qint64{3};
  }
  void filters() {
    QFETCH(QString, which);
    QFETCH(qint64, count);
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    // The expected counts follow from these five rows: session 1 has three, bit 0x20 is in 0x21
    // and 0x24, times 200 to 300 inclusive cover two, one row is a directory, and /a, /a and /A
    // form one path beside /b and /d.
    QCOMPARE(db_->updateFileEntry(Entry(1, "a", "/a", 100, 0x11)), 0);
    QCOMPARE(db_->updateFileEntry(Entry(1, "a", "/a", 200, 0x21)), 0);
    QCOMPARE(db_->updateFileEntry(Entry(1, "b", "/b", 300, 0x12)), 0);
    QCOMPARE(db_->updateFileEntry(Entry(2, "a", "/A", 400, 0x24)), 0);  // paths compare without case
    QCOMPARE(db_->updateFileEntry(Entry(2, "d", "/d", 500, 0x11, true)), 0);
    HistoryFilter f;
    // The comma operator keeps both assignments under the if; split by a semicolon, the second
    // would run for every case. "all" matches none of these lines and uses the default filter.
    if (which == "task") f.all_sessions = false, f.session_id = 1;
    if (which == "mask0") f.all_actions = false, f.action_mask = 0;
    if (which == "mask20") f.all_actions = false, f.action_mask = 0x20;
    if (which == "window") f.has_since = true, f.since = 200, f.has_until = true, f.until = 300;
    if (which == "files") f.files_only = true;
    if (which == "group") f.group_by_path = true;
    QCOMPARE(db_->entryCount(f), count);
  }

  void listIsNewestFirstAndPaged() {
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    HistoryFilter f;
    f.limit = 1;
    // The stale element shows that an empty result still replaces the list, while dumpFileEntry()
    // below leaves its argument alone on an empty table.
    QList<HistoryEntry> got{Entry(9, "stale", "/s")};
    QCOMPARE(db_->getFileEntryList(f, &got), 0);
    QVERIFY(got.isEmpty());
    HistoryEntry untouched = Entry(9, "kept", "/k");
    QCOMPARE(db_->dumpFileEntry(&untouched), 0);
    QCOMPARE(untouched.name.str(), std::string("kept"));
    for (const char* name : {"one", "two", "three"}) QCOMPARE(db_->updateFileEntry(Entry(1, name, "/x")), 0);
    QCOMPARE(db_->getFileEntryList(f, &got), 0);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].name.str(), std::string("three"));
    f.limit = 5;
    // Of three, two, one, the offset skips "three", and the limit of 5 exceeds what is left, so
    // two rows come back.
    f.offset = 1;
    QCOMPARE(db_->getFileEntryList(f, &got), 0);
    QCOMPARE(got.size(), 2);
    QCOMPARE(got[0].name.str(), std::string("two"));
    QCOMPARE(got[0].session_id, uint64_t{1});
    QCOMPARE(got[0].sync_folder.str(), std::string("/home/u/Sync"));
    // No row belongs to session 2: deleting nothing still counts as success, and the rows of
    // session 1 must survive.
    QCOMPARE(db_->clearHistoryDB(2), 0);
    QCOMPARE(db_->entryCount(HistoryFilter()), int64_t{3});
    QCOMPARE(db_->clearHistoryDB(1), 0);
    QCOMPARE(db_->entryCount(HistoryFilter()), int64_t{0});
  }

  void closedObjectAnswersMinusOneAndTouchesNothing() {
    // The arguments start with recognisable values, so any write by a failing call would be
    // noticed at the end.
    QList<HistoryEntry> list{Entry(9, "kept", "/k")};
    HistoryEntry entry = Entry(9, "kept", "/k");
    int32_t count = 77;
    QCOMPARE(db_->updateFileEntry(entry), -1);
    QCOMPARE(db_->getFileEntryList(HistoryFilter(), &list), -1);
    QCOMPARE(db_->dumpFileEntry(&entry), -1);
    QCOMPARE(db_->getUpdateCount(&count), -1);
    QCOMPARE(db_->entryCount(HistoryFilter()), int64_t{-1});
    QCOMPARE(db_->clearHistoryDB(), -1);
    QCOMPARE(db_->clearHistoryDB(1), -1);
    QCOMPARE(db_->resetUpdateCount(), -1);
    QCOMPARE(db_->setRotateCount(5), -1);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].name.str(), std::string("kept"));
    QCOMPARE(entry.name.str(), std::string("kept"));
    QCOMPARE(count, 77);
    db_->deinitialize();  // a no-op
  }

  void missingFolderFailsAndLeavesItClosed() {
    QCOMPARE(db_->initialize(ustring(dir_->path("no-such/history.sqlite"))), -1);
    // The second call shows that the failed open left no half-open connection behind.
    QCOMPARE(db_->updateFileEntry(Entry(1, "a", "/a")), -1);
  }

  // Another process holds the write lock for 2 s; the insert waits for it
  // (busy time-out) and then succeeds after the other's row.
  void insertWaitsForAnotherWriter() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    // This has to come before the other process starts, since its INSERT needs the history_table
    // that initialize() makes.
    QCOMPARE(db_->initialize(ustring(file_)), 0);
    QProcess holder;
    // isolation_level=None stops Python from opening transactions itself, so the explicit BEGIN
    // IMMEDIATE takes the write lock at once. The flush matters because output to a pipe is
    // buffered and "held" would otherwise arrive only at exit.
    holder.start("python3", {"-c",
                             "import sqlite3, sys, time\n"
                             "db = sqlite3.connect(sys.argv[1], timeout=300, isolation_level=None)\n"
                             "db.execute('BEGIN IMMEDIATE')\n"
                             "db.execute(\"INSERT INTO history_table (name, path, opt, sync_folder) "
                             "VALUES ('other', '/o', '', '')\")\n"
                             "print('held', flush=True)\n"
                             "time.sleep(2)\n"
                             "db.execute('COMMIT')\n",
                             QString::fromStdString(file_)});
    QVERIFY(holder.waitForStarted(kCeilingMs));
    while (!holder.canReadLine()) QVERIFY(holder.waitForReadyRead(kCeilingMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    // "held" was printed after the other row went in, so the lock is already taken here. The call
    // blocks for about the rest of the 2 s, far below the 300000 ms time-out.
    QCOMPARE(db_->updateFileEntry(Entry(1, "mine", "/m")), 0);
    QVERIFY(holder.waitForFinished(kCeilingMs));
    QCOMPARE(holder.exitCode(), 0);
    HistoryFilter f;
    f.limit = 10;
    QList<HistoryEntry> got;
    QCOMPARE(db_->getFileEntryList(f, &got), 0);
    QCOMPARE(got.size(), 2);
    // The other process committed first and so got the lower id, which puts its row second.
    QCOMPARE(got[0].name.str(), std::string("mine"));
    QCOMPARE(got[1].name.str(), std::string("other"));
  }

 private:
  std::unique_ptr<TempDir> dir_;
  std::string file_;
  // Declared after dir_, so it is also destroyed before it if cleanup() has not run.
  std::unique_ptr<HistoryDB> db_;
};

LARKSPAN_QT_TEST(HistoryDbTest);
#include "history-db_test.moc"
