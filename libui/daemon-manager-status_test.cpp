// The engine manager's application of status replies, on its own thread,
// to the process's registry, status cache, transfer records and error
// list: lists missing or null, unmapped texts, unknown ids, duplicate and
// empty transfers, connections the reply must leave alone, and a registry
// that is busy.
#include "libui/daemon-manager.h"

#include <QDir>
#include <QProcess>
#include <QtTest/QtTest>

#include <memory>
#include <string>
#include <thread>

#include "gui-data/system-db.h"
#include "lib/testing/find-program.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/testing/daemon-manager-peers.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"
#include "tools/engine-ctl/pobject-json.h"

using larkspan::testing::ManagerRelay;
using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

// Connections of the registry, each with what the reply may not change.
constexpr uint64_t kLive = 1;      // connected, tasks 11 and 12
constexpr uint64_t kPaused = 2;    // paused by the user's command, task 21
constexpr uint64_t kFailing = 3;   // connection error -8, task 31
constexpr uint64_t kUnlinked = 4;  // unlinked: nothing to show

PObject Reply(const char* text) {
  PObject value;
  std::string error;
  if (ParseJsonToPObject(text, &value, &error) != 0) qFatal("bad JSON in the test: %s", error.c_str());
  return value;
}

ConnectionEntry Entry(uint64_t id) {
  ConnectionEntry entry;
  entry.conn_info.conn_id = id;
  entry.conn_info.server_name = "nas.example";
  // Nothing listens here: a share monitor that asks gets no answer.
  entry.conn_info.server_ip = "127.0.0.1";
  entry.conn_info.server_port = 1;
  return entry;
}

SessionInfo Task(uint64_t id, uint64_t conn_id) {
  SessionInfo task;
  task.id = id;
  task.conn_id = conn_id;
  task.sync_folder = ustring("/folder/" + std::to_string(id));
  return task;
}

int ConnectionStatus(uint64_t id) {
  int status = -100;
  BHManager::getInstance().getConnectionStatus(id, &status);
  return status;
}

int SessionStatus(uint64_t id) {
  int status = -100;
  BHManager::getInstance().getSessionStatus(id, &status);
  return status;
}

// A DaemonManager without an engine on its own thread, over a system
// database and a registry filled as the start-up fills it.
class StatusRig {
 public:
  explicit StatusRig(const TempDir& dir) {
    db_path_ = dir.path("sys.sqlite");
    if (SystemDB::initialize(ustring(db_path_)) != 0) qFatal("no system database");
    AppFolders folders;
    folders.base = QString::fromStdString(dir.path());
    folders.data = folders.base + "/data";
    folders.app = folders.base + "/Larkspan.app";
    manager_ = std::make_unique<DaemonManager>(nullptr, folders);
    relay_ = std::make_unique<ManagerRelay>(manager_.get());
    manager_->startThread();

    BHManager& registry = BHManager::getInstance();
    registry.clear();
    for (uint64_t id : {kLive, kPaused, kFailing, kUnlinked}) registry.addConnection(Entry(id));
    for (const SessionInfo& task : {Task(11, kLive), Task(12, kLive), Task(21, kPaused), Task(31, kFailing)}) {
      registry.addSession(task);
      // As linking a task registers it: no pause or resume wished.
      UIPauseCache::getInstance().registerSession(task.conn_id, task.id);
    }
    registry.pauseConnection(kPaused);
    // As the error handler leaves a failing connection.
    registry.setConnectionStatus(kFailing, BHManager::kConnPaused);
    registry.setConnectionErr(kFailing, -8);
    registry.setConnectionStatus(kUnlinked, BHManager::kConnUnlinked);
    WorkerInfoManager::getInstance().clear();
    FileNotificationCaches::getErrorFileList().clear();
  }
  ~StatusRig() {
    QMetaObject::invokeMethod(manager_.get(), &DaemonManager::quitDaemon, Qt::QueuedConnection);
    manager_->waitThread();
    SystemDB::deinitialize();
  }

  // Applies `reply` on the manager's thread; returns once it is applied.
  void Apply(const PObject& reply) {
    DaemonManager* manager = manager_.get();
    QMetaObject::invokeMethod(
        manager, [manager, reply] { manager->slotProcessDaemonStatusChange_StartFromStatusMonitor(reply); },
        Qt::BlockingQueuedConnection);
  }
  void UpdateSystemStatus() {
    DaemonManager* manager = manager_.get();
    QMetaObject::invokeMethod(manager, [manager] { manager->updateSystemStatus(); }, Qt::BlockingQueuedConnection);
  }
  ManagerRelay& relay() { return *relay_; }
  const std::string& db_path() const { return db_path_; }

