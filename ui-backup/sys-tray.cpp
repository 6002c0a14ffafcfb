/*
 * Runs the tray icon: menu entries, picture, tool tip and the reaction to clicks. The stored mode
 * links the parts: setMode writes it, applyMode turns it into enabled entries, and iconActivated
 * reads it directly, so a double-click follows a new mode before applyMode has run. Hub signals
 * drive the rest: block and unblock switch the entries, and a console reconnect loads the picture
 * again.
 */
#include "ui-backup/sys-tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMenu>

#include "component/ui-resource-manager.h"
#include "gui-data/general-options.h"
#include "lib/platform/console-session.h"
#include "lib/platform/status-notifier.h"
#include "lib/protocol/protocol-builder.h"
#include "libui/app-folders.h"
#include "libui/system-setting.h"
#include "libui/ui-string-table.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"

namespace {

// Rows of the text table.
constexpr int kTextTrayExit = 70;
constexpr int kTextTrayMainApp = 72;
constexpr int kTextAppName = 100;
constexpr int kTextTrayAbout = 155;
constexpr int kTextTrayHelp = 278;
// The menu's own pictures where the theme has none: question, information.
constexpr int kHelpPicture = 31;
constexpr int kAboutPicture = 17;

}  // namespace

// The host check runs once, before buildMenu shows the icon; a host that registers later does not
// change how a Trigger is read.
SysTray::SysTray(ClientManager* manager) : QSystemTrayIcon(nullptr), client_manager_(manager) {
  // Qt picks the tray's protocol the same way when the icon is first shown.
  trigger_is_double_click_ = platform::StatusNotifierHostRegistered();
  buildMenu();
  session_notifier_ = new platform::ConsoleSessionWatch;
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(session_notifier_, &platform::ConsoleSessionWatch::consoleConnected, hub,
          &GlobalConnecter::sigWTSConsoleConnect);
  // Listening to the hub rather than to the watch means the picture is reloaded whoever emits the
  // signal.
  connect(hub, &GlobalConnecter::sigWTSConsoleConnect, this, &SysTray::updateIconByWTSNotifier);
}

SysTray::~SysTray() {
  // The menu goes before its actions, which are the tray's children and are deleted only by the
  // QObject base destructor after this body.
  delete session_notifier_;
  delete menu_;
}

void SysTray::buildMenu() {
  mode_ = kModeLocked;  // stored, not applied: the entries start enabled
  main_app_action_ = new QAction(UiStringTable::get(kTextTrayMainApp), this);
  help_action_ = new QAction(UiStringTable::get(kTextTrayHelp), this);
  about_action_ = new QAction(UiStringTable::get(kTextTrayAbout), this);
  exit_action_ = new QAction(UiStringTable::get(kTextTrayExit), this);
  menu_ = new QMenu;
  // The entries' icons: the desktop theme's where it has them, else ours.
  UIResourceManager* look = UIResourceManager::getInstance();
  auto themed = [](const char* name, const QPixmap& ours) {
    const QIcon icon = UIResourceManager::themeIcon(QString::fromLatin1(name));
    return icon.isNull() ? QIcon(ours) : icon;
  };
  main_app_action_->setIcon(look->getApplicationIcon());
  help_action_->setIcon(themed("help-browser", look->getPixmap(kHelpPicture)));
  about_action_->setIcon(themed("help-about", look->getPixmap(kAboutPicture)));
  exit_action_->setIcon(themed("application-exit", look->getPicture(kExitPictureFile)));
  menu_->addAction(main_app_action_);
  menu_->addAction(help_action_);
  menu_->addAction(about_action_);
  menu_->addAction(exit_action_);
  connect(main_app_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowPreference_StartFromTray);
  connect(help_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowHelp_StartFromTray);
  connect(about_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowAbout_StartFromTray);
  connect(exit_action_, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);
  // Qt does not take ownership of the menu here, hence the delete in the destructor.
  setContextMenu(menu_);
  updateIcon();

  // Field width 0 means no padding: 4, 2, 8 and 4421 give " 4.2.8-4421", whose leading space parts
  // it from the name.
  const QString version = QString(" %1.%2.%3-%4")
                              .arg(kAgentVersionMajor, 0, 10, QChar(' '))
                              .arg(kAgentVersionMinor, 0, 10, QChar(' '))
                              .arg(kAgentVersionMini, 0, 10, QChar(' '))
                              .arg(kAgentVersionBuild, 0, 10, QChar(' '));
  setToolTip(UiStringTable::get(kTextAppName) + version);

  // sigLaunchPreference and sigRaiseWizard: the controller connects them
  // to its slots itself (a second connection here would open twice).
  connect(this, &QSystemTrayIcon::activated, this, &SysTray::iconActivated);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(hub, &GlobalConnecter::sigBlockUI, this, &SysTray::slotBlockUI);
  connect(hub, &GlobalConnecter::sigUnBlockUI, this, &SysTray::slotUnBlockUI);
  setVisible(true);
}

// Leaves the entries alone so that a mode can change during a block: after block and setMode(1)
// all four stay disabled until the unblock.
void SysTray::setMode(int mode) { mode_ = mode; }

// Does not consult blocked_: called during a block in mode 0, it enables help, about and exit
// again. To keep a block, call setMode alone.
void SysTray::applyMode() {
  switch (mode_) {
    case kModeWizard:
      main_app_action_->setEnabled(false);
      help_action_->setEnabled(true);
      about_action_->setEnabled(true);
      exit_action_->setEnabled(true);
      break;
    case kModeRunning:
    case kModeLocked:
      for (QAction* action : {main_app_action_, help_action_, about_action_, exit_action_}) {
        action->setEnabled(mode_ == kModeRunning);
      }
      break;
    default:
      break;  // an unknown mode changes nothing
  }
}

QString SysTray::picturePath(const QString& app_folder, bool black_white) {
  return app_folder + "/images/tray/" + (black_white ? "win-linux-black/" : "normal/") + "normal.png";
}

// Reads the option on each call, so a changed use_black_white_icon shows at the next one.
void SysTray::updateIcon() {
  GeneralOptions options;
  SystemSetting::getGeneralOptions(&options);
  // A missing file gives a null icon: no picture, nothing logged.
  setIcon(QIcon(picturePath(AppFoldersOfThisProgram().app, options.use_black_white_icon)));
}

void SysTray::slotBlockUI() {
  blocked_ = true;
  for (QAction* action : menu_->actions()) action->setEnabled(false);
}

void SysTray::slotUnBlockUI() {
  blocked_ = false;
  // Enabling everything first matters for an unknown mode: with mode 7 applyMode changes nothing,
  // and the entries would otherwise stay disabled.
  for (QAction* action : menu_->actions()) action->setEnabled(true);
  applyMode();
}

void SysTray::iconActivated(QSystemTrayIcon::ActivationReason reason) {
  const bool double_click =
      reason == QSystemTrayIcon::DoubleClick || (trigger_is_double_click_ && reason == QSystemTrayIcon::Trigger);
  if (!double_click) return;
  // Neither blocked_ nor the entries' states count here: in mode 1 a double-click emits even
  // during a block. Mode 2 and unknown modes emit nothing.
  if (mode_ == kModeRunning) {
    Q_EMIT sigLaunchPreference();
  } else if (mode_ == kModeWizard) {
    Q_EMIT sigRaiseWizard();
  }
}

void SysTray::updateIconByWTSNotifier() { updateIcon(); }
