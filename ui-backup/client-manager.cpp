#include "ui-backup/client-manager.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProcess>
#include <QThread>
#include <QVector>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "component/message-helpers.h"
#include "component/ui-resource-manager.h"
#include "filter/black-list.h"
#include "gui-data/client-updater-core.h"
#include "gui-data/history-db.h"
#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "libui/ShAPI-win.h"
#include "libui/auto-update-checker.h"
#include "libui/bh-manager.h"
#include "libui/message-handler.h"
#include "libui/protocol-ui.h"
#include "libui/system-setting.h"
#include "libui/ui-pause-cache.h"
#include "libui/ui-string-table.h"
#include "libui/worker-info-mgr.h"
#include "quilproxy/lib/quilproxyclient.h"
#include "ui-backup/about-window.h"
#include "ui-backup/control-center-dialog.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/help-window.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/settings/pref-filter.h"
#include "ui-backup/shell-meta-types.h"
#include "ui-backup/single-instance-lock.h"
#include "ui-backup/sys-tray.h"
#include "ui-backup/ui-updater.h"
#include "ui-backup/windows-event-filter.h"
#include "ui-backup/wizard/wizard.h"

namespace {

constexpr char kComponent[] = "ui_mgr_debug";

// Sizes of the settings window at 96 DPI; the resource registry's scale
// multiplies them, as it does every other window's.
constexpr int kProxyPageWidth = 620;
constexpr int kProxyPageHeight = 420;
constexpr int kFilterPageWidth = 420;
constexpr int kFilterPageHeight = 480;

// Set by the first orderly shutdown of the process; main thread only.
bool terminating = false;

int Scaled(int length) { return static_cast<int>(length * UIResourceManager::getInstance()->getScale()); }

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

QByteArray Utf8(const QString& text) { return text.toUtf8(); }

AppFolders FoldersFor(const ClientManager::Options& options) {
  return options.folders.base.isEmpty() ? AppFoldersOfThisProgram() : options.folders;
}

AutoUpdateChecker::Options UpdateCheckFor(const ClientManager::Options& options, const AppFolders& folders) {
  AutoUpdateChecker::Options check = options.update_check;
  if (check.folders.base.isEmpty()) check.folders = folders;
  return check;
}

}  // namespace

ClientManager::ClientManager() : ClientManager(Options()) {}

ClientManager::ClientManager(Options options)
    : QObject(nullptr), folders_(FoldersFor(options)), options_(std::move(options)) {
  QUILProxyInitLogger(&LogMSG_c);
  ProCommonSetProtocolVersion(kProtocolVersion);
  registerQueuedTypes();

  // The hub belongs to the main thread: make it here, before any object
  // that connects to it can be reached from another thread.
  GlobalConnecter::getInstance();

  daemon_manager_ = new DaemonManager(this, folders_, options_.daemon_timeouts);
  message_handler_ = new MessageHandler(options_.first_ui_port, folders_);
  auto_update_checker_ = new AutoUpdateChecker(UpdateCheckFor(options_, folders_));
  cleaner_checker_ = new CleanerChecker();
  ui_updater_ = new UIUpdater(this);
  sys_tray_ = new SysTray(this);
  control_center_ = new ControlCenterDialog();
  operation_manager_ = new OperationManager();
  // The queue receives into this program's data folder and reads its
  // shipped rules, wherever the folders were given.
  operation_manager_->setReceiveFolder(folders_.data + "/tmp");
  operation_manager_->setForceHashListFile(folders_.app + "/conf/force-hash-check-list.filter");
  // The backup-rules page writes the user filter this controller reads
  // when it rebuilds the tasks' filters.
  FileFilterPage::setFolders(folders_);

  connectManagers();
  connectHub();
}

ClientManager::~ClientManager() {
  // The process's controller is never deleted; one that is (a test's)
  // first takes its services down as the shutdown would. An engine
  // manager whose thread runs is told to quit whatever the flag says:
  // its thread is waited for without limit.
  if (daemon_manager_->thread()->isRunning()) {
    services_started_ = true;
    stopServices();
  }
  delete setting_window_;
  delete wizard_;
  delete daemon_manager_;
  delete sys_tray_;
  delete auto_update_checker_;
  delete cleaner_checker_;
  delete message_handler_;
  delete ui_updater_;
  delete control_center_;
  delete controller_thread_manager_;
  delete operation_manager_;
  delete restore_explorer_;
  delete about_window_;
  delete help_window_;
  if (event_filter_ != nullptr) {
    qApp->removeNativeEventFilter(event_filter_);
    delete event_filter_;
  }
}

