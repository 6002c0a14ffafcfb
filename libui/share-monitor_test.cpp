// The share monitor against the stand-in NAS program over TLS, whose
// state.conf view entries (read before every request) rename a share,
// flip its privilege or mount it while the monitor runs; the system
// database it writes is judged by the sqlite3 program. The steps after a
// listing also on their own, for the backup remote path's forms.
#include "libui/share-monitor.h"

#include <QElapsedTimer>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/platform/clock.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/connection-obj.h"
#include "libui/daemon-manager.h"
#include "libui/libui-connecter.h"
#include "libui/testing/run-program.h"
#include "libui/ui-pause-cache.h"
#include "libui/wizard-manager.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using libui::testing::kCeilingMs;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

// The sqlite3 program's answer, waiting out a monitor's write.
QString Sql(const std::string& file, const QString& sql) {
  // The timeout is in milliseconds, so a locked database is retried for up to 10 s. A failing run
  // comes back as text starting with FAILED:, which matches no expected value and so shows the
  // program's output in the comparison.
  const auto r = RunProgram("sqlite3", {"-cmd", ".timeout 10000", Q(file), sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

// The id is left for SystemDB::addNewSessionInfo to fill in. The share name and the path inside
// the share are kept apart: Task(1, 7, "docs", "a") has remote_path /a and sync_folder
// /home/u/docs-a, so a renamed share leaves remote_path valid.
SessionInfo Task(uint64_t conn_id, uint64_t view_id, const std::string& share, const std::string& folder) {
  SessionInfo s;
  s.conn_id = conn_id;
  s.view_id = view_id;
  s.share_name = ustring(share);
  s.remote_path = ustring("/" + folder);
  s.sync_folder = ustring("/home/u/" + share + "-" + folder);
  return s;
}

// A system database of a test's own.
class Database {
 public:
  Database() : dir_("share-monitor-db") {
    const std::string db_dir = dir_.path("db");
    ::mkdir(db_dir.c_str(), 0700);
    file_ = db_dir + "/sys.sqlite";
    // A constructor cannot fail a Qt test, so the result is kept for opened(), which the tests and
    // Rig::Start() check first.
    opened_ = SystemDB::initialize(ustring(file_)) == 0;
  }
  // The body runs before the members are destroyed, so the database is closed while its directory
  // still exists. SystemDB is used through static calls, so a second Database must not live at the
  // same time.
  ~Database() { SystemDB::deinitialize(); }
  bool opened() const { return opened_; }
  const std::string& file() const { return file_; }

 private:
  TempDir dir_;
  std::string file_;
  bool opened_ = false;
};

// The stand-in with the views home, docs, photos and vault of the account
// "demo", a connection row signed in to it, and tasks: two on docs, one on
// photos, one on vault.
class Rig {
 public:
  Rig() : dir_("share-monitor"), e2e_(dir_.path("e2e")) {}

  bool Start() {
    if (!db_.opened()) return false;
    std::filesystem::create_directories(e2e_.nas_data());
    WriteFileBytes(e2e_.nas_data() + "/views.conf", "demo docs\ndemo photos\ndemo vault\n");
    if (!e2e_.StartNas()) return false;
    // A reference into entry_: what the sign-in and the store write to it is also what entry()
    // later hands to the monitors, and conn_id is read from it for the tasks.
    ConnectionInfo& c = entry_.conn_info;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = c.server_ip = ustring("127.0.0.1");
    c.server_port = e2e_.nas_port();
    c.username = ustring(EngineE2E::kUser);
    c.password = ustring(e2e_.password());
    c.computer_name = ustring("test-pc");
    c.use_ssl = true;
    c.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&c, entry_.proxy_info, entry_.tunnel_info, "") != 0) return false;
    if (SystemDB::setConnectionEntry(c, entry_.proxy_info, entry_.tunnel_info) != 0) return false;
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, c, entry_.proxy_info, entry_.tunnel_info, nullptr) != 0) return false;
    for (const View& v : views) view_ids_[v.name.str()] = v.view_id;
    if (view_ids_.size() != 4) return false;
    for (SessionInfo s : {Task(c.conn_id, view("docs"), "docs", "a"), Task(c.conn_id, view("docs"), "docs", "b"),
                          Task(c.conn_id, view("photos"), "photos", "c"),
                          Task(c.conn_id, view("vault"), "vault", "d")}) {
      // addNewSessionInfo writes the new id into s, which is a copy of the list's element and may
      // be changed. The key is remote_path without its slash, so /a is found as task("a").
      if (SystemDB::addNewSessionInfo(s) != 0) return false;
      tasks_[s.remote_path.str().substr(1)] = s.id;
    }
    // The path lies in docs, so renaming docs has to move it and renaming vault must not.
    return SystemDB::setBackupRemotePath(ustring("docs/folder")) == 0;
  }

  uint64_t view(const std::string& name) const { return view_ids_.at(name); }
  uint64_t task(const std::string& folder) const { return tasks_.at(folder); }
  const ConnectionEntry& entry() const { return entry_; }
  const std::string& db() const { return db_.file(); }
  EngineE2E& e2e() { return e2e_; }
  // Replaces the whole file, so each call states all deviations at once; State("") puts every view
  // back to its plain listing.
  void State(const std::string& text) { WriteFileBytes(e2e_.nas_data() + "/state.conf", text); }
  // sqlite3 joins the columns with a bar, so a writable task on docs reads docs|0. The separate
  // process sees only what has been committed to the file.
  QString TaskRow(const std::string& folder) {
    return Sql(db(), QString("select share_name, is_read_only from session_table where id = %1;").arg(task(folder)));
  }

 private:
  Database db_;
  TempDir dir_;
  EngineE2E e2e_;
  ConnectionEntry entry_;
  std::map<std::string, uint64_t> view_ids_;
  std::map<std::string, uint64_t> tasks_;
};

