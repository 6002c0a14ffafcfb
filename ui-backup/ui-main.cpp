#include "ui-backup/ui-main.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>

#include <memory>

#include <clocale>
#include <cstdio>
#include <string>

#include "component/message-helpers.h"
#include "gui-data/connection-entry.h"
#include "gui-data/history-db.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/log.h"
#include "lib/openssl-exit.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/process-id.h"
#include "lib/platform/quit-signals.h"
#include "lib/utility-lock.h"
#include "component/ui-resource-manager.h"
#include "libcommon/quil-locale.h"
#include "libcommon/qt-single-application.h"
#include "libui/ShAPI-win.h"
#include "libui/app-folders.h"
#include "libui/certificate-loader.h"
#include "libui/system-setting.h"
#include "libui/ui-language.h"
#include "libui/ui-string-table.h"
#include "ui-backup/accessibility.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/single-instance-lock.h"
#include "ui-backup/startup.h"

namespace {

constexpr const char* kLog = "ui_mgr_debug";
constexpr const char* kInstanceKey = "larkspan-ui";
constexpr const char* kSecondStartMessage = "larkspan";
constexpr int kSendMessageTimeoutMs = 5000;
constexpr int kBuildNumber = 4421;
// The history keeps this many newest rows, whatever was stored before.
constexpr uint32_t kHistoryRotateCount = 50;
constexpr int kLogFilesKept = 50;

// Rows of the text table.
constexpr int kAppNameRow = 100;     // app_name
constexpr int kErrDatabaseRow = 105;  // err_database
constexpr int kErrInvalidRow = 188;   // err_invalid, with the error code

ustring U(const QString& s) { return ustring(s.toUtf8().toStdString()); }

// The controller's view of the application object: what a restart
// releases before it starts the new process.
class InstanceLock : public SingleInstanceLock {
 public:
  explicit InstanceLock(QtSingleApplication* app) : app_(app) {}
  void releaseLock() override { app_->release(); }

 private:
  QtSingleApplication* const app_;  // main's object, outlives this one
};

// The controller lives as long as the process; main never deletes it.
ClientManager* g_client_manager = nullptr;

// Removes "ui.pid" on every way out of main once it was written.
class UiPidFile {
 public:
  explicit UiPidFile(QString path) : path_(std::move(path)) {}
  ~UiPidFile() { (void)removeUiPidFileIfOurs(path_); }
  UiPidFile(const UiPidFile&) = delete;
  UiPidFile& operator=(const UiPidFile&) = delete;

 private:
  const QString path_;
};

std::string Local(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The folders that start-up makes in the base, each only its last level,
// in this order, after the base itself. Each is the user's alone whatever
// the umask (an older release made them with it: 0777 under umask 000):
// made or narrowed to 0700, then checked with every folder on the way to
// it; and nothing below the base may be another user's, since whatever
// she could put there while it was open (a database naming her NAS and a
// task over the user's folders, a list, a program) would be taken for
// the user's own. Every folder is made or narrowed even after one was
// refused, so that the refusal can be logged. 0, or the negative errno of
// the first refusal with the path and the reason in `*problem`.
int PrepareBaseFolders(const AppFolders& f, platform::OwnershipProblem* problem) {
  int first_rc = 0;
  for (const QString& folder :
       {f.base, f.data, f.data + "/db", f.base + "/log", f.data + "/tmp", f.data + "/config"}) {
    platform::OwnershipProblem this_problem;
    const int rc = platform::MakeOwnerOnlyFolder(Local(folder), &this_problem);
    if (rc < 0 && first_rc == 0) {
      first_rc = rc;
      *problem = this_problem;
    }
  }
  if (first_rc < 0) return first_rc;
  return platform::CheckNothingForeignBelow(Local(f.base), kBaseCheckedLevels, problem);
}

// Start-up's end for a base that cannot be trusted: the refusal goes to
// standard error, into the log when the log folder itself is the user's
// alone (a log file in a folder of hers could be a link of hers), and
// into a plain box with the error code; nothing of the base is used, not
// even the scaled pictures of the kit, which would be written into it.
int RefuseBase(const AppFolders& f, int rc, const platform::OwnershipProblem& problem) {
  const std::string text = platform::OwnershipProblemText(problem);
  std::fprintf(stderr, "larkspan-ui: refused the data folders: %s\n", text.c_str());
  const std::string log_folder = Local(f.base + "/log");
  if (platform::CheckOwnerOnlyFolder(log_folder) == 0 && platform::CheckNothingForeignBelow(log_folder, 1) == 0) {
    (void)Logger::Initialize(Logger::FILE_LOGGER, U(f.base + "/log/ui.log"),
                             U(f.app + "/log_template/syncfolder_c.debug"), kLogFilesKept);
    LK_LOG(Logger::L_ERR, kLog, "Refused the data folders, another user could have changed them: %s\n",
           text.c_str());
  }
  UiStringTable::init();
  QMessageBox box(QMessageBox::Warning, UiStringTable::get(kAppNameRow),
                  UiStringTable::get(kErrInvalidRow).arg(rc), QMessageBox::Ok);
  (void)box.exec();
  return -1;
}

}  // namespace

int larkspanUiMain(int argc, char** argv) {
  larkspan::SkipOpenSslCleanupAtExit();
  // The data root is known before the application object: the instance
  // is per user and data root.
  const AppFolders early = AppFoldersFrom(QString::fromStdString(platform::ModuleDir()));
  // Every window is drawn by the raster engine and none holds an OpenGL
  // child, so the X platform need not load its GLX integration (Mesa's
  // driver, some 60 ms and 50 MiB) for the first window it makes.
  QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
  QtSingleApplication app(argc, argv, kInstanceKey, early.base);
  // SIGTERM and SIGINT quit the event loop, so the orderly shutdown runs
  // as it does for the tray's exit.
  const int quit_signals = platform::StartQuitSignalPipe();
  if (quit_signals >= 0) {
    auto* notifier = new QSocketNotifier(quit_signals, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [quit_signals] {
      const int signal_number = platform::DrainQuitSignalPipe(quit_signals);
      LK_LOG(Logger::L_INFO, kLog, "signal %d: quit\n", signal_number);
      QCoreApplication::quit();
    });
  }
  RelayProcess relay;
  // On every way out the relay is asked to stop before its QProcess kills it.
  struct StopRelayFirst {
    QProcess& process;
    ~StopRelayFirst() { stopRelay(&process); }
  } stop_relay_first{relay};
  const AppFolders folders = AppFoldersOfThisProgram();
  platform::OwnershipProblem base_problem;
  const int base_rc = PrepareBaseFolders(folders, &base_problem);
  if (base_rc < 0) return RefuseBase(folders, base_rc, base_problem);

  QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  // The registry's first call: the scale is fixed from here on.
  QApplication::setWindowIcon(UIResourceManager::getInstance()->getApplicationIcon());

  (void)Logger::Initialize(Logger::FILE_LOGGER, U(folders.base + "/log/ui.log"),
                           U(folders.app + "/log_template/syncfolder_c.debug"), kLogFilesKept);
  LK_LOG(Logger::L_INFO, kLog, "Larkspan UI startup, version:%d\n", kBuildNumber);

  if (app.isRunning()) {
    (void)app.sendMessage(kSecondStartMessage, kSendMessageTimeoutMs);
    return 0;
  }

  const QString engine = folders.app + "/bin/larkspan-daemon";
  (void)endStaleCompanion(folders.base + "/daemon.pid", {engine}, nullptr);

  const QString ui_pid = folders.base + "/ui.pid";
  (void)writeUiPidFile(ui_pid);
  UiPidFile ui_pid_guard(ui_pid);
  LK_LOG(Logger::L_ERR, kLog, "pid %llu\n", static_cast<unsigned long long>(platform::CurrentProcessId()));

  std::setlocale(LC_ALL, "");

  const QString ca_bundle = folders.data + "/certs.pem";
  exportCaCertificates(ca_bundle);
  Channel::SetVerifyCAPath(U(ca_bundle));

  const QString relay_program = folders.app + "/bin/larkspan-connect";
  (void)endStaleCompanion(folders.base + "/larkspan-connect.pid", {relay_program}, "Killed old punch daemon");
  if (startPunchDaemonFrom(folders, &relay) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "punchd is not correctly initialized (ignore)\n");
  }

