// The controller end to end: the real engine started from the staged
// program tree by the controller's own engine manager and listener, the
// stand-in NAS over TLS on loopback, rows written with the data store's
// calls, the data root and the backed-up folders under the test's folder.
// The controller is built as main builds it (a QApplication, offscreen),
// the hub's signals are sent the way the windows send them (a signal of
// their own relayed into the hub), and aboutToQuit comes from the real
// event loop ending.
#include "ui-backup/client-manager.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/finish-page.h"
#include "ui-backup/wizard/set-sync-folder-page.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QTranslator>
#include <QtTest/QtTest>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "filter/black-list.h"
#include "gui-data/history-db.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/utility-lock.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"
#include "libui/protocol-ui.h"
#include "libui/share-monitor.h"
#include "libui/system-setting.h"
#include "libui/testing/backup-peers.h"
#include "libui/testing/run-program.h"
#include "libui/testing/standin-connection.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "ui-backup/control-center-dialog.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/settings/pref-filter.h"
#include "ui-backup/settings/pref-proxy.h"
#include "ui-backup/settings/pref-folder.h"
#include "ui-backup/single-instance-lock.h"
#include "ui-backup/sys-tray.h"
#include "ui-backup/ui-updater.h"
#include "ui-backup/wizard/wizard.h"

using larkspan::testing::EngineE2E;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using libui::testing::EngineTaskStatus;
using libui::testing::LoggedRequests;
using libui::testing::QPath;
using libui::testing::RunProgram;

namespace {

constexpr int kCeilingMs = 120000;  // a first backup on a slow machine; guards against a hang only
constexpr char kUuid[] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

template <typename Condition>
bool WaitFor(Condition condition) {
  return QTest::qWaitFor(condition, kCeilingMs);
}

QString Sqlite(const QString& file, const QString& sql) {
  const libui::testing::Run r = RunProgram("sqlite3", {"-cmd", ".timeout 20000", file, sql});
  return r.code == 0 ? QString::fromUtf8(r.out).trimmed() : "FAILED: " + QString::fromUtf8(r.out);
}

// What the windows send into the hub, each relayed signal to signal.
class Windows : public QObject {
  Q_OBJECT

 public:
  Windows() {
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    connect(this, &Windows::pauseClicked, hub, &GlobalConnecter::sigPauseClicked);
    connect(this, &Windows::resumeClicked, hub, &GlobalConnecter::sigResumeClicked);
    connect(this, &Windows::syncRuleChanged, hub, &GlobalConnecter::sigSyncRuleChanged);
    connect(this, &Windows::unlinkClient, hub, &GlobalConnecter::sigUnlinkClient);
    connect(this, &Windows::restartApp, hub, &GlobalConnecter::sigRestartApp);
    connect(this, &Windows::openExplorer, hub, &GlobalConnecter::sigOpenExplorerClicked);
    connect(this, &Windows::proxyButton, hub, &GlobalConnecter::sigProxyButtonClicked);
    connect(hub, &GlobalConnecter::sigBlockUI, this, [this] { seen << "block"; });
    connect(hub, &GlobalConnecter::sigUnBlockUI, this, [this] { seen << "unblock"; });
    connect(hub, &GlobalConnecter::sigUnlinkSuccess, this, [this] { seen << "unlink-success"; });
    connect(hub, &GlobalConnecter::sigShowExplorerBtn, this, [this](bool show) { explorer_button << show; });
  }
  int count(const QString& what) const { return seen.count(what); }

  QStringList seen;           // hub signals in the order they came
  QList<bool> explorer_button;

 Q_SIGNALS:
  void pauseClicked();
  void resumeClicked();
  void syncRuleChanged();
  void unlinkClient();
  void restartApp();
  void openExplorer();
  void proxyButton();
};

// The single-instance object as the controller meets it: the release
// leaves a mark in a file, so that the program started next can tell
// whether it came after it.
class RecordingInstanceLock : public SingleInstanceLock {
 public:
  explicit RecordingInstanceLock(std::string mark) : mark_(std::move(mark)) {}
  void releaseLock() override {
    ++releases;
    WriteFileBytes(mark_, "released\n");
  }
  int releases = 0;

 private:
  const std::string mark_;
};

// The log of this process, read back (UTF-16 file).
QString ReadLog(const std::string& path) {
  const std::string raw = ReadFileBytes(path);
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.data()), static_cast<int>(raw.size() / 2));
}

// The Startup shortcut (an XDG autostart entry) of this test's user.
QString StartupEntry() {
  return QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")) + "/autostart/Quillmar Larkspan Backup.desktop";
}

bool PortAccepts(int port) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
  return socket.waitForConnected(3000);
}

// The program's folders in the test's folder (base and data made), over
// the staged app folder.
AppFolders TestFolders(const TempDir& dir) {
  AppFolders folders;
  folders.base = QPath(dir.path("base"));
  folders.data = folders.base + "/data";
  folders.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
  QDir().mkpath(folders.data + "/db");
  QDir().mkpath(folders.base + "/log");
  return folders;
}

ClientManager::Options TestOptions(const AppFolders& folders) {
  ClientManager::Options options;
  options.folders = folders;
  // A start port of this process's own, away from other tests' listeners.
  options.first_ui_port = 20000 + static_cast<int>(getpid() % 20000);
  return options;
}

// Runs the event loop until quit; `first` runs once it runs. False when it
// did not end within the ceiling (then the loop is ended by force).
bool RunEventLoop(const std::function<void()>& first) {
  bool timed_out = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&] {
    timed_out = true;
    QCoreApplication::exit(1);
  });
  guard.start(kCeilingMs);
  QTimer::singleShot(0, first);
  QCoreApplication::exec();
  return !timed_out;
}

}  // namespace

class ClientManagerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    DaemonLink::setTimeout(20);
    (void)BHManager::getInstance();
    (void)UIPauseCache::getInstance();
    dir_ = std::make_unique<TempDir>("client-manager");
    home_ = QPath(dir_->path("home"));
    QVERIFY(QDir().mkpath(home_));
    qputenv("HOME", home_.toUtf8());
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path("xdg-config")));
    // What main prepares before the controller exists: the folders, the
    // log, the databases and the device identity.
    folders_ = TestFolders(*dir_);
    log_path_ = dir_->path("ui.log");
    WriteFileBytes(dir_->path("levels.conf"), "ui_mgr_debug = 7\nmsg_mgr_debug = 6\ndaemon_mgr_debug = 6\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_->path("levels.conf"))), 0);
    QCOMPARE(SystemDB::initialize(ustring((folders_.data + "/db/sys.sqlite").toStdString())), 0);
    QCOMPARE(HistoryDB::getInstance().initialize(ustring((folders_.data + "/db/history.sqlite").toStdString())), 0);
    WriteFileBytes(home_.toStdString() + "/.uuid", std::string("[\"") + kUuid + "\"]\n");
    ustring uuid;
    loadDeviceUuid(ustring(home_.toStdString()), uuid);
    DeviceUUID::GetInstance().SetUUID(uuid);
    nas_ = std::make_unique<EngineE2E>(dir_->path("nas-side"));
  }

  void cleanup() {
    manager_.reset();
    windows_.reset();
    BHManager::getInstance().clear();
    nas_.reset();
    SystemDB::deinitialize();
    HistoryDB::getInstance().deinitialize();
    Logger::Destroy();
    dir_.reset();
  }

  // The services come up in order: the hub blocks the tray, the engine
  // starts and links every stored task, the hub unblocks; the status
  // widget's pause and resume reach the engine through the controller.
  void startServicesStartsTheEngineAndPauseAndResumeReachIt() {
    StartWithTasks(1, 1);
    QCOMPARE(windows_->seen, QStringList({"block", "unblock"}));
    QVERIFY(QFile::exists(StartupEntry()));  // the user's option is on by default
    QCOMPARE(manager_->sysTray()->mode(), int(SysTray::kModeRunning));
    QVERIFY(!manager_->sysTray()->isBlocked());

    Q_EMIT windows_->pauseClicked();
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(tasks_[0]) == "pause"; }), EngineTaskStatus(tasks_[0]).c_str());
    Q_EMIT windows_->resumeClicked();
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(tasks_[0]) == "uptodate"; }),
             EngineTaskStatus(tasks_[0]).c_str());
  }

  // aboutToQuit (the event loop ends) takes the services down: no engine
  // left, the listener's port closed. A second aboutToQuit does nothing.
  void theOrderlyShutdownLeavesNoEngineAndASecondIsRefused() {
    StartWithTasks(1, 1);
    const pid_t engine = EnginePid();
    QVERIFY(engine > 0);
    QVERIFY(::kill(engine, 0) == 0);
    const int listener_port = manager_->messageHandler()->port();
    QVERIFY(PortAccepts(listener_port));

    QVERIFY(RunEventLoop([] { QCoreApplication::quit(); }));
    QVERIFY(ClientManager::isTerminating());
    QVERIFY2(::kill(engine, 0) != 0, "the engine still runs");
    QVERIFY(!PortAccepts(listener_port));
    QVERIFY(!manager_->daemonManager()->thread()->isRunning());
    QVERIFY(!manager_->operationManager()->isRunning());
    QVERIFY(!manager_->uiUpdater()->isRunning());
    QVERIFY(!manager_->sysTray()->isVisible());
    {
      // In order: the listener closed, the engine told to quit and gone
      // (the manager's thread ends with it), the shutdown done.
      const QString log = ReadLog(log_path_);
      const int closed = log.indexOf("Close main socket");
      const int quit = log.indexOf("quit daemon");
      const int gone = log.indexOf("quit process done");
      const int done = log.indexOf("quit larkspan");
      QVERIFY2(closed >= 0 && closed < quit && quit < gone && gone < done, qPrintable(log));
      QVERIFY(!log.contains("Another terminate process on going"));
    }

    QVERIFY(RunEventLoop([] { QCoreApplication::quit(); }));
    const QString log = ReadLog(log_path_);
    QCOMPARE(log.count("Another terminate process on going"), 1);
    QCOMPARE(log.count("quit larkspan"), 1);
  }

  // An engine killed outright is reported: the warning box appears, with
  // the text the user is meant to read, and the test answers it.
  void aKilledEngineShowsTheErrorBox() {
    StartWithTasks(1, 1);
    const pid_t engine = EnginePid();
    QVERIFY(engine > 0);
    QString box_text;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        box_text = box->windowTitle() + ": " + box->text();
        box->accept();
      }
    });
    answer.start(50);
    QCOMPARE(::kill(engine, SIGKILL), 0);
    QVERIFY(WaitFor([&] { return !box_text.isEmpty(); }));
    QCOMPARE(box_text, QString("Larkspan Backup: An unknown issue has occurred, please restart Larkspan Backup."));
  }

  // A change of the default rules: each task's filter becomes the user's
  // rules plus the folders the task itself leaves out, replaced whole (a
  // hard link to the old file keeps the old rules); a task filter that
  // does not load stays byte for byte. Every task is reloaded once, the
  // broken one too; a user filter that does not load keeps every task's.
  void aDefaultRuleChangeRewritesEachTaskFilterAndReloadsEveryTask() {
    StartWithTasks(1, 2);
    const std::string user_filter = folders_.data.toStdString() + "/blacklist.filter";
    {
      BlackList2 rules;
      Filter* f = rules.GetFilter();
      QCOMPARE(BlackList2::InsertFilter(&f->Version, 1, 0), 0);
      QCOMPARE(BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, ustring("userext")), 0);
      QCOMPARE(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, ustring("/user-dir")), 0);
      rules.ReturnFilter();
      QCOMPARE(rules.Write(ustring(user_filter)), 0);
    }
    const std::string good = TaskFilter(tasks_[0]);
    const std::string broken = TaskFilter(tasks_[1]);
    {
      BlackList2 own;
      QCOMPARE(own.Load(ustring(good)), 0);
      Filter* f = own.GetFilter();
      QCOMPARE(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, ustring("/own-skip")), 0);
      QCOMPARE(BlackList2::InsertFilter(&f->Common, BlackList2::FILTER_KEY_PATH, ustring("/user-dir")), 0);
      QCOMPARE(BlackList2::InsertFilter(&f->File, BlackList2::FILTER_KEY_EXT, ustring("ownext")), 0);
      own.ReturnFilter();
      QCOMPARE(own.Write(ustring(good)), 0);
    }
    const std::string good_link = dir_->path("old-good-filter");
    QCOMPARE(::link(good.c_str(), good_link.c_str()), 0);
    const std::string good_before = ReadFileBytes(good);
    const std::string broken_bytes = "[Version]\nmajor = 1\n[Common]\nblack_dir_prefix = \"/unterminated\n\x01\xff";
    WriteFileBytes(broken, broken_bytes);

    Q_EMIT windows_->syncRuleChanged();
    QVERIFY(WaitFor([&] { return Reloads() >= 2; }));
    BlackList2 now;
    QCOMPARE(now.Load(ustring(good)), 0);
    QVERIFY(now.TestFilePath(ustring("/a.userext")) != 0);
    QVERIFY(now.TestDirectoryPath(ustring("/own-skip")) != 0);
    QVERIFY(now.TestDirectoryPath(ustring("/user-dir")) != 0);
    QCOMPARE(now.TestFilePath(ustring("/a.ownext")), 0);  // the task's other rules are the user's now
    {
      Filter* f = now.GetFilter();
      const size_t user_dirs = f->Common.black_dir_prefix.used;
      now.ReturnFilter();
      QCOMPARE(user_dirs, size_t(2));  // "/user-dir" once
    }
    QCOMPARE(ReadFileBytes(good_link), good_before);
    QCOMPARE(ReadFileBytes(broken), broken_bytes);
    QTest::qWait(500);
    QCOMPARE(Reloads(), 2);

    // A user filter that does not load: every task keeps its file, and is
    // reloaded all the same.
    const std::string good_now = ReadFileBytes(good);
    WriteFileBytes(user_filter, "not a filter \x02");
    Q_EMIT windows_->syncRuleChanged();
    QVERIFY(WaitFor([&] { return Reloads() >= 4; }));
    QCOMPARE(ReadFileBytes(good), good_now);
    QCOMPARE(ReadFileBytes(broken), broken_bytes);
    QVERIFY(ReadLog(log_path_).contains("failed to load user filter " + QPath(user_filter)));
  }

  // The proxy window, opened by a connection page's Proxy button: a manual
  // proxy with an account applied there is stored in every connection's
  // row and reaches the engine as "reload_connection" for each, without a
  // route, so that the engine looks for one through the proxy; the proxy
  // password is in no log.
  void aProxyChangeReachesEveryConnectionAndTheEngine() {
    LARKSPAN_QREQUIRE_PROGRAM("tinyproxy");
    proxytest::TinyproxyPeer tinyproxy;
    LARKSPAN_QREQUIRE_PEER(tinyproxy.Start(), "tinyproxy did not start");
    StartWithTasks(2, 1);
    const size_t reloads = LoggedRequests(EngineLog(), "reload_connection").size();
    const QString password = QString("px-%1-secret").arg(getpid());
    const QString port = QString::number(tinyproxy.port());

    Q_EMIT windows_->proxyButton();
    GeneralSetting* window = manager_->settingWindow();
    QVERIFY(window != nullptr && window->isVisible());
    ProxySettingPage* page = window->proxyPage();
    QVERIFY(page != nullptr);
    page->manualButton()->click();
    QTest::keyClicks(page->addressEdit(), "127.0.0.1");
    QTest::keyClicks(page->portEdit(), port);
    page->authBox()->click();
    QTest::keyClicks(page->userNameEdit(), "CORP\\ann");
    QTest::keyClicks(page->passwordEdit(), password);
    window->okButton()->click();

    QVERIFY(WaitFor([&] { return LoggedRequests(EngineLog(), "reload_connection").size() >= reloads + 2; }));
    const std::vector<PObject> sent = LoggedRequests(EngineLog(), "reload_connection");
    QCOMPARE(sent.size(), reloads + 2);
    for (size_t i = reloads; i < sent.size(); ++i) {
      const PObject& r = sent[i];
      QCOMPARE(r["use_proxy"].asInt32() != 0, true);
      QCOMPARE(r["proxy_ip"].asString().str(), std::string("127.0.0.1"));
      QCOMPARE(r["proxy_port"].asInt32(), static_cast<int32_t>(tinyproxy.port()));
      QCOMPARE(r["proxy_username"].asString().str(), std::string("ann"));
      QCOMPARE(r["proxy_domain"].asString().str(), std::string("CORP"));
      QCOMPARE(r["connection_mode"].asInt32(), 0);
    }
    // The row's use_proxy then follows the route the engine finds (through
    // the proxy or not, as its search goes), the proxy itself stays.
    const QString sys = folders_.data + "/db/sys.sqlite";
    const QString row = "127.0.0.1|" + port + "|ann|CORP";
    const QString rows_sql =
        "SELECT proxy_ip, proxy_port, proxy_username, proxy_domain FROM connection_table ORDER BY id";
    QVERIFY2(WaitFor([&] { return Sqlite(sys, rows_sql) == row + "\n" + row; }), qPrintable(Sqlite(sys, rows_sql)));
    QVERIFY2(!ReadLog(log_path_).contains(password), "the proxy password in the window program's log");
    QVERIFY2(EngineLog().find(password.toStdString()) == std::string::npos, "the proxy password in the engine's log");
  }

  // The backup-rules window, opened from the settings window: an apply
  // there rewrites every task's filter from the new user filter, each with
  // its own excluded folders, keeps the rules the page does not show, has
  // the engine reload every task and closes the rules window.
  void aRulesApplyReachesEveryTaskFilterAndTheEngine() {
    StartWithTasks(1, 2);
    WriteFileBytes(folders_.data.toStdString() + "/blacklist.filter",
                   "[Version]\nmajor = 1\nminor = 1\n[File]\nblack_name = \"old.txt\"\n"
                   "[Directory]\nblack_name = \"$RECYCLE.BIN\"\n[EA]\nblack_ea_name = \"com.apple.quarantine\"\n");
    {
      BlackList2 own;
      QCOMPARE(own.Load(ustring(TaskFilter(tasks_[0]))), 0);
      QCOMPARE(BlackList2::InsertFilter(&own.GetFilter()->Common, BlackList2::FILTER_KEY_PATH, ustring("/own-skip")),
               0);
      own.ReturnFilter();
      QCOMPARE(own.Write(ustring(TaskFilter(tasks_[0]))), 0);
    }
    const int reloads = Reloads();
    manager_->controlCenter()->slotSettingClicked();
    GeneralSetting* settings = manager_->controlCenter()->settingWindow();
    QVERIFY(settings != nullptr && settings->isVisible());
    settings->syncRuleButton()->click();
    GeneralSetting* rules = settings->syncRuleWindow();
    QVERIFY(rules != nullptr && rules->filterPage() != nullptr);
    FileFilterPage* page = rules->filterPage();
    QCOMPARE(page->entries(), QStringList{"old.txt"});
    QTest::keyClicks(page->nameEditor(), "*.bak");
    page->addButton()->click();
    rules->okButton()->click();
    QVERIFY(!rules->isVisible());
    QVERIFY(settings->isVisible());

    QVERIFY(WaitFor([&] { return Reloads() >= reloads + 2; }));
    for (uint64_t task : tasks_) {
      BlackList2 now;
      QCOMPARE(now.Load(ustring(TaskFilter(task))), 0);
      QVERIFY(now.TestFilePath(ustring("/a/x.bak")) != 0);
      QVERIFY(now.TestFilePath(ustring("/old.txt")) != 0);
      QCOMPARE(now.TestFilePath(ustring("/a/x.txt")), 0);
      QVERIFY(now.TestDirectoryPath(ustring("/a/$RECYCLE.BIN")) != 0);
      QCOMPARE(now.TestDirectoryPath(ustring("/own-skip")) != 0, task == tasks_[0]);
      const Filter* f = now.GetFilter();
      const size_t ea = f->EA.black_ea_name.used;
      now.ReturnFilter();
      QCOMPARE(ea, size_t(1));
    }
  }

  // Unlinking the computer from two servers: each finished unlink runs the
  // clean-up, the second finds the wizard up and keeps it; no task row and
  // an empty history remain. Finishing that wizard starts the services
  // again on the same managers.
  void unlinkWithTwoConnectionsEndsInOneWizard() {
    StartWithTasks(2, 1);
    HistoryEntry done;
    done.name = ustring("seed.txt");
    done.sync_folder = ustring(locals_[0].toStdString());
    done.path = ustring((locals_[0] + "/seed.txt").toStdString());
    done.session_id = tasks_[0];
    done.update_time = 1700000000;
    QCOMPARE(HistoryDB::getInstance().updateFileEntry(done), 0);
    const QString sys = folders_.data + "/db/sys.sqlite";
    const QString history = folders_.data + "/db/history.sqlite";
    // The status updater may have recorded the engine's own backup of the
    // seed file beside this row.
    QVERIFY(Sqlite(history, "SELECT count(*) FROM history_table").toInt() >= 1);
    const pid_t engine = EnginePid();
    QVERIFY(QFile::exists(StartupEntry()));

    Q_EMIT windows_->unlinkClient();
    QVERIFY(WaitFor([&] { return windows_->count("unlink-success") >= 2; }));
    QTest::qWait(200);
    QCOMPARE(windows_->count("unlink-success"), 2);
    QVERIFY(manager_->wizard() != nullptr);
    QVERIFY(manager_->wizard()->isVisible());
    QCOMPARE(Wizards(), 1);
    QCOMPARE(manager_->sysTray()->mode(), int(SysTray::kModeWizard));
    QVERIFY(!manager_->isStarted());
    QVERIFY2(::kill(engine, 0) != 0, "the engine still runs");
    QCOMPARE(Sqlite(sys, "SELECT count(*) FROM session_table"), QString("0"));
    QCOMPARE(Sqlite(history, "SELECT count(*) FROM history_table"), QString("0"));
    QVERIFY(!QFile::exists(folders_.data + "/blacklist.filter"));
    QVERIFY(!QFile::exists(StartupEntry()));

    // Through the wizard's pages to Done: the services again, the control
    // center.
    const int unblocks = windows_->count("unblock");
    Wizard* wizard = manager_->wizard();
    ConnectionInfo info = libui::testing::StandinConnection(*nas_);
    info.use_ssl = true;
    info.computer_name = ustring("test-computer");
    ProxyInfo proxy;
    TunnelInfo tunnel;
    VersionInfo unused;
    QCOMPARE(ProCommonTestConnect(&info, &proxy, &tunnel, &unused, nullptr), 0);
    QCOMPARE(ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), ""), 0);
    std::list<View> views;
    QCOMPARE(ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr), 0);
    wizard->setConnection(info, ProxyInfo(), TunnelInfo());
    wizard->setServerViews(views);
    for (int page = Wizard::kWelcomePage; page < Wizard::kFolderPage; ++page) {
      QCOMPARE(wizard->currentPage(), page);
      wizard->slotChangeToNextPage();
    }
    QVERIFY(wizard->folderPage()->chooser()->checkPath(QFileInfo(locals_[0]).canonicalFilePath()));
    wizard_testing::SheetAnswerer answers(wizard);
    answers.add(wizard_testing::SheetAnswerer::kSecond);  // the registration's read-only question
    wizard->folderPage()->nextButton()->click();
    QCOMPARE(wizard->currentPage(), int(Wizard::kFinishPage));
    wizard->finishPage()->doneButton()->click();
    QCOMPARE(answers.unexpected, 0);
    QVERIFY(WaitFor([&] { return windows_->count("unblock") > unblocks; }));
    QVERIFY(manager_->isStarted());
    QVERIFY(manager_->controlCenter()->isVisible());
    QVERIFY(EnginePid() > 0 && ::kill(EnginePid(), 0) == 0);
  }

  // Restores through the controller's queue against the real engine: before
  // the first run of a stretch of restores the engine is told once to stop
  // watching each task of the connection, and once nothing waits to watch
  // each again, never merging;
  // a transfer cut mid-run and a restore aborted mid-run give the watch
  // back as well. Read back from the engine's own log: its DEBUG ">>>"
  // request lines (the task ids masked) and its lines naming each task.
  void restoresSuspendTheEnginesWatchOfEveryTask() {
    StartWithTasks(1, 2);
    QVERIFY(QDir().mkpath(folders_.data + "/tmp"));
    QVERIFY(NasUpload("/restore-me/one.txt", "one"));
    QVERIFY(NasUpload("/restore-me/two.txt", "two"));
    QVERIFY(NasUpload("/big.bin", QByteArray(8 << 20, 'b')));
    QList<ConnectionEntry> entries;
    BHManager::getInstance().getConnectionEntryList(&entries);
    QCOMPARE(entries.size(), 1);
    const Larkspan::Node folder = NasNode(entries.front(), "/", "restore-me");
    const Larkspan::Node big = NasNode(entries.front(), "/", "big.bin");
    QVERIFY(folder.is_dir && big.node_id != 0);
    const QString location = QPath(dir_->path("restored"));
    QVERIFY(QDir().mkpath(location));
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QSignalSpy done(hub, &GlobalConnecter::sigTaskDone);
    QSignalSpy removes(hub, &GlobalConnecter::sigRemoveWatch);
    QSignalSpy adds(hub, &GlobalConnecter::sigAddWatch);

    // A folder of two files: three runs, one stop of the watch.
    Q_EMIT hub->sigRequestRestore(EngineE2E::kHomeView, location, {folder}, 0);
    QVERIFY(WaitFor([&] { return done.count() == 1; }));
    QCOMPARE(done.at(0).at(1).toInt(), 0);
    QCOMPARE(ReadFileBytes(location.toStdString() + "/restore-me/two.txt"), std::string("two"));
    QCOMPARE(removes.count(), 1);
    QVERIFY2(WaitFor([&] { return WatchRequests("add_watch_session") == 2; }), EngineWatchLines().c_str());
    QCOMPARE(adds.count(), 1);
    QCOMPARE(WatchRequests("remove_watch_session"), 2);
    for (uint64_t task : tasks_) {
      QCOMPARE(EngineLines("session #" + std::to_string(task) + " is remove_watched"), 1);
      QCOMPARE(EngineLines("session '" + std::to_string(task) + "' is add watch success."), 1);
    }
    QVERIFY2(LastWatchRequestIs("add_watch_session", 2), EngineWatchLines().c_str());

    // A transfer cut mid-run: the item fails, the watch comes back.
    nas_->Faults("drop_after_bytes.restore=1000000\n");
    Q_EMIT hub->sigRequestRestore(EngineE2E::kHomeView, location, {big}, 0);
    QVERIFY(WaitFor([&] { return done.count() == 2; }));
    QCOMPARE(done.at(1).at(1).toInt(), -1);
    QVERIFY2(WaitFor([&] { return WatchRequests("add_watch_session") == 4; }), EngineWatchLines().c_str());
    QCOMPARE(WatchRequests("remove_watch_session"), 4);
    QVERIFY(!QFileInfo::exists(location + "/big.bin"));

    // Aborted while the stand-in sends slowly: the watch comes back.
    nas_->Faults("send_bytes_per_second=500000\n");
    Q_EMIT hub->sigRequestRestore(EngineE2E::kHomeView, location, {big}, 0);
    // Mid-run: the request is in and the bytes flow slowly.
    QVERIFY(WaitFor([&] { return removes.count() == 3 && NasRestoreRequests() == 5; }));
    const int running = 2;  // task ids: the folder 0, the cut file 1, this one 2
    Q_EMIT hub->sigDownloadAbort(running);
    QVERIFY(WaitFor([&] { return done.count() == 3; }));
    QCOMPARE(done.at(2).at(0).toInt(), running);
    QCOMPARE(done.at(2).at(1).toInt(), -1);
    nas_->Faults("");
    QVERIFY2(WaitFor([&] { return WatchRequests("add_watch_session") == 6; }), EngineWatchLines().c_str());
    QCOMPARE(WatchRequests("remove_watch_session"), 6);
    for (uint64_t task : tasks_) {
      QCOMPARE(EngineLines("session '" + std::to_string(task) + "' is add watch success."), 3);
    }
    QVERIFY(!QFileInfo::exists(location + "/big.bin"));
    QVERIFY(QDir(folders_.data + "/tmp").isEmpty());
    // The tasks are watched again: a file saved now reaches the stand-in.
    QVERIFY(WriteFile(locals_[0] + "/after-restore.txt", "after"));
    QVERIFY(WaitFor([&] { return NasHas("/after-restore.txt"); }));
  }

  // The settings window's backup-source page against the real engine,
  // through the hub: a newly chosen folder becomes a task the engine backs
  // up (the stand-in's export equals it), the task of the unchecked folder
  // leaves "get_status" with its row and its folder under data/session, and
  // neither of the user's folders changes (the engine's working folder
  // aside).
  void theBackupSourcePageAddsAndRemovesTasksInTheEngine() {
    StartWithTasks(1, 1);
    const uint64_t old_task = tasks_[0];
    const QString old_folder = QFileInfo(locals_[0]).canonicalFilePath();
    const QString fresh = QPath(dir_->path("local/fresh"));
    QVERIFY(QDir().mkpath(fresh + "/sub"));
    QVERIFY(WriteFile(fresh + "/top.txt", "top"));
    QVERIFY(WriteFile(fresh + "/sub/inner.bin", QByteArray(70000, 'i')));
    const QString fresh_real = QFileInfo(fresh).canonicalFilePath();
    // What the wizard stores beside its tasks: the destination and the
    // connection's shared folders.
    QCOMPARE(SystemDB::setBackupRemotePath(ustring("home/Backup/test-computer")), 0);
    QList<ConnectionEntry> entries;
    QCOMPARE(SystemDB::getConnectionEntryList(&entries), 0);
    std::list<View> views;
    QCOMPARE(ProBHGetListViewBySession(&views, entries.front().conn_info, ProxyInfo(), TunnelInfo(), nullptr), 0);
    std::list<ServerView> rows;
    for (const View& view : views) rows.push_back(viewToServerView(view));
    QCOMPARE(SystemDB::setServerViewList(entries.front().conn_info.conn_id, rows), 0);
    const QString old_listing = UserListing(old_folder);
    const QString fresh_listing = UserListing(fresh_real);
    qputenv("LARKSPAN_LOCAL_ROOTS", QFileInfo(QPath(dir_->path("local"))).canonicalFilePath().toUtf8());

    FolderSettingPage page(nullptr, folders_);
    page.resize(620, 336);
    page.show();
    QCOMPARE(page.chooser()->chosenFolders(), QStringList{old_folder});
    QVERIFY(page.chooser()->checkPath(fresh_real));
    QVERIFY(page.chooser()->uncheckPath(old_folder));
    page.apply();
    qunsetenv("LARKSPAN_LOCAL_ROOTS");
    const uint64_t fresh_task =
        Sqlite(folders_.data + "/db/sys.sqlite", "SELECT id FROM session_table WHERE sync_folder = '" + fresh_real + "/'")
            .toULongLong();
    QVERIFY(fresh_task != 0);
    QVERIFY2(WaitFor([&] { return EngineTaskStatus(old_task).empty(); }), EngineTaskStatus(old_task).c_str());
    QVERIFY(WaitFor([&] { return !QFileInfo::exists(folders_.data + "/session/" + QString::number(old_task)); }));
    QCOMPARE(Sqlite(folders_.data + "/db/sys.sqlite", "SELECT count(*) FROM session_table"), QString("1"));
    const std::string exported = dir_->path("export");
    const std::string below = exported + "/Backup/test-computer" + fresh_real.toStdString();
    QString diff;
    QVERIFY2(WaitFor([&] {
               if (EngineTaskStatus(fresh_task) != "uptodate" || !nas_->Export(exported).empty()) return false;
               const libui::testing::Run r = RunProgram(
                   "diff", {"-r", "-x", ".QuillmarWorkingDirectory", fresh_real, QPath(below)});
               diff = QString::fromUtf8(r.out);
               return r.code == 0;
             }),
             qPrintable(diff + " status " + QPath(EngineTaskStatus(fresh_task))));
    QCOMPARE(UserListing(old_folder), old_listing);
    QCOMPARE(UserListing(fresh_real), fresh_listing);
  }

  // A restart releases the single-instance lock, then starts the program
  // file with this process's arguments after it, then quits the loop.
  void restartReleasesTheLockThenStartsTheProgramAndQuits() {
    const std::string mark = dir_->path("released");
    const std::string out = dir_->path("restarted");
    const std::string program = dir_->path("stand-in-ui");
    WriteFileBytes(program, "#!/bin/sh\n"
                            "if [ -e '" + mark + "' ]; then echo after-release; else echo before-release; fi > '" +
                                out + ".part'\n"
                            "printf '%s\\n' \"$@\" >> '" + out + ".part'\n"
                            "mv '" + out + ".part' '" + out + "'\n");
    QCOMPARE(::chmod(program.c_str(), 0700), 0);
    RecordingInstanceLock lock(mark);
    ClientManager::Options options = Options();
    options.restart_program = QPath(program);
    manager_ = std::make_unique<ClientManager>(options);
    manager_->setSingleApplication(&lock);
    windows_ = std::make_unique<Windows>();

    QVERIFY(RunEventLoop([this] { Q_EMIT windows_->restartApp(); }));
    QCOMPARE(lock.releases, 1);
    QVERIFY(WaitFor([&] { return QFile::exists(QPath(out)); }));
    QStringList want = {"after-release"};
    want << QCoreApplication::arguments().mid(1);
    QCOMPARE(QString::fromStdString(ReadFileBytes(out)).split('\n', Qt::SkipEmptyParts), want);
    QVERIFY(ClientManager::isTerminating());
  }

 private:
  ClientManager::Options Options() const { return TestOptions(folders_); }

  // The stand-in NAS, `connections` stored connections with `tasks_per`
  // one-way upload tasks each; the controller made and its services
  // started as main starts them; returns once every task is up to date.
  void StartWithTasks(int connections, int tasks_per) {
    QVERIFY(nas_->StartNas());
    QVERIFY(libui::testing::TrustStandIn(dir_->path("xdg-config"), *nas_, folders_));
    for (int c = 0; c < connections; ++c) {
      const uint64_t id = libui::testing::StoreConnection(*nas_);
      QVERIFY(id != 0);
      for (int t = 0; t < tasks_per; ++t) {
        const QString local = QPath(dir_->path("local/c" + std::to_string(c) + "-t" + std::to_string(t)));
        const uint64_t task = libui::testing::StoreTask(id, local);
        QVERIFY(task != 0);
        tasks_.push_back(task);
        locals_ << local;
      }
    }
    manager_ = std::make_unique<ClientManager>(Options());
    windows_ = std::make_unique<Windows>();
    manager_->startServices(false);
    manager_->setStarted(true);
    QVERIFY2(WaitFor([&] { return windows_->count("unblock") > 0; }), qPrintable(ReadLog(log_path_)));
    for (uint64_t task : tasks_) {
      QVERIFY2(WaitFor([&] { return EngineTaskStatus(task) == "uptodate"; }), EngineTaskStatus(task).c_str());
    }
  }

  // `find DIR` with each entry's type and size, sorted, the engine's
  // working folder left out.
  static QString UserListing(const QString& dir) {
    const libui::testing::Run r = RunProgram(
        "sh", {"-c", "find \"$0\" -name .QuillmarWorkingDirectory -prune -o -printf '%P %y %s\\n' | sort", dir});
    return r.code == 0 ? QString::fromUtf8(r.out) : "FAILED";
  }

  pid_t EnginePid() const {
    return static_cast<pid_t>(std::atoll(ReadFileBytes(folders_.base.toStdString() + "/daemon.pid").c_str()));
  }

  std::string TaskFilter(uint64_t task) const {
    return (TaskFilterFolder(folders_, task) + "/blacklist.filter").toStdString();
  }

  // The "reload_session" requests the engine logged.
  int Reloads() const {
    const std::string base_log = folders_.base.toStdString() + "/log/daemon.log";
    std::string log;
    for (int k = 16; k >= 0; --k) {
      const std::string rotated = base_log + "_" + std::to_string(k);
      if (QFileInfo::exists(QPath(rotated))) log += larkspan::testing::EngineHarness::ReadUtf16File(rotated);
    }
    log += larkspan::testing::EngineHarness::ReadUtf16File(base_log);
    return static_cast<int>(LoggedRequests(log, "reload_session").size());
  }

  // The engine's whole log, its rotated files first.
  std::string EngineLog() const {
    const std::string base_log = folders_.base.toStdString() + "/log/daemon.log";
    std::string log;
    for (int k = 16; k >= 0; --k) {
      const std::string rotated = base_log + "_" + std::to_string(k);
      if (QFileInfo::exists(QPath(rotated))) log += larkspan::testing::EngineHarness::ReadUtf16File(rotated);
    }
    return log + larkspan::testing::EngineHarness::ReadUtf16File(base_log);
  }
  int EngineLines(const std::string& text) const {
    const std::string log = EngineLog();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  // The engine's ">>>" lines of `action` that name a task; an
  // "add_watch_session" counts only with "merge_mode" 0.
  int WatchRequests(const std::string& action) const {
    int n = 0;
    for (const PObject& r : LoggedRequests(EngineLog(), action)) {
      if (!r.hasMember("session_id")) continue;
      if (action == "add_watch_session" && !(r.hasMember("merge_mode") && r["merge_mode"].asInt32() == 0)) continue;
      ++n;
    }
    return n;
  }
  // The last `n` watch requests the engine logged are all `action`, and
  // none of them is older than the last of the other kind.
  bool LastWatchRequestIs(const std::string& action, int n) const {
    std::vector<std::string> order;
    const std::string log = EngineLog();
    static const std::string kMark = "recieve msg >>> ";
    for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
      const std::string line = log.substr(at, log.find('\n', at) - at);
      if (line.find("\"remove_watch_session\"") != std::string::npos) order.push_back("remove_watch_session");
      if (line.find("\"add_watch_session\"") != std::string::npos) order.push_back("add_watch_session");
    }
    if (static_cast<int>(order.size()) < n) return false;
    for (size_t i = order.size() - n; i < order.size(); ++i) {
      if (order[i] != action) return false;
    }
    return static_cast<int>(order.size()) == n || order[order.size() - n - 1] != action;
  }
  std::string EngineWatchLines() const {
    std::string out;
    std::istringstream in(EngineLog());
    std::string line;
    while (std::getline(in, line)) {
      if (line.find("watch") != std::string::npos) out += line + "\n";
    }
    return out;
  }

  // nas-client in the home view, as a user runs it; its output, or a null
  // text when it failed.
  QString NasClient(const QStringList& command) const {
    const libui::testing::Run r = RunProgram(
        QPath(larkspan::testing::EngineHarness::Program("nas-client")),
        QStringList{"--host", "127.0.0.1", "--port", QString::number(nas_->nas_port()), "--user", EngineE2E::kUser,
                    "--ca", QPath(nas_->nas_data() + "/cert.pem")} + command,
        QByteArray::fromStdString(nas_->password() + "\n"));
    return r.code == 0 ? QString::fromUtf8(r.out) + "" : QString();
  }
  // Uploads `bytes` as `remote` (its folders made on the way).
  bool NasUpload(const QString& remote, const QByteArray& bytes) {
    const QString file = QPath(dir_->path("upload-" + std::to_string(uploads_++)));
    if (!WriteFile(file, bytes)) return false;
    return !NasClient({"upload", file, remote}).isNull();
  }
  // The "restore" lines of the stand-in's request log (each written as
  // its reply begins).
  int NasRestoreRequests() const {
    int n = 0;
    for (const QByteArray& line : QByteArray::fromStdString(ReadFileBytes(nas_->nas_data() + "/requests.log")).split('\n')) {
      n += QJsonDocument::fromJson(line).object().value("action").toString() == "restore";
    }
    return n;
  }
  bool NasHas(const QString& remote) const { return NasClient({"versions", remote}).contains(remote.mid(1)); }
  static Larkspan::Node NasNode(const ConnectionEntry& entry, const QString& folder, const QString& name) {
    std::vector<Larkspan::Node> nodes;
    int32_t total = 0;
    Larkspan::SearchNodeFilter filter;
    filter.limit = 1000;
    if (ProBHGetNodeListBySessionWithFilter(&nodes, &total, entry, EngineE2E::kHomeView,
                                            ustring(folder.toStdString()), filter) == 0) {
      for (const Larkspan::Node& n : nodes) {
        if (QString::fromStdString(n.name) == name) return n;
      }
    }
    return {};
  }
  static bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
  }

  static int Wizards() {
    int n = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) n += qobject_cast<Wizard*>(widget) != nullptr;
    return n;
  }

  std::unique_ptr<TempDir> dir_;
  QString home_;
  AppFolders folders_;
  std::string log_path_;
  std::unique_ptr<EngineE2E> nas_;
  std::unique_ptr<ClientManager> manager_;
  std::unique_ptr<Windows> windows_;
  std::vector<uint64_t> tasks_;
  QStringList locals_;
  int uploads_ = 0;
};

