// SysTray: the notification-area icon of larkspan-ui, the program's
// presence while it runs: one picture (colour, or black and white by the
// general option use_black_white_icon), the tool tip "<app_name> 4.2.8-4421"
// and a menu of four entries (main app, help, about, exit) whose requests
// go to the controller's slots; Exit quits the application. A double-click
// opens the control center in mode 1 and raises the wizard in mode 0.
//
// Modes: 0 wizard (main app disabled), 1 running (all enabled), 2 locked
// (all disabled). Construction leaves mode 2 stored but not applied: all
// four entries enabled, a double-click does nothing. setMode only stores;
// applyMode and slotUnBlockUI apply. The hub's sigBlockUI disables every
// entry until its sigUnBlockUI, which enables them and applies the mode.
//
// Pictures: <Larkspan.app>/images/tray/normal/normal.png, or
// .../win-linux-black/normal.png, Larkspan.app lying two levels above the
// program's folder; a missing file shows no picture and is no error.
//
// Through a StatusNotifierItem host (lib/platform/status-notifier.h) Qt
// reports a click as Trigger and never as DoubleClick; there a Trigger
// counts as the double click. Under an XEmbed area (trayer, for instance)
// only a real double click does.
//
// The tray owns the console-reconnect hook (lib/platform/console-session.h):
// a reconnection goes to the hub's sigWTSConsoleConnect, whose relay sets
// the picture again.
//
// GUI thread only. The controller makes it once and keeps it to the end.
#pragma once

#include <QString>
#include <QSystemTrayIcon>

class ClientManager;
class QAction;
class QMenu;

namespace platform {
class ConsoleSessionWatch;
}

class SysTray : public QSystemTrayIcon {
  Q_OBJECT

 public:
  static constexpr int kModeWizard = 0;
  static constexpr int kModeRunning = 1;
  static constexpr int kModeLocked = 2;

  // Builds the tray and shows it. `manager` receives the menu's requests
  // and outlives the tray.
  explicit SysTray(ClientManager* manager);
  // Deletes the menu and the reconnect hook.
  ~SysTray() override;
  SysTray(const SysTray&) = delete;
  SysTray& operator=(const SysTray&) = delete;

  void setMode(int mode);
  void applyMode();
  int mode() const { return mode_; }
  // Loads the picture from disk again and sets it.
  void updateIcon();
  // True between slotBlockUI and slotUnBlockUI.
  bool isBlocked() const { return blocked_; }

  // The picture file under the app folder `app_folder` (Larkspan.app).
  static QString picturePath(const QString& app_folder, bool black_white);
  // The menu (tests and the screenshots read it).
  QMenu* menu() const { return menu_; }
  // The reconnect hook (tests pull its trigger).
  platform::ConsoleSessionWatch* sessionNotifier() const { return session_notifier_; }
  // Whether a single click counts as the double click (a StatusNotifierItem
  // host was found at construction).
  bool takesTriggerAsDoubleClick() const { return trigger_is_double_click_; }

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
  void buildMenu();

  ClientManager* const client_manager_;  // not owned
  QMenu* menu_ = nullptr;                // owned (a QMenu takes no tray parent)
  int mode_ = kModeLocked;
  bool blocked_ = false;
  bool trigger_is_double_click_ = false;  // fixed at construction
  QAction* main_app_action_ = nullptr;    // children of the tray
  QAction* help_action_ = nullptr;
  QAction* about_action_ = nullptr;
  QAction* exit_action_ = nullptr;
  platform::ConsoleSessionWatch* session_notifier_ = nullptr;  // owned
};