 private:
  std::string db_path_;
  std::unique_ptr<DaemonManager> manager_;
  std::unique_ptr<ManagerRelay> relay_;
};

void AddTransfer(uint64_t session_id, const char* path) {
  WorkerInfoMap workers = WorkerInfoManager::getInstance().getWorkerInfoMap();
  WorkerInfo info;
  info.session_id = session_id;
  info.file_name = path;
  info.action = "uploading";
  workers.emplace(WorkerKey(session_id, path), info);
  WorkerInfoManager::getInstance().update(workers);
}

}  // namespace

class DaemonStatusReplyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The unfinished count and the transfers after replies without lists,
  // with null lists (the engine's empty list) and with real ones.
  void appliesListsMissingNullOrFull_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("unfinished");
    QTest::addColumn<int>("transfers");
    QTest::newRow("a failed poll's empty reply keeps the count, clears the transfers") << "{}" << 5 << 0;
    QTest::newRow("null lists: no task, no transfer")
        << R"({"ack":"ok","connection_list":null,"session_list":null,"worker_list":null})" << 0 << 0;
    QTest::newRow("the counts of known tasks are summed")
        << R"({"session_list":[{"session_id":11,"status":"syncing","unfinished_files":3},
                               {"session_id":12,"status":"uptodate","unfinished_files":4}],
              "worker_list":[{"session_id":11,"path":"/x","status":"uploading","progress":1,"total_size":9}]})"
        << 7 << 1;
    QTest::newRow("an unknown task and an unmapped text are skipped with their counts")
        << R"({"session_list":[{"session_id":99,"status":"uptodate","unfinished_files":40},
                               {"session_id":12,"status":"stalled","unfinished_files":50},
                               {"session_id":11,"status":"syncing","unfinished_files":2}]})"
        << 2 << 0;
    QTest::newRow("a task without a count adds nothing")
        << R"({"session_list":[{"session_id":11,"status":"syncing"}],"worker_list":null})" << 0 << 0;
  }
  void appliesListsMissingNullOrFull() {
    QFETCH(QString, reply);
    QFETCH(int, unfinished);
    QFETCH(int, transfers);
    TempDir dir("status-lists");
    StatusRig rig(dir);
    SystemStatusCache::getInstance().setUnfinished(5);
    AddTransfer(12, "/old");
    rig.Apply(Reply(reply.toUtf8().constData()));
    QCOMPARE(SystemStatusCache::getInstance().getUnfinished(), unfinished);
    QCOMPARE(WorkerInfoManager::getInstance().count(), transfers);
  }

  void appliesTaskStatesAndTellsTheWindows() {
    TempDir dir("status-tasks");
    StatusRig rig(dir);
    rig.Apply(Reply(R"({"session_list":[{"session_id":11,"status":"syncing"},
                                       {"session_id":12,"status":"bogus"},
                                       {"session_id":77,"status":"pause"},
                                       {"session_id":31,"status":"pause"}]})"));
    QCOMPARE(SessionStatus(11), int(BHManager::kSessionSyncing));
    QCOMPARE(SessionStatus(12), int(BHManager::kSessionNone));
    QCOMPARE(SessionStatus(31), int(BHManager::kSessionPaused));
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay().session_updates(), (QList<qulonglong>{11, 31}), kCeilingMs);

    // The same state again is no change: nobody is told.
    rig.Apply(Reply(R"({"session_list":[{"session_id":11,"status":"syncing"}]})"));
    rig.Apply(Reply(R"({"session_list":[{"session_id":11,"status":"uptodate"}]})"));
    QCOMPARE(SessionStatus(11), int(BHManager::kSessionUpToDate));
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay().session_updates(), (QList<qulonglong>{11, 31, 11}), kCeilingMs);
  }

  // Only a connection the user sees as running takes the engine's word;
  // a connected report then shows each of its tasks anew.
  void appliesOnlyConnectionsThatRun() {
    TempDir dir("status-conns");
    StatusRig rig(dir);
    BHManager::getInstance().setConnectionStatus(kLive, BHManager::kConnDisconnected);
    rig.Apply(Reply(R"({"connection_list":[{"connection_id":1,"status":"connected"},
                                          {"connection_id":2,"status":"connected"},
                                          {"connection_id":3,"status":"connected"},
                                          {"connection_id":4,"status":"connected"},
                                          {"connection_id":55,"status":"connected"}]})"));
    QCOMPARE(ConnectionStatus(kLive), int(BHManager::kConnConnected));
    QCOMPARE(ConnectionStatus(kPaused), int(BHManager::kConnPaused));
    QCOMPARE(ConnectionStatus(kFailing), int(BHManager::kConnPaused));
    int error = 0;
    BHManager::getInstance().getConnectionErr(kFailing, &error);
    QCOMPARE(error, -8);
    QCOMPARE(ConnectionStatus(kUnlinked), int(BHManager::kConnUnlinked));
    QTRY_COMPARE_WITH_TIMEOUT(rig.relay().session_updates(), (QList<qulonglong>{11, 12}), kCeilingMs);

    // An unmapped text changes nothing; "disconnected" waits for the
    // registry's hold-off.
    rig.Apply(Reply(R"({"connection_list":[{"connection_id":1,"status":"offline"}]})"));
    rig.Apply(Reply(R"({"connection_list":[{"connection_id":1,"status":"disconnected"}]})"));
    QCOMPARE(ConnectionStatus(kLive), int(BHManager::kConnConnected));
  }

  // The first of two transfers of one file wins; one without a path is
  // dropped; a file in transfer leaves the error list.
  void buildsTheTransferRecords() {
    TempDir dir("status-workers");
    StatusRig rig(dir);
    for (const char* path : {"/a", "/b"}) {
      FileNotifyEntry error;
      error.session_id = 11;
      error.path = path;
      FileNotificationCaches::getErrorFileList().append(error);
    }
    rig.Apply(Reply(R"({"worker_list":[
        {"session_id":11,"path":"/a","status":"uploading","progress":10,"total_size":100},
        {"session_id":11,"path":"/a","status":"downloading","progress":99,"total_size":99},
        {"session_id":11,"path":"","status":"uploading","progress":1,"total_size":2},
        {"session_id":12,"path":"/a","status":"downloading","progress":5,"total_size":50}]})"));
    const WorkerInfoMap workers = WorkerInfoManager::getInstance().getWorkerInfoMap();
    QCOMPARE(int(workers.size()), 2);
    const WorkerInfo& first = workers.at(WorkerKey(11, "/a"));
    QCOMPARE(QString::fromStdString(first.action), QString("uploading"));
    QCOMPARE(first.trans_bytes, uint64_t{10});
    QCOMPARE(first.total_bytes, uint64_t{100});
    QCOMPARE(workers.at(WorkerKey(12, "/a")).trans_bytes, uint64_t{5});
    FileNotifyEntry probe;
    probe.session_id = 11;
    probe.path = "/a";
    QVERIFY(!FileNotificationCaches::getErrorFileList().contains(probe));
    probe.path = "/b";
    QVERIFY(FileNotificationCaches::getErrorFileList().contains(probe));
  }

  // While another thread holds the registry (here: blocked in a write
  // through to a database that another process has locked), the overall
  // status is stored as busy and asked again a second later.
  void aBusyRegistryIsStoredAndAskedAgain() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    TempDir dir("status-busy");
    StatusRig rig(dir);
    QProcess locker;
    // Interactive: it answers each line at once, not at its exit.
    locker.start("sqlite3", {"-interactive", QString::fromStdString(rig.db_path())});
    QVERIFY(locker.waitForStarted(kCeilingMs));
    // A reader of the moment makes the lock wait, not fail (and 'locked'
    // would still be printed after a failed BEGIN).
    locker.write(".timeout 20000\nBEGIN EXCLUSIVE;\nSELECT 'locked';\n");
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += locker.readAllStandardOutput()).contains("locked"), kCeilingMs);

    std::thread writer([] { BHManager::getInstance().setConnectionStatus(kLive, BHManager::kConnConnected); });
    QTRY_COMPARE_WITH_TIMEOUT(BHManager::getInstance().getSystemStatus(), int(BHManager::kSystemStatusBusy),
                              kCeilingMs);
    const int told_before = rig.relay().system_status_count();
    rig.UpdateSystemStatus();
    QCOMPARE(SystemStatusCache::getInstance().getStatus(), int(BHManager::kSystemStatusBusy));

    locker.write("ROLLBACK;\n.quit\n");
    locker.closeWriteChannel();
    QVERIFY(locker.waitForFinished(kCeilingMs));
    writer.join();
    // The retry finds the registry free: two tasks that are not idle.
    QTRY_VERIFY_WITH_TIMEOUT(SystemStatusCache::getInstance().getStatus() != BHManager::kSystemStatusBusy, kCeilingMs);
    QCOMPARE(SystemStatusCache::getInstance().getStatus(), BHManager::getInstance().getSystemStatus());
    QTRY_VERIFY_WITH_TIMEOUT(rig.relay().system_status_count() >= told_before + 2, kCeilingMs);
  }
};
LARKSPAN_QT_TEST(DaemonStatusReplyTest);

#include "daemon-manager-status_test.moc"
