// The registry of connections and tasks over a real system database (judged
// by the sqlite3 program), a pause cache and a clock of the test's own;
// the midnight case runs the test program again under faketime.
#include "libui/bh-manager.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTime>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui-data/system-db.h"
#include "lib/platform/clock.h"
#include "lib/scope-guard.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"
#include "libui/ui-pause-cache.h"

using larkspan::testing::TempDir;
using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

// A connection to a loopback port where nothing listens: a share monitor's
// listing fails at once and sends nothing anywhere else.
ConnectionEntry Entry(uint64_t conn_id, int error = 0) {
  ConnectionEntry e;
  e.conn_info.conn_id = conn_id;
  e.conn_info.server_ip = ustring("127.0.0.1");
  e.conn_info.server_name = ustring("127.0.0.1");
  e.conn_info.server_port = 1;
  // The id goes into the user name and the bh_id, so entries of different connections differ in
  // more than their conn_id: Entry(2) is "user2" with "bh-2".
  e.conn_info.username = ustring("user" + std::to_string(conn_id));
  e.conn_info.bh_id = ustring("bh-" + std::to_string(conn_id));
  e.conn_info.error = error;
  return e;
}

// Fills in a task's identity and paths but no status or error, which Run() sets once the task is
// registered. Tasks share one share name and view id and differ in their folders: Task(11, 1)
// syncs "/folder11" with "/local/folder11".
SessionInfo Task(uint64_t id, uint64_t conn_id) {
  SessionInfo s;
  s.id = id;
  s.conn_id = conn_id;
  s.share_name = ustring("share");
  s.view_id = 5;
  s.remote_path = ustring("/folder" + std::to_string(id));
  s.sync_folder = ustring("/local/folder" + std::to_string(id));
  return s;
}

// A registry over a database file, a pause cache and a clock of its own;
// connection rows 1 to 3 and task rows 11, 12, 21 and 22 exist in the
// file, so write-throughs can be read back.
class Registry {
 public:
  // Opens the database first, then writes the rows, then builds the registry on top. A QVERIFY
  // cannot fail the test from a constructor, so failures are gathered in opened_, which a test
  // checks before it goes on.
  Registry() : dir_("registry") {
    const std::string db_dir = dir_.path("db");
    ::mkdir(db_dir.c_str(), 0700);
    file_ = db_dir + "/sys.sqlite";
    // SystemDB is reached through static calls, so the open database belongs to the whole process:
    // one Registry at a time, closed again in the destructor.
    opened_ = SystemDB::initialize(ustring(file_)) == 0;
    // The condition includes opened_, so the first failure ends the loop and cannot be overwritten
    // by a later success.
    for (uint64_t id = 1; id <= 3 && opened_; ++id) {
      ConnectionEntry e = Entry(id);
      // The id is checked after the call as well, because the tests look rows up by fixed ids and
      // a row stored under another one would make them read the wrong line.
      opened_ = SystemDB::setConnectionEntry(e.conn_info, e.proxy_info, e.tunnel_info) == 0 && e.conn_info.conn_id == id;
    }
    // The registry keeps a pointer to cache_ and a clock that reads now_ms_ through this, so both
    // must outlive it and the fixture must stay at one address.
    reg_ = std::make_unique<BHManager>(&cache_, [this] { return now_ms_.load(); });
  }
  ~Registry() {
    // The registry goes before the database is closed, since its setters write through to the file
    // and its share monitors read it.
    reg_.reset();
    SystemDB::deinitialize();
  }

  BHManager& reg() { return *reg_; }
  UIPauseCache& cache() { return cache_; }
  bool opened() const { return opened_; }
  const std::string& file() const { return file_; }
  // Moves the registry's clock without waiting: advanceSeconds(10) adds 10000 ms. The clock stands
  // still between calls, so hold-off limits can be hit to the second.
  void advanceSeconds(int64_t s) { now_ms_ += s * 1000; }

  // Task rows are not part of the constructor, so a test that reads session_table back has to call
  // this first. An insert prints nothing, so an empty result means success; a failure starts with
  // "FAILED".
  bool addTaskRows() {
    return Sql("insert into session_table (id, conn_id) values (11, 1), (12, 1), (21, 2), (22, 2);") == "";
  }
  // Reads the file through a separate program, so a result shows what has really reached the
  // database and not what the registry remembers. Columns are joined by '|' and rows by a line
  // break: status 2 with error 0 comes back as "2|0".
  QString Sql(const QString& sql) {
    // The time-out lets sqlite3 wait up to 10 s for a lock held by the registry's process before
    // it reports the database as locked.
    const auto r = RunProgram("sqlite3", {"-cmd", ".timeout 10000", Q(file_), sql});
    return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
  }

