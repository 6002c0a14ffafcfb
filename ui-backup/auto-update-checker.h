// AutoUpdateChecker: the daily update check of larkspan-ui. start arms the
// daily timer and the first check; stop ends the timer (and a running
// updater). This form keeps the operations, slots and signal the controller
// and the wizard connect; a launch is only counted and logged, no updater
// program is started.
//
// Main thread only.
#pragma once

#include <QObject>

class QTimer;

class AutoUpdateChecker : public QObject {
  Q_OBJECT

 public:
  AutoUpdateChecker();
  ~AutoUpdateChecker() override;

  void start();
  void stop();
  bool isStarted() const { return started_; }
  // Launches asked for since construction.
  int launchCount() const { return launches_; }

 public Q_SLOTS:
  void slotPackageUpdate_StartFromClientManager();
  void slotLaunchAutoUpdater_StartFromTimer();
  void slotUpgradeClient_StartFromWizard(long server_build_number);

 Q_SIGNALS:
  void sigUpgradeClientFailed_StartToWizard(int error_code);

 private:
  void launch(long server_build_number, bool for_wizard);

  QTimer* daily_timer_;  // child
  bool started_ = false;
  int launches_ = 0;
};
