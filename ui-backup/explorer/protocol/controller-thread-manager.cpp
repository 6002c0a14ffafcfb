/*
 * Gives a Controller a thread of its own and ends that thread on the hub's quit signal or, at the
 * latest, in the destructor.
 */
#include "ui-backup/explorer/protocol/controller-thread-manager.h"

#include <QThread>

#include "ui-backup/explorer/protocol/controller.h"
#include "ui-backup/global-connecter.h"

ControllerThreadManager::ControllerThreadManager()
    : QObject(nullptr), thread_(new QThread), controller_(new Controller) {
  controller_->moveToThread(thread_);
  connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigQuit, this, &ControllerThreadManager::slotQuit);
}

ControllerThreadManager::~ControllerThreadManager() {
  // The thread must have ended before the deletes, as Qt aborts when a running QThread is
  // destroyed.
  slotQuit();
  delete controller_;
  delete thread_;
}

void ControllerThreadManager::start() { thread_->start(); }

bool ControllerThreadManager::isRunning() const { return thread_->isRunning(); }

void ControllerThreadManager::slotQuit() {
  thread_->quit();
  thread_->wait();
}