bool ClientManager::isTerminating() { return terminating; }

void ClientManager::registerQueuedTypes() {
  qRegisterMetaType<ConnectionInfo>("ConnectionInfo");
  qRegisterMetaType<ConnectionEntry>("ConnectionEntry");
  qRegisterMetaType<ProxyInfo>("ProxyInfo");
  qRegisterMetaType<TunnelInfo>("TunnelInfo");
  qRegisterMetaType<PObject>("PObject");
  qRegisterMetaType<SessionInfo>("SessionInfo");
  qRegisterMetaType<VersionInfo>("VersionInfo");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  qRegisterMetaType<std::list<ustring>>("std::list<ustring>");
  qRegisterMetaType<ustring>("ustring");
  // Registering the list also registers its conversion to Qt's generic
  // sequence view.
  qRegisterMetaType<std::list<uint64_t>>("std::list<uint64_t>");
  // The name for the type our signals spell uint64_t (on this platform
  // unsigned long, a type of its own beside quint64).
  qRegisterMetaType<uint64_t>("uint64_t");
  qRegisterMetaType<QVector<FileEventItem>>("QVector<FileEventItem>");
}

void ClientManager::connectManagers() {
  connect(message_handler_, &MessageHandler::sigReloadSession_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotReloadSession_StartFromMessageHandler);
  connect(message_handler_, &MessageHandler::sigHandleDaemonNotify_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotHandleDaemonNotify_StartFromMessageHandler);
  connect(message_handler_, &MessageHandler::sigSetDaemonPort_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotInitialize_StartFromMessageHandler);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &ClientManager::slotTerminate_StartFromMainApp);
  event_filter_ = new WindowsEventFilter();
  qApp->installNativeEventFilter(event_filter_);
  connect(this, &ClientManager::sigStartService_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotStartService_StartFromClientManager);
  connect(this, &ClientManager::sigQuitDaemon_StartToDaemonManager, daemon_manager_, &DaemonManager::quitDaemon);
  connect(this, &ClientManager::sigPackageUpdate_StartToAutoUpdateChecker, auto_update_checker_,
          &AutoUpdateChecker::slotPackageUpdate_StartFromClientManager);
  connect(sys_tray_, &SysTray::sigLaunchPreference, this, &ClientManager::slotShowPreference_StartFromTray);
  connect(sys_tray_, &SysTray::sigRaiseWizard, this, &ClientManager::slotRaiseWizard_StartFromTray);
  connect(daemon_manager_, &DaemonManager::sigDaemonCrash_StartToClientManager, this,
          &ClientManager::slotShowErrorDialog_StartFromDaemonManager);
  connect(daemon_manager_, &DaemonManager::sigUnlinkConnection_FinishToClientManager, this,
          &ClientManager::slotUnlinkConnection_FinishFromDaemonManager);
  connect(daemon_manager_, &DaemonManager::sigPackageVersionCheck_StartToClientManager, this,
          &ClientManager::slotPackageVersionCheck_StartFromDaemonManager);
  connect(daemon_manager_, &DaemonManager::sigWipeConnection_StartToClientManager, cleaner_checker_,
          &CleanerChecker::slotLaunchCleaner_StartFromClientManager);
  connect(daemon_manager_, &DaemonManager::sigClearWaitingActivities, this,
          &ClientManager::slotClearWaitingActivities);
  connect(this, &ClientManager::sigUnlinkConnection_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotUnlinkConnection_StartFromClientManager);
  connect(this, &ClientManager::sigReloadSession, daemon_manager_,
          &DaemonManager::slotReloadSession_StartFromControlCenter);
  BHManager* registry = &BHManager::getInstance();
  connect(registry, &BHManager::sigRemoveSessions_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotRemoveSessionEnv_StartFromBHManager);
  connect(registry, &BHManager::sigResumeSessionForMounted_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotResumeSessionForMounted_StartFromBHManager);
  connect(registry, &BHManager::sigPropChangeSessions_StartToDaemonManager, daemon_manager_,
          &DaemonManager::slotSessionPropChanged_StartFromBHManager);
}

