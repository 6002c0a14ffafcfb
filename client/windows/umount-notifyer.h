// WinUmountNotifyer: the process-wide table of which backup task watches
// which folder, for the volume watcher, and the report to larkspan-ui when
// volumes holding watched folders go away.
//
// A task is on a volume when its folder is the volume's mount point or lies
// below it at a component boundary ("/mnt/a/x" is on "/mnt/a", "/mnt/ab"
// is not). Every task on a vanished volume gets one error report with
// ERR_WATCH_VOL_UMOUNT (-30) and connection id 0; tasks elsewhere get none.
//
// The report goes through a reporter function: by default the GUI's
// "error" record (UI_IPC::ReportSessionErrorToUI), which carries "session_id",
// "error_type" -30, "sess_id" and "conn_id" 0. Thread-safe: m_mutex guards the table; the reporter is
// called without it, so a slow GUI never holds up AddWatch or RemoveWatch
// on the command thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "lib/ustring/ustring.h"

class WinUmountNotifyer {
 public:
  // Hears one report: connection id (0), task id, engine error code.
  using Reporter = std::function<void(uint64_t conn_id, uint64_t sess_id, int error)>;

  static WinUmountNotifyer* GetInstance();

  WinUmountNotifyer();
  WinUmountNotifyer(const WinUmountNotifyer&) = delete;
  WinUmountNotifyer& operator=(const WinUmountNotifyer&) = delete;

  // Sets the task's folder, replacing an earlier one. Always 0.
  int AddWatch(const ustring& path, uint64_t sess_id);
  // Forgets the task; nothing for an unknown one.
  void RemoveWatch(uint64_t sess_id);

  // Reports, in ascending task id, every task on one of the given mount
  // points, once each even when nested mount points vanished together.
  // Returns how many reports were made.
  int NotifyUnmount(const std::vector<ustring>& mount_points);
  int NotifyUnmount(const ustring& mount_point) { return NotifyUnmount(std::vector<ustring>{mount_point}); }

  // Replaces the reporter; an empty one restores the default.
  void SetReporter(Reporter reporter);

  // True when `path` is `mount_point` or lies below it at a component
  // boundary.
  static bool IsOnVolume(const ustring& path, const ustring& mount_point);

  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }

 private:
  std::mutex m_mutex;                  // guards the two below
  std::map<uint64_t, ustring> index;   // task id -> watched folder
  Reporter reporter_;
};
