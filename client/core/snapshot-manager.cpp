#include "client/core/snapshot-manager.h"

#include <condition_variable>

#include "client/windows/umount-notifyer.h"
#include "lib/log.h"
#include "lib/win-utils/share-memory.h"

namespace {

constexpr const char* kLog = "worker_debug";

std::mutex g_utility_mutex;
std::condition_variable g_utility_condition;
bool g_utility_signalled = false;  // guarded by g_utility_mutex

}  // namespace

int SnapShotManager::Utility::WaitWithTimeout(int seconds) { return WaitWithTimeoutMs(int64_t{seconds} * 1000); }

int SnapShotManager::Utility::WaitWithTimeoutMs(int64_t timeout_ms) {
  std::unique_lock<std::mutex> hold(g_utility_mutex);
  const bool signalled = g_utility_condition.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                                                      [] { return g_utility_signalled; });
  g_utility_signalled = false;
  return signalled ? 0 : 1;
}

void SnapShotManager::Utility::Signal() {
  {
    std::lock_guard<std::mutex> hold(g_utility_mutex);
    g_utility_signalled = true;
  }
  g_utility_condition.notify_one();
}

SnapShotManager& SnapShotManager::GetInstance() {
  static SnapShotManager instance;
  return instance;
}

void SnapShotManager::Push(uint64_t sess_id) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (uint64_t queued : m_waiting_queue)
    if (queued == sess_id) return;
  m_waiting_queue.push_back(sess_id);
  LK_LOG(Logger::L_INFO, kLog, "Push index %llu to snapshot queue\n", static_cast<unsigned long long>(sess_id));
}

uint64_t SnapShotManager::Pop() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_waiting_queue.empty()) return 0;
  const uint64_t sess_id = m_waiting_queue.front();
  m_waiting_queue.pop_front();
  LK_LOG(Logger::L_INFO, kLog, "Pop index %llu from snapshot queue\n", static_cast<unsigned long long>(sess_id));
  return sess_id;
}

bool SnapShotManager::HasWaiting() {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_waiting_queue.empty();
}

void SnapShotManager::GetRecentSnapShotResult(SnapShotResult& out) {
  std::lock_guard<std::mutex> hold(m_lock);
  out = recent_result;
}

void SnapShotManager::SetSnapShotResult(const SnapShotResult& result) {
  std::lock_guard<std::mutex> hold(m_lock);
  recent_result = result;
}

void SnapShotManager::ClearRecentSnapShotResult() {
  std::lock_guard<std::mutex> hold(m_lock);
  recent_result = SnapShotResult();
}

void SnapShotHelper::Notify(uint64_t sess_id) {
  SnapShotManager::GetInstance().Push(sess_id);
  // The worker takes the copy now rather than at its next pass: a held
  // file is read from the copy within seconds of its event.
  SnapShotManager::Utility::Signal();
}

int SnapShotHelper::FindSnapShotService(const SnapShotServiceBlock& where, int* port, uint32_t* owner_uid) {
  ShareMemory block;
  if (!where.name.empty()) block.SetMappedName(where.name);
  block.SetFolder(where.folder);
  int32_t value = -1;
  if (block.Connect() != 0 || block.Read(&value, sizeof(value)) != 0 || value <= 0 || value > 65535)
    return SNAPSHOT_ERR_NO_SERVICE;
  *port = value;
  *owner_uid = block.OwnerUid();
  return 0;
}

int SnapShotHelper::GetSnapShotServicePort(const SnapShotServiceBlock& where) {
  ShareMemory block;
  if (!where.name.empty()) block.SetMappedName(where.name);
  block.SetFolder(where.folder);
  if (block.Connect() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to connect snapshot service\n");
    return SNAPSHOT_ERR_FAILED;
  }
  int32_t port = -1;
  if (block.Read(&port, sizeof(port)) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to read port info\n");
    return SNAPSHOT_ERR_FAILED;
  }
  return port > 0 && port <= 65535 ? port : SNAPSHOT_ERR_FAILED;
}

int SnapShotHelper::SnapShotPathOf(const SnapShotManager::SnapShotResult& result, const ustring& full_path,
                                   ustring* out) {
  if (result.session_id == 0 || result.snapshot_obj.empty()) return SNAPSHOT_ERR_FAILED;
  if (!WinUmountNotifyer::IsOnVolume(full_path, result.drive_letter)) return SNAPSHOT_ERR_FAILED;
  std::string point = result.drive_letter.str();
  while (point.size() > 1 && point.back() == '/') point.pop_back();
  std::string below = full_path.str().substr(point == "/" ? 0 : point.size());
  if (!below.empty() && below[0] != '/') below = "/" + below;
  *out = result.snapshot_obj + below;
  return 0;
}