void ClientManager::connectHub() {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &ClientManager::sigAbortAllOperationTask, hub, &GlobalConnecter::sigAbortAllOperationTask);
  connect(this, &ClientManager::sigShowExplorerBtn, hub, &GlobalConnecter::sigShowExplorerBtn);
  connect(hub, &GlobalConnecter::sigCheckUpdate, auto_update_checker_,
          &AutoUpdateChecker::slotPackageUpdate_StartFromClientManager);
  connect(hub, &GlobalConnecter::sigDumpEvent, daemon_manager_, &DaemonManager::slotDumpEvent);
  connect(daemon_manager_, &DaemonManager::sigUpdateErrorPath, hub, &GlobalConnecter::sigUpdateErrorPath);
  connect(daemon_manager_, &DaemonManager::sigUpdateSystemStatus_StartToTrayUpdator, hub,
          &GlobalConnecter::sigUpdateSystemStatus);
  connect(daemon_manager_, &DaemonManager::sigUnblockUI_StartToControlCenterAndTray, hub,
          &GlobalConnecter::sigUnBlockUI);
  connect(this, &ClientManager::sigUnlinkSuccess, hub, &GlobalConnecter::sigUnlinkSuccess);
  connect(this, &ClientManager::sigBlockUI, hub, &GlobalConnecter::sigBlockUI);
  connect(hub, &GlobalConnecter::sigAddWatch, daemon_manager_, &DaemonManager::slotAddWatch);
  connect(hub, &GlobalConnecter::sigRemoveWatch, daemon_manager_, &DaemonManager::slotRemoveWatch);
  connect(hub, &GlobalConnecter::sigSetSessions, daemon_manager_,
          &DaemonManager::slotSetSessions_StartFromControlCenter);
  connect(hub, &GlobalConnecter::sigRemoveSessionEnvs, daemon_manager_,
          &DaemonManager::slotRemoveSessionEnv_StartFromControlCenter);
  connect(hub, &GlobalConnecter::sigPauseClicked, this, &ClientManager::slotPauseConnection);
  connect(hub, &GlobalConnecter::sigResumeClicked, this, &ClientManager::slotResumeConnection);
  connect(hub, &GlobalConnecter::sigLaunchControlCenterDialog, this, &ClientManager::slotShowPreference_StartFromTray);
  connect(this, &ClientManager::sigUpdateSystemStatus, hub, &GlobalConnecter::sigUpdateSystemStatus);
  connect(hub, &GlobalConnecter::sigProxySettingChange, daemon_manager_,
          &DaemonManager::slotProxySettingChanged_StartFromGeneralSettings);
  connect(hub, &GlobalConnecter::sigReloadSession, daemon_manager_,
          &DaemonManager::slotReloadSession_StartFromControlCenter);
  connect(hub, &GlobalConnecter::sigSyncRuleChanged, this, &ClientManager::slotSyncRuleChanged);
  connect(hub, &GlobalConnecter::sigUnlinkClient, this, &ClientManager::slotUnlinkClient);
  connect(hub, &GlobalConnecter::sigRelinkBH, daemon_manager_, &DaemonManager::slotRelinkBH_StartFromClientManager);
  connect(hub, &GlobalConnecter::sigUpdateTray, this, &ClientManager::slotUpdateTray);
  connect(hub, &GlobalConnecter::sigRestartApp, this, &ClientManager::slotRestartApp);
  connect(hub, &GlobalConnecter::sigProxyButtonClicked, this, &ClientManager::slotShowProxyPage);
  connect(hub, &GlobalConnecter::sigOpenExplorerClicked, this, &ClientManager::slotShowExplorer);
}

int ClientManager::runDataUpgrade() {
  sys_tray_->setMode(SysTray::kModeLocked);
  sys_tray_->applyMode();
  std::function<int()> job = options_.upgrade_job;
  if (!job) {
    // The program's own base: the folder the upgrade brings forward is the
    // one it opens next (installed, the local application-data folder's
    // "LarkspanBackup").
    const ustring base(folders_.base.toUtf8().toStdString());
    job = [base] {
      ClientUpdaterCore core(UpgradeFolders::ForRoot(base));
      return core.Update();
    };
  }
  // The main thread goes on painting and answering the window system in an
  // event loop of its own until the job's watcher reports the end (rather
  // than spinning processEvents, which keeps a core busy for nothing).
  QFutureWatcher<int> watcher;
  QEventLoop loop;
  connect(&watcher, &QFutureWatcher<int>::finished, &loop, &QEventLoop::quit);
  watcher.setFuture(QtConcurrent::run(job));
  if (!watcher.isFinished()) loop.exec();
  return watcher.result();
}

