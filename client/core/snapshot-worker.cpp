#include "client/core/snapshot-worker.h"

#include <algorithm>

#include "client/core/event-manager.h"
#include "client/core/registry.h"
#include "client/core/settings.h"
#include "client/core/snapshot-manager.h"
#include "client/core/ui-ipc.h"
#include "lib/ipc.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/fs.h"
#include "lib/platform/shared-memory.h"
#include "lib/platform/volume.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";
constexpr unsigned kTakeTimeoutSeconds = 900;

unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

// An absolute path without "." or ".." components that names a folder.
bool IsUsableDestination(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  platform::NodeInfo info;
  return platform::StatFollow(path, &info) == 0 && info.kind == platform::NodeKind::kDirectory;
}

}  // namespace

SnapShotWorker::SnapShotWorker(EventManager* pools, Registry* registry, SnapShotServiceBlock block,
                               int time_interval_s, int64_t retry_base_ms)
    : pools_(pools != nullptr ? pools : &EventManager::getInstance()),
      registry_(registry != nullptr ? registry : &Registry::getInstance()),
      block_(std::move(block)),
      m_time_interval(time_interval_s),
      retry_base_ms_(retry_base_ms > 0 ? retry_base_ms : Settings::getInstance().getSnapshotRetryMs()) {}

int SnapShotWorker::Stop() {
  __atomic_store_n(&m_abort_flag, 1, __ATOMIC_RELEASE);
  const int rc = Task::Stop();
  SnapShotManager::Utility::Signal();
  return rc;
}

int SnapShotWorker::SetAbort(bool abort) {
  __atomic_store_n(&m_abort_flag, abort ? 1 : 0, __ATOMIC_RELEASE);
  return 0;
}

void SnapShotWorker::FinishCurrent() {
  pools_->ReleaseSnapShot(m_current_index);
  LK_LOG(Logger::L_INFO, kLog, "session %llu snapshot events are all finished, continue to take next snapshot\n",
         Id(m_current_index));
  m_current_index = 0;
  RemoveLatelySnapShot();
}

int64_t SnapShotWorker::RetryLeftMs() const {
  if (retry_delay_ms_ == 0) return 0;
  const int64_t left = retry_at_ms_ - platform::MonotonicMs();
  return left > 0 ? left : 0;
}

void SnapShotWorker::WaitForWork() {
  int64_t wait_ms = RetryLeftMs();
  if (wait_ms == 0) {
    if (m_current_index != 0 || SnapShotManager::GetInstance().HasWaiting()) return;
    wait_ms = int64_t{m_time_interval} * 1000;
  }
  // Ends early on Notify (a task queued) and on Stop.
  (void)SnapShotManager::Utility::WaitWithTimeoutMs(wait_ms);
}

void SnapShotWorker::NoteFailure(uint64_t sess_id, int rc) {
  retry_delay_ms_ = retry_delay_ms_ == 0 ? retry_base_ms_ : std::min(retry_delay_ms_ * 2, retry_base_ms_ * kMaxRetryFactor);
  retry_at_ms_ = platform::MonotonicMs() + retry_delay_ms_;
  if (rc != SNAPSHOT_ERR_NO_SERVICE) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to take snapshot\n");
    return;
  }
  if (absence_reported_) {
    LK_LOG(Logger::L_DEBUG, kLog, "Fail to take snapshot: still no shadow-copy service; next try in %lld ms\n",
           static_cast<long long>(retry_delay_ms_));
    return;
  }
  absence_reported_ = true;
  LK_LOG(Logger::L_ERR, kLog,
         "Fail to take snapshot: no shadow-copy service answers; files other programs hold are read once they are "
         "let go, and the service is asked again in %lld ms\n",
         static_cast<long long>(retry_delay_ms_));
  Registry::Entry entry;
  const uint64_t conn_id = registry_->Find(sess_id, entry) ? entry.conn_id : 0;
  (void)UI_IPC::ReportSessionErrorToUI(conn_id, sess_id, ERR_LOCKED_FILE, &m_abort_flag);
}

void SnapShotWorker::DoTask() {
  LK_LOG(Logger::L_DEBUG, kLog, "SnapShot Worker (%d) up\n", GetId());
  pools_->SetSnapShotSignal([] { SnapShotManager::Utility::Signal(); });
  for (;;) {
    if (GetState() == STOP) break;
    (void)SetAbort(false);
    WaitForWork();
    if (GetState() == STOP) break;
    if (m_current_index == 0) m_current_index = SnapShotManager::GetInstance().Pop();
    if (m_current_index == 0) {
      LK_LOG(Logger::L_DEBUG, kLog, "Waiting queue is empty, wait for next\n");
      continue;
    }
    if (RetryLeftMs() > 0) continue;
    if (!pools_->HasSnapShotEvent(m_current_index)) {
      // Read the normal way meanwhile (its holder let go), or gone.
      LK_LOG(Logger::L_INFO, kLog, "session %llu holds no event for a snapshot any more; none is taken\n",
             Id(m_current_index));
      m_current_index = 0;
      continue;
    }
    LK_LOG(Logger::L_INFO, kLog, "Start to take snapshot for %llu\n", Id(m_current_index));
    pools_->TakeSnapShot(m_current_index);
    const int rc = TakeProcessSnapShot(m_current_index);
    if (rc != 0) {
      pools_->ReleaseSnapShot(m_current_index);
      // A task that is gone is let go, so the tasks behind it are served.
      if (rc == SNAPSHOT_ERR_TASK_REMOVED) {
        LK_LOG(Logger::L_ERR, kLog, "Fail to take snapshot\n");
        m_current_index = 0;
        continue;
      }
      NoteFailure(m_current_index, rc);
      continue;
    }
    retry_delay_ms_ = 0;
    absence_reported_ = false;
    pools_->DoneTakeSnapShot(m_current_index);
    LK_LOG(Logger::L_INFO, kLog, "Done taking snapshot for %llu\n", Id(m_current_index));
    LK_LOG(Logger::L_INFO, kLog, "Wait session %llu finished all snapshot events\n", Id(m_current_index));
    while (GetState() != STOP) {
      if (SnapShotManager::Utility::WaitWithTimeout(5) != 0 && !pools_->HasSnapShotEvent(m_current_index)) break;
      if (!pools_->HasSnapShotEvent(m_current_index)) break;
    }
    // Also on a stop: the pool goes back to normal and the copy is deleted.
    FinishCurrent();
  }
  LK_LOG(Logger::L_DEBUG, kLog, "SnapShot Worker (%d) down\n", GetId());
}

