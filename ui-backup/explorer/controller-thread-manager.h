// ControllerThreadManager: makes the explorer's Controller and the thread
// it runs on. The controller starts it when the explorer first opens and
// connects the application's aboutToQuit to the hub's sigQuit, which ends
// the thread (slotQuit).
//
// Threads: made, started and deleted on the main thread; slotQuit runs
// there too.
#pragma once

#include <QObject>

class BHManager;
class Controller;
class QThread;

class ControllerThreadManager : public QObject {
  Q_OBJECT

 public:
  // `registry`: the controller's connections and tasks (null:
  // BHManager::getInstance()); it outlives the manager.
  explicit ControllerThreadManager(BHManager* registry = nullptr);
  // slotQuit, then deletes the controller.
  ~ControllerThreadManager() override;

  void start();
  bool isRunning() const;
  Controller* controller() const { return controller_; }

 public Q_SLOTS:
  // Ends the controller's thread after the request it handles and waits
  // for it; requests still queued are dropped. Nothing when not running.
  void slotQuit();

 private:
  QThread* thread_;         // owned
  Controller* controller_;  // owned; lives on thread_
};
