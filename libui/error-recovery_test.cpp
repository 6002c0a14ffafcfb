// The error recovery end to end: the real engine run by the engine manager
// from the staged program tree, the real stand-in NAS over TLS on loopback,
// the GUI's listener wired to the manager's dispatch as the GUI wires it.
// Notifications reach the listener as the engine sends them: records made
// by the engine's own builders (UI_IPC::Build*Record), sent with IPCSender;
// the engine's own reports (a changed certificate, a changed server build)
// come from the engine itself. What a recovery did is read back from the
// engine ("get_status" and its log of requests), the registry, the system
// database, the event database (sqlite3) and the stand-in's counters.
// Backed-up folders lie under the build tree.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "client/core/ui-ipc.h"
#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/ipc.h"
#include "libui/session-env.h"
#include "libui/testing/backup-peers.h"
#include "libui/testing/daemon-manager-peers.h"
#include "libui/testing/run-program.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::ManagedEngine;
using larkspan::testing::TempDir;
using libui::testing::EngineTaskStatus;
using libui::testing::FullEngineLog;
using libui::testing::LoggedRequests;
using libui::testing::QPath;
using libui::testing::RunProgram;

namespace {

constexpr int kCeilingMs = 120000;  // a first backup on a slow machine; guards against a hang only

template <typename Condition>
bool WaitFor(Condition condition) {
  return QTest::qWaitFor(condition, kCeilingMs);
}

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

int TaskError(uint64_t id) {
  int e = 99;
  BHManager::getInstance().getSessionErr(id, &e);
  return e;
}
int TaskStatus(uint64_t id) {
  int s = 99;
  BHManager::getInstance().getSessionStatus(id, &s);
  return s;
}
int ConnError(uint64_t id) {
  int e = 99;
  BHManager::getInstance().getConnectionErr(id, &e);
  return e;
}
int ConnStatus(uint64_t id) {
  int s = 99;
  BHManager::getInstance().getConnectionStatus(id, &s);
  return s;
}

// Requests of `action` in `log` that name `key` = `id`.
int RequestsNaming(const std::string& log, const std::string& action, const char* key, uint64_t id) {
  int n = 0;
  for (const PObject& r : LoggedRequests(log, action)) n += r.hasMember(key) && r[key].asUInt64() == id;
  return n;
}

// Requests of `action` in `log` that name a task (the engine's log masks
// the task ids themselves).
int TaskRequests(const std::string& log, const std::string& action) {
  int n = 0;
  for (const PObject& r : LoggedRequests(log, action)) n += r.hasMember("session_id");
  return n;
}

}  // namespace

class ErrorRecoveryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    DaemonLink::setTimeout(20);
    (void)BHManager::getInstance();
    (void)UIPauseCache::getInstance();
    dir_ = std::make_unique<TempDir>("error-recovery");
    home_ = QPath(dir_->path("home"));
    QVERIFY(QDir().mkpath(home_));
    qputenv("HOME", home_.toUtf8());
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    engine_ = std::make_unique<ManagedEngine>(dir_->path("gui"), DaemonManager::Timeouts{},
                                              QString::fromUtf8(qgetenv("LARKSPAN_TEST_APP")));
    folders_ = engine_->manager().folders();
    connect(&engine_->handler(), &MessageHandler::sigHandleDaemonNotify_StartToDaemonManager, &engine_->manager(),
            &DaemonManager::slotHandleDaemonNotify_StartFromMessageHandler);
    connect(&engine_->manager(), &DaemonManager::sigUpdateErrorPath, this,
            [this](const QString& path) { error_paths_ << path; }, Qt::QueuedConnection);
    connect(&engine_->manager(), &DaemonManager::sigWipeConnection_StartToClientManager, this,
            [this] { ++wipes_; }, Qt::QueuedConnection);
    error_paths_.clear();
    wipes_ = 0;
    conn_ = second_conn_ = 0;
    tasks_.clear();
    locals_.clear();
  }
  void cleanup() {
    if (engine_ != nullptr) (void)engine_->Quit();
    if (QTest::currentTestFailed() && engine_ != nullptr && std::getenv("LARKSPAN_KEEP_ENGINE_LOG") != nullptr) {
      larkspan::testing::WriteFileBytes(std::getenv("LARKSPAN_KEEP_ENGINE_LOG"), FullEngineLog(*engine_));
    }
    BHManager::getInstance().clear();
    engine_.reset();
    nas_.reset();
    dir_.reset();
  }

  // From the engine's code to the GUI's code to its recovery: what reaches
  // the engine, the registry's status and error, the task's row. Codes
  // without a recovery and errors of unknown tasks change nothing. Each row
  // starts an engine of its own, so the rows are four entries, each inside
  // CTest's ceiling under the sanitizers on a busy machine.
  void taskErrorsPauseTheTask_data() { RecoveryRows(RowGroup::kTaskPaused); }
  void taskErrorsPauseTheTask() { CheckRecovery(); }
  void aViewErrorRemovesTheTask_data() { RecoveryRows(RowGroup::kTaskRemoved); }
  void aViewErrorRemovesTheTask() { CheckRecovery(); }
  void connectionErrorsLeadToTheirRecovery_data() { RecoveryRows(RowGroup::kConnection); }
  void connectionErrorsLeadToTheirRecovery() { CheckRecovery(); }
  void errorsWithoutRecoveryChangeNothing_data() { RecoveryRows(RowGroup::kNothing); }
  void errorsWithoutRecoveryChangeNothing() { CheckRecovery(); }

  // A local folder gone (-17): the task leaves the engine, its row and
  // the registry.
  void aMissingLocalFolderEndsWithTheTaskGone() {
    StartWith({}, 1);
    const uint64_t task = tasks_[0];
    Dispatch(UI_IPC::BuildSessionErrorRecord(conn_, task, ERR_SYNCFOLDER_MISS));
    QVERIFY(WaitFor([&] { return EngineTaskStatus(task).empty(); }));
    QVERIFY(WaitFor([&] {
      SessionInfo row;  // id 0: the reader leaves it so when there is no row
      return SystemDB::getSessionInfoBySessionID(task, &row) == 0 && row.id == 0;
    }));
    SessionInfo registered;
    QVERIFY(BHManager::getInstance().getSessionInfo(task, &registered) != 0);
  }

  // The engine's report of a changed certificate (ERR_SSL_CHANGE): the GUI
  // records connection error -8 with its UI status and overall code, and
  // the engine holds the tasks paused. (The engine itself raises it only
  // for a pinned SHA-256, which the stored connection does not carry.)
  void aChangedCertificatePausesTheConnection() {
    StartWith({}, 2);
    Dispatch(UI_IPC::BuildConnectionErrorRecord(conn_, 0, ERR_SSL_CHANGE));
    QVERIFY2(WaitFor([&] { return ConnError(conn_) == -8; }), FullEngineLog(*engine_).c_str());
    QCOMPARE(ConnStatus(conn_), BHManager::kConnPaused);
    int ui_status = 0;
    bool all_failed = false;
    QCOMPARE(BHManager::getInstance().getConnectionUIStatus(conn_, &ui_status, &all_failed), 0);
    QCOMPARE(ui_status, 5);
    QVERIFY(WaitFor([&] { return BHManager::getInstance().getSystemStatus() == -14; }));
    for (uint64_t task : tasks_) QVERIFY(WaitFor([&] { return EngineTaskStatus(task) == "pause"; }));
  }

  // The stand-in's build switched while the engine runs: across 3207 the
  // tasks are taken out, their event tables made anew with sync id 0 and
  // added again; across 4100 they are reloaded; a build of 4000 to 4149 is
  // refused as too old.
  void aServerBuildAcross3207RebuildsTheTasks() { BuildSwitch(3207, 3208, "rebuild"); }
  void aServerBuildAcross4100ReloadsTheTasks() { BuildSwitch(3999, 4150, "reload"); }
  void aServerBuildOf4000To4149IsRefused() { BuildSwitch(4421, 4100, "too old"); }

 private:
  enum class RowGroup { kTaskPaused, kTaskRemoved, kConnection, kNothing };
  static void RecoveryRows(RowGroup group) {
    QTest::addColumn<bool>("of_connection");
    QTest::addColumn<int>("engine_code");
    QTest::addColumn<bool>("unknown_task");
    QTest::addColumn<QString>("engine_status");   // the task in "get_status"
    QTest::addColumn<int>("task_status");         // 99: not looked at
    QTest::addColumn<int>("task_error");
    QTest::addColumn<bool>("row_enabled");
    QTest::addColumn<int>("conn_status");
    QTest::addColumn<int>("conn_error");
    if (group == RowGroup::kTaskPaused) {
      QTest::newRow("ERR_PERMISS pauses the task") << false << int(ERR_PERMISS) << false << "pause" << 3 << -2
                                                   << true << 0 << 0;
      QTest::newRow("ERR_QUOTA pauses the task") << false << int(ERR_QUOTA) << false << "pause" << 3 << -3 << true
                                                 << 0 << 0;
    } else if (group == RowGroup::kTaskRemoved) {
      QTest::newRow("ERR_VIEW removes the task") << false << int(ERR_VIEW) << false << "" << 0 << -1 << false << 0
                                                 << 0;
    } else if (group == RowGroup::kConnection) {
      QTest::newRow("ERR_AUTH pauses the connection") << true << int(ERR_AUTH) << false << "pause" << 99 << 0
                                                      << true << 2 << -6;
      QTest::newRow("ERR_USER_INFO_UNAVAILABLE pauses the connection")
          << true << int(ERR_USER_INFO_UNAVAILABLE) << false << "pause" << 99 << 0 << true << 2 << -12;
    } else {
      QTest::newRow("a code without recovery changes nothing")
          << false << int(ERR_CH_CONNECTION_ABORT) << false << "uptodate" << 1 << 0 << true << 0 << 0;
      QTest::newRow("an unknown task changes nothing")
          << false << int(ERR_PERMISS) << true << "uptodate" << 1 << 0 << true << 0 << 0;
    }
  }
  void CheckRecovery() {
    QFETCH(bool, of_connection);
    QFETCH(int, engine_code);
    QFETCH(bool, unknown_task);
    QFETCH(QString, engine_status);
    QFETCH(int, task_status);
    QFETCH(int, task_error);
    QFETCH(bool, row_enabled);
    QFETCH(int, conn_status);
    QFETCH(int, conn_error);
    StartWith({}, 1);
    const uint64_t task = tasks_[0];
    const uint64_t named = unknown_task ? 999 : task;
    const PObject record = of_connection ? UI_IPC::BuildConnectionErrorRecord(conn_, 0, engine_code)
                                         : UI_IPC::BuildSessionErrorRecord(conn_, named, engine_code);
    Dispatch(record);
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(task) == engine_status.toStdString(); }),
             EngineTaskStatus(task).c_str());
    if (task_status != 99) QCOMPARE(TaskStatus(task), task_status);
    QCOMPARE(TaskError(task), task_error);
    QCOMPARE(ConnStatus(conn_), conn_status);
    QCOMPARE(ConnError(conn_), conn_error);
    SessionInfo row;
    QCOMPARE(SystemDB::getSessionInfoBySessionID(task, &row), 0);
    QCOMPARE(row.is_daemon_enable, row_enabled);
    int stored_error = 99;
    QCOMPARE(SystemDB::getConnectionErr(conn_, &stored_error), 0);
    QCOMPARE(stored_error, conn_error);
  }

  void BuildSwitch(int from, int to, const QString& want) {
    StartWith({"build=" + std::to_string(from)}, 1);
    const uint64_t task = tasks_[0];
    const QString event_db = SessionEnvPathsFor(folders_, task).event_db;
    if (want == "rebuild") {
      // A row no file stands for and a sync id of its own, which only a
      // rebuild takes away.
      QVERIFY(WaitFor([&] { return EngineTaskStatus(task) == "uptodate"; }));
      QCOMPARE(Sqlite(event_db,
                      "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
                      "localFileModTime, fileCheckSum, path) VALUES (0, 1, 1, 1, 1, 1, 1, 'x', '/marker');"
                      "UPDATE config_table SET value = '777777' WHERE key = 'sync_id';"),
               QString());
    }
    const size_t adds_before = LoggedRequests(FullEngineLog(*engine_), "add_session").size();
    nas_->Faults("build=" + std::to_string(to) + "\n");
    // The engine learns a server's build only when it finds its route
    // again, which nothing here makes it do at once; the manager gets the
    // engine's own status reply with the build the engine then reports.
    PObject request;
    request["action"] = "get_status";
    PObject status;
    QCOMPARE(DaemonLink::sendCommand(request, status), 0);
    QCOMPARE(static_cast<int>(status["connection_list"].asArray().size()), 1);
    status["connection_list"].asArray()[0]["package_version"] = static_cast<int32_t>(to);
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotProcessDaemonStatusChange_StartFromStatusMonitor",
                                      Qt::QueuedConnection, Q_ARG(PObject, status)));
    if (want == "too old") {
      // The error is recorded before the pause: wait for both.
      QVERIFY2(WaitFor([&] { return ConnError(conn_) == -2 && ConnStatus(conn_) == BHManager::kConnPaused; }),
               (std::to_string(ConnError(conn_)) + " " + std::to_string(ConnStatus(conn_)) + "\n" +
                FullEngineLog(*engine_))
                   .c_str());
      return;
    }
    ConnectionEntry entry;
    QVERIFY2(WaitFor([&] {
               return BHManager::getInstance().getConnectionEntry(conn_, &entry) == 0 &&
                      entry.conn_info.version_info.build_number == to;
             }),
             FullEngineLog(*engine_).c_str());
    if (want == "reload") {
      QVERIFY(WaitFor([&] { return TaskRequests(FullEngineLog(*engine_), "reload_session") > 0; }));
      const std::string log = FullEngineLog(*engine_);
      QCOMPARE(TaskRequests(log, "remove_session"), 0);
      const PObject reload = LoggedRequests(log, "reload_session").back();
      QCOMPARE(static_cast<int>(reload.asMap().size()), 4);
      QVERIFY(reload.hasMember("conflict_policy") && reload.hasMember("rename_conflict"));
    } else {
      // The recovery's own re-add leaves the task settings to the engine.
      const auto readds = [&] {
        std::vector<PObject> out;
        for (const PObject& r : LoggedRequests(FullEngineLog(*engine_), "add_session")) {
          if (!r.hasMember("conflict_policy")) out.push_back(r);
        }
        return out;
      };
      QVERIFY2(WaitFor([&] { return !readds().empty(); }), FullEngineLog(*engine_).c_str());
      QVERIFY(TaskRequests(FullEngineLog(*engine_), "remove_session") >= 1);
      const PObject add = readds().front();
      QStringList keys;
      for (const auto& [key, value] : add.asMap()) keys << QString::fromStdString(key.str());
      QCOMPARE(keys.join(","), QString("action,config_path,connection_id,node_id,read_only,remote_path,session_id,"
                                       "share_name,sync_direction,sync_folder,sync_mode,sync_temp_file,view_id,"
                                       "working_dir"));
      QCOMPARE(add["sync_mode"].asUInt64(), uint64_t{1});
      QVERIFY(WaitFor([&] { return EngineTaskStatus(task) == "uptodate"; }));
      // Added back once: no add of the reload's resume of the connection
      // comes before the recovery's own. (Here the manager may go through
      // a second change later: the build was handed to it by the test, and
      // its polls of the engine report the old one until the engine finds
      // its route again.)
      const std::vector<PObject> adds = LoggedRequests(FullEngineLog(*engine_), "add_session");
      size_t until_readd = 0;
      for (size_t i = adds_before; i < adds.size(); ++i) {
        ++until_readd;
        if (!adds[i].hasMember("conflict_policy")) break;
      }
      QCOMPARE(until_readd, size_t{1});
      QCOMPARE(Sqlite(event_db, "select count(*) from event_table where path = '/marker'"), QString("0"));
      QVERIFY(Sqlite(event_db, "select value from config_table where key = 'sync_id'") != "777777");
      QCOMPARE(Sqlite(event_db, "select count(*) from pragma_table_info('event_table')"), QString("35"));
    }
    QVERIFY(WaitFor([&] {
      VersionInfo version;
      return SystemDB::getPackageVersion(conn_, &version) == 0 && version.build_number == to;
    }));
    QCOMPARE(ConnError(conn_), 0);
  }

 private Q_SLOTS:
  // An account wiped on the server (-42): the user's removal list gets
  // exactly the absolute task folders after its earlier entries, none for
  // a reset task, and the server is told once to drop the connection.
  void aWipedAccountListsTheTaskFoldersAndUnlinks() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    larkspan::testing::WriteFileBytes(home_.toStdString() + "/.cleanlist", "[\"/earlier/one\",\"/earlier/two\"]\n");
    StartWith({}, 2, /*with_reset_task=*/true);
    const uint64_t unlinks_before = nas_->Counter("requests.unlink_connection");
    Dispatch(UI_IPC::BuildConnectionErrorRecord(conn_, 0, ERR_AUTH_WIPE));
    QVERIFY(WaitFor([&] { return wipes_ == 1; }));
    const libui::testing::Run r =
        RunProgram("python3", {"-c", "import json,sys; print(json.dumps(json.load(open(sys.argv[1]))))",
                               home_ + "/.cleanlist"});
    QCOMPARE(r.code, 0);
    QStringList want = {"/earlier/one", "/earlier/two"};
    for (const QString& local : locals_) want << QDir(local).canonicalPath();
    const QString want_json = "[\"" + want.join("\", \"") + "\"]";
    QCOMPARE(QString::fromUtf8(r.out).trimmed(), want_json);
    QCOMPARE(nas_->Counter("requests.unlink_connection") - unlinks_before, uint64_t{1});
  }

  // A read-only file holds every connection paused: its notification
  // pauses each; a later file notification pauses nothing more (the engine
  // holds the pauses), unless a command that may set a task running came
  // in between, after which it pauses each again; the next resume clears
  // the path and asks for one rescan per task.
  void aReadOnlyFileHoldsEveryConnectionPaused() {
    StartWith({}, 1, false, /*connections=*/2);
    const std::string before = FullEngineLog(*engine_);
    const int pauses_before = RequestsNaming(before, "pause", "connection_id", conn_) +
                              RequestsNaming(before, "pause", "connection_id", second_conn_);
    Event event;
    event.m_type = Event::EV_MODIFY;
    event.m_sess_id = tasks_[0];
    event.m_path = ustring("/ro.txt");
    Dispatch(UI_IPC::BuildFileRecord("readonly_file", event, 1));
    QVERIFY(WaitFor([&] { return !error_paths_.isEmpty(); }));
    QCOMPARE(error_paths_.last(), locals_[0] + "/ro.txt");
    const auto pauses = [&] {
      const std::string log = FullEngineLog(*engine_);
      return RequestsNaming(log, "pause", "connection_id", conn_) +
             RequestsNaming(log, "pause", "connection_id", second_conn_) - pauses_before;
    };
    QVERIFY2(WaitFor([&] { return pauses() >= 2; }), qPrintable(QString::number(pauses())));
    const int after_first = pauses();
    event.m_path = ustring("/other.txt");
    Dispatch(UI_IPC::BuildFileRecord("syncing_file", event, 2));
    QCOMPARE(pauses(), after_first);
    // A reload joins the task's work again: the next notification holds
    // every connection anew.
    const size_t reloads = LoggedRequests(FullEngineLog(*engine_), "reload_session").size();
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotReloadSession_StartFromControlCenter",
                                      Qt::QueuedConnection, Q_ARG(qulonglong, tasks_[0])));
    QVERIFY(WaitFor([&] { return LoggedRequests(FullEngineLog(*engine_), "reload_session").size() > reloads; }));
    Dispatch(UI_IPC::BuildFileRecord("syncing_file", event, 3));
    QVERIFY(WaitFor([&] { return pauses() >= after_first + 2; }));

    UIPauseCache::getInstance().setConnectionState(conn_, UIPauseCache::kResumeWished);
    UIPauseCache::getInstance().setConnectionState(second_conn_, UIPauseCache::kResumeWished);
    QVERIFY(WaitFor([&] { return !error_paths_.isEmpty() && error_paths_.last().isEmpty(); }));
    QVERIFY(WaitFor([&] { return LoggedRequests(FullEngineLog(*engine_), "add_event").size() >= tasks_.size(); }));
    const int rescans = static_cast<int>(LoggedRequests(FullEngineLog(*engine_), "add_event").size());
    QCOMPARE(rescans, static_cast<int>(tasks_.size()));
    // The path is cleared: a later notification pauses nothing.
    const int settled = pauses();
    Dispatch(UI_IPC::BuildFileRecord("syncing_file", event, 4));
    QCOMPARE(pauses(), settled);
  }

 private:
  // Starts the stand-in with `faults`, stores `connections` connections
  // with `tasks_per` one-way upload tasks each (and a reset task on the
  // first), starts the engine and waits until every task is up to date.
  void StartWith(const std::vector<std::string>& faults, int tasks_per, bool with_reset_task = false,
                 int connections = 1) {
    QVERIFY(nas_->StartNas(faults));
    QVERIFY(libui::testing::TrustStandIn(dir_->path("xdg-config"), *nas_, folders_));
    for (int c = 0; c < connections; ++c) {
      const uint64_t id = libui::testing::StoreConnection(*nas_);
      QVERIFY(id != 0);
      (c == 0 ? conn_ : second_conn_) = id;
      for (int t = 0; t < tasks_per; ++t) {
        const QString local = QPath(dir_->path("local/c" + std::to_string(c) + "-t" + std::to_string(t)));
        const uint64_t task = libui::testing::StoreTask(id, local);
        QVERIFY(task != 0);
        tasks_.push_back(task);
        locals_ << local;
      }
    }
    if (with_reset_task) {
      SessionInfo reset;
      reset.conn_id = conn_;
      reset.view_id = EngineE2E::kHomeView;
      reset.share_name = ustring("home");
      reset.remote_path = ustring("/reset");
      reset.sync_folder = ustring("/");
      reset.is_daemon_enable = false;
      QCOMPARE(SystemDB::addNewSessionInfo(reset), 0);
    }
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    for (uint64_t task : tasks_) {
      QVERIFY2(WaitFor([&] { return EngineTaskStatus(task) == "uptodate" && TaskStatus(task) == 1; }),
               FullEngineLog(*engine_).c_str());
    }
  }

  // Sends `record` to the listener, then a file notification of its own
  // behind it, and returns once the dispatch has taken that one: records
  // are dispatched in the order they arrive.
  void Dispatch(const PObject& record) {
    QVERIFY(libui::testing::SendNotification(engine_->manager().uiPort(), record));
    FileNotifyEntry probe;
    probe.session_id = 0xFFFF0000ull + sentinel_;
    probe.path = "/sentinel-" + std::to_string(sentinel_++);
    Event event;
    event.m_type = Event::EV_CREATE;
    event.m_sess_id = probe.session_id;
    event.m_path = ustring(probe.path);
    QVERIFY(libui::testing::SendNotification(engine_->manager().uiPort(),
                                             UI_IPC::BuildFileRecord("recent_file", event, 1)));
    QVERIFY(WaitFor([&] { return FileNotificationCaches::getRecentFileList().contains(probe); }));
  }

  std::unique_ptr<TempDir> dir_;
  QString home_;
  std::unique_ptr<EngineE2E> nas_;
  std::unique_ptr<ManagedEngine> engine_;
  AppFolders folders_;
  uint64_t conn_ = 0;
  uint64_t second_conn_ = 0;
  std::vector<uint64_t> tasks_;
  QStringList locals_;
  QStringList error_paths_;
  int wipes_ = 0;
  int sentinel_ = 0;
};

LARKSPAN_QT_TEST(ErrorRecoveryTest);
#include "error-recovery_test.moc"