  loadUILanguage();
  // Installed only when it holds texts; lives as long as main.
  const std::unique_ptr<QTranslator> translator = installUITranslation(getUILanguage());
  UiStringTable::init();
  app.setFont(QFont("verdana", 9));

  // The controller makes the managers, the tray (shown at once) and the
  // control center; no manager thread runs yet.
  g_client_manager = new ClientManager();
  ClientManager* manager = g_client_manager;

  if (manager->runDataUpgrade() < 0) {
    LK_LOG(Logger::L_ERR, kLog, "###### Update Failed. ######\n");
    if (!continueAfterFailedUpgrade(folders.data)) {
      manager->postTerminate();
      return -1;
    }
  }

  (void)SystemDB::initialize(U(folders.data + "/db/sys.sqlite"));
  (void)HistoryDB::getInstance().initialize(U(folders.data + "/db/history.sqlite"));
  if (HistoryDB::getInstance().setRotateCount(kHistoryRotateCount) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "cannot set the history's rotate count\n");
  }

  QObject::connect(&app, &QtSingleApplication::messageReceived, &app, [](const QString& message) {
    LK_LOG(Logger::L_INFO, kLog, "message from a second start: '%s'\n", message.toUtf8().constData());
  });
  QObject::connect(&app, &QtSingleApplication::messageReceived, manager,
                   &ClientManager::slotHandleMessage_StartFromMainApp);

  QList<ConnectionEntry> connections;
  if (SystemDB::getConnectionEntryList(&connections) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get all connection entry\n");
    showErrorMessage(UiStringTable::get(kAppNameRow), UiStringTable::get(kErrDatabaseRow), nullptr);
    manager->postTerminate();
    return -1;
  }

  ustring uuid;
  loadDeviceUuid(U(QDir::homePath()), uuid);
  DeviceUUID::GetInstance().SetUUID(uuid);
  LK_LOG(Logger::L_DEBUG, kLog, "device_uuid is %s\n", uuid.c_str_utf8());

  // What screen readers are told of the program's own windows, before the
  // first of them shows.
  installAccessibleFactory();

  if (connections.isEmpty()) {
    SystemSetting::resetProxy();
    manager->showWizard();
  } else {
    (void)SystemSetting::load();
    manager->startServices(false);
    manager->setStarted(true);
    QGuiApplication::setQuitOnLastWindowClosed(false);
  }

  manager->updateTrayIcon();
  InstanceLock instance_lock(&app);
  manager->setSingleApplication(&instance_lock);
  QTimer::singleShot(0, &app, [] { LK_LOG(Logger::L_INFO, kLog, "event loop running\n"); });
  const int code = app.exec();
  LK_LOG(Logger::L_INFO, kLog, "event loop ended with %d\n", code);
  // The controller outlives the loop but not this object.
  manager->setSingleApplication(nullptr);
  return code;
}
