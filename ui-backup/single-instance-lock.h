// What the controller needs of the program's single-instance object: the
// release of the lock that marks this process as the running instance, so
// that a program the controller starts (the restart) comes up as a first
// instance. The single-instance application class implements it; main
// hands that object to ClientManager::setSingleApplication.
#pragma once

class SingleInstanceLock {
 public:
  virtual ~SingleInstanceLock() = default;
  // Main thread. Unlocks the lock file that marks the running instance;
  // afterwards another start no longer finds this one running.
  virtual void releaseLock() = 0;
};
