// The engine manager's connection and task commands with the real engine
// (from the staged program tree, its requests read back from its own log),
// the real stand-in NAS over TLS on loopback, a connection signed in as the
// wizard signs in (the stand-in's certificate trusted through the user's
// CA folder), task rows in the system database, sqlite3 on the filter
// database and dd on an event database. Backed-up folders lie under the
// build tree. LARKSPAN_KEEP_ENGINE_LOG=FILE keeps a failed case's engine
// log in FILE.
#include "libui/daemon-manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QtTest/QtTest>

#include <list>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/certificate-loader.h"
#include "libui/ipc.h"
#include "libui/protocol-ui.h"
#include "libui/session-env.h"
#include "libui/testing/daemon-manager-peers.h"
#include "libui/testing/run-program.h"
#include "libui/testing/standin-connection.h"
#include "libui/ui-pause-cache.h"
#include "tools/engine-ctl/pobject-json.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::ManagedEngine;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

constexpr int kCeilingMs = 120000;  // a first backup on a slow machine; guards against a hang only

std::set<std::string> Keys(const PObject& request) {
  std::set<std::string> keys;
  if (!request.isMap()) return keys;
  for (const auto& [key, value] : request.asMap()) keys.insert(key.str());
  return keys;
}

const std::set<std::string> kConnectionKeys = {
    "action",        "connection_id", "server_name",     "connection_mode", "server_ip",       "server_port",
    "bh_id",         "protocol_version", "use_ssl",      "ssl_allow_untrust", "ssl_signature", "ssl_certificate_sha256", "use_proxy",
    "use_sys_proxy", "proxy_ip",      "proxy_port",      "proxy_username",  "proxy_password",  "proxy_domain",
    "proxy_host",    "tunnel_ip",     "tunnel_port",     "session",         "computer_name",   "username",
    "package_version", "package_major", "package_minor"};
const std::set<std::string> kAddSessionKeys = {
    "action",      "sync_mode",   "session_id",          "connection_id", "share_name",      "view_id",
    "node_id",     "sync_folder", "remote_path",         "config_path",   "read_only",       "sync_direction",
    "ignore_local_remove", "conflict_policy", "rename_conflict", "working_dir", "attribute_check_strength",
    "sync_temp_file"};

// Every request the engine logged receiving, in order.
std::vector<PObject> EngineRequests(const std::string& log) {
  static const std::string kMark = "recieve msg >>> ";
  std::vector<PObject> requests;
  for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
    const size_t start = at + kMark.size();
    const size_t end = log.find('\n', start);
    PObject request;
    std::string error;
    if (ParseJsonToPObject(log.substr(start, end - start), &request, &error) == 0) requests.push_back(request);
  }
  return requests;
}

std::vector<PObject> RequestsOf(const std::string& log, const std::string& action) {
  std::vector<PObject> out;
  for (const PObject& r : EngineRequests(log)) {
    if (r["action"].asString().str() == action) out.push_back(r);
  }
  return out;
}

// The requests of `action` that name a task (the engine's log masks task
// ids, as it masks sessions).
int TaskRequests(const std::string& log, const std::string& action) {
  int n = 0;
  for (const PObject& r : RequestsOf(log, action)) n += r.hasMember("session_id") || r.hasMember("session_id_list");
  return n;
}

// Waits for `condition`, asking every 200 ms (each ask of the engine is a
// request it logs); false after the ceiling.
template <typename Condition>
bool WaitFor(Condition condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > kCeilingMs) return false;
    QTest::qWait(200);
  }
  return true;
}

// The task's status text in the engine's "get_status"; "" when not listed.
std::string EngineTaskStatus(uint64_t session_id) {
  PObject request;
  request["action"] = "get_status";
  PObject reply;
  if (DaemonLink::sendCommand(request, reply) != 0 || !reply["session_list"].isArray()) return "";
  for (const PObject& item : reply["session_list"].asArray()) {
    if (item["session_id"].asUInt64() == session_id) return item["status"].asString().str();
  }
  return "";
}

// The engine's whole log: its rotated files (daemon.log_N, the oldest
// first), then the current one; the DEBUG lines of a poll a second fill a
// file within minutes.
std::string FullEngineLog(const ManagedEngine& engine) {
  const std::string log = engine.base() + "/log/daemon.log";
  std::string text;
  for (int k = 16; k >= 0; --k) {
    const std::string rotated = log + "_" + std::to_string(k);
    if (QFileInfo::exists(Q(rotated))) text += EngineHarness::ReadUtf16File(rotated);
  }
  return text + engine.EngineLog();
}

