// DetectorVol: the engine task that notices when a volume holding a backup
// task's folder goes away and reports it for every task on it (the
// notifier's table). Started second at "link"; pause and resume do not
// touch its loop, so removals are reported while the engine is paused.
//
// Thread contract: AddWatch, RemoveWatch and Stop come from the command
// thread; the loop runs on the task's own thread. A Stop that comes before
// the thread has started its wait still ends it.
#pragma once

#include <cstdint>

#include "client/task.h"
#include "client/windows/run-loop.h"
#include "lib/ustring/ustring.h"

class WinUmountNotifyer;

class DetectorVol : public Task {
 public:
  // `notifyer` must outlive the task; null means the process-wide one.
  explicit DetectorVol(WinUmountNotifyer* notifyer = nullptr);
  ~DetectorVol() override = default;

  // Registers the task's folder with the notifier. Always 0.
  int AddWatch(const ustring& path, uint64_t sess_id);
  void RemoveWatch(uint64_t sess_id);

  // Ends the loop, then Task::Stop; returns the latter's result.
  [[nodiscard]] int Stop() override;

 protected:
  void DoTask() override;

 private:
  WinUmountNotifyer* const notifyer_;
  WinRunLoop m_run_loop;
};