// What a connection object's monitor reported, gathered on the test's
// thread (queued calls).
class Heard : public QObject {
 public:
  // Passing this as the context makes the lambdas run on the thread that owns this object, so the
  // fields need no lock, but they change only while the test's event loop runs, as it does inside
  // the QTRY macros. Build it before startShareMonitor(), or the first pass may go uncounted.
  explicit Heard(ConnectionObj* obj) {
    connect(obj, &ConnectionObj::sigPropChangeSessions_StartToBHManager, this,
            [this](QVector<SessionInfo> s) { changes.append(s); });
    connect(obj, &ConnectionObj::sigResumeSessionForMounted_StartToBHManager, this,
            [this](quint64 id) { resumed.append(id); });
    connect(obj->shareMonitor(), &ShareMonitorThread::sigListViewDone, this, [this] { ++passes; });
  }
  QList<QVector<SessionInfo>> changes;
  QList<quint64> resumed;
  int passes = 0;
};

}  // namespace

class ShareMonitorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Through the registry: the first pass stores the views and changes
  // nothing; after the rename one pass renames every task of the share,
  // the backup remote path and the stored view, reported once.
  void renamedShareRenamesItsTasksInOnePass() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Rig rig;
    QVERIFY(rig.Start());
    UIPauseCache cache;
    BHManager reg(&cache, &platform::MonotonicMs);
    QList<QVector<SessionInfo>> changes;
    connect(&reg, &BHManager::sigPropChangeSessions_StartToDaemonManager, this,
            [&changes](QVector<SessionInfo> s) { changes.append(s); });
    int hub_passes = 0;
    QObject here;
    // The hub is a singleton that outlives this test, so the connection hangs on here. That object
    // is declared after hub_passes and is destroyed before it, which ends the connection while the
    // captured counter still exists.
    connect(LibUIConnecter::instance(), &LibUIConnecter::sigListViewDone, &here, [&hub_passes] { ++hub_passes; });
    const uint64_t conn_id = rig.entry().conn_info.conn_id;
    reg.addConnection(rig.entry());
    QTRY_VERIFY_WITH_TIMEOUT(hub_passes >= 1, kCeilingMs);
    QCOMPARE(Sql(rig.db(), "select view_id, name, privilege from server_view_table order by view_id;"),
             QString("%1|home|2\n%2|docs|2\n%3|photos|2\n%4|vault|2")
                 .arg(rig.view("home"))
                 .arg(rig.view("docs"))
                 .arg(rig.view("photos"))
                 .arg(rig.view("vault")));
    QCOMPARE(changes.size(), 0);

    rig.State("view " + std::to_string(rig.view("docs")) + " name=papers\n");
    const int before = hub_passes;
    // The macro evaluates the whole expression at each poll, so every poll wakes the monitor again
    // rather than waiting out its 60 s. One wake would not do if a running pass had already listed
    // the shares before the new state was written.
    QTRY_VERIFY_WITH_TIMEOUT((reg.wakeupShareMonitor(conn_id), hub_passes >= before + 1 && !changes.isEmpty()),
                             kCeilingMs);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].size(), 2);
    for (const SessionInfo& s : changes[0]) {
      QCOMPARE(s.share_name, ustring("papers"));
      QVERIFY(s.id == rig.task("a") || s.id == rig.task("b"));
    }
    QCOMPARE(rig.TaskRow("a"), QString("papers|0"));
    QCOMPARE(rig.TaskRow("b"), QString("papers|0"));
    QCOMPARE(rig.TaskRow("c"), QString("photos|0"));
    // Both tasks were renamed but the path moved once: at the second task its share part is
    // already papers, no longer docs.
    QCOMPARE(Sql(rig.db(), "select value from system_table where key = 'backup_remote_path';"),
             QString("papers/folder"));
    QCOMPARE(Sql(rig.db(), QString("select name from server_view_table where view_id = %1;").arg(rig.view("docs"))),
             QString("papers"));
    // Later passes find nothing more to change.
    const int after = hub_passes;
    // The first further sigListViewDone may still belong to the pass that made the change, since
    // that pass reports its tasks before it ends; the second belongs to a pass that began
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT((reg.wakeupShareMonitor(conn_id), hub_passes >= after + 2), kCeilingMs);
    QCOMPARE(changes.size(), 1);
    reg.clear();
  }

  void readOnlyFlipAndBackFollowTheShare() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Rig rig;
    QVERIFY(rig.Start());
    ConnectionObj obj(rig.entry(), 0);
    obj.shareMonitor()->setFreq(1);
    Heard heard(&obj);
    rig.State("view " + std::to_string(rig.view("photos")) + " privilege=read-only\n");
    obj.startShareMonitor();
    // The state was written before the start, so the first pass already sees the flip. Later
    // passes find the stored task read-only and report nothing, which keeps the count at 1 until
    // the state is cleared.
    QTRY_VERIFY_WITH_TIMEOUT(heard.changes.size() == 1, kCeilingMs);
    QCOMPARE(heard.changes[0].size(), 1);
    QCOMPARE(heard.changes[0][0].id, rig.task("c"));
    QVERIFY(heard.changes[0][0].is_read_only);
    QCOMPARE(rig.TaskRow("c"), QString("photos|1"));
    QCOMPARE(Sql(rig.db(), QString("select privilege from server_view_table where view_id = %1;").arg(rig.view("photos"))),
             QString("1"));
    rig.State("");
    QTRY_VERIFY_WITH_TIMEOUT(heard.changes.size() == 2, kCeilingMs);
    QVERIFY(!heard.changes[1][0].is_read_only);
    QCOMPARE(rig.TaskRow("c"), QString("photos|0"));
    obj.stopShareMonitor();
  }

  // The vault task is read-only while the share is not: unmounted, it is
  // left alone; mounted, it is resumed at every pass and takes the
  // share's state once.
  void encryptedShareCountsOnlyWhenMounted() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Rig rig;
    QVERIFY(rig.Start());
    ConnectionObj obj(rig.entry(), 0);
    obj.shareMonitor()->setFreq(1);
    Heard heard(&obj);
    // Gives the task two differences from its share, the access set here and the name vault2
    // below, so either one leaking through while the share is unmounted would show.
    QCOMPARE(SystemDB::setSessionReadOnly(rig.task("d")), 0);
    const std::string vault = "view " + std::to_string(rig.view("vault"));
    rig.State(vault + " encrypted=1 mounted=0 name=vault2\n");
    obj.startShareMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(heard.passes >= 2, kCeilingMs);
    QVERIFY(heard.changes.isEmpty());
    QVERIFY(heard.resumed.isEmpty());
    QCOMPARE(rig.TaskRow("d"), QString("vault|1"));
    QCOMPARE(Sql(rig.db(), QString("select is_encryption, is_mount from server_view_table where view_id = %1;")
                               .arg(rig.view("vault"))),
             QString("1|0"));
    rig.State(vault + " encrypted=1 mounted=1 name=vault2\n");
    QTRY_VERIFY_WITH_TIMEOUT(heard.resumed.size() >= 3, kCeilingMs);
    for (quint64 id : heard.resumed) QCOMPARE(id, rig.task("d"));
    // Three resumes against one change: the first mounted pass stored the new name and access, so
    // the later ones find no difference but still resume. A pass emits its resume before its
    // change, yet by the third resume the first pass's change has been delivered.
    QCOMPARE(heard.changes.size(), 1);
    QCOMPARE(heard.changes[0][0].share_name, ustring("vault2"));
    QVERIFY(!heard.changes[0][0].is_read_only);
    QCOMPARE(rig.TaskRow("d"), QString("vault2|0"));
    // docs/folder lies in another share: it stays.
    QCOMPARE(Sql(rig.db(), "select value from system_table where key = 'backup_remote_path';"), QString("docs/folder"));
    obj.stopShareMonitor();
  }

  void shareWithoutAccessLeavesItsTasksAlone() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    Rig rig;
    QVERIFY(rig.Start());
    ConnectionObj obj(rig.entry(), 0);
    obj.shareMonitor()->setFreq(1);
    Heard heard(&obj);
    // The name is changed as well, so a task that followed a closed share would show up both in
    // the changes and in its row.
    rig.State("view " + std::to_string(rig.view("docs")) + " privilege=none name=hidden\n");
    obj.startShareMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(heard.passes >= 2, kCeilingMs);
    QVERIFY(heard.changes.isEmpty());
    QCOMPARE(rig.TaskRow("a"), QString("docs|0"));
    QCOMPARE(Sql(rig.db(), QString("select name, privilege from server_view_table where view_id = %1;")
                               .arg(rig.view("docs"))),
             QString("hidden|0"));
    obj.stopShareMonitor();
  }

  // The stand-in takes the listing and never answers: the stop aborts it
  // through the abort flag, far inside the request's 60 s time-out, and
  // the pass still ends with sigListViewDone.
  void stopDuringAHeldListingReturnsSoon() {
    Rig rig;
    QVERIFY(rig.Start());
    rig.e2e().Faults("hold=1\n");
    ConnectionObj obj(rig.entry(), 0);
    Heard heard(&obj);
    obj.startShareMonitor();
    // Time for the request to reach its hold; an earlier stop ends the
    // pass as well, so this wait decides nothing.
    QTest::qWait(300);
    QElapsedTimer waited;
    waited.start();
    obj.stopShareMonitor();
    const qint64 ms = waited.elapsed();
    qInfo("stopShareMonitor returned after %lld ms", static_cast<long long>(ms));
    // Half the request's time-out: a stop that waited the request out would take close to 60000
    // ms.
    QVERIFY2(ms < 30000, QByteArray::number(ms).constData());
    // The aborted listing fails, and monitorOnce() still emits sigListViewDone on that path. The
    // signal arrives queued from the monitor's thread, so it is counted only once the event loop
    // runs here.
    QTRY_COMPARE_WITH_TIMEOUT(heard.passes, 1, kCeilingMs);
    QVERIFY(heard.changes.isEmpty());
    rig.e2e().Faults("");
  }
};

