#include "ui-backup/ui-updater.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "ui-backup/global-connecter.h"

UIUpdater::UIUpdater(ClientManager* manager) : QObject(nullptr), client_manager_(manager), thread_(new QThread) {
  moveToThread(thread_);
}

UIUpdater::~UIUpdater() {
  stop();
  delete thread_;
}

int UIUpdater::start() {
  if (thread_->isRunning()) return 0;
  thread_->start();
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &UIUpdater::sigUpdateRecentActivities, hub, &GlobalConnecter::sigUpdateRecentActivities);
  connect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &UIUpdater::updateAllStatus);
  connect(hub, &GlobalConnecter::sigRemoveFromQueue, this, &UIUpdater::slotRemoveFromQueue);
  return 0;
}

void UIUpdater::stop() {
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  disconnect(this, &UIUpdater::sigUpdateRecentActivities, hub, &GlobalConnecter::sigUpdateRecentActivities);
  disconnect(hub, &GlobalConnecter::sigUpdateSystemStatus, this, &UIUpdater::updateAllStatus);
  disconnect(hub, &GlobalConnecter::sigRemoveFromQueue, this, &UIUpdater::slotRemoveFromQueue);
  if (!thread_->isRunning()) return;
  thread_->quit();
  thread_->wait();
}

bool UIUpdater::isRunning() const { return thread_->isRunning(); }

void UIUpdater::clearWaitingActivities() {
  cat::LockGuard lock(list_mu_);
  waiting_paths_.clear();
  locked_paths_.clear();
}

void UIUpdater::clearAll() {
  cat::LockGuard lock(list_mu_);
  waiting_paths_.clear();
  locked_paths_.clear();
  recent_paths_.clear();
}

int UIUpdater::passCount() const {
  cat::LockGuard lock(list_mu_);
  return passes_;
}

void UIUpdater::updateAllStatus() {
  QVector<FileEventItem> events;
  {
    cat::LockGuard lock(list_mu_);
    ++passes_;
  }
  Q_EMIT sigUpdateRecentActivities(events);
}

void UIUpdater::slotRemoveFromQueue(QVector<SessionInfo>) {}