void ClientManager::showWizard() {
  if (wizard_ != nullptr) {
    if (wizard_->isVisible()) return;
    delete wizard_;
    wizard_ = nullptr;
  }
  sys_tray_->setMode(SysTray::kModeWizard);
  sys_tray_->applyMode();
  wizard_ = new Wizard(this);
  services_started_ = false;
  connect(wizard_, &Wizard::sigOpenControlCenter_StartToClientManager, this,
          &ClientManager::slotShowPreference_StartFromTray);
  connect(wizard_, &Wizard::sigWizardUpgradeClient, auto_update_checker_,
          &AutoUpdateChecker::slotUpgradeClient_StartFromWizard);
  connect(auto_update_checker_, &AutoUpdateChecker::sigUpgradeClientFailed_StartToWizard, wizard_,
          &Wizard::slotUpgradeClientFailed);
  wizard_->show();
  wizard_->raise();
  wizard_->activateWindow();
}

void ClientManager::startServices(bool by_wizard) {
  GeneralOptions options;
  SystemSetting::getGeneralOptions(&options);
  if (options.enable_startup) {
    createStartupShortcut();
  } else {
    removeStartupShortcut();
  }
  // Nothing is known before the engine reports on the tasks it is given:
  // the backup is being prepared, never already completed.
  SystemStatusCache::getInstance().setStatus(kStartStatus, /*preparing=*/true);
  Q_EMIT sigUpdateSystemStatus();

  daemon_manager_->startThread();
  operation_manager_->start();
  auto_update_checker_->start();
  if (message_handler_->start() != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "the notification listener did not start\n");
  }
  (void)ui_updater_->start();

  Q_EMIT sigBlockUI();
  Q_EMIT sigStartService_StartToDaemonManager(by_wizard, message_handler_->port());
}

void ClientManager::setStarted(bool started) {
  services_started_ = started;
  if (started) sys_tray_->setMode(SysTray::kModeRunning);
}

void ClientManager::postTerminate() {
  LK_LOG(Logger::L_INFO, kComponent, "post terminate\n");
  daemon_manager_->waitThread();
  QCoreApplication::removePostedEvents(daemon_manager_);
  auto_update_checker_->stop();
  SystemDB::deinitialize();
  HistoryDB::getInstance().deinitialize();
  sys_tray_->hide();
  QCoreApplication::quit();
}

void ClientManager::updateTrayIcon() { sys_tray_->updateIcon(); }

void ClientManager::setSingleApplication(SingleInstanceLock* single_application) {
  single_application_ = single_application;
}

void ClientManager::slotShowExplorer() {
  control_center_->hide();
  if (controller_thread_manager_ == nullptr && options_.explorer_controller) {
    controller_thread_manager_ = new ControllerThreadManager();
    controller_thread_manager_->start();
    connect(qApp, &QCoreApplication::aboutToQuit, GlobalConnecter::getInstance(), &GlobalConnecter::sigQuit);
  }
  if (restore_explorer_ != nullptr) {
    if (restore_explorer_->isVisible()) return;
    restore_explorer_->showNormal();
  } else {
    restore_explorer_ = new RestoreExplorer();
    restore_explorer_->showNormal();
  }
  restore_explorer_->resetView();
}

void ClientManager::slotHandleMessage_StartFromMainApp(QString) {
  QList<ConnectionEntry> entries;
  if (SystemDB::getConnectionEntryList(&entries) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get all connection entry\n");
    return;
  }
  if (entries.isEmpty()) {
    if (wizard_ != nullptr) {
      wizard_->showMinimized();
      wizard_->setWindowState(Qt::WindowActive);
      wizard_->showNormal();
    }
    return;
  }
  slotShowPreference_StartFromTray();
}

void ClientManager::slotTerminate_StartFromMainApp() {
  if (terminating) {
    LK_LOG(Logger::L_INFO, kComponent, "Another terminate process on going\n");
    return;
  }
  terminating = true;
  closeWindows();
  stopServices();
  SystemDB::deinitialize();
  HistoryDB::getInstance().deinitialize();
  sys_tray_->hide();
  LK_LOG(Logger::L_INFO, kComponent, "quit larkspan\n");
}

void ClientManager::slotShowErrorDialog_StartFromDaemonManager() { showErrorMessage(); }

void ClientManager::showErrorMessage() {
  ::showErrorMessage(Text("app_name"), Text("msg_error"), nullptr);
}

void ClientManager::slotPackageVersionCheck_StartFromDaemonManager() {
  Q_EMIT sigPackageUpdate_StartToAutoUpdateChecker();
}