// The wizard's worker and the registry list sub-folders on the stand-in.
class FolderListTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void wizardAndRegistryListSubFolders() {
    Rig rig;
    QVERIFY(rig.Start());
    ConnectionEntry e = rig.entry();
    uint64_t node = 0;
    for (const char* folder : {"/top", "/top/one", "/top/two"}) {
      QCOMPARE(ProBHUploadEmptyFolder(&node, e, rig.view("docs"), ustring(folder)), 0);
    }
    WizardManager wizard;
    QList<std::tuple<uint64_t, ustring, std::list<ustring>>> answers;
    QObject here;
    connect(&wizard, &WizardManager::sigReturnSvrFolderList, &here,
            [&answers](uint64_t sess, ustring path, std::list<ustring> names) { answers.append({sess, path, names}); });
    wizard.start();
    for (const char* path : {"/top", "/no-such-folder"}) {
      // The slot is looked up at run time by its name and the type names in Q_ARG, so a changed
      // signature still compiles and is caught only by this check.
      QVERIFY(QMetaObject::invokeMethod(&wizard, "getServerFolderList", Qt::QueuedConnection, Q_ARG(ConnectionEntry, e),
                                        Q_ARG(uint64_t, 77), Q_ARG(uint64_t, rig.view("docs")),
                                        Q_ARG(ustring, ustring(path))));
    }
    // Both calls were queued to one object and are handled in order, so answers[0] is for /top and
    // answers[1] for the folder that does not exist.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2, kCeilingMs);
    wizard.stop();
    QCOMPARE(std::get<0>(answers[0]), uint64_t(77));
    QCOMPARE(std::get<1>(answers[0]), ustring("/top"));
    std::list<ustring> names = std::get<2>(answers[0]);
    names.sort([](const ustring& a, const ustring& b) { return a.str() < b.str(); });
    QCOMPARE(names, (std::list<ustring>{ustring("one"), ustring("two")}));
    QCOMPARE(std::get<1>(answers[1]), ustring("/no-such-folder"));
    QVERIFY(std::get<2>(answers[1]).empty());

