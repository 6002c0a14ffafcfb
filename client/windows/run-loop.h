// WinRunLoop: the volume watcher's loop. On this platform there is no
// device broadcast to a hidden window; the loop waits for the mount table
// to change (lib/platform/mount-watch.h), reads it afresh, and hands every
// mount point that is no longer listed to WinUmountNotifyer. The class and
// method names are those of the window-based form, so the watcher and its
// log lines read the same on every platform.
//
// Thread contract: InitWindowClass, RunLoopRun and UnregisterWindowClass
// run on the watcher's own thread; RunLoopStop may be called from any
// thread at any time, also before RunLoopRun has begun, and still ends
// the loop (the stop is kept until InitWindowClass of the next run).
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "client/task.h"
#include "lib/platform/mount-watch.h"
#include "lib/ustring/ustring.h"

class WinUmountNotifyer;

class WinRunLoop {
 public:
  // `notifyer` must outlive the loop; null means the process-wide one.
  explicit WinRunLoop(WinUmountNotifyer* notifyer = nullptr);
  WinRunLoop(const WinRunLoop&) = delete;
  WinRunLoop& operator=(const WinRunLoop&) = delete;

  // Keeps the names and opens the mount table. 0, or TASK_ERR_FAILED on
  // failure.
  [[nodiscard]] int InitWindowClass(const ustring& class_name, const ustring& app_name);
  // Closes the mount table. 0.
  int UnregisterWindowClass();
  // Reads the table, then waits for changes until RunLoopStop or until
  // `should_stop` answers true (asked before every wait). 0 at its end,
  // TASK_ERR_FAILED when the table cannot be read at the start.
  [[nodiscard]] int RunLoopRun(const std::function<bool()>& should_stop);
  // Asks the loop to end; kept when no loop runs yet.
  void RunLoopStop();

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  // The mount points of the table as a set; false when it cannot be read.
  static bool ReadMounts(std::set<std::string>* out);

  WinUmountNotifyer* const notifyer_;
  std::mutex m_mutex;              // guards the names
  ustring m_class_name;
  ustring m_app_name;
  platform::MountTableWatch watch_;  // its stop word is thread-safe
};
