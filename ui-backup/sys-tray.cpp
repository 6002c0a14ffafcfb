#include "ui-backup/sys-tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"

SysTray::SysTray(ClientManager* manager) : QSystemTrayIcon(nullptr), client_manager_(manager), menu_(new QMenu) {
  main_app_action_ = new QAction(QStringLiteral("Main app"), this);
  help_action_ = new QAction(QStringLiteral("Help"), this);
  about_action_ = new QAction(QStringLiteral("About"), this);
  exit_action_ = new QAction(QStringLiteral("Exit"), this);
  menu_->addAction(main_app_action_);
  menu_->addAction(help_action_);
  menu_->addAction(about_action_);
  menu_->addAction(exit_action_);
  connect(main_app_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowPreference_StartFromTray);
  connect(help_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowHelp_StartFromTray);
  connect(about_action_, &QAction::triggered, client_manager_, &ClientManager::slotShowAbout_StartFromTray);
  connect(exit_action_, &QAction::triggered, qApp, &QCoreApplication::quit);
  connect(this, &QSystemTrayIcon::activated, this, &SysTray::iconActivated);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(hub, &GlobalConnecter::sigBlockUI, this, &SysTray::slotBlockUI);
  connect(hub, &GlobalConnecter::sigUnBlockUI, this, &SysTray::slotUnBlockUI);
  connect(hub, &GlobalConnecter::sigWTSConsoleConnect, this, &SysTray::updateIconByWTSNotifier);
  setContextMenu(menu_);
  setToolTip(QStringLiteral("Larkspan Backup"));
  updateIcon();
  if (QSystemTrayIcon::isSystemTrayAvailable()) show();
}

SysTray::~SysTray() { delete menu_; }

void SysTray::setMode(int mode) { mode_ = mode; }

void SysTray::applyMode() {
  const bool running = mode_ == kModeRunning;
  const bool locked = mode_ == kModeLocked;
  main_app_action_->setEnabled(running);
  help_action_->setEnabled(!locked);
  about_action_->setEnabled(!locked);
  exit_action_->setEnabled(!locked);
}

void SysTray::updateIcon() {
  QPixmap picture(16, 16);
  picture.fill(QColor(0x2e, 0x7d, 0x32));
  setIcon(QIcon(picture));
}

void SysTray::slotBlockUI() {
  blocked_ = true;
  for (QAction* action : menu_->actions()) action->setEnabled(false);
}

void SysTray::slotUnBlockUI() {
  blocked_ = false;
  for (QAction* action : menu_->actions()) action->setEnabled(true);
  applyMode();
}

void SysTray::iconActivated(QSystemTrayIcon::ActivationReason reason) {
  if (reason != QSystemTrayIcon::DoubleClick) return;
  if (mode_ == kModeRunning) Q_EMIT sigLaunchPreference();
  else if (mode_ == kModeWizard) Q_EMIT sigRaiseWizard();
}

void SysTray::updateIconByWTSNotifier() { updateIcon(); }
