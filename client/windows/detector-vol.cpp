#include "client/windows/detector-vol.h"

#include "client/windows/umount-notifyer.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "detector_vol_debug";

}  // namespace

DetectorVol::DetectorVol(WinUmountNotifyer* notifyer)
    : notifyer_(notifyer != nullptr ? notifyer : WinUmountNotifyer::GetInstance()), m_run_loop(notifyer_) {}

int DetectorVol::AddWatch(const ustring& path, uint64_t sess_id) { return notifyer_->AddWatch(path, sess_id); }

void DetectorVol::RemoveWatch(uint64_t sess_id) { notifyer_->RemoveWatch(sess_id); }

int DetectorVol::Stop() {
  // The state first: a loop about to start reads it before its first wait,
  // and the stop word ends a wait already in progress.
  const int rc = Task::Stop();
  m_run_loop.RunLoopStop();
  return rc;
}

void DetectorVol::DoTask() {
  LK_LOG(Logger::L_DEBUG, kLog, "DetectorVol:start\n");
  if (m_run_loop.InitWindowClass("LarkspanWindowClass", "Larkspan") != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to InitWindowClass\n");
    (void)m_run_loop.UnregisterWindowClass();
    return;
  }
  (void)m_run_loop.RunLoopRun([this] { return GetState() == STOP; });
  (void)m_run_loop.UnregisterWindowClass();
  LK_LOG(Logger::L_DEBUG, kLog, "DetectorVol:stop\n");
}
