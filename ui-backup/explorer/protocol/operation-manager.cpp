#include "ui-backup/explorer/protocol/operation-manager.h"

#include <QCoreApplication>
#include <QThread>

#include "ui-backup/global-connecter.h"

OperationManager::OperationManager() : QObject(nullptr), thread_(new QThread) {
  moveToThread(thread_);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &OperationManager::sigAddWatch, hub, &GlobalConnecter::sigAddWatch);
  connect(this, &OperationManager::sigRemoveWatch, hub, &GlobalConnecter::sigRemoveWatch);
  connect(this, &OperationManager::sigUpdateProgress, hub, &GlobalConnecter::sigUpdateProgress);
  connect(this, &OperationManager::sigTaskDone, hub, &GlobalConnecter::sigTaskDone);
  connect(this, &OperationManager::sigAddNewTask, hub, &GlobalConnecter::sigAddNewTask);
  connect(this, &OperationManager::sigStartWaitingTask, hub, &GlobalConnecter::sigStartWaitingTask);
  connect(hub, &GlobalConnecter::sigAbortAllOperationTask, this, &OperationManager::slotAbortAllTask);
}

OperationManager::~OperationManager() {
  thread_->quit();
  thread_->wait();
  delete thread_;
}

void OperationManager::start() {
  if (thread_->isRunning()) return;
  // Requests posted while the thread stood still (an abort of a shutdown
  // that found it stopped) belong to the run that ended.
  QCoreApplication::removePostedEvents(this);
  thread_->start();
}

void OperationManager::wait() { thread_->wait(); }

bool OperationManager::isRunning() const { return thread_->isRunning(); }

void OperationManager::abortAllTasks() {
  // The tasks belong to the manager's thread: the abort runs there, after
  // whatever that thread is doing now.
  QMetaObject::invokeMethod(this, "abortTasksOnThread", Qt::QueuedConnection);
}

void OperationManager::abortTasksOnThread() { aborts_.fetch_add(1, std::memory_order_relaxed); }

void OperationManager::slotAbortAllTask() {
  abortTasksOnThread();
  thread()->quit();
}