  // Runs ';'-separated steps:
  //   c ID            register connection ID (the pause cache knows it, no wish)
  //   cs ID S / ce ID E   its status / error
  //   t ID CONN S E   register task ID of CONN with status S and error E,
  //                   as the engine has reported it since
  //   ta ID CONN S E  the same, just added: no status reply since
  //   wc ID p|r|n / wt ID p|r|n   the user's wish for a connection / task
  void Run(const QString& script) {
    // A letter other than p or r, or a missing one, counts as no wish.
    auto wish = [](const QString& w) {
      return w == "p" ? UIPauseCache::kPauseWished : w == "r" ? UIPauseCache::kResumeWished
                                                              : UIPauseCache::kNothingWished;
    };
    // An empty script runs no step, which is how the "no connection" row works. A part made of
    // blanks alone is not skipped here and ends in the qFatal below.
    for (const QString& raw : script.split(';', Qt::SkipEmptyParts)) {
      const QStringList w = raw.simplified().split(' ');
      // A missing or non-numeric word gives 0 in both helpers, because value() returns an empty
      // string past the end of the list.
      auto n = [&](int i) { return w.value(i).toULongLong(); };
      auto i = [&](int k) { return w.value(k).toInt(); };
      const QString op = w.value(0);
      if (op == "c") {
        reg_->addConnection(Entry(n(1)));
        // registerSession takes a connection and a task id. The second is a filler, 900001 for
        // connection 1, well away from the task ids in the scripts; the registry is not told of
        // it.
        cache_.registerSession(n(1), 900000 + n(1));
      } else if (op == "cs") {
        reg_->setConnectionStatus(n(1), i(2));
      } else if (op == "ce") {
        reg_->setConnectionErr(n(1), i(2));
      } else if (op == "t" || op == "ta") {
        // The task must be added before its status and error are set, as the setters change
        // nothing for an id the registry does not know.
        reg_->addSession(Task(n(1), n(2)));
        reg_->setSessionStatus(n(1), i(3));
        reg_->setSessionErr(n(1), i(4));
        cache_.registerSession(n(2), n(1));
        // "t": the engine has reported the task since; "ta": just added.
        bool changed = false;
        // Sends the same status again as an engine reply. For status 1 or 2 this ends the
        // preparation that addSession began; without it "t 11 1 1 0" would show as backing up
        // instead of up to date.
        if (op == "t") (void)reg_->updateSessionStatus(n(1), i(3), &changed);
      } else if (op == "wc") {
        cache_.setConnectionState(n(1), wish(w.value(2)));
      } else if (op == "wt") {
        cache_.setSessionState(n(1), wish(w.value(2)));
      } else {
        // Aborts the program, so a mistyped step cannot pass as a scenario that does less than its
        // row says.
        qFatal("unknown step %s", qPrintable(raw));
      }
    }
  }

 private:
  // Members are destroyed in reverse order, so the directory with the database file goes last,
  // after everything that uses it.
  TempDir dir_;
  std::string file_;
  bool opened_ = false;
  UIPauseCache cache_;
  // Atomic because the registry may ask for the time on a thread other than the one that moves it.
  std::atomic<int64_t> now_ms_{5'000'000};
  std::unique_ptr<BHManager> reg_;
};

}  // namespace