// The log's lines other than the status polls, the last 8000 bytes, for a
// failure's message.
std::string LogTail(const ManagedEngine& engine) {
  std::string kept;
  std::istringstream in(FullEngineLog(engine));
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("get_status") == std::string::npos && line.find("connection_list") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept.size() > 8000 ? kept.substr(kept.size() - 8000) : kept;
}

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = RunProgram("sqlite3", {file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

}  // namespace

class DaemonCommandsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    DaemonLink::setTimeout(20);
    // Made on the test's (main) thread, as the GUI makes them at start-up.
    (void)BHManager::getInstance();
    (void)UIPauseCache::getInstance();
    dir_ = std::make_unique<TempDir>("daemon-commands");
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
    engine_ = std::make_unique<ManagedEngine>(dir_->path("gui"));
    folders_ = engine_->manager().folders();
    TrustTheStandIn();
  }
  void cleanup() {
    if (engine_ != nullptr) (void)engine_->Quit();
    if (QTest::currentTestFailed() && engine_ != nullptr && std::getenv("LARKSPAN_KEEP_ENGINE_LOG") != nullptr) {
      WriteFileBytes(std::getenv("LARKSPAN_KEEP_ENGINE_LOG"), FullEngineLog(*engine_));
    }
    BHManager::getInstance().clear();
    engine_.reset();
    nas_.reset();
    dir_.reset();
  }

  // A connection and a task stored as the wizard stores them reach
  // "uptodate" at engine start with the key sets the engine reads, a
  // saved file reaches the stand-in, and both reloads carry theirs.
  void storedConnectionAndTaskAreBackedUp() {
    const uint64_t conn_id = StoreConnection();
    QVERIFY(conn_id != 0);
    const uint64_t task_id = StoreTask(conn_id, "docs");
    QVERIFY(WriteFile(Local("docs") + "/first.txt", "first"));
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(task_id) == "uptodate"; }),
             LogTail(*engine_).c_str());

    std::string log = FullEngineLog(*engine_);
    const std::vector<PObject> links = RequestsOf(log, "link_connection");
    QCOMPARE(static_cast<int>(links.size()), 1);
    QVERIFY(Keys(links[0]) == kConnectionKeys);
    QCOMPARE(Keys(links[0]).size(), size_t{28});  // 26, the pin and "action"
    QVERIFY2(log.find(password_) == std::string::npos, "the account password reached the engine");
    const std::vector<PObject> adds = RequestsOf(log, "add_session");
    QCOMPARE(static_cast<int>(adds.size()), 1);
    QVERIFY(Keys(adds[0]) == kAddSessionKeys);
    QCOMPARE(TaskRequests(log, "resume"), 1);
    QVERIFY(QFileInfo(SessionEnvPathsFor(folders_, task_id).db_folder + "/event-db.sqlite").isFile());

    // A saved file reaches the stand-in.
    QVERIFY(WriteFile(Local("docs") + "/saved.txt", "saved by the user"));
    QVERIFY2(WaitFor([&] { return NasVersions("/saved.txt").contains("saved.txt"); }),
             qPrintable(NasVersions("/saved.txt")));

    // The task's settings changed, then the proxy setting.
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotReloadSession_StartFromControlCenter",
                                      Qt::QueuedConnection, Q_ARG(qulonglong, task_id)));
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotSyncPolicyChanged_StartFromGeneralSetting",
                                      Qt::QueuedConnection));
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotProxySettingChanged_StartFromGeneralSettings",
                                      Qt::QueuedConnection));
    QVERIFY(WaitFor(
        [&] { return !RequestsOf(FullEngineLog(*engine_), "reload_connection").empty(); }));
    log = FullEngineLog(*engine_);
    const std::vector<PObject> reloads = RequestsOf(log, "reload_session");
    QCOMPARE(static_cast<int>(reloads.size()), 2);
    QVERIFY(Keys(reloads[0]) == (std::set<std::string>{"action", "session_id", "sync_direction",
                                                        "ignore_local_remove", "conflict_policy", "rename_conflict",
                                                        "attribute_check_strength", "sync_temp_file",
                                                        "do_reload_filter"}));
    QVERIFY(Keys(reloads[1]) ==
            (std::set<std::string>{"action", "session_id", "sync_mode", "conflict_policy", "rename_conflict"}));
    const PObject reload = RequestsOf(log, "reload_connection").front();
    QVERIFY(Keys(reload) == kConnectionKeys);
    QCOMPARE(reload["connection_mode"].asInt32(), 0);
    QCOMPARE(reload["server_ip"].asString().str(), std::string());
    QCOMPARE(reload["server_port"].asInt32(), 0);
    // A restore stops the folder's watch and starts it again, never merging.
    const std::list<uint64_t> ids = {task_id};
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotRemoveWatch", Qt::QueuedConnection,
                                      Q_ARG(std::list<uint64_t>, ids)));
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotAddWatch", Qt::QueuedConnection,
                                      Q_ARG(std::list<uint64_t>, ids)));
    QVERIFY(WaitFor([&] { return !RequestsOf(FullEngineLog(*engine_), "add_watch_session").empty(); }));
    std::vector<std::string> watch_order;
    for (const PObject& r : EngineRequests(FullEngineLog(*engine_))) {
      const std::string action = r["action"].asString().str();
      if (action.find("watch_session") != std::string::npos) watch_order.push_back(action);
      if (action == "add_watch_session") {
        QVERIFY(r.hasMember("merge_mode"));
        QCOMPARE(r["merge_mode"].asInt32(), 0);
      }
    }
    QCOMPARE(watch_order, (std::vector<std::string>{"remove_watch_session", "add_watch_session"}));

    // The engine finds its route again and the task stays backed up.
    QVERIFY(WriteFile(Local("docs") + "/after-reload.txt", "after"));
    QVERIFY2(WaitFor([&] { return NasVersions("/after-reload.txt").contains("after-reload.txt"); }),
             LogTail(*engine_).c_str());
  }

  // A pause wish for one task goes out with the next pass of the pause
  // loop as a task list only, and the engine shows it paused.
  void aPauseWishGoesOutAsATaskList() {
    const uint64_t conn_id = StoreConnection();
    const uint64_t task_id = StoreTask(conn_id, "paused");
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(task_id) == "uptodate"; }),
             LogTail(*engine_).c_str());
    UIPauseCache::getInstance().setSessionState(task_id, UIPauseCache::kPauseWished);
    QElapsedTimer since;
    since.start();
    // The loop's next pass hands the wish over (within its period of
    // 500 ms); the engine logs the request as it gets it, before it has
    // interrupted the connection's long poll, which its answer waits for.
    // How long that takes is measured, not judged: speed goals belong to
    // the benchmarks.
    QVERIFY(WaitFor([&] { return TaskRequests(engine_->EngineLog(), "pause") > 0; }));
    const qint64 handed_over_ms = since.elapsed();
    QVERIFY(WaitFor([&] { return EngineTaskStatus(task_id) == "pause"; }));
    qInfo("pause wish to the engine's request: %lld ms; to \"pause\" in get_status: %lld ms", handed_over_ms,
          static_cast<long long>(since.elapsed()));
    bool found = false;
    for (const PObject& r : RequestsOf(FullEngineLog(*engine_), "pause")) {
      if (!r.hasMember("session_id_list")) continue;
      found = true;
      QVERIFY(!r.hasMember("connection_id_list"));
    }
    QVERIFY(found);
    // The registry learns it from the status monitor's next poll of the
    // engine, up to a second after the engine itself says so.
    int status = 0;
    QVERIFY(WaitFor([&] {
      BHManager::getInstance().getSessionStatus(task_id, &status);
      return status == BHManager::kSessionPaused;
    }));
    QCOMPARE(status, BHManager::kSessionPaused);
  }

  // A task whose local folder is missing: the engine refuses it, it gets
  // no "resume" and is shown with its error.
  void aMissingLocalFolderGetsNoResume() {
    const uint64_t conn_id = StoreConnection();
    const uint64_t task_id = StoreTask(conn_id, "gone");
    QVERIFY(QDir(Local("gone")).removeRecursively());
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    QVERIFY(WaitFor([&] { return !RequestsOf(FullEngineLog(*engine_), "add_session").empty(); }));
    const std::string log = FullEngineLog(*engine_);
    QVERIFY2(log.find("Syncfolder Miss") != std::string::npos, log.c_str());
    QCOMPARE(TaskRequests(log, "resume"), 0);
    int error = 0;
    BHManager::getInstance().getSessionErr(task_id, &error);
    QCOMPARE(error, DaemonManager::kSessionErrSyncFolderMiss);
  }

  // Unlinking a connection with two tasks: one "remove_session" each, one
  // "unlink_connection"; the task folders and filter rows go, the
  // white-list rows stay.
  void unlinkingAConnectionRemovesItsTwoTasks() {
    const uint64_t conn_id = StoreConnection();
    const uint64_t first = StoreTask(conn_id, "one", "/one");
    const uint64_t second = StoreTask(conn_id, "two", "/two");
    QVERIFY(first != 0 && second != 0);
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    for (uint64_t id : {first, second}) {
      QVERIFY2(WaitFor([&] { return EngineTaskStatus(id) == "uptodate"; }),
               LogTail(*engine_).c_str());
    }
    const QString filter_db = SessionEnvPathsFor(folders_, first).filter_db;
    QCOMPARE(Sqlite(filter_db, QString("insert into filter_table values (%1, 0, -13, '/x');"
                                       "insert into filter_range_table values (%2, 0, -15, '9');")
                                   .arg(first)
                                   .arg(second)),
             QString());
    QVERIFY(QMetaObject::invokeMethod(&engine_->manager(), "slotUnlinkConnection_StartFromClientManager",
                                      Qt::QueuedConnection, Q_ARG(qulonglong, conn_id)));
    QVERIFY(WaitFor([&] { return !RequestsOf(FullEngineLog(*engine_), "unlink_connection").empty(); }));
    const std::vector<PObject> requests = EngineRequests(FullEngineLog(*engine_));
    std::vector<std::string> sequence;
    for (const PObject& r : requests) {
      const std::string action = r["action"].asString().str();
      if (action == "remove_session" || action == "unlink_connection") {
        sequence.push_back(action + ":" + std::to_string(r["connection_id"].asUInt64()) +
                           (r.hasMember("session_id") ? ":task" : ""));
      }
    }
    const std::string c = std::to_string(conn_id);
    QCOMPARE(sequence, (std::vector<std::string>{"remove_session:" + c + ":task", "remove_session:" + c + ":task",
                                                 "unlink_connection:" + c}));
    QVERIFY(WaitFor([&] { return !QFileInfo::exists(SessionEnvPathsFor(folders_, second).task_folder); }));
    QVERIFY(!QFileInfo::exists(SessionEnvPathsFor(folders_, first).task_folder));
    QCOMPARE(Sqlite(filter_db, "select count(*) from filter_table union all select count(*) from filter_range_table"),
             QString("0\n0"));
    QCOMPARE(Sqlite(filter_db, QString("select count(*) from white_list_table where sess_id in (%1, %2)")
                                   .arg(first)
                                   .arg(second)),
             QString("2"));
    ConnectionEntry gone;
    QVERIFY(WaitFor([&] { return SystemDB::getConnectionEntryByConnID(conn_id, &gone) == -1; }));
  }

  // An event database damaged with dd is removed before "add_session" and
  // made anew by the engine, which backs the task up again.
  void aDamagedEventDatabaseIsRemadeByTheEngine() {
    LARKSPAN_QREQUIRE_PROGRAM("dd");
    const uint64_t conn_id = StoreConnection();
    const uint64_t task_id = StoreTask(conn_id, "damaged");
    const SessionEnvPaths paths = SessionEnvPathsFor(folders_, task_id);
    QVERIFY(QDir().mkpath(paths.db_folder));
    QVERIFY(!Sqlite(paths.event_db, "PRAGMA journal_mode = WAL; CREATE TABLE t (a); "
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                                    "INSERT INTO t SELECT printf('%0200d', i) FROM n; PRAGMA wal_checkpoint(TRUNCATE);")
                 .startsWith("FAILED"));
    QCOMPARE(RunProgram("dd", {"if=/dev/zero", "of=" + paths.event_db, "bs=4096", "seek=0", "count=1",
                               "conv=notrunc"})
                 .code,
             0);
    QCOMPARE(DBIntegrityCheck(ustring(paths.event_db.toStdString())), static_cast<int>(kDbBroken));
    QVERIFY(WriteFile(Local("damaged") + "/kept.txt", "kept"));
    QVERIFY2(engine_->Start(), engine_->Diagnostics().c_str());
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(task_id) == "uptodate"; }),
             LogTail(*engine_).c_str());
    QCOMPARE(DBIntegrityCheck(ustring(paths.event_db.toStdString())), static_cast<int>(kDbSound));
    QCOMPARE(Sqlite(paths.event_db, "select count(*) from sqlite_master where name = 'event_table'"), QString("1"));
    QVERIFY(NasVersions("/kept.txt").contains("kept.txt"));
  }

 private:
  // The stand-in's certificate in the user's CA folder, exported into the
  // bundle the engine (cert_path) and the GUI's channels verify against.
  void TrustTheStandIn() {
    const QString config = Q(dir_->path("xdg-config"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    const QString ca = config + "/LarkspanBackup/certificates/CA";
    QVERIFY(QDir().mkpath(ca));
    QVERIFY(QFile::copy(Q(nas_->nas_data() + "/cert.pem"), ca + "/standin.pem"));
    const QString bundle = folders_.data + "/certs.pem";
    exportCaCertificates(bundle);
    QVERIFY(QFileInfo(bundle).size() > 0);
    Channel::SetVerifyCAPath(ustring(bundle.toStdString()));
  }

  // Signs in to the stand-in as the wizard does and stores the linked
  // connection with its session and pin. Its id, or 0.
  uint64_t StoreConnection() {
    ConnectionInfo info = libui::testing::StandinConnection(*nas_);
    password_ = nas_->password();
    info.use_ssl = true;
    info.computer_name = ustring("test-computer");
    // As the wizard: the route test (the server's identity), then the
    // sign-in (the session and the pin).
    ProxyInfo proxy;
    TunnelInfo tunnel;
    VersionInfo version;
    if (ProCommonTestConnect(&info, &proxy, &tunnel, &version, nullptr) != 0) return 0;
    if (ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), "") != 0) return 0;
    ConnectionEntry entry;
    entry.conn_info = info;
    if (ProCommonTestConnect(entry, true, &version, nullptr) != 0) return 0;
    if (info.session.empty() || info.ssl_signature.empty()) return 0;
    info.password = ustring();
    if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) return 0;
    if (SystemDB::setLinkByConnection(info.conn_id, 1) != 0) return 0;
    if (SystemDB::setPackageVersion(info.conn_id, version) != 0) return 0;
    return info.conn_id;
  }

  // A one-way upload task for Local(name), made, into the home view's root
  // or into `remote` (made on the stand-in).
  uint64_t StoreTask(uint64_t conn_id, const std::string& name, const std::string& remote = "/") {
    QDir().mkpath(Local(name));
    if (remote != "/" && NasClient({"mkdir", Q(remote)}).isNull()) return 0;
    SessionInfo task;
    task.conn_id = conn_id;
    task.view_id = EngineE2E::kHomeView;
    task.node_id = EngineE2E::kHomeView;
    task.share_name = ustring("home");
    task.remote_path = ustring(remote);
    task.sync_folder = ustring(Local(name).toStdString());
    task.sync_direction = 1;
    if (SystemDB::addNewSessionInfo(task) != 0) return 0;
    return task.id;
  }

  QString Local(const std::string& name) const { return Q(dir_->path("local/" + name)); }

  static bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }

  // What `nas-client COMMAND...` printed in the home view, as a user runs
  // it; a null text when it failed.
  QString NasClient(const QStringList& command) const {
    const libui::testing::Run r = RunProgram(
        Q(EngineHarness::Program("nas-client")),
        QStringList{"--host", "127.0.0.1", "--port", QString::number(nas_->nas_port()), "--user", EngineE2E::kUser,
                    "--ca", Q(nas_->nas_data() + "/cert.pem")} + command,
        QByteArray::fromStdString(nas_->password() + "\n"));
    return r.code == 0 ? QString::fromUtf8(r.out) + "" : QString();
  }
  QString NasVersions(const std::string& path) const { return NasClient({"versions", Q(path)}); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<EngineE2E> nas_;
  std::unique_ptr<ManagedEngine> engine_;
  AppFolders folders_;
  std::string password_;
};

LARKSPAN_QT_TEST(DaemonCommandsTest);
#include "daemon-commands_test.moc"