void ClientManager::slotUnlinkConnection_FinishFromDaemonManager(bool) { finishUnlink(); }

void ClientManager::slotShowHelp_StartFromTray() {
  if (help_window_ == nullptr) help_window_ = new HelpWindow(HelpWindow::optionsFor(folders_), nullptr);
  help_window_->show();
  help_window_->raise();
}

void ClientManager::slotShowAbout_StartFromTray() {
  if (about_window_ == nullptr) about_window_ = new AboutWindow(nullptr);
  about_window_->show();
  about_window_->raise();
}

void ClientManager::slotShowPreference_StartFromTray() {
  if (sys_tray_->mode() != SysTray::kModeRunning) return;
  if (control_center_ == nullptr) control_center_ = new ControlCenterDialog();
  control_center_->adjustSize();
  if (restore_explorer_ != nullptr) restore_explorer_->hide();
  if (control_center_->isHidden()) {
    control_center_->show();
  } else {
    control_center_->activateWindow();
    control_center_->raise();
    control_center_->showNormal();
  }
  Q_EMIT sigShowExplorerBtn(isExplorerSupported());
}

void ClientManager::slotRaiseWizard_StartFromTray() {
  if (wizard_ == nullptr) return;
  if (wizard_->isHidden()) {
    wizard_->show();
  } else {
    wizard_->activateWindow();
    wizard_->raise();
  }
}

void ClientManager::slotShowGeneralPreference_StartFromWizard(int page) { showSettingWindow(true, page); }

void ClientManager::slotShowProxyPage() { showSettingWindow(false, GeneralSetting::kProxyPage); }

void ClientManager::showSettingWindow(bool for_wizard, int page) {
  if (setting_window_ != nullptr) {
    if (setting_window_->isVisible()) return;
    delete setting_window_;
    setting_window_ = nullptr;
  }
  setting_window_ = new GeneralSetting(for_wizard ? 1 : 0);
  if (!for_wizard || page == 1) {
    setting_window_->addProxyPage();
    setting_window_->setFixedSize(Scaled(kProxyPageWidth), Scaled(kProxyPageHeight));
  } else {
    setting_window_->addFilterPage();
    setting_window_->setAccessibleName(Text("accessible_title_filter_setting"));
    setting_window_->setFixedSize(Scaled(kFilterPageWidth), Scaled(kFilterPageHeight));
    setting_window_->setPageListHidden();
  }
  setting_window_->show();
  setting_window_->raise();
}

void ClientManager::slotPauseConnection() { setAllPauseStates(UIPauseCache::kPauseWished); }

void ClientManager::slotResumeConnection() { setAllPauseStates(UIPauseCache::kResumeWished); }

void ClientManager::setAllPauseStates(int state) {
  UIPauseCache::getInstance().setAll(static_cast<UIPauseCache::State>(state));
  // Carried out now, not at the engine manager's next pass of its loop.
  if (daemon_manager_ != nullptr) daemon_manager_->applyPauseWishesSoon();
  bool preparing = false;
  const int status = BHManager::getInstance().getSystemStatus(&preparing);
  SystemStatusCache::getInstance().setStatus(status, preparing);
  Q_EMIT sigUpdateSystemStatus();
}

void ClientManager::slotSyncRuleChanged() {
  QList<ConnectionEntry> connections;
  BHManager::getInstance().getConnectionEntryList(&connections);
  for (const ConnectionEntry& connection : connections) {
    QList<SessionInfo> tasks;
    // A failed read keeps the rows read before it; those are rewritten.
    (void)SystemDB::getSessionListByConnectionID(&tasks, connection.conn_info.conn_id);
    for (const SessionInfo& task : tasks) {
      (void)rewriteTaskFilter(task.id);
      // The engine reloads the task whatever became of its file: an old
      // filter that was kept is loaded again as it stands.
      Q_EMIT sigReloadSession(task.id);
    }
  }
}