// Qt runs the private slots one by one and feeds a test from the slot of the same name ending in
// _data. A test that needs a registry builds its own, so no wish, hold-off or row carries over to
// the next.
class BHManagerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void connectionUIStatus_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("want");
    QTest::addColumn<int>("want_all_failed");  // -1: not looked at
    QTest::newRow("every task up to date") << "c 1; t 11 1 1 0; t 12 1 1 0" << 0 << 0;
    // One syncing task is enough to lift the whole connection from 0 to 3.
    QTest::newRow("one task syncing") << "c 1; t 11 1 1 0; t 12 1 2 0" << 3 << 0;
    QTest::newRow("every task paused by the engine") << "c 1; t 11 1 3 0; t 12 1 3 0" << 2 << 0;
    QTest::newRow("a syncing task paused by the user") << "c 1; t 11 1 2 0; wt 11 p" << 2 << 0;
    // Until the engine has taken the resume, the backup is being prepared.
    QTest::newRow("a paused task the user wants running") << "c 1; t 11 1 3 0; wt 11 r" << 3 << 0;
    QTest::newRow("a task just added") << "c 1; ta 11 1 1 0; t 12 1 1 0" << 3 << 0;
    QTest::newRow("a task just added, paused by the user") << "c 1; ta 11 1 1 0; wt 11 p" << 2 << 0;
    QTest::newRow("a task added paused") << "c 1; ta 11 1 3 0" << 2 << 0;
    // Both tasks fail but with different errors, so no single cause can be shown and the code is
    // the general 11. With the same error twice, as in the next row, that error's own code 8
    // appears.
    QTest::newRow("two tasks with different errors") << "c 1; t 11 1 1 -2; t 12 1 1 -3" << 11 << 1;
    QTest::newRow("two tasks with one error") << "c 1; t 11 1 1 -2; t 12 1 1 -2" << 8 << 1;
    // A mix of failed and working tasks has a code of its own, 10, whatever the error is, and
    // all_failed stays false.
    QTest::newRow("one of two tasks failed") << "c 1; t 11 1 1 -4; t 12 1 1 0" << 10 << 0;
    QTest::newRow("common task error -1") << "c 1; t 11 1 1 -1" << 11 << 1;
    QTest::newRow("common task error -13") << "c 1; t 11 1 1 -13" << 11 << 1;
    // The displayed code and the all_failed flag are separate results: here the code is 0 as if
    // nothing were wrong, while the flag still reports that every task failed.
    QTest::newRow("common task error -7 shows nothing") << "c 1; t 11 1 1 -7" << 0 << 1;
    QTest::newRow("common task error -15") << "c 1; t 11 1 1 -15" << 24 << 1;
    QTest::newRow("task error outside the table") << "c 1; t 11 1 1 -99" << 0 << 1;
    // The connection's error is looked at before its tasks: -8 gives 5, although the task error
    // alone would have given 8.
    QTest::newRow("connection error over failing tasks") << "c 1; ce 1 -8; t 11 1 1 -2" << 5 << -1;
    QTest::newRow("connection error -1 is connecting") << "c 1; ce 1 -1; t 11 1 1 0" << 1 << -1;
    // Error -13 has no code of its own, so the decision falls through to the status, and status 1
    // gives 1.
    QTest::newRow("connection error -13 leaves it to the status") << "c 1; ce 1 -13; cs 1 1; t 11 1 1 0" << 1 << -1;
    QTest::newRow("disconnected") << "c 1; cs 1 1; t 11 1 1 0" << 1 << -1;
    QTest::newRow("paused connection") << "c 1; cs 1 2; t 11 1 1 0" << 2 << -1;
    QTest::newRow("unlinked connection") << "c 1; cs 1 3; t 11 1 1 0" << 16 << -1;
    QTest::newRow("empty task map") << "c 1" << 16 << -1;
    // Connection 1 has no task while the registry holds one of connection 2. That gives 2, unlike
    // the row above, where the task map is empty altogether and the code is 16. With no task to
    // contradict it, all_failed comes out true.
    QTest::newRow("connection without tasks of its own") << "c 1; c 2; t 21 2 1 0" << 2 << 1;
    QTest::newRow("connection paused by the user") << "c 1; t 11 1 2 0; wc 1 p" << 2 << 0;
    // Task 21 is both syncing and failing, so if it leaked into connection 1 the result could not
    // stay at 0.
    QTest::newRow("another connection's tasks are left out") << "c 1; c 2; t 11 1 1 0; t 21 2 2 -3" << 0 << 0;
  }
  void connectionUIStatus() {
    QFETCH(QString, script);
    QFETCH(int, want);
    QFETCH(int, want_all_failed);
    Registry r;
    QVERIFY(r.opened());
    r.Run(script);
    // No row expects -100, so a call that returns 0 without writing the code is caught.
    int code = -100;
    bool all_failed = false;
    QCOMPARE(r.reg().getConnectionUIStatus(1, &code, &all_failed), 0);
    QCOMPARE(code, want);
    if (want_all_failed >= 0) QCOMPARE(all_failed, want_all_failed == 1);
  }

  // The overall status sums up all connections: among the results here, 1 is paused, 3 up to date,
  // 4 backing up, 5 nothing to back up, -1 connecting, and lower values are errors.
  void systemStatus_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("want");
    QTest::newRow("no connection") << "" << 5;
    QTest::newRow("single connection paused by the user") << "c 1; t 11 1 1 0; wc 1 p" << 1;
    // With more than one connection the specific error is not named: -8 alone gives -14 in the
    // table below, but beside a second connection it becomes the general -7.
    QTest::newRow("an error beside a connection wanted running")
        << "c 1; ce 1 -8; t 11 1 1 0; c 2; t 21 2 1 0; wc 2 r" << -7;
    // The user's pause of one connection outranks the error of another, so the result is 1 and not
    // -7.
    QTest::newRow("paused by the user beside an error") << "c 1; t 11 1 1 0; wc 1 p; c 2; ce 2 -8; t 21 2 1 0" << 1;
    QTest::newRow("up to date") << "c 1; t 11 1 1 0" << 3;
    QTest::newRow("backing up") << "c 1; t 11 1 2 0" << 4;
    QTest::newRow("connecting") << "c 1; cs 1 1; t 11 1 1 0" << -1;
    QTest::newRow("backing up wins over connecting") << "c 1; t 11 1 2 0; c 2; cs 2 1; t 21 2 1 0" << 4;
    QTest::newRow("unlinked only") << "c 1; cs 1 3; t 11 1 1 0" << 5;
    QTest::newRow("empty task map") << "c 1" << 5;
    QTest::newRow("paused by the engine without a wish") << "c 1; t 11 1 3 0" << 1;
    QTest::newRow("a syncing task paused by the user") << "c 1; t 11 1 2 0; t 12 1 3 0; wt 11 p" << 1;
    QTest::newRow("a paused task wanted running") << "c 1; t 11 1 3 0; wt 11 r" << 4;
    QTest::newRow("a task just added") << "c 1; ta 11 1 1 0" << 4;
    // The user's wish to resume outweighs the paused status the connection still has, so its
    // up-to-date task decides and the result is 3.
    QTest::newRow("paused but wanted running") << "c 1; cs 1 2; t 11 1 1 0; wc 1 r" << 3;
    // A single connection also gets the general -7 when its tasks fail for different reasons.
    QTest::newRow("different task errors of one connection") << "c 1; t 11 1 1 -2; t 12 1 1 -3" << -7;
    QTest::newRow("task errors of two connections") << "c 1; t 11 1 1 -2; c 2; t 21 2 1 -3" << -7;
    // A single connection in error: table 1 or 2, then table 3.
    const int conn_errors[][2] = {{-2, -8},  {-3, -9},  {-4, -3},  {-5, -10}, {-6, -2},  {-7, -13},
                                  {-8, -14}, {-9, -20}, {-10, -4}, {-11, -24}, {-12, -25}};
    for (const auto& [error, want] : conn_errors) {
      // The error is part of the row name, so names stay unique and a failure tells which pair
      // broke. For -8 the script becomes "c 1; ce 1 -8; t 11 1 1 0" and -14 is wanted.
      QTest::addRow("single connection error %d", error) << QString("c 1; ce 1 %1; t 11 1 1 0").arg(error) << want;
    }
    QTest::newRow("single connection error -1") << "c 1; ce 1 -1; t 11 1 1 0" << -1;
    const int task_errors[][2] = {{-2, -15}, {-3, -5},  {-4, -6},  {-5, -12}, {-6, -17}, {-9, -16},
                                  {-10, -19}, {-11, -18}, {-12, -21}, {-14, -22}, {-15, -23}};
    for (const auto& [error, want] : task_errors) {
      // Here the connection itself is fine and its one task fails, so the task's error decides: -2
      // gives -15, whereas the same number as a connection error gives -8.
      QTest::addRow("single task error %d", error) << QString("c 1; t 11 1 1 %1").arg(error) << want;
    }
  }
  void systemStatus() {
    QFETCH(QString, script);
    QFETCH(int, want);
    Registry r;
    QVERIFY(r.opened());
    r.Run(script);
    QCOMPARE(r.reg().getSystemStatus(), want);
  }

  // A task added, or resumed, is being prepared until a status reply
  // reports it up to date or syncing: backing up, never completed. A
  // "pause" is the engine's word and shows, but ends nothing; the user's
  // pause ends the preparation.
  void aTaskAddedOrResumedIsPreparedUntilTheEngineReports() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; ta 11 1 1 0");
    bool preparing = false;
    QCOMPARE(r.reg().getSystemStatus(&preparing), 4);
    QVERIFY(preparing);
    bool changed = false;
    QCOMPARE(r.reg().updateSessionStatus(11, BHManager::kSessionPaused, &changed), 0);
    QVERIFY(changed);
    // The engine's pause hides the preparation: the status is 1 and the flag is false, although
    // the preparation has not ended.
    QCOMPARE(r.reg().getSystemStatus(&preparing), 1);
    QVERIFY(!preparing);
    // Up to date already: the reply still tells, so the status is looked
    // at again.
    QCOMPARE(r.reg().updateSessionStatus(11, BHManager::kSessionUpToDate, &changed), 0);
    QVERIFY(changed);
    QCOMPARE(r.reg().getSystemStatus(&preparing), 3);
    QVERIFY(!preparing);

    r.reg().pauseSession(11);
    QCOMPARE(r.reg().getSystemStatus(&preparing), 1);
    r.reg().resumeSession(11);
    QCOMPARE(r.reg().getSystemStatus(&preparing), 4);
    QVERIFY(preparing);
    // The overall status is 4 both before and after this reply. Only the preparing flag tells the
    // two apart, so changed has to be true for a caller to look again.
    QCOMPARE(r.reg().updateSessionStatus(11, BHManager::kSessionSyncing, &changed), 0);
    QVERIFY(changed);
    QCOMPARE(r.reg().getSystemStatus(&preparing), 4);
    QVERIFY(!preparing);

    // No engine reply comes between the two calls, so it is the pause alone that ends the
    // preparation started by the resume.
    r.reg().resumeSession(11);
    r.reg().pauseSession(11);
    QCOMPARE(r.reg().getSystemStatus(&preparing), 1);
    QVERIFY(!preparing);
  }

  void isConnectionErrorStatusHoldsTheConnectionErrorCodes() {
    QList<int> errors;
    // The scan goes past both ends of the codes in the list, so a code added to the set by mistake
    // shows up as well as a missing one. Task codes such as 8, 10 and 11 must stay out.
    for (int code = -5; code <= 40; ++code) {
      if (BHManager::isConnectionErrorStatus(code)) errors << code;
    }
    QCOMPARE(errors, (QList<int>{4, 5, 6, 7, 12, 13, 14, 20, 25, 26, 27}));
  }

  // The sqlite3 program holds the database's write lock, so a write-through
  // waits (SQLite's busy time-out) while the writer holds the connection
  // mutex: the overall status must answer -26 at once meanwhile.
  void systemStatusIsBusyWhileAnotherThreadHoldsTheRegistry() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; t 11 1 1 0");
    QProcess locker;
    locker.start("sqlite3", {Q(r.file())});
    QVERIFY(locker.waitForStarted(kCeilingMs));
    // The share monitor reads the file now and then; the lock waits for
    // such a reader rather than failing at once and leaving the file free.
    locker.write(".timeout 20000\nbegin exclusive;\n");
    // This proves no more than that the command has entered the pipe. Whether sqlite3 has taken
    // the lock yet is found out by the polling below.
    QVERIFY(locker.waitForBytesWritten(kCeilingMs));
    // Held once another writer is refused.
    QTRY_VERIFY_WITH_TIMEOUT(RunProgram("sqlite3", {Q(r.file()), "begin immediate; rollback;"}).code != 0,
                             kCeilingMs);
    // The status goes through to the locked file, so this call blocks on its own thread until the
    // lock is released.
    std::thread writer([&r] { r.reg().setConnectionStatus(1, BHManager::kConnConnected); });
    // Releases the lock and ends the writer on every way out of the test.
    auto release = [&locker, &writer] {
      // The function runs twice on a normal pass, once by name and once from the guard; after the
      // first join the second run does nothing.
      if (!writer.joinable()) return;
      locker.write("commit;\n.quit\n");
      (void)locker.waitForBytesWritten(kCeilingMs);
      locker.closeWriteChannel();
      // The join comes after the commit, since the writer cannot finish while the lock is held. A
      // std::thread destroyed unjoined would end the whole program.
      writer.join();
    };
    // Declared after locker and writer, so it runs before either is destroyed, even when a QVERIFY
    // or QCOMPARE returns early.
    larkspan::ScopeGuard release_on_return(release);
    // Polled because the new thread may not have reached the mutex yet; until then the answer is
    // still 3.
    QTRY_COMPARE_WITH_TIMEOUT(r.reg().getSystemStatus(), BHManager::kSystemStatusBusy, kCeilingMs);
    // Repeated to show that the answer holds for as long as the writer is stuck, not just for one
    // lucky moment.
    for (int i = 0; i < 100; ++i) QCOMPARE(r.reg().getSystemStatus(), BHManager::kSystemStatusBusy);
    release();
    QVERIFY(locker.waitForFinished(kCeilingMs));
    QCOMPARE(r.reg().getSystemStatus(), 3);
  }

  void disconnectedReportWaitsForTheHoldOff() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; t 11 1 1 0");
    // Both flags start as true, so the false results below must have been written by the call.
    bool changed = true;
    bool down = true;
    // The status is 0 already, so nothing changes, but the report starts the hold-off that the
    // next steps measure.
    QCOMPARE(r.reg().updateConnectionStatus(1, 0, &changed, &down), 0);
    QVERIFY(!changed);
    QVERIFY(!down);
    r.advanceSeconds(10);
    // Ten seconds after "connected" is within the 30 s hold-off, so the report is swallowed: the
    // status stays 0 and the caller is told of no change.
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(!changed);
    QVERIFY(!down);
    int status = -1;
    r.reg().getConnectionStatus(1, &status);
    QCOMPARE(status, 0);
    r.advanceSeconds(21);  // 31 s after the "connected"
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(changed);
    QVERIFY(down);
    r.reg().getConnectionStatus(1, &status);
    QCOMPARE(status, 1);
    QCOMPARE(r.Sql("select status from connection_table where id = 1;"), QString("1"));
    // "connected" again: status and error 0, and a new hold-off.
    r.reg().setConnectionErr(1, -4);
    QCOMPARE(r.reg().updateConnectionStatus(1, 0, &changed, &down), 0);
    QVERIFY(changed);
    QVERIFY(!down);
    QCOMPARE(r.Sql("select status, error from connection_table where id = 1;"), QString("0|0"));
    // Exactly 30 s still counts as within the hold-off; it takes more than that, such as the 31 s
    // above, for the report to go through.
    r.advanceSeconds(30);
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(!changed);
  }

  void holdOffStartsAtTheAddAndTheResume() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1");
    bool changed = false;
    bool down = false;
    // No "connected" report has come, so the 31 s are counted from addConnection.
    r.advanceSeconds(31);
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(changed && down);
    r.reg().resumeConnection(1);
    // If the resume did not start a new hold-off, this would be 60 s after the add and the report
    // would go through.
    r.advanceSeconds(29);
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(!changed && !down);
  }

  void disconnectedReportWithErrorMinusOneChangesNothing() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; ce 1 -1");
    // A whole day rules out the hold-off as the reason, which leaves error -1 as what stops the
    // report.
    r.advanceSeconds(24 * 3600);
    bool changed = true;
    bool down = true;
    QCOMPARE(r.reg().updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(!changed);
    QVERIFY(!down);
    int status = -1;
    r.reg().getConnectionStatus(1, &status);
    QCOMPARE(status, 0);
    // An id that is not registered is told apart from an ignored report by the return value, -1
    // against 0.
    QCOMPARE(r.reg().updateConnectionStatus(7, 1, &changed, &down), -1);
  }

  // The test program again under faketime, starting at 23:59:40: a time of
  // day plus 30 s wraps past midnight there, so a "disconnected" right
  // after a "connected" must still wait.
  void holdOffHoldsJustBeforeMidnight() {
#if defined(LARKSPAN_SANITIZED)
    // libfaketime's clock calls recurse into themselves while the address
    // sanitizer's runtime starts, and the probe hangs; the injected clock
    // rows above show the same hold-off.
    QSKIP("libfaketime cannot start beside the address sanitizer's runtime");
#endif
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    // Starts this same executable with the probe's class name as its argument, so the clock is
    // shifted for the child process and not for the running tests.
    const auto run = RunProgram("faketime", {"2026-12-16 23:59:40", QCoreApplication::applicationFilePath(),
                                             "BHManagerMidnightProbe"});
    QVERIFY2(run.code == 0, run.out.constData());
    // Shows that faketime took effect; without it the probe would pass at some other time of day
    // and prove nothing. Matching "23:59:4" allows the child any start-up time that ends before
    // 23:59:50.
    QVERIFY2(run.out.contains("time of day 23:59:4"), run.out.constData());
  }

  void setConnectionError_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("want_status");
    QTest::newRow("0 connects") << 0 << 0;
    QTest::newRow("-1 connects") << -1 << 0;
    QTest::newRow("-2 pauses") << -2 << 2;
    QTest::newRow("-12 pauses") << -12 << 2;
    QTest::newRow("-13 keeps the status") << -13 << 1;
    QTest::newRow("lowest int keeps the status") << INT_MIN << 1;
    QTest::newRow("positive keeps the status") << 5 << 1;
  }
  void setConnectionError() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(int, error);
    QFETCH(int, want_status);
    Registry r;
    QVERIFY(r.opened());
    // The connection starts at status 1, a value that neither connecting (0) nor pausing (2)
    // produces, so a kept status is recognisable.
    r.Run("c 1; cs 1 1");
    r.reg().setConnectionError(1, error);
    int status = -1;
    // No row uses error 1, so a getter that leaves its output alone is noticed.
    int stored_error = 1;
    r.reg().getConnectionStatus(1, &status);
    r.reg().getConnectionErr(1, &stored_error);
    QCOMPARE(status, want_status);
    QCOMPARE(stored_error, error);
    QCOMPARE(r.Sql("select status, error from connection_table where id = 1;"),
             QString("%1|%2").arg(want_status).arg(error));
  }

  void pauseAndResumeWriteThrough() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Registry r;
    QVERIFY(r.opened());
    QVERIFY(r.addTaskRows());
    // Connection and task begin with errors, so the zeros read back below show that pausing clears
    // them.
    r.Run("c 1; ce 1 -5; t 11 1 2 -3");
    r.reg().pauseConnection(1);
    // Id 0 belongs to no registered connection. The call must be harmless and leave row 1 as the
    // call before it set it.
    r.reg().pauseConnection(0);
    r.reg().pauseSession(11);
    QCOMPARE(r.Sql("select status, error from connection_table where id = 1;"
                   "select status, error from session_table where id = 11;"),
             QString("2|0\n3|0"));
    r.reg().resumeConnection(1);
    r.reg().resumeConnection(0);
    r.reg().resumeSession(11);
    // Resuming sets different numbers for the two kinds: a connection goes to 0, a task to 1.
    QCOMPARE(r.Sql("select status, error from connection_table where id = 1;"
                   "select status, error from session_table where id = 11;"),
             QString("0|0\n1|0"));
    bool changed = true;
    // The first reply after the resume tells even with the same status
    // (the backup was being prepared until then); the next one does not.
    QCOMPARE(r.reg().updateSessionStatus(11, 1, &changed), 0);
    QVERIFY(changed);
    QCOMPARE(r.reg().updateSessionStatus(11, 1, &changed), 0);
    QVERIFY(!changed);
    // The preparation is over by now, so this reply reports a change because the status differs, 2
    // after 1, and the new value reaches the file.
    QCOMPARE(r.reg().updateSessionStatus(11, 2, &changed), 0);
    QVERIFY(changed);
    QCOMPARE(r.Sql("select status from session_table where id = 11;"), QString("2"));
  }

  void resetAllStatusKeepsPausedRowsPaused() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Registry r;
    QVERIFY(r.opened());
    QVERIFY(r.addTaskRows());
    // Mixes paused rows (connection 1, task 11) with others that carry a status or an error, so
    // both treatments show in one call.
    r.Run("c 1; cs 1 2; c 2; cs 2 1; ce 2 -4; t 11 1 3 0; t 12 1 2 -2; t 21 2 1 0");
    r.reg().resetAllStatus();
    // In the file a paused connection stays 2 and a paused task stays 3, while the others go to 0.
    // Rows 3 and 22 are left out because this script registers neither.
    QCOMPARE(r.Sql("select id, status from connection_table where id < 3 order by id;"
                   "select id, status from session_table where id < 22 order by id;"),
             QString("1|2\n2|0\n11|3\n12|0\n21|0"));
    // The registry's own copy is reset without exception: connection 1 reads 0 here although its
    // row still says 2. The same holds for task 11 in the loop below.
    for (uint64_t id : {1, 2}) {
      int status = -1;
      int error = -1;
      r.reg().getConnectionStatus(id, &status);
      r.reg().getConnectionErr(id, &error);
      QCOMPARE(status, 0);
      QCOMPARE(error, 0);
    }
    for (uint64_t id : {11, 12, 21}) {
      int status = -1;
      int error = -1;
      r.reg().getSessionStatus(id, &status);
      r.reg().getSessionErr(id, &error);
      QCOMPARE(status, 0);
      QCOMPARE(error, 0);
    }
  }

  void unregisteredIdsChangeNothing() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; t 11 1 1 0");
    // One marker value serves three getters in turn; if any of them wrote to its output, the 77
    // would be gone.
    int out = 77;
    r.reg().getConnectionStatus(9, &out);
    r.reg().getConnectionErr(9, &out);
    r.reg().getSessionErr(99, &out);
    QCOMPARE(out, 77);
    // This getter differs from the other three: for an unknown id it does write, and what it
    // writes is kSessionUnknown.
    r.reg().getSessionStatus(99, &out);
    QCOMPARE(out, BHManager::kSessionUnknown);
    // The entry is filled with id 42 beforehand to show that a failed lookup leaves the caller's
    // object as it was.
    ConnectionEntry entry = Entry(42);
    QCOMPARE(r.reg().getConnectionEntry(9, &entry), -1);
    QCOMPARE(entry.conn_info.conn_id, uint64_t(42));
    QList<SessionInfo> tasks;
    QCOMPARE(r.reg().getSessionListByConnection(9, &tasks), -1);
    QVERIFY(tasks.isEmpty());
    SessionInfo task;
    QCOMPARE(r.reg().getSessionInfo(99, &task), -1);
    bool changed = false;
    QCOMPARE(r.reg().updateSessionStatus(99, 2, &changed), -1);
    // These calls return nothing to check. What counts is that they come back and create no entry,
    // which the sizes of the two lists at the end confirm.
    r.reg().setSessionStatus(99, 2);
    r.reg().setConnectionStatus(9, 2);
    r.reg().setConnectionError(9, -5);
    r.reg().updateConnectionEntry(Entry(9));
    r.reg().stopShareMonitor(9);
    r.reg().wakeupShareMonitor(9);
    r.reg().forceStartShareMonitor(9);
    r.reg().restartShareMonitor(9);
    r.reg().removeSession(99);
    QList<ConnectionEntry> entries;
    r.reg().getConnectionEntryList(&entries);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(r.reg().getSessionListByConnection(1, &tasks), 0);
    QCOMPARE(tasks.size(), 1);
  }

  void listsComeInAscendingIdOrderAndAreAppended() {
    Registry r;
    QVERIFY(r.opened());
    // Registered out of order on purpose, so ascending output cannot be an echo of the order of
    // insertion.
    r.Run("c 3; c 1; c 2; t 22 2 1 0; t 12 1 1 0; t 11 1 1 0; t 21 2 1 0");
    QList<ConnectionEntry> entries = {Entry(100)};
    r.reg().getConnectionEntryList(&entries);
    QList<uint64_t> ids;
    for (const ConnectionEntry& e : entries) ids << e.conn_info.conn_id;
    QCOMPARE(ids, (QList<uint64_t>{100, 1, 2, 3}));
    QList<SessionInfo> tasks;
    // The order holds within one call, not across calls: asking for connection 2 first puts 21 and
    // 22 ahead of 11 and 12.
    QCOMPARE(r.reg().getSessionListByConnection(2, &tasks), 0);
    QCOMPARE(r.reg().getSessionListByConnection(1, &tasks), 0);
    ids.clear();
    for (const SessionInfo& s : tasks) ids << s.id;
    QCOMPARE(ids, (QList<uint64_t>{21, 22, 11, 12}));
  }

  void removingAConnectionRemovesAndReportsItsTasks() {
    Registry r;
    QVERIFY(r.opened());
    // Tasks 51 and 52 name connection 5, which is not registered; the registry accepts such tasks.
    r.Run("c 1; c 2; t 11 1 1 0; t 21 2 1 0; t 51 5 1 0; t 52 5 1 0");
    // The 7 is there to show that removed ids are appended and the vector is not cleared first.
    std::vector<uint64_t> removed = {7};
    r.reg().removeConnection(5, &removed);  // never registered: its tasks go all the same
    QCOMPARE(removed, (std::vector<uint64_t>{7, 51, 52}));
    removed.clear();
    r.reg().removeConnection(1, &removed);
    QCOMPARE(removed, (std::vector<uint64_t>{11}));
    ConnectionEntry entry;
    QCOMPARE(r.reg().getConnectionEntry(1, &entry), -1);
    QCOMPARE(r.reg().getConnectionEntry(2, &entry), 0);
    QVERIFY(!r.reg().isConnectionListEmpty());
    r.reg().clear();
    QVERIFY(r.reg().isConnectionListEmpty());
    // clear() drops the tasks along with the connections. The temporary SessionInfo lives until
    // the call has returned, and its contents do not matter.
    QCOMPARE(r.reg().getSessionInfo(21, &*std::make_unique<SessionInfo>()), -1);
  }

  void entryAndSettingsUpdatesCopyWhatTheySay() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; t 11 1 1 0");
    ConnectionEntry changed_entry = Entry(1);
    changed_entry.conn_info.server_name = ustring("renamed.example");
    r.reg().updateConnectionEntry(changed_entry);
    ConnectionEntry back;
    QCOMPARE(r.reg().getConnectionEntry(1, &back), 0);
    QCOMPARE(back.conn_info.server_name, ustring("renamed.example"));

    // Carries connection id 9 although task 11 belongs to connection 1; the check of conn_id
    // further down shows that a settings update cannot move a task to another connection.
    SessionInfo settings = Task(11, 9);
    settings.perm_mode = 7;
    settings.sync_direction = 2;
    settings.ignore_local_remove = true;
    settings.conflict_policy = ustring("overwrite_server");
    settings.rename_conflict = false;
    settings.attribute_check_strength = 3;
    settings.sync_temp_file = true;
    // The share name and the read-only flag are outside what updateSessionSettings copies. They
    // have setters of their own, so the values given here must not turn up in the task.
    settings.share_name = ustring("not-copied");
    settings.is_read_only = true;
    r.reg().updateSessionSettings(11, settings);
    r.reg().setSessionShareName(11, ustring("new-share"));
    r.reg().setSessionUnfinishedFiles(11, 5);
    SessionInfo task;
    QCOMPARE(r.reg().getSessionInfo(11, &task), 0);
    QCOMPARE(task.perm_mode, 7);
    QCOMPARE(task.sync_direction, 2);
    QVERIFY(task.ignore_local_remove);
    QCOMPARE(task.conflict_policy, ustring("overwrite_server"));
    QVERIFY(!task.rename_conflict);
    QCOMPARE(task.attribute_check_strength, 3);
    QVERIFY(task.sync_temp_file);
    QCOMPARE(task.share_name, ustring("new-share"));
    QVERIFY(!task.is_read_only);
    QCOMPARE(task.conn_id, uint64_t(1));
    r.reg().setSessionReadOnly(11, true);
    QCOMPARE(r.reg().getSessionInfo(11, &task), 0);
    QVERIFY(task.is_read_only);
  }

  // Four plain threads use the registry while share monitors run, are
  // forced and woken. Run under a LARKSPAN_TSAN build, this is the race
  // check; here it checks that every call comes back.
  void fourThreadsBesideRunningMonitors() {
    Registry r;
    QVERIFY(r.opened());
    r.Run("c 1; c 2; t 11 1 1 0; t 12 1 2 0; t 21 2 1 0");
    constexpr int kRounds = 300;
    std::atomic<int> busy{0};
    std::vector<std::thread> threads;
    // The threads make no QtTest checks of their own, since a failing QCOMPARE would merely return
    // from the lambda. What can be checked is checked after the joins.
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (r.reg().getSystemStatus() == BHManager::kSystemStatusBusy) busy.fetch_add(1);
        int code = 0;
        bool all_failed = false;
        (void)r.reg().getConnectionUIStatus(1 + i % 2, &code, &all_failed);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        r.reg().setSessionStatus(11, i % 4);
        r.reg().setSessionErr(12, -(i % 3));
        bool changed = false;
        (void)r.reg().updateSessionStatus(21, 1 + i % 2, &changed);
        // Adds and removals run through ids 30 to 34 out of step, so both hits and misses occur.
        // Round 0 adds 30 and tries to remove 32, which is not there yet; round 3 adds 33 and
        // removes 30.
        r.reg().addSession(Task(30 + i % 5, 2));
        r.reg().removeSession(30 + (i + 2) % 5);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        // The test's clock stands still, so the "disconnected" reports of the odd rounds stay
        // within the hold-off.
        bool changed = false;
        bool down = false;
        (void)r.reg().updateConnectionStatus(2, i % 2, &changed, &down);
        r.reg().forceStartShareMonitor(1 + i % 2);
        r.reg().wakeupShareMonitor(2);
        // A restart is rarer than the other calls, 6 times in 300 rounds, at rounds 0, 50 and so
        // on up to 250.
        if (i % 50 == 0) r.reg().restartShareMonitor(1);
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        QList<ConnectionEntry> entries;
        r.reg().getConnectionEntryList(&entries);
        QList<SessionInfo> tasks;
        (void)r.reg().getSessionListByConnection(1, &tasks);
        if (i % 60 == 0) {
          r.reg().pauseConnection(2);
          r.reg().resumeConnection(2);
        }
        ConnectionEntry entry;
        (void)r.reg().getConnectionEntry(1, &entry);
        // A connection added and removed on a thread without an event
        // loop: its object lives on the registry's thread and is freed
        // there.
        if (i % 30 == 0) {
          r.reg().addConnection(Entry(3));
          std::vector<uint64_t> removed;
          // Removed in the same round that added it, so connection 3 is gone when the thread ends
          // and the final count is 2.
          r.reg().removeConnection(3, &removed);
        }
      }
    });
    // All threads are joined before anything is checked, and before the lambdas' references to r
    // and busy go out of scope.
    for (std::thread& t : threads) t.join();
    // Objects handed over for deletion by the other threads wait for this thread's event loop,
    // which is not running during the test, so their deletion is carried out by hand here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<ConnectionEntry> entries;
    r.reg().getConnectionEntryList(&entries);
    QCOMPARE(entries.size(), 2);
    // With the threads joined, nothing the test started should still hold the registry, so a busy
    // answer now would mean a lock that was not given back.
    QCOMPARE(r.reg().getSystemStatus() == BHManager::kSystemStatusBusy, false);
    r.reg().clear();
    QVERIFY(r.reg().isConnectionListEmpty());
  }
};

