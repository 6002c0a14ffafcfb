// The backup-source page of the settings window (offscreen, at scale 1)
// over tasks that the task creation made against the stand-in NAS program,
// on two test roots under the build tree: what the tree shows of them,
// what an apply emits on the hub (QSignalSpy) and writes (sqlite3, the
// filter files with their inode and modification time, the stand-in's
// counters), and what it leaves alone: folders, exclusions and roots the
// tree cannot reach, a task inside another task's folder, rules that are
// no plain sub-path. The test answers the sheets as a user would.
#include "ui-backup/settings/pref-folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "client/testing/engine-e2e.h"
#include "component/file-system-tree-widget-item.h"
#include "component/quil-button.h"
#include "component/quil-tree-widget.h"
#include "component/treedialog/set-sync-folder.h"
#include "filter/black-list.h"
#include "gui-data/server-view.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/qt-unprivileged.h"
#include "lib/testing/temp-dir.h"
#include "libui/protocol-ui.h"
#include "libui/share-monitor.h"
#include "libui/testing/run-program.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/task-creation.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using wizard_testing::SheetAnswerer;

namespace {

using ui_testing::Q;
using ui_testing::Text;

constexpr char kComputer[] = "pc";
constexpr char kTaskDestination[] = "/Backup/pc";

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = libui::testing::RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

QString RealPath(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

FileSystemTreeWidgetItem* Folder(QTreeWidgetItem* item) { return dynamic_cast<FileSystemTreeWidgetItem*>(item); }

// The path rules (black_dir_prefix) of a filter file, in the file's order;
// "missing" when it does not load.
QStringList PathRules(const QString& file) {
  BlackList2 list;
  if (list.Load(ustring(file.toStdString())) != 0) return {"missing"};
  QStringList rules;
  Filter* filter = list.GetFilter();
  for (size_t i = 0; i < filter->Common.black_dir_prefix.used; ++i) {
    rules << QString::fromUtf8(filter->Common.black_dir_prefix.set[i]);
  }
  list.ReturnFilter();
  return rules;
}

// A file as the test compares it before and after an apply: its bytes,
// inode and modification time (a rewrite through a sibling changes the
// inode even when the bytes come out the same).
struct FileState {
  bool exists = false;
  std::string bytes;
  ino_t inode = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileState& o) const {
    return exists == o.exists && bytes == o.bytes && inode == o.inode && mtime_ns == o.mtime_ns;
  }
};

FileState StateOf(const QString& path) {
  FileState state;
  struct stat st;
  if (::stat(path.toUtf8().constData(), &st) != 0) return state;
  state.exists = true;
  state.bytes = ReadFileBytes(path.toStdString());
  state.inode = st.st_ino;
  state.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return state;
}

// `find DIR` sorted, with each entry's type and size: the user's folders
// before and after must be the same.
QString FindListing(const QString& dir) {
  const libui::testing::Run r =
      libui::testing::RunProgram("sh", {"-c", "find \"$0\" -printf '%P %y %s\\n' | sort", dir});
  return r.code == 0 ? QString::fromUtf8(r.out) : "FAILED";
}

QList<uint64_t> Ids(const QVector<SessionInfo>& tasks) {
  QList<uint64_t> ids;
  for (const SessionInfo& task : tasks) ids << task.id;
  return ids;
}

// What the hub says while a case runs, by signal.
class HubSpies {
 public:
  HubSpies()
      : set_sessions(GlobalConnecter::getInstance(), &GlobalConnecter::sigSetSessions),
        remove_envs(GlobalConnecter::getInstance(), &GlobalConnecter::sigRemoveSessionEnvs),
        reload(GlobalConnecter::getInstance(), &GlobalConnecter::sigReloadSession),
        remove_from_queue(GlobalConnecter::getInstance(), &GlobalConnecter::sigRemoveFromQueue),
        close(GlobalConnecter::getInstance(), &GlobalConnecter::sigCloseSettingDialog) {}

  int total() const {
    return set_sessions.count() + remove_envs.count() + reload.count() + remove_from_queue.count() + close.count();
  }
  QVector<SessionInfo> added() const { return Arg(set_sessions, 0); }
  QVector<SessionInfo> removed() const { return Arg(set_sessions, 1); }
  QVector<SessionInfo> dequeued() const { return Arg(remove_from_queue, 0); }
  QList<uint64_t> ids(const QSignalSpy& spy) const {
    QList<uint64_t> out;
    for (const QList<QVariant>& call : spy) out << call.at(0).value<quint64>();
    return out;
  }

  QSignalSpy set_sessions;
  QSignalSpy remove_envs;
  QSignalSpy reload;
  QSignalSpy remove_from_queue;
  QSignalSpy close;

 private:
  static QVector<SessionInfo> Arg(const QSignalSpy& spy, int index) {
    return spy.isEmpty() ? QVector<SessionInfo>() : spy.first().at(index).value<QVector<SessionInfo>>();
  }
};

}  // namespace

class FolderSettingPageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // One stand-in NAS for the test function and its rows, signed in to
  // once; each row stores the connection in a system database of its own.
  void initTestCase() {
    qRegisterMetaType<SessionInfo>();
    qRegisterMetaType<QVector<SessionInfo>>();
    nas_dir_ = std::make_unique<TempDir>("pref-folder-nas");
    nas_ = std::make_unique<EngineE2E>(nas_dir_->path("nas-side"));
    QVERIFY(nas_->StartNas());
    QCOMPARE(SystemDB::initialize(ustring(nas_dir_->path("sign-in.sqlite"))), 0);
    const bool stored = ui_testing::StoreLinkedConnection(*nas_, kComputer, &signed_in_);
    SystemDB::deinitialize();
    QVERIFY(stored);
    QCOMPARE(ProBHGetListViewBySession(&views_, signed_in_, ProxyInfo(), TunnelInfo(), nullptr), 0);
  }
  void cleanupTestCase() {
    nas_.reset();
    nas_dir_.reset();
  }

  void init() {
    dir_ = std::make_unique<TempDir>("pref-folder");
    for (const char* name : {"r1", "r2", "base/data/db", "xdg-config", "xdg-data"}) {
      QVERIFY(QDir().mkpath(Q(dir_->path(name))));
    }
    r1_ = RealPath(Q(dir_->path("r1")));
    r2_ = RealPath(Q(dir_->path("r2")));
    QVERIFY(QDir().mkpath(r1_ + "/home"));
    qputenv("LARKSPAN_LOCAL_ROOTS", (r1_ + ":" + r2_).toUtf8());
    qputenv("LARKSPAN_SYSTEM_PREFIXES", (r1_ + "/sys").toUtf8());
    qputenv("HOME", (r1_ + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path("xdg-config")));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir_->path("xdg-data")));
    folders_.base = Q(dir_->path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    db_ = folders_.data + "/db/sys.sqlite";
    WriteFileBytes(dir_->path("levels.conf"), "controlcenter_debug=7\nwizard_debug=7\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(dir_->path("ui.log")),
                                ustring(dir_->path("levels.conf"))),
             0);
    QCOMPARE(SystemDB::initialize(ustring(db_.toStdString())), 0);
    ConnectionInfo info = signed_in_;
    QCOMPARE(SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()), 0);
    QCOMPARE(SystemDB::setLinkByConnection(info.conn_id, 1), 0);
    conn_id_ = info.conn_id;
    std::list<ServerView> rows;
    for (const View& view : views_) rows.push_back(viewToServerView(view));
    QCOMPARE(SystemDB::setServerViewList(conn_id_, rows), 0);
    QCOMPARE(SystemDB::setBackupRemotePath(ustring(std::string("home") + kTaskDestination)), 0);
  }

  void cleanup() {
    host_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
    qunsetenv("LARKSPAN_LOCAL_ROOTS");
    qunsetenv("LARKSPAN_SYSTEM_PREFIXES");
    dir_.reset();
  }

  // Two tasks, a (excluding /tmp) on the first test root and b on the
  // second: a is chosen with a/tmp unchecked, b is checked, the first root
  // is current; the usable shared folders become the candidates in their
  // stored order; the destination is shown as stored.
  void theStoredTasksShowAsChecksWithTheirExclusions() {
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const uint64_t b = AddTask(r2_ + "/b");
    std::list<ServerView> rows;
    const struct {
      uint64_t id;
      const char* name;
      int privilege;
      bool encrypted;
      bool mounted;
    } kViews[] = {{1, "home", 2, false, false},  {2, "photo", 1, false, false}, {3, "vault", 2, true, false},
                  {4, "media", 2, true, true},   {5, "none", 0, false, false},  {6, "music", 2, false, false}};
    for (const auto& v : kViews) {
      ServerView row;
      row.view_id = v.id;
      row.node_id = 100 + v.id;
      row.name = ustring(v.name);
      row.privilege = v.privilege;
      row.is_encryption = v.encrypted;
      row.is_mount = v.mounted;
      rows.push_back(row);
    }
    QCOMPARE(SystemDB::setServerViewList(conn_id_, rows), 0);

    FolderSettingPage* page = Open();
    BackupChooser* chooser = page->chooser();
    // As the user first sees it.
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    QApplication::processEvents();
    QVERIFY(host_->grab().save(shots + "/settings-backup-source-page.png"));
    QCOMPARE(chooser->chosenFolders(), (QStringList{r1_ + "/a", r2_ + "/b"}));
    QCOMPARE(StateAt(r1_ + "/a"), int(Qt::PartiallyChecked));
    QCOMPARE(StateAt(r1_ + "/a/tmp"), int(Qt::Unchecked));
    QCOMPARE(StateAt(r1_ + "/a/music"), int(Qt::Checked));
    QCOMPARE(StateAt(r2_ + "/b"), int(Qt::Checked));
    QCOMPARE(chooser->tree()->currentItem(), chooser->tree()->topLevelItem(0));
    QStringList excluded;
    chooser->getExcludedSubPaths(r1_ + "/a", &excluded);
    QCOMPARE(excluded, QStringList{"/tmp"});
    QCOMPARE(page->tasks().size(), 2);
    QCOMPARE(page->loadedExclusions().size(), 2);
    QCOMPARE(page->loadedExclusions()[0].path, r1_ + "/a");
    QCOMPARE(page->loadedExclusions()[0].excluded, QStringList{"/tmp"});
    QCOMPARE(page->loadedExclusions()[1].path, r2_ + "/b");
    QVERIFY(page->loadedExclusions()[1].excluded.isEmpty());
    QVERIFY(page->unshownTasks().isEmpty());
    QStringList shares;
    for (const SessionInfo& candidate : page->candidates()) {
      shares << QString::fromUtf8(candidate.share_name.c_str_utf8());
      QCOMPARE(candidate.remote_path, ustring("/"));
      QCOMPARE(candidate.conn_id, conn_id_);
      QCOMPARE(candidate.node_id, candidate.view_id + 100);
      QVERIFY(candidate.is_daemon_enable);
      QVERIFY(!candidate.is_read_only);
    }
    QCOMPARE(shares, (QStringList{"home", "media", "music"}));
    QCOMPARE(chooser->displayText(), makeServerPath("home", kTaskDestination));
    QVERIFY(chooser->selectButton()->isHidden());
    QWidget* last = nullptr;
    page->setupTabOrder(host_.get(), &last);
    QCOMPARE(last, static_cast<QWidget*>(chooser->selectButton()));
    (void)a;
    (void)b;

  }

  // An apply that changes nothing emits the three empty signals and
  // nothing else, and writes no row, no filter file and nothing on the
  // server: two tasks, one with an exclusion, exclusions stored in another order, a
  // filter file that is missing, the user's own rules among a task's.
  void anApplyWithoutChangesWritesNothing_data() {
    QTest::addColumn<int>("setup");
    QTest::newRow("a task with an exclusion and one without") << int(kPlain);
    QTest::newRow("the same exclusions stored in another order") << int(kOtherOrder);
    QTest::newRow("a task whose filter file is missing") << int(kMissingFilter);
    QTest::newRow("the user's filter rules, present and absent") << int(kUserRules);
  }
  void anApplyWithoutChangesWritesNothing() {
    QFETCH(int, setup);
    ApplyWithoutChangesWritesNothing(setup);
  }
  // The same where the tree cannot reach a stored folder or exclusion:
  // the tasks stay, none is made again.
  void whatTheTreeCannotReachIsKept_data() {
    QTest::addColumn<int>("setup");
    QTest::newRow("a deleted task folder") << int(kDeletedFolder);
    QTest::newRow("a deleted excluded folder") << int(kDeletedExclusion);
    QTest::newRow("a missing root") << int(kMissingRoot);
    QTest::newRow("a task folder deleted after the load") << int(kDeletedAfterLoad);
  }
  void whatTheTreeCannotReachIsKept() {
    QFETCH(int, setup);
    ApplyWithoutChangesWritesNothing(setup);
  }
  // The same where the tree cannot show a task or a rule as stored: a task
  // inside another's folder or exclusion, rules that are no plain sub-path
  // (a sibling, the folder itself, a way out) or lie inside another rule.
  void whatTheTreeCannotShowIsKept_data() {
    QTest::addColumn<int>("setup");
    QTest::newRow("a task inside another task's folder") << int(kNested);
    QTest::newRow("a task inside another task's exclusion") << int(kNestedExcluded);
    QTest::newRow("an entry that names a sibling task") << int(kSiblingEntry);
    QTest::newRow("entries that name the folder itself or leave it") << int(kEscapingEntries);
    QTest::newRow("an exclusion inside another exclusion") << int(kInnerExclusion);
  }
  void whatTheTreeCannotShowIsKept() {
    QFETCH(int, setup);
    ApplyWithoutChangesWritesNothing(setup);
  }

  // Changing a task's exclusions rewrites its filter (the base rules and
  // the new exclusions) and reloads it; nothing is added or removed.
  void changedExclusionsRewriteTheFilterAndReload_data() {
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("uncheck");
    QTest::addColumn<QStringList>("want");
    QTest::newRow("a/tmp checked again") << "/tmp" << "" << QStringList();
    QTest::newRow("a/music unchecked too") << "" << "/music" << QStringList{"/music", "/tmp"};
    QTest::newRow("one for the other") << "/tmp" << "/music" << QStringList{"/music"};
  }
  void changedExclusionsRewriteTheFilterAndReload() {
    QFETCH(QString, check);
    QFETCH(QString, uncheck);
    QFETCH(QStringList, want);
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const uint64_t b = AddTask(r2_ + "/b");
    const FileState b_filter = StateOf(FilterOf(b));
    const QString rows = Rows();
    Open();
    if (!check.isEmpty()) QVERIFY(SetState(r1_ + "/a" + check, Qt::Checked));
    if (!uncheck.isEmpty()) QVERIFY(SetState(r1_ + "/a" + uncheck, Qt::Unchecked));
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    page_->apply();
    QCOMPARE(answers.answered, QStringList());
    QCOMPARE(hub.ids(hub.reload), QList<uint64_t>{a});
    QCOMPARE(hub.set_sessions.count(), 1);
    QVERIFY(hub.added().isEmpty());
    QVERIFY(hub.removed().isEmpty());
    QCOMPARE(hub.remove_envs.count(), 0);
    QCOMPARE(hub.close.count(), 1);
    QCOMPARE(Sorted(PathRules(FilterOf(a))), Sorted(BaseRules() + want));
    QVERIFY(!QFileInfo::exists(FilterOf(a) + ".new"));
    QVERIFY(StateOf(FilterOf(b)) == b_filter);
    QCOMPARE(Rows(), rows);
  }

  // Unchecking a task's folder reports it in both removed lists and asks
  // for its environment's removal; its folder stays as it was (the rows
  // are the engine manager's to remove).
  void anUncheckedTaskIsRemoved() {
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const uint64_t b = AddTask(r2_ + "/b", {}, {"/x/y"});
    WriteFileBytes((r2_ + "/b/x/y/file.txt").toStdString(), "kept");
    const QString listing = FindListing(r2_);
    const FileState a_filter = StateOf(FilterOf(a));
    Open();
    QVERIFY(SetState(r2_ + "/b", Qt::Unchecked));
    HubSpies hub;
    page_->apply();
    QCOMPARE(Ids(hub.dequeued()), QList<uint64_t>{b});
    QVERIFY(hub.added().isEmpty());
    QCOMPARE(Ids(hub.removed()), QList<uint64_t>{b});
    QCOMPARE(hub.ids(hub.remove_envs), QList<uint64_t>{b});
    QCOMPARE(hub.reload.count(), 0);
    QCOMPARE(hub.close.count(), 1);
    QCOMPARE(FindListing(r2_), listing);
    QVERIFY(StateOf(FilterOf(a)) == a_filter);
  }

  // Checking a folder above a task makes it a new task in the stored
  // destination and removes the task inside it, in one apply.
  void aFolderAboveATaskReplacesIt() {
    const uint64_t a = AddTask(r1_ + "/a");
    const uint64_t photos = AddTask(r1_ + "/data/photos");
    QVERIFY(QDir().mkpath(r1_ + "/data/music"));
    const uint64_t uploads = nas_->Counter("requests.upload");
    Open();
    QVERIFY(SetState(r1_ + "/data", Qt::Checked));
    QVERIFY(SetState(r1_ + "/data/music", Qt::Unchecked));
    QCOMPARE(page_->chooser()->chosenFolders(), (QStringList{r1_ + "/a", r1_ + "/data"}));
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    page_->apply();
    QCOMPARE(answers.answered, QStringList());
    QCOMPARE(hub.added().size(), 1);
    const SessionInfo made = hub.added().front();
    QCOMPARE(QString::fromUtf8(made.sync_folder.c_str_utf8()), r1_ + "/data");
    QCOMPARE(QString::fromUtf8(made.remote_path.c_str_utf8()), QString(kTaskDestination) + r1_ + "/data");
    QCOMPARE(made.view_id, uint64_t(EngineE2E::kHomeView));
    QCOMPARE(made.conn_id, conn_id_);
    QCOMPARE(made.sync_direction, 1);
    QVERIFY(made.node_id != 0);
    QCOMPARE(Ids(hub.removed()), QList<uint64_t>{photos});
    QCOMPARE(Ids(hub.dequeued()), QList<uint64_t>{photos});
    QCOMPARE(hub.ids(hub.remove_envs), QList<uint64_t>{photos});
    QCOMPARE(hub.reload.count(), 0);
    QCOMPARE(nas_->Counter("requests.upload"), uploads + 1);
    QCOMPARE(Sqlite(db_, QString("SELECT share_name, remote_path, view_id FROM session_table WHERE id = %1").arg(made.id)),
             QString("home|%1%2/data/|1").arg(kTaskDestination, r1_));
    QCOMPARE(Sorted(PathRules(FilterOf(made.id))), Sorted(BaseRules() + QStringList{"/music"}));
    (void)a;
  }

  // Nothing chosen, or a chosen folder that cannot be read: a warning, no
  // signal, nothing written; the window stays open.
  void unCheckingEverythingWarnsAndChangesNothing() {
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const uint64_t b = AddTask(r2_ + "/b");
    const Snapshot before = TakeSnapshot();
    Open();
    QVERIFY(SetState(r1_ + "/a", Qt::Unchecked));
    QVERIFY(SetState(r2_ + "/b", Qt::Unchecked));
    QVERIFY(page_->chooser()->chosenFolders().isEmpty());
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    answers.add(SheetAnswerer::kOk);
    page_->apply();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("backup_chooser_choose_source")), qPrintable(answers.answered[0]));
    QCOMPARE(hub.total(), 0);
    QVERIFY(TakeSnapshot() == before);
    (void)a;
    (void)b;
  }
  void anUnreadableChosenFolderWarnsAndChangesNothing() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    (void)AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    QVERIFY(QDir().mkpath(r2_ + "/locked"));
    const Snapshot before = TakeSnapshot();
    Open();
    QVERIFY(SetState(r2_ + "/locked", Qt::Checked));
    QVERIFY(QFile::setPermissions(r2_ + "/locked", QFileDevice::Permissions()));
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    answers.add(SheetAnswerer::kOk);
    page_->apply();
    QFile::setPermissions(r2_ + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("wizard_source_readonly_warning")), qPrintable(answers.answered[0]));
    QVERIFY2(answers.answered[0].contains(r2_ + "/locked"), qPrintable(answers.answered[0]));
    QCOMPARE(hub.total(), 0);
    QVERIFY(TakeSnapshot() == before);
  }

  // A task whose filter cannot be rewritten (its conf folder read-only, or
  // a user filter that does not load) keeps its old rules byte for byte and
  // is listed in the warning; the other folders of the apply go on: a
  // folder added in the same apply still becomes a task and reaches the
  // engine manager.
  void aReadOnlyConfFolderIsListedAndTheNewTaskStillAdded() {
    LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
    FilterRewriteFails(true);
  }
  void aUserFilterThatDoesNotLoadKeepsTheTasksRules() { FilterRewriteFails(false); }

  // A new folder goes below the stored destination of the shared folder
  // it names; a destination whose shared folder is no usable candidate
  // refuses new folders with "err_no_valid_folder" (nothing asked of the
  // server), while a change to an existing task still applies.
  void aNewFolderGoesToTheStoredDestination_data() {
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("remote");  // the new task's remote path before its folder, or "refused"
    QTest::addColumn<QString>("shown");
    QTest::newRow("home below Backup") << "home/Backup/pc" << "/Backup/pc" << "/home/Larkspan/Backup/pc";
    QTest::newRow("the root of the share") << "home" << "" << "/home/Larkspan/";
    QTest::newRow("a leading slash") << "/home/Backup/pc" << "/Backup/pc" << "/home/Larkspan/Backup/pc";
    QTest::newRow("no such share") << "nosuch/Backup/pc" << "refused" << "/nosuch/Backup/pc";
    QTest::newRow("Home is not home") << "Home/Backup/pc" << "refused" << "/Home/Backup/pc";
    QTest::newRow("no destination") << "" << "refused" << Text("backup_chooser_no_folder_selected");
  }
  void aNewFolderGoesToTheStoredDestination() {
    QFETCH(QString, destination);
    QFETCH(QString, remote);
    QFETCH(QString, shown);
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    QCOMPARE(SystemDB::setBackupRemotePath(ustring(destination.toStdString())), 0);
    QVERIFY(QDir().mkpath(r2_ + "/c"));
    const uint64_t uploads = nas_->Counter("requests.upload");
    Open();
    QCOMPARE(page_->chooser()->displayText(), shown);
    QVERIFY(SetState(r2_ + "/c", Qt::Checked));
    QVERIFY(SetState(r1_ + "/a/tmp", Qt::Checked));
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    if (remote == "refused") answers.add(SheetAnswerer::kOk);
    page_->apply();
    QCOMPARE(hub.ids(hub.reload), QList<uint64_t>{a});
    QCOMPARE(Sorted(PathRules(FilterOf(a))), Sorted(BaseRules()));
    QCOMPARE(hub.close.count(), 1);
    if (remote == "refused") {
      QCOMPARE(answers.answered.size(), 1);
      QVERIFY2(answers.answered[0].contains(Text("err_no_valid_folder")), qPrintable(answers.answered[0]));
      QVERIFY(hub.added().isEmpty());
      QCOMPARE(nas_->Counter("requests.upload"), uploads);
      QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table"), QString("1"));
      return;
    }
    QCOMPARE(answers.answered, QStringList());
    QCOMPARE(hub.added().size(), 1);
    QCOMPARE(QString::fromUtf8(hub.added().front().remote_path.c_str_utf8()), remote + r2_ + "/c");
    QCOMPARE(hub.added().front().share_name, ustring("home"));
    QCOMPARE(nas_->Counter("requests.upload"), uploads + 1);
  }

  // The template is made afresh at every apply: after an apply into home,
  // a destination that lost its shared folder refuses the next new folder
  // instead of making it in home.
  void anEarlierTemplateIsNotReused() {
    (void)AddTask(r1_ + "/a");
    QVERIFY(QDir().mkpath(r2_ + "/c"));
    QVERIFY(QDir().mkpath(r2_ + "/d"));
    Open();
    QVERIFY(SetState(r2_ + "/c", Qt::Checked));
    {
      HubSpies hub;
      page_->apply();
      QCOMPARE(hub.added().size(), 1);
    }
    QCOMPARE(SystemDB::setBackupRemotePath(ustring("gone/Backup/pc")), 0);
    host_->hide();
    host_->show();
    QVERIFY(SetState(r2_ + "/d", Qt::Checked));
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    answers.add(SheetAnswerer::kOk);
    page_->apply();
    QCOMPARE(answers.answered.size(), 1);
    QVERIFY2(answers.answered[0].contains(Text("err_no_valid_folder")), qPrintable(answers.answered[0]));
    QVERIFY(hub.added().isEmpty());
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table WHERE sync_folder = '" + r2_ + "/d/'"), QString("0"));
  }

  // Every show loads again: edits not applied give way to what is stored,
  // and a task stored meanwhile shows.
  void everyShowLoadsAgain() {
    (void)AddTask(r1_ + "/a", {"/tmp"});
    QVERIFY(QDir().mkpath(r2_ + "/c"));
    Open();
    QVERIFY(SetState(r1_ + "/a/tmp", Qt::Checked));
    QVERIFY(SetState(r2_ + "/c", Qt::Checked));
    (void)AddTask(r2_ + "/b");
    host_->hide();
    host_->show();
    QCOMPARE(page_->chooser()->chosenFolders(), (QStringList{r1_ + "/a", r2_ + "/b"}));
    QCOMPARE(StateAt(r1_ + "/a/tmp"), int(Qt::Unchecked));
    QCOMPARE(page_->tasks().size(), 2);
  }

 private:
  enum Setup {
    kPlain,
    kOtherOrder,
    kMissingFilter,
    kDeletedFolder,
    kDeletedExclusion,
    kMissingRoot,
    kDeletedAfterLoad,
    kNested,
    kNestedExcluded,
    kSiblingEntry,
    kEscapingEntries,
    kInnerExclusion,
    kUserRules,
  };

  struct Snapshot {
    QString rows;
    uint64_t uploads = 0;
    std::map<uint64_t, FileState> filters;
    bool operator==(const Snapshot& o) const { return rows == o.rows && uploads == o.uploads && filters == o.filters; }
  };

  void ApplyWithoutChangesWritesNothing(int setup) {
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const uint64_t b = AddTask(r2_ + "/b");
    QList<uint64_t> unshown;
    std::function<void()> after_load;
    switch (setup) {
      case kPlain:
        break;
      case kOtherOrder:
        QVERIFY(QDir().mkpath(r1_ + "/a/aa"));
        QVERIFY(QDir().mkpath(r1_ + "/a/zz"));
        WriteEntries(a, {"/zz", "/tmp", "/aa"});
        break;
      case kMissingFilter:
        QVERIFY(QFile::remove(FilterOf(b)));
        break;
      case kDeletedFolder:
        QVERIFY(QDir(r2_ + "/b").removeRecursively());
        unshown << b;
        break;
      case kDeletedExclusion:
        QVERIFY(QDir(r1_ + "/a/tmp").removeRecursively());
        break;
      case kMissingRoot:
        QVERIFY(QDir(r2_).removeRecursively());
        unshown << b;
        break;
      case kDeletedAfterLoad:
        after_load = [this] { QVERIFY(QDir(r2_ + "/b").removeRecursively()); };
        break;
      case kNested:
        unshown << AddTask(r1_ + "/a/music/live", {"/bootlegs"}, {"/bootlegs", "/studio"});
        break;
      case kNestedExcluded:
        unshown << AddTask(r1_ + "/a/tmp/keep", {"/cache"}, {"/cache"});
        break;
      case kSiblingEntry: {
        const uint64_t sibling = AddTask(r1_ + "/abc");
        WriteEntries(a, {"/tmp", "bc"});
        (void)sibling;
        break;
      }
      case kEscapingEntries:
        QVERIFY(QDir().mkpath(r1_ + "/b"));
        (void)AddTask(r1_ + "/b");
        WriteEntries(a, {"/tmp", "/", "/../b", "/./music", "//music"});
        break;
      case kInnerExclusion:
        QVERIFY(QDir().mkpath(r1_ + "/a/tmp/inner"));
        WriteEntries(a, {"/tmp", "/tmp/inner"});
        break;
      case kUserRules:
        QVERIFY(QDir().mkpath(r1_ + "/a/cache"));
        WriteUserFilter({"/cache", "/nocache"});
        QCOMPARE(updateSessionFilter(folders_, a, BackupSyncPath{r1_ + "/a", {"/tmp"}}), 0);
        QCOMPARE(updateSessionFilter(folders_, b, BackupSyncPath{r2_ + "/b", {}}), 0);
        break;
      default:
        QFAIL("no such setup");
    }
    const Snapshot before = TakeSnapshot();
    FolderSettingPage* page = Open();
    QCOMPARE(page->unshownTasks().size(), unshown.size());
    for (uint64_t id : unshown) QVERIFY2(page->unshownTasks().contains(id), qPrintable(QString::number(id)));
    if (after_load) after_load();
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    page->apply();
    QCOMPARE(answers.answered, QStringList());
    QCOMPARE(hub.remove_from_queue.count(), 1);
    QVERIFY(hub.dequeued().isEmpty());
    QCOMPARE(hub.set_sessions.count(), 1);
    QVERIFY(hub.added().isEmpty());
    QVERIFY(hub.removed().isEmpty());
    QCOMPARE(hub.close.count(), 1);
    QCOMPARE(hub.total(), 3);
    const Snapshot after = TakeSnapshot();
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(after.uploads, before.uploads);
    for (const auto& [id, state] : before.filters) {
      QVERIFY2(after.filters.at(id) == state, qPrintable(QString("the filter of task %1 changed").arg(id)));
    }
  }

  void FilterRewriteFails(bool read_only_conf) {
    const uint64_t a = AddTask(r1_ + "/a", {"/tmp"}, {"/music"});
    const QString conf = TaskFilterFolder(folders_, a);
    const FileState a_filter = StateOf(FilterOf(a));
    QVERIFY(QDir().mkpath(r2_ + "/c"));
    Open();
    QVERIFY(SetState(r1_ + "/a/music", Qt::Unchecked));
    QVERIFY(SetState(r2_ + "/c", Qt::Checked));
    const QString user_filter = folders_.data + "/blacklist.filter";
    if (read_only_conf) {
      QVERIFY(QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else {
      // A new folder without exclusions takes a plain copy of it, which
      // needs no reading.
      WriteFileBytes(user_filter.toStdString(), "[Common]\nblack_dir_prefix = \"/unterminated\n\x01\xff");
    }
    HubSpies hub;
    SheetAnswerer answers(host_.get());
    answers.add(SheetAnswerer::kOk);
    page_->apply();
    QFile::setPermissions(conf, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(answers.answered.size(), 1);
    const QString warning = answers.answered[0];
    QVERIFY2(warning.contains(Text("err_create_session_fail")), qPrintable(warning));
    QVERIFY2(warning.contains(r1_ + "/a"), qPrintable(warning));
    QCOMPARE(hub.reload.count(), 0);
    QVERIFY(StateOf(FilterOf(a)) == a_filter);
    QCOMPARE(QDir(conf).entryList(QDir::Files), QStringList{"blacklist.filter"});
    QCOMPARE(hub.set_sessions.count(), 1);
    QVERIFY(hub.removed().isEmpty());
    QCOMPARE(hub.close.count(), 1);
    QVERIFY2(!warning.contains(r2_ + "/c"), qPrintable(warning));
    QCOMPARE(hub.added().size(), 1);
    QCOMPARE(QString::fromUtf8(hub.added().front().sync_folder.c_str_utf8()), r2_ + "/c");
    QCOMPARE(Sqlite(db_, "SELECT count(*) FROM session_table WHERE sync_folder = '" + r2_ + "/c/'"), QString("1"));
  }

  // A task as the wizard makes it, backing `folder` up below the
  // destination: the folder and `subfolders` made, its server folder, row
  // and filter file with `excluded`. Its id.
  uint64_t AddTask(const QString& folder, const QStringList& excluded = {}, const QStringList& subfolders = {}) {
    for (const QString& sub : excluded + subfolders) QDir().mkpath(folder + sub);
    QDir().mkpath(folder);
    QList<ConnectionEntry> entries;
    if (SystemDB::getConnectionEntryList(&entries) != 0 || entries.isEmpty()) return 0;
    SessionInfo task;
    task.share_name = ustring("home");
    task.view_id = EngineE2E::kHomeView;
    task.remote_path = ustring(kTaskDestination);
    const int made = addBackupSyncPaths(folders_, entries.front(), &task, BackupSyncPath{folder, excluded});
    return made == 0 ? task.id : 0;
  }

  // The path rules of the shipped filter, which every task's filter starts
  // from while the user has none.
  QStringList BaseRules() const { return PathRules(folders_.app + "/conf/blacklist.filter"); }
  static QStringList Sorted(QStringList texts) {
    std::sort(texts.begin(), texts.end());
    texts.removeDuplicates();
    return texts;
  }

  QString FilterOf(uint64_t id) const { return TaskFilterFolder(folders_, id) + "/blacklist.filter"; }

  // Replaces the task's path rules by `entries`, in that order.
  void WriteEntries(uint64_t id, const QStringList& entries) {
    BlackList2 list;
    QCOMPARE(list.Load(ustring(FilterOf(id).toStdString())), 0);
    Filter* filter = list.GetFilter();
    for (const QString& rule : PathRulesHeld(filter)) {
      (void)BlackList2::RemoveFilter(&filter->Common, BlackList2::FILTER_KEY_PATH, ustring(rule.toStdString()));
    }
    for (const QString& entry : entries) {
      QCOMPARE(BlackList2::InsertFilter(&filter->Common, BlackList2::FILTER_KEY_PATH, ustring(entry.toStdString())),
               0);
    }
    list.ReturnFilter();
    QCOMPARE(list.Write(ustring(FilterOf(id).toStdString())), 0);
    QCOMPARE(PathRules(FilterOf(id)), entries);
  }
  static QStringList PathRulesHeld(Filter* filter) {
    QStringList rules;
    for (size_t i = 0; i < filter->Common.black_dir_prefix.used; ++i) {
      rules << QString::fromUtf8(filter->Common.black_dir_prefix.set[i]);
    }
    return rules;
  }

  // The user's filter: the shipped one with `rules` as path rules.
  void WriteUserFilter(const QStringList& rules) {
    BlackList2 list;
    QCOMPARE(list.Load(ustring((folders_.app + "/conf/blacklist.filter").toStdString())), 0);
    Filter* filter = list.GetFilter();
    for (const QString& rule : rules) {
      QCOMPARE(BlackList2::InsertFilter(&filter->Common, BlackList2::FILTER_KEY_PATH, ustring(rule.toStdString())), 0);
    }
    list.ReturnFilter();
    QCOMPARE(list.Write(ustring((folders_.data + "/blacklist.filter").toStdString())), 0);
  }

  QString Rows() const { return Sqlite(db_, "SELECT * FROM session_table ORDER BY id"); }

  Snapshot TakeSnapshot() const {
    Snapshot snapshot;
    snapshot.rows = Rows();
    snapshot.uploads = nas_->Counter("requests.upload");
    for (const QString& id : Sqlite(db_, "SELECT id FROM session_table ORDER BY id").split('\n')) {
      snapshot.filters[id.toULongLong()] = StateOf(FilterOf(id.toULongLong()));
    }
    return snapshot;
  }

  // The page in a window of its own, 620 x 336 as the settings window
  // holds it, shown (which loads it).
  FolderSettingPage* Open() {
    host_ = std::make_unique<QWidget>();
    host_->setFixedSize(620, 336);
    auto* layout = new QVBoxLayout(host_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page_ = new FolderSettingPage(host_.get(), folders_);
    layout->addWidget(page_);
    host_->show();
    return page_;
  }

  // The tree item of `path`, opened on the way as a person opens folders.
  FileSystemTreeWidgetItem* ItemOf(const QString& path) {
    QuilTreeWidget* tree = page_->chooser()->tree();
    FileSystemTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      FileSystemTreeWidgetItem* root = Folder(tree->topLevelItem(i));
      if (root->path != "/" && (path == root->path || path.startsWith(root->path + "/"))) item = root;
    }
    if (item == nullptr) return nullptr;
    for (const QString& part : path.mid(item->path.size()).split('/', Qt::SkipEmptyParts)) {
      tree->expandItem(item);
      FileSystemTreeWidgetItem* next = nullptr;
      for (int i = 0; i < item->childCount(); ++i) {
        FileSystemTreeWidgetItem* child = Folder(item->child(i));
        if (!child->isPlaceholder && child->text(0) == part) next = child;
      }
      if (next == nullptr) return nullptr;
      item = next;
    }
    return item;
  }

  bool SetState(const QString& path, Qt::CheckState state) {
    FileSystemTreeWidgetItem* item = ItemOf(path);
    if (item == nullptr) return false;
    item->setCheckState(0, state);
    return true;
  }
  int StateAt(const QString& path) {
    FileSystemTreeWidgetItem* item = ItemOf(path);
    return item == nullptr ? -1 : item->checkState(0);
  }

  std::unique_ptr<TempDir> dir_;
  QString r1_;
  QString r2_;
  AppFolders folders_;
  QString db_;
  uint64_t conn_id_ = 0;
  // For the whole test function.
  std::unique_ptr<TempDir> nas_dir_;
  std::unique_ptr<EngineE2E> nas_;
  ConnectionInfo signed_in_;  // its session, as stored
  std::list<View> views_;
  std::unique_ptr<QWidget> host_;
  FolderSettingPage* page_ = nullptr;  // host_'s
};

LARKSPAN_QT_WIDGETS_TEST(FolderSettingPageTest);

#include "pref-folder_test.moc"
