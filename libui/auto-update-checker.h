// AutoUpdateChecker: when larkspan-ui starts the updater program
// (Larkspan.app/bin/larkspan-updater), and its command line. The updater
// asks the update server itself; the checker only passes what the GUI
// knows: the installation and program folders, the kind of installation,
// the system, the client's build, the versions of the stored servers and
// the user's proxy.
//
// Runs: once a day (the first time a minute after start), when the engine
// link learns a server's package version, on F7 of the control center, and
// for the setup wizard (with the updater's dialog, its failure reported
// back). At most one updater runs; a request while it runs is ignored.
//
// Command line, in this order: --root-path INSTALL, --portable-path BASE,
// --identify LarkspanBackup, --os, --arch, --osversion (the platform
// layer's), --installer KIND, --client-version 4421, one --server-version
// per version (the stored ones ascending, then the wizard's), with the
// proxy on --proxy-server, --proxy-port, --proxy-username and
// --proxy-password (always empty there), and for the wizard --show-dialog
// last. The proxy password travels in the child's environment as
// LARKSPAN_PROXY_PASSWORD, which only the user's own processes may read
// (unlike a command line); without the proxy the variable is removed from
// the child's environment. Neither the arguments nor the environment are
// logged.
//
// An exit code of 32 (another updater was running) brings one more run
// after the retry delay, except for the wizard, which gets every non-zero
// code through sigUpgradeClientFailed_StartToWizard (and -1 when the
// updater could not be started at all). After every end the daily timer
// starts afresh.
//
// Main thread only: Qt timers and the process's finished signal. Log lines
// go to "auto_updater".
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "libui/app-folders.h"

class QTimer;

class AutoUpdateChecker : public QObject {
  Q_OBJECT

 public:
  struct Options {
    // The program's folders; an empty base: the running program's.
    AppFolders folders;
    // The installation folder; empty: getProgramFilesPath() +
    // "/Quillmar/LarkspanBackup".
    QString install_folder;
    int first_check_ms = 60000;    // after start
    int daily_ms = 86400000;       // between runs, from the last end
    int retry_ms = 60000;          // after exit code 32
    int start_timeout_ms = 30000;  // for the process to start
  };

  // The client's build number, on the command line.
  static constexpr int kClientBuild = 4421;
  // The updater's code for "another updater was running".
  static constexpr int kAnotherUpdaterRunning = 32;
  // What the wizard is told when the updater did not start.
  static constexpr int kNotStarted = -1;
  // The environment variable that carries the proxy password.
  static constexpr const char* kProxyPasswordVariable = "LARKSPAN_PROXY_PASSWORD";

  AutoUpdateChecker();
  explicit AutoUpdateChecker(Options options);
  // Stops the timers and kills a running updater.
  ~AutoUpdateChecker() override;
  AutoUpdateChecker(const AutoUpdateChecker&) = delete;
  AutoUpdateChecker& operator=(const AutoUpdateChecker&) = delete;

  // Starts the daily timer and arms the first check.
  void start();
  // Stops every timer and kills the updater if it runs.
  void stop();
  // Whether the updater process runs.
  bool isRunning() const;

  // The updater's path: the app folder + "/bin/larkspan-updater".
  QString updaterProgram() const;
  // The installation folder in use (cleaned).
  QString installFolder() const { return install_folder_; }

  // The kind of installation under `install_folder`: "portable" without
  // its INFO file, "unknown" when the file cannot be read as INI, else
  // its "installer" of the group "Package" ("unknown" when missing).
  static QString installationKind(const QString& install_folder);

 public Q_SLOTS:
  void slotPackageUpdate_StartFromClientManager();
  void slotLaunchAutoUpdater_StartFromTimer();
  void slotUpgradeClient_StartFromWizard(long server_build_number);
  void slotAutoUpdaterFinished_StartFromQProcess(int exit_code, QProcess::ExitStatus exit_status);

 Q_SIGNALS:
  // The updater run for the wizard ended normally with a non-zero code, or
  // could not be started (kNotStarted).
  void sigUpgradeClientFailed_StartToWizard(int error_code);

 private:
  void launch(long extra_server_version, bool for_wizard);
  // The arguments for these server versions (in order) and proxy; the
  // password is never among them.
  QStringList arguments(const QList<long>& server_versions, bool for_wizard, bool use_proxy,
                        const QString& proxy_server, quint16 proxy_port, const QString& proxy_user) const;

  const Options options_;
  const AppFolders folders_;
  const QString install_folder_;

  // Children of the checker.
  QTimer* daily_timer_;
  QTimer* first_check_timer_;
  QTimer* retry_timer_;
  QProcess* process_;
  bool for_wizard_ = false;  // of the last start
};