// Run by holdOffHoldsJustBeforeMidnight under faketime: the registry on the
// real monotonic clock, as the GUI builds it.
class BHManagerMidnightProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void connectedThenDisconnectedAtOnceWaits() {
    UIPauseCache cache;
    // No database is opened here; the probe looks at what the registry holds in memory. The cache
    // is declared first so that it outlives the registry.
    BHManager reg(&cache, &platform::MonotonicMs);
    std::printf("time of day %s\n", qPrintable(QTime::currentTime().toString("HH:mm:ss")));
    // The parent test searches the output for this line. Output to a pipe is buffered, so the
    // flush gets it out even if the process dies later on.
    std::fflush(stdout);
    reg.addConnection(Entry(1));
    bool changed = true;
    bool down = true;
    QCOMPARE(reg.updateConnectionStatus(1, 0, &changed, &down), 0);
    // Comes at once after "connected". A limit kept as time of day would be 23:59:40 plus 30 s, or
    // 00:00:10, which compares as earlier than now and would let the report through.
    QCOMPARE(reg.updateConnectionStatus(1, 1, &changed, &down), 0);
    QVERIFY(!changed);
    QVERIFY(!down);
    int status = -1;
    reg.getConnectionStatus(1, &status);
    QCOMPARE(status, 0);
  }
};

LARKSPAN_QT_TEST(BHManagerTest);
// The class name given here is the argument by which holdOffHoldsJustBeforeMidnight picks the
// probe, so the two must be renamed together.
LARKSPAN_QT_TEST(BHManagerMidnightProbe);
#include "bh-manager_test.moc"
