#include "libui/worker-info-mgr.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/platform/clock.h"

// ---- NotificationList ----

bool NotificationList::matches(const FileNotifyEntry& queued, const FileNotifyEntry& probe) {
  if (queued.session_id != probe.session_id) return false;
  return probe.path.empty() || (queued.path == probe.path && queued.opt == probe.opt);
}

void NotificationList::append(const FileNotifyEntry& entry) {
  cat::LockGuard lock(mu_);
  entries_.push_back(entry);
}

bool NotificationList::contains(const FileNotifyEntry& probe) {
  cat::LockGuard lock(mu_);
  for (const FileNotifyEntry& e : entries_) {
    if (matches(e, probe)) return true;
  }
  return false;
}

int NotificationList::remove(const FileNotifyEntry& probe) {
  cat::LockGuard lock(mu_);
  if (entries_.empty()) return 1;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (matches(*it, probe)) {
      entries_.erase(it);
      return 1;
    }
  }
  return 0;
}

int NotificationList::removeByPath(uint64_t session_id, const std::string& path) {
  cat::LockGuard lock(mu_);
  if (path.empty()) {
    entries_.remove_if([session_id](const FileNotifyEntry& e) { return e.session_id == session_id; });
    return 1;
  }
  if (entries_.empty()) return 1;
  FileNotifyEntry probe;
  probe.session_id = session_id;
  probe.path = path;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (matches(*it, probe)) {
      entries_.erase(it);
      return 1;
    }
  }
  return 0;
}

int NotificationList::size() {
  cat::LockGuard lock(mu_);
  return static_cast<int>(entries_.size());
}

int NotificationList::takeFirst(FileNotifyEntry* out) {
  cat::LockGuard lock(mu_);
  if (entries_.empty()) return -1;
  *out = std::move(entries_.front());
  entries_.pop_front();
  return 0;
}

void NotificationList::clear() {
  cat::LockGuard lock(mu_);
  entries_.clear();
}

// ---- FileNotificationCaches ----
// Each list is allocated once and never freed: threads still draining at
// exit find it in place.

NotificationList& FileNotificationCaches::getRecentFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}
NotificationList& FileNotificationCaches::getSyncingFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}
NotificationList& FileNotificationCaches::getErrorFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}
NotificationList& FileNotificationCaches::getReadOnlyFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}
NotificationList& FileNotificationCaches::getNoPermFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}
NotificationList& FileNotificationCaches::getNoopFileList() {
  static NotificationList* list = new NotificationList();
  return *list;
}

// ---- SystemStatusCache ----

SystemStatusCache& SystemStatusCache::getInstance() {
  static SystemStatusCache* instance = new SystemStatusCache();
  return *instance;
}

int32_t SystemStatusCache::getStatus() {
  cat::LockGuard lock(status_mu_);
  return status_;
}

void SystemStatusCache::setStatus(int32_t status, bool preparing) {
  cat::LockGuard lock(status_mu_);
  status_ = status;
  preparing_ = preparing;
}

bool SystemStatusCache::isPreparing() {
  cat::LockGuard lock(status_mu_);
  return preparing_;
}

int32_t SystemStatusCache::getUnfinished() {
  cat::LockGuard lock(unfinished_mu_);
  return unfinished_;
}

void SystemStatusCache::setUnfinished(int32_t unfinished) {
  cat::LockGuard lock(unfinished_mu_);
  unfinished_ = unfinished;
}

// ---- WorkerInfoManager ----

WorkerInfoManager& WorkerInfoManager::getInstance() {
  static WorkerInfoManager* instance = new WorkerInfoManager();
  return *instance;
}

WorkerInfoManager::WorkerInfoManager(std::function<int64_t()> now_ms)
    : now_ms_(now_ms ? std::move(now_ms) : std::function<int64_t()>(&platform::WallClockMs)) {}

void WorkerInfoManager::update(WorkerInfoMap fresh) {
  // The clock is read before the lock: it is outside code too.
  const uint64_t now = static_cast<uint64_t>(now_ms_());
  cat::LockGuard lock(mu_);
  auto old = workers_.begin();
  for (auto& [key, info] : fresh) {
    while (old != workers_.end() && old->first < key) ++old;
    // A size of 0 with bytes sent (a file that shrank) would be an infinite
    // percentage; it shows as 0.
    info.progress = info.trans_bytes != 0 && info.total_bytes != 0
                        ? static_cast<double>(info.trans_bytes) / static_cast<double>(info.total_bytes) * 100.0
                        : 0.0;
    info.update_time = now;
    info.bit_rate = 0;
    info.samples.clear();
    if (old == workers_.end() || old->first != key) continue;
    const WorkerInfo& before = old->second;
    ++old;
    // A change of action (upload, then download) is a new transfer.
    if (before.action != info.action) continue;
    info.samples = before.samples;
    info.samples.push_back({info.trans_bytes, now});
    while (info.samples.size() > kMaxSamples) info.samples.erase(info.samples.begin());
    const TransferSample& first = info.samples.front();
    if (info.trans_bytes <= first.trans_bytes) continue;
    const uint64_t delta = info.trans_bytes - first.trans_bytes;
    info.bit_rate = now > first.time_ms ? static_cast<double>(delta) * 1000.0 / static_cast<double>(now - first.time_ms)
                                        : static_cast<double>(delta);
  }
  workers_.swap(fresh);
}

WorkerInfoMap WorkerInfoManager::getWorkerInfoMap() {
  cat::LockGuard lock(mu_);
  return workers_;
}

int WorkerInfoManager::count() {
  cat::LockGuard lock(mu_);
  return static_cast<int>(workers_.size());
}

void WorkerInfoManager::clear() {
  cat::LockGuard lock(mu_);
  workers_.clear();
}

void WorkerInfoManager::removeSessionWorkers(uint64_t session_id) {
  cat::LockGuard lock(mu_);
  // Every record carries a path, so the task's records are the run from
  // (task, "") up to the next task.
  auto first = workers_.lower_bound(WorkerKey(session_id, std::string()));
  auto last = first;
  while (last != workers_.end() && last->first.first == session_id) ++last;
  workers_.erase(first, last);
}