    UIPauseCache cache;
    BHManager reg(&cache, &platform::MonotonicMs);
    // The old entry shows what happens to the caller's list: an unknown connection returns -1 and
    // leaves it at one entry, while a good listing replaces it, giving the two sub-folders and not
    // three names.
    std::list<ustring> listed = {ustring("old")};
    QCOMPARE(reg.getServerFolderList(e.conn_info.conn_id, rig.view("docs"), ustring("/top"), &listed), -1);
    QCOMPARE(listed.size(), size_t(1));
    reg.addConnection(e);
    QCOMPARE(reg.getServerFolderList(e.conn_info.conn_id, rig.view("docs"), ustring("/top"), &listed), 0);
    QCOMPARE(listed.size(), size_t(2));
    QVERIFY(reg.getServerFolderList(e.conn_info.conn_id, rig.view("docs"), ustring("/no-such-folder"), &listed) < 0);
    reg.clear();
  }
};

// What stands in for the control center: it asks the engine manager for a
// task's server folders through the manager's slot, queued to its thread.
class FolderListAsker : public QObject {
  Q_OBJECT

 Q_SIGNALS:
  void ask(qulonglong session_id, ustring path);
};

// The engine manager lists a task's sub-folders on its server for a
// sender connected to its slot: the names with result 0, an error code
// for a folder the server does not have, -1 and nothing for a task that
// is not stored.
class ManagerFolderListTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void theEngineManagerListsATasksServerFolders() {
    Rig rig;
    QVERIFY(rig.Start());
    ConnectionEntry e = rig.entry();
    uint64_t node = 0;
    for (const char* folder : {"/top", "/top/one", "/top/two"}) {
      QCOMPARE(ProBHUploadEmptyFolder(&node, e, rig.view("docs"), ustring(folder)), 0);
    }
    BHManager::getInstance().addConnection(e);
    AppFolders folders;
    // All the manager's folders hang below the rig's own database path, so the test keeps its
    // files inside the temporary directory.
    folders.base = QString::fromStdString(rig.db()) + ".base";
    folders.data = folders.base + "/data";
    folders.app = folders.base + "/Larkspan.app";
    DaemonManager manager(nullptr, folders, DaemonManager::Timeouts());
    FolderListAsker asker;
    connect(&asker, &FolderListAsker::ask, &manager, &DaemonManager::slotGetServerFolderList_StartFromControlCenter);
    QList<std::tuple<qulonglong, ustring, int, std::list<ustring>>> answers;
    connect(&manager, &DaemonManager::sigReturnSvrFolderList_StartToControlCenter, this,
            [&answers](qulonglong id, ustring path, int result, std::list<ustring> names) {
              answers.append({id, path, result, names});
            });
    manager.startThread();
    const qulonglong task = rig.task("a");
    // The three asks go to the manager's one thread in this order, so the answers can be matched
    // by position.
    Q_EMIT asker.ask(task, ustring("/top"));
    Q_EMIT asker.ask(task, ustring("/no-such-folder"));
    Q_EMIT asker.ask(999999, ustring("/top"));
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 3, kCeilingMs);
    QVERIFY(QMetaObject::invokeMethod(&manager, "quitDaemon", Qt::QueuedConnection));
    // The manager is a local object, so its thread has to be finished before the function returns;
    // the bounded wait turns a hang into a failed test.
    QVERIFY(manager.thread()->wait(kCeilingMs));

    QCOMPARE(std::get<0>(answers[0]), task);
    QCOMPARE(std::get<1>(answers[0]), ustring("/top"));
    QCOMPARE(std::get<2>(answers[0]), 0);
    std::list<ustring> names = std::get<3>(answers[0]);
    names.sort([](const ustring& a, const ustring& b) { return a.str() < b.str(); });
    QCOMPARE(names, (std::list<ustring>{ustring("one"), ustring("two")}));
    // Only the sign is checked here; the exact value -1 is required just for the task that is not
    // stored.
    QVERIFY(std::get<2>(answers[1]) < 0);
    QVERIFY(std::get<3>(answers[1]).empty());
    QCOMPARE(std::get<0>(answers[2]), qulonglong(999999));
    QCOMPARE(std::get<2>(answers[2]), -1);
    QVERIFY(std::get<3>(answers[2]).empty());
  }
};

