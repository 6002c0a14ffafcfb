#include "client/windows/run-loop.h"

#include <vector>

#include "client/windows/umount-notifyer.h"
#include "lib/log.h"
#include "lib/platform/volume.h"

namespace {

constexpr const char* kLog = "runloop_debug";

}  // namespace

WinRunLoop::WinRunLoop(WinUmountNotifyer* notifyer)
    : notifyer_(notifyer != nullptr ? notifyer : WinUmountNotifyer::GetInstance()) {}

int WinRunLoop::InitWindowClass(const ustring& class_name, const ustring& app_name) {
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_class_name = class_name;
    m_app_name = app_name;
  }
  const int rc = watch_.Open();
  if (rc != 0 && rc != -EBUSY) {
    LK_LOG(Logger::L_ERR, kLog, "RegisterClassEx Failed, [%d]\n", -rc);
    return TASK_ERR_FAILED;
  }
  return 0;
}

int WinRunLoop::UnregisterWindowClass() {
  watch_.Close();
  // A stop that ended this run is used up; the next run starts afresh.
  watch_.ClearStop();
  return 0;
}

bool WinRunLoop::ReadMounts(std::set<std::string>* out) {
  std::vector<std::string> points;
  if (platform::ListMountPoints(&points) != 0) return false;
  out->clear();
  out->insert(points.begin(), points.end());
  return true;
}

int WinRunLoop::RunLoopRun(const std::function<bool()>& should_stop) {
  std::set<std::string> before;
  if (!ReadMounts(&before)) {
    LK_LOG(Logger::L_ERR, kLog, "WinRunLoop: CreateWindowEx Failed(%d)\n", errno);
    return TASK_ERR_FAILED;
  }
  for (;;) {
    if (should_stop && should_stop()) break;
    const int rc = watch_.Wait(-1);
    if (rc == -ECANCELED) {
      // Stop sets the task's state before it raises the word, so a word
      // without the state is left over from a stop before this run.
      if (!should_stop || should_stop()) break;
      watch_.ClearStop();
      continue;
    }
    if (rc < 0) {
      LK_LOG(Logger::L_ERR, kLog, "WinRunLoop: wait for the mount table failed (%d)\n", -rc);
      break;
    }
    if (rc == 0) continue;
    std::set<std::string> after;
    if (!ReadMounts(&after)) continue;  // read again at the next change
    LK_LOG(Logger::L_DEBUG, kLog, "WinProcCallback: WM_DEVICECHANGE\n");
    std::vector<ustring> vanished;
    for (const std::string& point : before)
      if (after.count(point) == 0) vanished.emplace_back(point);
    before.swap(after);
    if (vanished.empty()) continue;
    LK_LOG(Logger::L_ERR, kLog, "WinProcCallback: DBT_DEVICEREMOVECOMPLETE\n");
    (void)notifyer_->NotifyUnmount(vanished);
  }
  LK_LOG(Logger::L_DEBUG, kLog, "WinProcCallback: WM_DESTROY\n");
  return 0;
}

void WinRunLoop::RunLoopStop() { watch_.RequestStop(); }
