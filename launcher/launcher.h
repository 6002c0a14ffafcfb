// The launcher's Qt objects: `Launcher` on the main thread with the progress
// dialog, and `Worker` on a `HandlerThread` of its own, which runs the
// per-user installer once (versions, upgrade, removal of the aged folder,
// start of the GUI). They meet only through queued signals; the extractor's
// progress reaches the dialog through Notify_Adapter (launcher/extractor.h).
//
// Threads: `Launcher` and the dialog live on the main thread; `Worker` and
// its `WinService` on the handler thread, which ends in LaunchDone().
#pragma once

#include <QObject>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

#include "launcher/larkspan-service.h"

class WinService;

// A thread that only runs its event loop.
class HandlerThread : public QThread {
  Q_OBJECT

 protected:
  void run() override;
};

// The dialog shown while the package is unpacked.
class ProcessingProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  // `installation_root`: where "images/ico_72_larkspan.png" lies.
  explicit ProcessingProgressDialog(const QString& installation_root);
};

class Worker : public QObject {
  Q_OBJECT

 public:
  // Makes the installer for `folders` and `arguments` (the launcher's own)
  // and moves itself to its handler thread, which the caller starts.
  Worker(const LauncherFolders& folders, const QStringList& arguments);
  ~Worker() override;

  HandlerThread* handlerThread() { return &thread_; }

 public Q_SLOTS:
  // Runs the installer once; on the handler thread.
  void HandleServicce();

 Q_SIGNALS:
  void sigServiceDone();
  void sigShowMsg();
  void sigUpdateProgress(int total, int steps);
  void sigSetLabelText(QString text);

 private:
  HandlerThread thread_;
  std::unique_ptr<WinService> service_;
};

class Launcher : public QObject {
  Q_OBJECT

 public:
  Launcher(const LauncherFolders& folders, const QStringList& arguments);
  ~Launcher() override;

  // Starts the handler thread (priority inherited).
  void startWorker();
  ProcessingProgressDialog* dialog() { return dialog_.get(); }

 public Q_SLOTS:
  void LaunchDone();
  // The dialog's value: steps * 100 / total.
  void UpdateProgress(int total, int steps);
  void SetLabelText(QString text);
  void ShowMsgBox();

 Q_SIGNALS:
  void sigStart();

 private:
  std::unique_ptr<ProcessingProgressDialog> dialog_;
  // Declared last: destroyed first, so its thread has ended before the
  // dialog goes.
  std::unique_ptr<Worker> worker_;
};
