// ClientManager: the controller of larkspan-ui. main makes exactly one, on
// the Qt main thread, after the UI language is ready and before the
// databases are opened; it is never deleted. It owns the shell's managers
// and long-lived windows (engine manager, notification listener, update
// check, cleaner hook, status updater, tray, control center, restore queue,
// and on demand the wizard, settings window, explorer, help and about),
// wires them to each other and to the hub (GlobalConnecter), runs the data
// upgrades, starts the services in order and stops them in order, and
// answers the tray, the hub, the engine manager and a second program start.
//
// Start order (startServices): Startup shortcut by the user's option, the
// overall status reset, the engine manager's thread, the restore queue's
// thread, the update check, the listener, the status updater; then
// sigBlockUI and the engine start with the listener's port.
// Stop order (stopServices): restore tasks aborted (through the hub), the
// listener stopped, the engine told to quit (when the services ran), the
// update check stopped, the engine manager's thread and then the restore
// queue's thread waited for, the status updater stopped, the events still
// posted to the engine manager discarded. The orderly shutdown runs once
// per process, on the first aboutToQuit.
//
// Threads: everything here runs on the main thread. The engine manager,
// the status updater, the restore queue and the explorer's controller have
// threads of their own; the listener emits from its native thread; the
// data upgrade runs on Qt's global pool. Every connection is automatic.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

#include "gui-data/connection-entry.h"
#include "libui/app-folders.h"
#include "libui/auto-update-checker.h"
#include "libui/daemon-manager.h"

class AboutWindow;
class CleanerChecker;
class ControlCenterDialog;
class ControllerThreadManager;
class GeneralSetting;
class HelpWindow;
class MessageHandler;
class OperationManager;
class RestoreExplorer;
class SingleInstanceLock;
class SysTray;
class UIUpdater;
class Wizard;
class WindowsEventFilter;

class ClientManager : public QObject {
  Q_OBJECT

 public:
  // Where the controller's services run. The defaults are the installed
  // program's; tests give folders under their own tree.
  struct Options {
    // The program's folders; an empty base: the running program's
    // (AppFoldersOfThisProgram).
    AppFolders folders;
    // Where the notification listener's port search begins.
    int first_ui_port = 1024;
    // The engine manager's waits.
    DaemonManager::Timeouts daemon_timeouts;
    // The data upgrade job, run on Qt's global pool; null: the Update of
    // a ClientUpdaterCore on folders.base.
    std::function<int()> upgrade_job;
    // The program a restart starts; empty: this program's file
    // (QCoreApplication::applicationFilePath).
    QString restart_program;
    // The update check's timers and installation folder; its folders are
    // the controller's when left empty.
    AutoUpdateChecker::Options update_check;
    // Whether the explorer's first opening starts the explorer's
    // controller on its thread; false leaves the hub's explorer requests to
    // whatever else answers them (a test's scripted controller).
    bool explorer_controller = true;
  };

  // Overall status code the services start from: backing up, the backup
  // being prepared until the engine reports on its tasks.
  static constexpr int kStartStatus = 4;
  // The protocol version of the GUI's own server requests.
  static constexpr int kProtocolVersion = 70;
  // The first server build whose explorer the GUI supports.
  static constexpr long kFirstExplorerBuild = 4300;

  // Needs the QApplication. Creates the managers, the tray (shown) and the
  // control center (hidden); starts no thread.
  ClientManager();
  explicit ClientManager(Options options);
  ~ClientManager() override;
  ClientManager(const ClientManager&) = delete;
  ClientManager& operator=(const ClientManager&) = delete;

  // Runs the data upgrade job while the main event loop goes on; the tray
  // is locked (mode 2) meanwhile and stays so. The job's result (negative:
  // failed).
  int runDataUpgrade();
  // A new wizard (unless one is visible), the tray in wizard mode, the
  // services marked as not running.
  void showWizard();
  // Starts the services (see the opening comment); `by_wizard` goes to
  // the engine manager.
  void startServices(bool by_wizard);
  // Records whether the services run; true also sets the tray's mode to
  // running, applied when the engine link unblocks the menu.
  void setStarted(bool started);
  bool isStarted() const { return services_started_; }
  // The shutdown when start-up is abandoned before any service started:
  // waits for the engine manager's thread, discards its events, stops the
  // update check, closes the databases, hides the tray and quits.
  void postTerminate();
  void updateTrayIcon();
  // Not owned; outlives the controller (main's object). May be null.
  void setSingleApplication(SingleInstanceLock* single_application);

