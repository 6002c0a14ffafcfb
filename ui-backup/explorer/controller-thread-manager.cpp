/*
 * Builds a Controller, hands it to its own thread and stops that thread before either object is
 * deleted.
 */
#include "ui-backup/explorer/controller-thread-manager.h"

#include <QThread>

#include "ui-backup/explorer/controller.h"
#include "ui-backup/global-connecter.h"

ControllerThreadManager::ControllerThreadManager(BHManager* registry)
    : QObject(nullptr), thread_(new QThread), controller_(new Controller(registry)) {
  // Possible because the controller has no parent; its queued slots run on thread_ once start()
  // has been called.
  controller_->moveToThread(thread_);
  connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigQuit, this, &ControllerThreadManager::slotQuit);
}

ControllerThreadManager::~ControllerThreadManager() {
  slotQuit();
  // The thread has ended by now, so no slot can still be running on the controller.
  delete controller_;
  delete thread_;
}

void ControllerThreadManager::start() { thread_->start(QThread::InheritPriority); }

bool ControllerThreadManager::isRunning() const { return thread_->isRunning(); }

void ControllerThreadManager::slotQuit() {
  if (!thread_->isRunning()) return;
  thread_->quit();
  thread_->wait();
}
