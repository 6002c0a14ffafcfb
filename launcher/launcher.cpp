#include "launcher/launcher.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

#include "launcher/extractor.h"
#include "launcher/windows/windows-service.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"

namespace {

constexpr const char* kLog = "launcher_debug";
constexpr int kAppNameRow = 100;        // app_name
constexpr int kPreparedRow = 98;        // desc_lksp_env_preparation_done
constexpr int kPreparingRow = 228;      // desc_lksp_env_preparing
constexpr int kDialogWidth = 400;

}  // namespace

void HandlerThread::run() { exec(); }

ProcessingProgressDialog::ProcessingProgressDialog(const QString& installation_root) : QProgressDialog(nullptr) {
  setFont(QFont("Arial"));
  setWindowTitle(UiStringTable::get(kAppNameRow));
  setWindowIcon(QIcon(installation_root + "/images/ico_72_larkspan.png"));
  setWindowFlags(Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  setRange(0, 100);
  setValue(0);
  setLabelText(UiStringTable::get(kPreparingRow));
  setFixedWidth(kDialogWidth);
  setModal(true);
  setWindowModality(Qt::WindowModal);
  setStyleSheet(" QProgressDialog { background-color: WhiteSmoke; \n  vertical-align: middle } ");
}

Worker::Worker(const LauncherFolders& folders, const QStringList& arguments)
    : service_(std::make_unique<WinService>(folders, arguments)) {
  moveToThread(&thread_);
}

Worker::~Worker() {
  thread_.quit();
  thread_.wait();
}

void Worker::HandleServicce() {
  LK_LOG(Logger::L_DEBUG, kLog, "running\n");
  service_->readVersions();
  if (service_->needUpgrade()) {
    Q_EMIT sigShowMsg();
    if (service_->upgrade() != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to upgrade package\n");
    } else {
      Q_EMIT sigUpdateProgress(100, 100);
      Q_EMIT sigSetLabelText(UiStringTable::get(kPreparedRow));
    }
  } else {
    LK_LOG(Logger::L_DEBUG, kLog, "no need to upgrade\n");
  }
  RemoveAgedAppFolder(service_->folders().base);
  (void)service_->launch();
  LK_LOG(Logger::L_DEBUG, kLog, "done\n");
  Q_EMIT sigServiceDone();
}

Launcher::Launcher(const LauncherFolders& folders, const QStringList& arguments)
    : dialog_(std::make_unique<ProcessingProgressDialog>(folders.installation_root)),
      worker_(std::make_unique<Worker>(folders, arguments)) {
  dialog_->setCancelButton(nullptr);
  dialog_->setAutoReset(false);
  // QProgressDialog shows itself after its minimum duration; this one is
  // shown only when an upgrade runs (ShowMsgBox). reset() stops that timer.
  dialog_->reset();
  dialog_->setValue(0);

  Notify_Adapter* adapter = Notify_Adapter::instance();
  connect(this, &Launcher::sigStart, worker_.get(), &Worker::HandleServicce);
  connect(worker_.get(), &Worker::sigShowMsg, this, &Launcher::ShowMsgBox);
  connect(worker_.get(), &Worker::sigServiceDone, this, &Launcher::LaunchDone);
  connect(worker_.get(), &Worker::sigUpdateProgress, this, &Launcher::UpdateProgress);
  connect(worker_.get(), &Worker::sigSetLabelText, this, &Launcher::SetLabelText);
  connect(adapter, &Notify_Adapter::sigUpdateProgress, this, &Launcher::UpdateProgress);
  connect(adapter, &Notify_Adapter::sigUpdateDialogText, this, &Launcher::SetLabelText);
}

Launcher::~Launcher() = default;

void Launcher::startWorker() { worker_->handlerThread()->start(QThread::InheritPriority); }

void Launcher::UpdateProgress(int total, int steps) {
  if (total <= 0) return;
  const int percent = static_cast<int>(static_cast<long long>(steps) * 100 / total);
  LK_LOG(Logger::L_DEBUG, kLog, "progress %d of %d: %d%%\n", steps, total, percent);
  dialog_->setValue(percent);
}

void Launcher::SetLabelText(QString text) { dialog_->setLabelText(text); }

void Launcher::ShowMsgBox() {
  LK_LOG(Logger::L_DEBUG, kLog, "showing the progress dialog\n");
  dialog_->show();
}

void Launcher::LaunchDone() {
  dialog_->setValue(100);
  dialog_->hide();
  worker_->handlerThread()->quit();
  worker_->handlerThread()->wait();
  QCoreApplication::quit();
}