  // The objects the controller owns (null when not made yet).
  DaemonManager* daemonManager() const { return daemon_manager_; }
  MessageHandler* messageHandler() const { return message_handler_; }
  SysTray* sysTray() const { return sys_tray_; }
  UIUpdater* uiUpdater() const { return ui_updater_; }
  AutoUpdateChecker* autoUpdateChecker() const { return auto_update_checker_; }
  ControlCenterDialog* controlCenter() const { return control_center_; }
  OperationManager* operationManager() const { return operation_manager_; }
  Wizard* wizard() const { return wizard_; }
  GeneralSetting* settingWindow() const { return setting_window_; }
  RestoreExplorer* restoreExplorer() const { return restore_explorer_; }
  HelpWindow* helpWindow() const { return help_window_; }
  AboutWindow* aboutWindow() const { return about_window_; }
  const AppFolders& folders() const { return folders_; }
  // True while (and after) the orderly shutdown runs in this process.
  static bool isTerminating();
  // Registers the queued types of the controller's and the hub's signals
  // (the constructor does it first thing). Any thread.
  static void registerQueuedTypes();

 public Q_SLOTS:
  void slotShowExplorer();
  void slotHandleMessage_StartFromMainApp(QString qs);
  void slotTerminate_StartFromMainApp();
  void slotShowErrorDialog_StartFromDaemonManager();
  void slotPackageVersionCheck_StartFromDaemonManager();
  void slotUnlinkConnection_FinishFromDaemonManager(bool is_all_unlink);
  void slotShowHelp_StartFromTray();
  void slotShowAbout_StartFromTray();
  void slotShowPreference_StartFromTray();
  void slotRaiseWizard_StartFromTray();
  void slotShowGeneralPreference_StartFromWizard(int page);
  void slotShowProxyPage();
  void slotPauseConnection();
  void slotResumeConnection();
  void slotSyncRuleChanged();
  void slotUnlinkClient();
  void slotClearWaitingActivities();
  void slotUpdateTray();
  void slotRestartApp();

 Q_SIGNALS:
  void sigBlockUI();
  void sigShowExplorerBtn(bool show);
  void sigStartService_StartToDaemonManager(bool by_wizard, int ui_port);
  void sigAbortAllOperationTask();
  void sigQuitDaemon_StartToDaemonManager();
  void sigPackageUpdate_StartToAutoUpdateChecker();
  void sigUnlinkConnection_StartToDaemonManager(quint64 conn_id);
  void sigUpdateSystemStatus();
  void sigReloadSession(quint64 session_id);
  void sigUnlinkSuccess();

 private:
  void connectManagers();
  void connectHub();
  // Pause (0) or resume (1) every task, then the status chain.
  void setAllPauseStates(int state);
  // The task's filter becomes the user's rules plus its own excluded
  // folders; -1 (logged) when a filter could not be loaded or written.
  int rewriteTaskFilter(quint64 session_id);
  // The settings window for the proxy page (wizard false) or a wizard page.
  void showSettingWindow(bool for_wizard, int page);
  bool isExplorerSupported();
  void finishUnlink();
  void closeWindows();
  void stopServices();
  void showErrorMessage();

  const AppFolders folders_;
  const Options options_;

  // Owned; made by the constructor and kept for the life of the process.
  DaemonManager* daemon_manager_ = nullptr;  // lives on its own thread
  MessageHandler* message_handler_ = nullptr;
  AutoUpdateChecker* auto_update_checker_ = nullptr;
  CleanerChecker* cleaner_checker_ = nullptr;
  UIUpdater* ui_updater_ = nullptr;
  SysTray* sys_tray_ = nullptr;
  ControlCenterDialog* control_center_ = nullptr;
  OperationManager* operation_manager_ = nullptr;
  WindowsEventFilter* event_filter_ = nullptr;

  // Owned; made on demand.
  Wizard* wizard_ = nullptr;
  GeneralSetting* setting_window_ = nullptr;
  AboutWindow* about_window_ = nullptr;
  HelpWindow* help_window_ = nullptr;
  RestoreExplorer* restore_explorer_ = nullptr;
  ControllerThreadManager* controller_thread_manager_ = nullptr;

  SingleInstanceLock* single_application_ = nullptr;  // not owned
  bool services_started_ = true;
};