LARKSPAN_QT_WIDGETS_TEST(ClientManagerTest);

// The controller's windows and modes without an engine: what opens when,
// the data upgrade's loop, the settings window's reuse, a connection list
// that cannot be read.
class ClientManagerWindowsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("client-manager-windows");
    qputenv("HOME", QByteArray::fromStdString(dir_->path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_->path("xdg-config")));
    folders_ = TestFolders(*dir_);
    log_path_ = dir_->path("ui.log");
    WriteFileBytes(dir_->path("levels.conf"), "ui_mgr_debug = 7\n");
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log_path_), ustring(dir_->path("levels.conf"))), 0);
    QCOMPARE(SystemDB::initialize(ustring((folders_.data + "/db/sys.sqlite").toStdString())), 0);
  }
  void cleanup() {
    manager_.reset();
    windows_.reset();
    SystemDB::deinitialize();
    Logger::Destroy();
    dir_.reset();
  }

  // The job runs on the pool while the main thread's loop goes on (a timer
  // of the main thread ticks meanwhile), the tray locked; its result comes
  // back as it is.
  void runDataUpgradeReturnsTheJobsResultWhileTheLoopRuns_data() {
    QTest::addColumn<int>("result");
    QTest::newRow("nothing to upgrade") << 0;
    QTest::newRow("three steps run") << 3;
    QTest::newRow("a step failed") << -1;
  }
  void runDataUpgradeReturnsTheJobsResultWhileTheLoopRuns() {
    QFETCH(int, result);
    std::atomic<int> ticks{0};
    std::atomic<bool> job_on_main_thread{true};
    QThread* main_thread = QThread::currentThread();
    ClientManager::Options options = Options();
    options.upgrade_job = [&] {
      job_on_main_thread = QThread::currentThread() == main_thread;
      // Ends only once the main thread has ticked a few times: a job that
      // blocked the main thread would never see them (the ceiling ends it).
      QDeadlineTimer ceiling(kCeilingMs);
      while (ticks.load() < 3 && !ceiling.hasExpired()) QThread::yieldCurrentThread();
      return result;
    };
    Make(options);
    manager_->setStarted(true);
    manager_->sysTray()->applyMode();
    int mode_seen = -1;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] {
      mode_seen = manager_->sysTray()->mode();
      ticks.fetch_add(1);
    });
    tick.start(10);
    QCOMPARE(manager_->runDataUpgrade(), result);
    QVERIFY(ticks.load() >= 3);
    QVERIFY(!job_on_main_thread.load());
    QCOMPARE(mode_seen, int(SysTray::kModeLocked));
    QCOMPARE(manager_->sysTray()->mode(), int(SysTray::kModeLocked));
  }

  // The control center opens only in running mode; it hides the explorer,
  // and the explorer hides it. The explorer's requests (its timeline's
  // first among them) are answered as a reachable server's would be, by a
  // scripted controller in place of the real one.
  void theControlCenterOpensOnlyInRunningMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("opens");
    QTest::newRow("wizard") << int(SysTray::kModeWizard) << false;
    QTest::newRow("running") << int(SysTray::kModeRunning) << true;
    QTest::newRow("locked (upgrade, unlink)") << int(SysTray::kModeLocked) << false;
  }
  void theControlCenterOpensOnlyInRunningMode() {
    QFETCH(int, mode);
    QFETCH(bool, opens);
    explorer_testing::RegisterExplorerTypes();
    explorer_testing::ScriptedControllerThread controller(0);
    ClientManager::Options options = Options();
    options.explorer_controller = false;
    Make(options);
    Q_EMIT windows_->openExplorer();
    QVERIFY(manager_->restoreExplorer() != nullptr);
    QVERIFY(manager_->restoreExplorer()->isVisible());
    QCOMPARE(manager_->restoreExplorer()->pendingRequests(), 0);
    manager_->sysTray()->setMode(mode);
    manager_->slotShowPreference_StartFromTray();
    QCOMPARE(manager_->controlCenter()->isVisible(), opens);
    QCOMPARE(manager_->restoreExplorer()->isVisible(), !opens);
    if (!opens) return;
    Q_EMIT windows_->openExplorer();
    QVERIFY(!manager_->controlCenter()->isVisible());
    QVERIFY(manager_->restoreExplorer()->isVisible());
  }

  // The explorer button follows the first stored connection's server build.
  void theExplorerButtonFollowsTheFirstServersBuild_data() {
    QTest::addColumn<QList<int>>("builds");  // one stored connection each
    QTest::addColumn<bool>("shown");
    QTest::newRow("no connection") << QList<int>{} << false;
    QTest::newRow("build 4299") << QList<int>{4299} << false;
    QTest::newRow("build 4300") << QList<int>{4300} << true;
    QTest::newRow("only the first counts") << QList<int>{4200, 5000} << false;
  }
  void theExplorerButtonFollowsTheFirstServersBuild() {
    QFETCH(QList<int>, builds);
    QFETCH(bool, shown);
    for (int build : builds) QVERIFY(StoreConnection(build) != 0);
    Make(Options());
    manager_->setStarted(true);
    manager_->slotShowPreference_StartFromTray();
    QCOMPARE(windows_->explorer_button, QList<bool>{shown});
  }

  // A second program start: the wizard comes forward when nothing is
  // stored; else the control center opens, in running mode only.
  void aSecondStartBringsTheWizardOrTheControlCenter_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("wizard_shown");
    QTest::addColumn<bool>("control_center_shown");
    QTest::newRow("nothing stored, wizard hidden") << false << int(SysTray::kModeWizard) << true << false;
    QTest::newRow("stored, running") << true << int(SysTray::kModeRunning) << false << true;
    QTest::newRow("stored, locked") << true << int(SysTray::kModeLocked) << false << false;
  }
  void aSecondStartBringsTheWizardOrTheControlCenter() {
    QFETCH(bool, stored);
    QFETCH(int, mode);
    QFETCH(bool, wizard_shown);
    QFETCH(bool, control_center_shown);
    if (stored) QVERIFY(StoreConnection(4300) != 0);
    Make(Options());
    if (!stored) {
      manager_->showWizard();
      manager_->wizard()->hide();
    }
    manager_->sysTray()->setMode(mode);
    manager_->slotHandleMessage_StartFromMainApp("larkspan");
    QCOMPARE(manager_->wizard() != nullptr && manager_->wizard()->isVisible(), wizard_shown);
    QCOMPARE(manager_->controlCenter()->isVisible(), control_center_shown);
  }

  // With the start-at-login option off, starting the services removes a
  // Startup shortcut left from before.
  void startServicesRemovesTheStartupShortcutWhenTheOptionIsOff() {
    GeneralOptions options;
    SystemSetting::getGeneralOptions(&options);
    options.enable_startup = false;
    QCOMPARE(SystemSetting::setGeneralOptions(options), 0);
    createStartupShortcut();
    QVERIFY(QFile::exists(StartupEntry()));
    Make(Options());
    manager_->startServices(false);
    QVERIFY(!QFile::exists(StartupEntry()));
  }

  // A connection list that cannot be read: logged, and nothing opens.
  void anUnreadableConnectionListOpensNothing() {
    Make(Options());
    manager_->setStarted(true);
    SystemDB::deinitialize();
    manager_->slotHandleMessage_StartFromMainApp("larkspan");
    QVERIFY(!manager_->controlCenter()->isVisible());
    QVERIFY(manager_->wizard() == nullptr);
    QVERIFY(ReadLog(log_path_).contains("Failed to get all connection entry"));
    manager_->slotShowPreference_StartFromTray();
    QCOMPARE(windows_->explorer_button, QList<bool>{false});
    QVERIFY(ReadLog(log_path_).contains("Failed to get connection entry list"));
  }

  // The texts the controller shows come from the numbered text table,
  // translated: the engine-crash warning and the backup-rules window's
  // accessible name read what the installed translation says.
  void theControllersTextsAreTranslated() {
    class MarkingTranslator : public QTranslator {
     public:
      bool isEmpty() const override { return false; }
      QString translate(const char* context, const char* source, const char*, int) const override {
        return QByteArray(context) == "global" ? QStringLiteral("[%1]").arg(QString::fromUtf8(source)) : QString();
      }
    } marking;
    QVERIFY(QCoreApplication::installTranslator(&marking));
    Make(Options());
    QString box_text;
    QTimer answer;
    connect(&answer, &QTimer::timeout, this, [&] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        box_text = box->windowTitle() + ": " + box->text();
        box->accept();
      }
    });
    answer.start(50);
    manager_->slotShowErrorDialog_StartFromDaemonManager();
    QCOMPARE(box_text, QString("[Larkspan Backup]: [An unknown issue has occurred, please restart Larkspan Backup.]"));
    manager_->slotShowGeneralPreference_StartFromWizard(0);
    QCOMPARE(manager_->settingWindow()->accessibleName(), QString("[Backup rules]"));
    manager_->settingWindow()->hide();
    QVERIFY(QCoreApplication::removeTranslator(&marking));
  }

  // The settings window: a visible one is kept, a hidden one replaced; the
  // proxy page and the wizard's pages get their page and size.
  void theSettingsWindowIsKeptWhileVisibleAndReplacedWhenHidden() {
    Make(Options());
    Q_EMIT windows_->proxyButton();
    QPointer<GeneralSetting> first = manager_->settingWindow();
    QVERIFY(first != nullptr && first->isVisible());
    QCOMPARE(first->pages(), QList<int>{GeneralSetting::kProxyPage});
    QCOMPARE(first->flag(), 0);
    QCOMPARE(first->size(), QSize(620, 420));
    manager_->slotShowGeneralPreference_StartFromWizard(0);
    QCOMPARE(manager_->settingWindow(), first.data());

    first->hide();
    manager_->slotShowGeneralPreference_StartFromWizard(0);
    QVERIFY(first.isNull());
    GeneralSetting* filter = manager_->settingWindow();
    QCOMPARE(filter->flag(), 1);
    QCOMPARE(filter->pages(), QList<int>{GeneralSetting::kFilterPage});
    QVERIFY(filter->isPageListHidden());
    QCOMPARE(filter->accessibleName(), QString("Backup rules"));
    QCOMPARE(filter->size(), QSize(420, 480));

    filter->hide();
    manager_->slotShowGeneralPreference_StartFromWizard(1);
    QCOMPARE(manager_->settingWindow()->pages(), QList<int>{GeneralSetting::kProxyPage});
  }

 private:
  ClientManager::Options Options() const { return TestOptions(folders_); }
  void Make(const ClientManager::Options& options) {
    manager_ = std::make_unique<ClientManager>(options);
    windows_ = std::make_unique<Windows>();
  }
  // A stored connection whose server reports `build`; its id, or 0.
  static uint64_t StoreConnection(int build) {
    ConnectionInfo info;
    info.server_name = ustring("127.0.0.1:1");
    info.server_ip = ustring("127.0.0.1");
    info.server_port = 1;
    info.username = ustring("u");
    info.version_info.build_number = build;
    if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) return 0;
    return info.conn_id;
  }

  std::unique_ptr<TempDir> dir_;
  AppFolders folders_;
  std::string log_path_;
  std::unique_ptr<ClientManager> manager_;
  std::unique_ptr<Windows> windows_;
};

LARKSPAN_QT_WIDGETS_TEST(ClientManagerWindowsTest);

#include "client-manager_test.moc"