int SnapShotWorker::TakeProcessSnapShot(uint64_t sess_id) {
  // A missing service is logged once, by the loop (NoteFailure).
  const int absent_level = Logger::L_DEBUG;
  int port = -1;
  uint32_t owner_uid = 0;
  IPCSender sender;
  sender.setAbortFlag(&m_abort_flag);
  sender.setTimeout(kTakeTimeoutSeconds);
  if (SnapShotHelper::FindSnapShotService(block_, &port, &owner_uid) != 0) {
    LK_LOG(absent_level, kLog, "Fail to get port information\n");
    return SNAPSHOT_ERR_NO_SERVICE;
  }
  Registry::Entry entry;
  if (!registry_->Find(sess_id, entry)) {
    LK_LOG(Logger::L_NOTICE, kLog, "Registry Entry (session id: %llu) is removed.\n", Id(sess_id));
    return SNAPSHOT_ERR_TASK_REMOVED;
  }
  platform::VolumeInfo volume;
  if (platform::VolumeOf(entry.local_path.str(), &volume) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get mounted drive from '%s'\n", entry.local_path.c_str_utf8());
    return SNAPSHOT_ERR_FAILED;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Get mounted_path '%s' from '%s'\n", volume.mount_point.c_str(),
         entry.local_path.c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "Get vss service listen port = %d\n", port);
  // The block's owner is the superuser or this user (no one else's block
  // is read); so must the program at its port be.
  if (sender.connectToUser(port, owner_uid) != 0) {
    LK_LOG(absent_level, kLog, "failed to connect to port %d\n", port);
    return SNAPSHOT_ERR_NO_SERVICE;
  }
  PObject request;
  request["action"] = "take_snapshot";
  request["source"] = ustring(volume.mount_point);
  request["persistent"] = static_cast<int32_t>(0);
  request["with-writer"] = static_cast<int32_t>(1);
  PObject response;
  if (sender.send(request, true, response) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to send message to VSS service: req '%s'\n", request.toString().c_str_utf8());
    return SNAPSHOT_ERR_FAILED;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "request >>>> '%s'\n", request.toString().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "response <<<< '%s'\n", response.toString().c_str_utf8());
  if (!response["success"].asBool()) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to take snapshot for '%s', will retry latter\n", volume.mount_point.c_str());
    return SNAPSHOT_ERR_FAILED;
  }
  SnapShotManager::SnapShotResult result;
  result.session_id = sess_id;
  result.drive_letter = ustring(volume.mount_point);
  result.snapshot_id = response["snapshot_id"].asString();
  result.snapshot_obj = response["destination"].asString();
  if (!IsUsableDestination(result.snapshot_obj.str())) {
    LK_LOG(Logger::L_ERR, kLog, "Unusable snapshot destination '%s'\n", result.snapshot_obj.c_str_utf8());
    // The copy the service made is still asked away.
    SnapShotManager::GetInstance().SetSnapShotResult(result);
    result.snapshot_obj.clear();
    RemoveLatelySnapShot();
    return SNAPSHOT_ERR_FAILED;
  }
  SnapShotManager::GetInstance().SetSnapShotResult(result);
  return 0;
}

void SnapShotWorker::RemoveLatelySnapShot() {
  int port = -1;
  uint32_t owner_uid = 0;
  if (SnapShotHelper::FindSnapShotService(block_, &port, &owner_uid) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get port information\n");
    return;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "Get vss service listen port = %d\n", port);
  IPCSender sender;
  if (sender.connectToUser(port, owner_uid) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to connect to port %d\n", port);
    return;
  }
  SnapShotManager::SnapShotResult result;
  SnapShotManager::GetInstance().GetRecentSnapShotResult(result);
  if (result.session_id == 0 || result.snapshot_id.empty()) return;
  PObject request;
  request["action"] = "delete_snapshot";
  request["snapshot_id"] = result.snapshot_id;
  PObject response;
  if (sender.send(request, true, response) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to send message to VSS service: req '%s'\n", request.toString().c_str_utf8());
    return;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "request >>>> '%s'\n", request.toString().c_str_utf8());
  LK_LOG(Logger::L_DEBUG, kLog, "response <<<< '%s'\n", response.toString().c_str_utf8());
  if (response["success"].asBool()) {
    SnapShotManager::GetInstance().ClearRecentSnapShotResult();
  } else {
    LK_LOG(Logger::L_ERR, kLog, "Fail to remove snapshot for id '%s'\n", result.snapshot_id.c_str_utf8());
  }
}
