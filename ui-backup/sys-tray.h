// SysTray: the notification-area icon of larkspan-ui, with its menu (main
// app, help, about, exit) whose entries reach the controller's slots. The
// controller sets its mode: 0 wizard (main app disabled), 1 running, 2
// locked (every entry disabled); setMode only stores it, applyMode (or the
// unblock) applies it. The hub's sigBlockUI / sigUnBlockUI grey the menu
// out and back while the services start.
//
// Main thread only. This form holds the operations and signals the
// controller uses; the tray's picture and session notifier come with the
// tray's own work.
#pragma once

#include <QSystemTrayIcon>

class ClientManager;
class QAction;
class QMenu;

class SysTray : public QSystemTrayIcon {
  Q_OBJECT

 public:
  static constexpr int kModeWizard = 0;
  static constexpr int kModeRunning = 1;
  static constexpr int kModeLocked = 2;

  // `manager` receives the menu's requests and outlives the tray. Shows
  // the tray when the desktop has a notification area.
  explicit SysTray(ClientManager* manager);
  ~SysTray() override;

  void setMode(int mode);
  void applyMode();
  int mode() const { return mode_; }
  // Sets the tray picture again.
  void updateIcon();
  // True between slotBlockUI and slotUnBlockUI.
  bool isBlocked() const { return blocked_; }

 public Q_SLOTS:
  void slotBlockUI();
  void slotUnBlockUI();
  void iconActivated(QSystemTrayIcon::ActivationReason reason);
  void updateIconByWTSNotifier();

 Q_SIGNALS:
  // A double-click in mode 1 / in mode 0.
  void sigLaunchPreference();
  void sigRaiseWizard();

 private:
  ClientManager* const client_manager_;  // not owned
  QMenu* menu_;                          // owned (a QMenu takes no tray parent)
  int mode_ = kModeLocked;
  bool blocked_ = false;
  QAction* main_app_action_;             // children of the tray
  QAction* help_action_;
  QAction* about_action_;
  QAction* exit_action_;
};
