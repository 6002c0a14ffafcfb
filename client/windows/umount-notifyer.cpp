#include "client/windows/umount-notifyer.h"

#include "client/core/ui-ipc.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "umount_notifyer_debug";

// The GUI's "error" record: {"notify": "error", "session_id", "error_type",
// "sess_id", "conn_id"}. A GUI that is not there is logged by the sender.
void ReportToGui(uint64_t conn_id, uint64_t sess_id, int error) {
  (void)UI_IPC::ReportSessionErrorToUI(conn_id, sess_id, error, nullptr);
}

}  // namespace

WinUmountNotifyer* WinUmountNotifyer::GetInstance() {
  static WinUmountNotifyer instance;
  return &instance;
}

WinUmountNotifyer::WinUmountNotifyer() : reporter_(ReportToGui) {}

int WinUmountNotifyer::AddWatch(const ustring& path, uint64_t sess_id) {
  std::lock_guard<std::mutex> hold(m_mutex);
  index[sess_id] = path;
  return 0;
}

void WinUmountNotifyer::RemoveWatch(uint64_t sess_id) {
  std::lock_guard<std::mutex> hold(m_mutex);
  index.erase(sess_id);
}

void WinUmountNotifyer::SetReporter(Reporter reporter) {
  std::lock_guard<std::mutex> hold(m_mutex);
  reporter_ = reporter ? std::move(reporter) : Reporter(ReportToGui);
}

bool WinUmountNotifyer::IsOnVolume(const ustring& path, const ustring& mount_point) {
  const std::string p = path.str();
  std::string m = mount_point.str();
  if (m.empty() || p.empty()) return false;
  while (m.size() > 1 && m.back() == '/') m.pop_back();
  if (m == "/") return p[0] == '/';
  if (p.compare(0, m.size(), m) != 0) return false;
  return p.size() == m.size() || p[m.size()] == '/';
}

int WinUmountNotifyer::NotifyUnmount(const std::vector<ustring>& mount_points) {
  for (const ustring& point : mount_points)
    LK_LOG(Logger::L_CRIT, kLog, "WinUmountNotifyer NotifyUnmount drive %s\n", point.c_str_utf8());
  std::vector<uint64_t> hit;
  Reporter reporter;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    reporter = reporter_;
    for (const auto& [sess_id, path] : index) {
      for (const ustring& point : mount_points) {
        if (!IsOnVolume(path, point)) continue;
        LK_LOG(Logger::L_CRIT, kLog, "NotifyUnmount: drive [%s] has been unmount.\n", point.c_str_utf8());
        hit.push_back(sess_id);
        break;
      }
    }
  }
  for (uint64_t sess_id : hit) reporter(0, sess_id, ERR_WATCH_VOL_UMOUNT);
  return static_cast<int>(hit.size());
}
