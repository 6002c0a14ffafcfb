#include "ui-backup/explorer/protocol/protocol-task.h"

#include <QThread>

#include "lib/log.h"
#include "ui-backup/explorer/protocol/protocol-runner.h"

namespace {

constexpr char kLog[] = "default_component";
constexpr int kProgressIntervalMs = 1000;

}  // namespace

ProtocolTask::ProtocolTask(QObject* parent) : QObject(parent), progress_timer_(this), worker_(new QThread) {}

ProtocolTask::~ProtocolTask() {
  // Ending the worker thread runs the deletions of earlier runners still
  // posted there.
  if (worker_->isRunning()) {
    worker_->quit();
    worker_->wait();
  }
  delete runner_;
}

void ProtocolTask::closeSharedChannel() { shared_channel_.Close(); }

void ProtocolTask::setRunner(ProtocolRunner* runner) {
  if (running_) {
    LK_LOG(Logger::L_ERR, kLog, "use already running thread?\n");
    delete runner;
    return;
  }
  delete runner_;
  runner_ = runner;
  runner_->setSharedChannel(&shared_channel_);
  runner_->moveToThread(worker_.get());
  connect(this, &ProtocolTask::sigStartTask, runner_, &ProtocolRunner::slotStartTask, Qt::QueuedConnection);
  connect(this, &ProtocolTask::sigAbortTask, runner_, &ProtocolRunner::slotAbortTask, Qt::DirectConnection);
  connect(runner_, &ProtocolRunner::sigUpdateProgress, this, &ProtocolTask::slotUpdateProgress);
  connect(runner_, &ProtocolRunner::sigJobDone, this, &ProtocolTask::slotTaskDone, Qt::QueuedConnection);
  LK_LOG(Logger::L_DEBUG, kLog, "setRunner done\n");
}

void ProtocolTask::start() {
  if (running_) {
    LK_LOG(Logger::L_ERR, kLog, "use already running thread?\n");
    return;
  }
  if (runner_ == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "use unset object.\n");
    return;
  }
  progress_timer_.setInterval(kProgressIntervalMs);
  connect(&progress_timer_, &QTimer::timeout, runner_, &ProtocolRunner::slotUpdateProgress, Qt::DirectConnection);
  progress_timer_.start();
  // The worker thread carries job after job; it ends with the task.
  if (!worker_->isRunning()) worker_->start(QThread::InheritPriority);
  running_ = true;
  failed_ = false;
  Q_EMIT sigStartTask();
}

void ProtocolTask::abort() {
  if (runner_ != nullptr) Q_EMIT sigAbortTask();
  failed_ = true;
}

void ProtocolTask::slotTaskDone(int rc) {
  progress_timer_.disconnect();
  progress_timer_.stop();
  last_conflict_kept_ = runner_ != nullptr && runner_->conflictKept();
  if (runner_ != nullptr) {
    disconnect(runner_, nullptr, this, nullptr);
    disconnect(this, nullptr, runner_, nullptr);
    // The runner has emitted its end and touches nothing more; it is
    // deleted in its own thread, where it lives.
    runner_->deleteLater();
    runner_ = nullptr;
  }
  running_ = false;
  // A job that ended well despite a late abort has done its work.
  failed_ = rc < 0;
  last_code_ = rc;
  Q_EMIT sigTaskDone();
}

void ProtocolTask::slotUpdateProgress(uint64_t progress, uint64_t total) {
  Q_EMIT sigUpdateProgress(task_id_, progress, total);
}