// The steps after a listing, without a server: the backup remote path's
// forms and a listing without views.
class ShareMonitorApplyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void backupRemotePathFollowsARename_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("want");
    QTest::newRow("share and folder") << "docs/folder" << "papers/folder";
    QTest::newRow("share and nested folders") << "docs/a/b/" << "papers/a/b/";
    QTest::newRow("share alone") << "docs" << "papers";
    QTest::newRow("another share stays") << "music/folder" << "music/folder";
    // The whole part before the slash is compared: docsx is not docs. A starts-with test would
    // turn this row into papersx/folder.
    QTest::newRow("a share named like the start stays") << "docsx/folder" << "docsx/folder";
    // The new name equals the prefix read beforehand, so applyViews() does not even try the rename
    // here.
    QTest::newRow("already the new name") << "papers/folder" << "papers/folder";
    QTest::newRow("empty stays") << "" << "";
  }
  void backupRemotePathFollowsARename() {
    QFETCH(QString, path);
    QFETCH(QString, want);
    Database db;
    QVERIFY(db.opened());
    SessionInfo task = Task(1, 7, "docs", "a");
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    QCOMPARE(SystemDB::setBackupRemotePath(ustring(path.toStdString())), 0);
    ServerView view;
    view.view_id = 7;
    view.name = ustring("papers");
    view.privilege = 2;
    ustring prefix = ShareMonitorThread::sharePrefixOf(ustring(path.toStdString()));
    const auto found = ShareMonitorThread::applyViews({view}, {task}, prefix);
    QCOMPARE(found.changed.size(), 1);
    QCOMPARE(found.changed[0].share_name, ustring("papers"));
    ustring stored;
    QCOMPARE(SystemDB::getBackupRemotePath(&stored), 0);
    QCOMPARE(QString::fromStdString(stored.str()), want);
  }

  // A server that lists a share under a name that is no folder name: the
  // tasks keep their share and their paths; a read-only flip still counts.
  void nameThatIsNoFolderNameIsNotTaken_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("holds a slash") << "papers/../../etc";
    QTest::newRow("parent") << "..";
    QTest::newRow("itself") << ".";
    QTest::newRow("empty") << "";
    QTest::newRow("leading slash") << "/papers";
  }
  void nameThatIsNoFolderNameIsNotTaken() {
    QFETCH(QString, name);
    Database db;
    QVERIFY(db.opened());
    SessionInfo task = Task(1, 7, "docs", "a");
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    QCOMPARE(SystemDB::setBackupRemotePath(ustring("docs/folder")), 0);
    ServerView view;
    view.view_id = 7;
    view.name = ustring(name.toStdString());
    view.privilege = 1;
    const auto found = ShareMonitorThread::applyViews({view}, {task}, ustring("docs"));
    QCOMPARE(found.changed.size(), 1);
    QCOMPARE(found.changed[0].share_name, ustring("docs"));
    QVERIFY(found.changed[0].is_read_only);
    SessionInfo back;
    QCOMPARE(SystemDB::getSessionInfoBySessionID(task.id, &back), 0);
    QCOMPARE(back.share_name, ustring("docs"));
    ustring stored;
    QCOMPARE(SystemDB::getBackupRemotePath(&stored), 0);
    QCOMPARE(QString::fromStdString(stored.str()), QStringLiteral("docs/folder"));
  }

  void listingWithoutViewsLeavesTheTasksAlone() {
    Database db;
    QVERIFY(db.opened());
    SessionInfo task = Task(1, 7, "docs", "a");
    // Makes a wrong match visible: a missing view taken for a writable one would set this to
    // false.
    task.is_read_only = true;
    QCOMPARE(SystemDB::addNewSessionInfo(task), 0);
    const auto found = ShareMonitorThread::applyViews({}, {task}, ustring("docs"));
    QVERIFY(found.changed.isEmpty());
    QVERIFY(found.mounted.isEmpty());
    // Read back from the database, because empty findings alone would not show that nothing was
    // written.
    SessionInfo back;
    QCOMPARE(SystemDB::getSessionInfoBySessionID(task.id, &back), 0);
    QCOMPARE(back.share_name, ustring("docs"));
    QVERIFY(back.is_read_only);
  }

  void conversionsKeepTheAccessAndFlags_data() {
    QTest::addColumn<bool>("no_access");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<int>("privilege");
    QTest::newRow("read-write") << false << false << 2;
    QTest::newRow("read-only") << false << true << 1;
    QTest::newRow("no access") << true << false << 0;
    // viewToServerView() tests no_access first, so both flags give 0 and read_only is lost on the
    // way back.
    QTest::newRow("no access wins over read-only") << true << true << 0;
  }
  void conversionsKeepTheAccessAndFlags() {
    QFETCH(bool, no_access);
    QFETCH(bool, read_only);
    QFETCH(int, privilege);
    View v;
    // Has the highest and the lowest bit set, so a trip through a 32-bit integer or a double would
    // change it.
    v.view_id = 0x8000000000000001ull;
    v.node_id = 9;
    v.no_access = no_access;
    v.read_only = read_only;
    v.is_encryption = true;
    v.is_mounted = true;
    v.name = ustring("it's");
    const ServerView row = viewToServerView(v);
    QCOMPARE(row.privilege, privilege);
    QCOMPARE(row.view_id, v.view_id);
    QCOMPARE(row.node_id, v.node_id);
    QCOMPARE(row.name, v.name);
    QVERIFY(row.is_encryption && row.is_mount);
    QCOMPARE(row.conn_id, uint64_t(0));
    const View back = serverViewToView(row);
    QCOMPARE(back.no_access, no_access);
    // Privilege 0 holds no trace of the read-only flag: the row with both flags set comes back
    // with no_access alone, the other three unchanged.
    QCOMPARE(back.read_only, read_only && !no_access);
    QVERIFY(back.is_encryption && back.is_mounted);
    QCOMPARE(back.name, v.name);
  }
};

LARKSPAN_QT_TEST(ShareMonitorTest);
LARKSPAN_QT_TEST(ShareMonitorApplyTest);
LARKSPAN_QT_TEST(FolderListTest);
LARKSPAN_QT_TEST(ManagerFolderListTest);
#include "share-monitor_test.moc"