int ClientManager::rewriteTaskFilter(quint64 session_id) {
  const QString user_path = folders_.data + "/blacklist.filter";
  const QString task_path = TaskFilterFolder(folders_, session_id) + "/blacklist.filter";
  BlackList2 user_filter;
  BlackList2 task_filter;
  int result = 0;
  if (user_filter.Load(ustring(Utf8(user_path).toStdString())) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to load user filter %s\n", Utf8(user_path).constData());
    result = -1;
  }
  if (result == 0 && task_filter.Load(ustring(Utf8(task_path).toStdString())) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to load user filter %s\n", Utf8(task_path).constData());
    result = -1;
  }
  if (result == 0) {
    std::vector<std::string> excluded;
    {
      const value_type_string_set& dirs = task_filter.GetFilter()->Common.black_dir_prefix;
      for (size_t i = 0; i < dirs.used; ++i) excluded.emplace_back(dirs.set[i]);
      task_filter.ReturnFilter();
    }
    Filter* rules = user_filter.GetFilter();
    for (const std::string& dir : excluded) {
      if (BlackList2::StringSetValueExist(&rules->Common.black_dir_prefix, ustring(dir))) continue;
      if (BlackList2::InsertFilter(&rules->Common, BlackList2::FILTER_KEY_PATH, ustring(dir)) != 0) {
        LK_LOG(Logger::L_ERR, kComponent, "failed to add %s to the filter of %s\n", dir.c_str(),
               Utf8(task_path).constData());
      }
    }
    user_filter.ReturnFilter();
    // Write replaces the file whole (a new file renamed over it), so a
    // failure leaves the old filter as it was.
    if (user_filter.Write(ustring(Utf8(task_path).toStdString())) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "failed to write back new filter into %s\n", Utf8(task_path).constData());
      result = -1;
    }
  }
  if (result != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to createNewSessionFilters to %s\n", Utf8(task_path).constData());
  }
  return result;
}

void ClientManager::slotUnlinkClient() {
  sys_tray_->setMode(SysTray::kModeLocked);
  sys_tray_->applyMode();
  operation_manager_->abortAllTasks();
  QList<ConnectionEntry> connections;
  BHManager::getInstance().getConnectionEntryList(&connections);
  for (const ConnectionEntry& connection : connections) {
    Q_EMIT sigUnlinkConnection_StartToDaemonManager(connection.conn_info.conn_id);
  }
  const QString user_filter = folders_.data + "/blacklist.filter";
  (void)FSRemove(ustring(Utf8(user_filter).toStdString()), false);
  if (SystemDB::cleanIgnoreLocalRemove() != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to clean ignore_local_remove\n");
  }
}

void ClientManager::finishUnlink() {
  closeWindows();
  stopServices();
  removeStartupShortcut();
  if (SystemDB::disableAllSession() != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to remove the task rows\n");
  }
  if (HistoryDB::getInstance().clearHistoryDB() != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to empty the history\n");
  }
  ui_updater_->clearAll();
  SystemSetting::resetProxy();
  showWizard();
  QGuiApplication::setQuitOnLastWindowClosed(true);
}

void ClientManager::closeWindows() {
  Q_EMIT sigUnlinkSuccess();
  control_center_->close();
  if (setting_window_ != nullptr) setting_window_->close();
}

void ClientManager::stopServices() {
  Q_EMIT sigAbortAllOperationTask();
  message_handler_->stop();
  if (services_started_) Q_EMIT sigQuitDaemon_StartToDaemonManager();
  auto_update_checker_->stop();
  daemon_manager_->waitThread();
  if (operation_manager_ != nullptr) operation_manager_->wait();
  ui_updater_->stop();
  QCoreApplication::removePostedEvents(daemon_manager_);
}

bool ClientManager::isExplorerSupported() {
  QList<ConnectionEntry> entries;
  if (SystemDB::getConnectionEntryList(&entries) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get connection entry list\n");
    return false;
  }
  if (entries.isEmpty()) {
    LK_LOG(Logger::L_ERR, kComponent, "No connection exists\n");
    return false;
  }
  if (entries.first().conn_info.version_info.build_number >= kFirstExplorerBuild) return true;
  LK_LOG(Logger::L_INFO, kComponent, "Server number too old\n");
  return false;
}

void ClientManager::slotClearWaitingActivities() { ui_updater_->clearWaitingActivities(); }

void ClientManager::slotUpdateTray() { sys_tray_->updateIcon(); }

void ClientManager::slotRestartApp() {
  if (wizard_ != nullptr) wizard_->hide();
  if (single_application_ != nullptr) single_application_->releaseLock();
  // The program's own file, absolute: argv[0] may be relative to a working
  // folder the new process does not share, or name another program.
  const QString program =
      options_.restart_program.isEmpty() ? QCoreApplication::applicationFilePath() : options_.restart_program;
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (!QProcess::startDetached(program, arguments)) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to start %s again\n", Utf8(program).constData());
  }
  QCoreApplication::quit();
}
