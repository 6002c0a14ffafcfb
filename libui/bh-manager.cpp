#include "libui/bh-manager.h"

#include <QMetaType>
#include <QThread>

#include <algorithm>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libui/connection-obj.h"
#include "libui/libui-connecter.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"

namespace {

constexpr const char* kLog = "daemon_mgr_debug";

unsigned long long U(uint64_t id) { return static_cast<unsigned long long>(id); }

bool IsConnectionErrorCode(int error) { return error >= -12 && error <= -1; }

// Table 1: a connection error of -12..-1 to its UI status.
int UIStatusOfConnectionError(int error) {
  static constexpr int kTable[12] = {1, 12, 13, 7, 14, 6, 4, 5, 20, 25, 26, 27};
  return kTable[-error - 1];
}

// Table 2: the task error all failing tasks share to the UI status.
int UIStatusOfTaskError(int error) {
  static constexpr int kTable[15] = {11, 8, 9, 10, 15, 18, 0, 0, 17, 19, 21, 22, 11, 23, 24};
  if (error < -15 || error > -1) return 0;
  return kTable[-error - 1];
}

// Table 3: a single connection's UI error status (4..27) to the overall
// status.
int SystemStatusOfUIError(int ui_status) {
  static constexpr int kTable[24] = {-13, -14, -2,  -3,  -15, -5,  -6,  -7,  -8,  -9,  -10, -12,
                                     -7,  -16, -17, -19, -20, -18, -21, -22, -23, -4,  -24, -25};
  return kTable[ui_status - 4];
}

bool IsUIErrorStatus(int ui_status) { return ui_status >= 4 && ui_status <= 27; }

// Table 4: the connection status a connection error sets; false for a code
// the table does not hold (the status stays).
bool StatusOfConnectionError(int error, int* status) {
  if (error == 0 || error == -1) {
    *status = BHManager::kConnConnected;
    return true;
  }
  if (error >= -12 && error <= -2) {
    *status = BHManager::kConnPaused;
    return true;
  }
  return false;
}

}  // namespace

BHManager& BHManager::getInstance() {
  // The hub the share monitors emit to is made first, so it outlives the
  // registry and its monitors at exit.
  (void)LibUIConnecter::instance();
  static BHManager instance(&UIPauseCache::getInstance(), &platform::MonotonicMs);
  return instance;
}

BHManager::BHManager(UIPauseCache* pause_cache, Clock clock) : pause_cache_(pause_cache), clock_(std::move(clock)) {
  qRegisterMetaType<SessionInfo>("SessionInfo");
  qRegisterMetaType<QVector<SessionInfo>>("QVector<SessionInfo>");
  qRegisterMetaType<std::list<uint64_t>>("std::list<uint64_t>");
}

BHManager::~BHManager() { clear(); }

ConnectionObj* BHManager::findConnectionLocked(uint64_t conn_id) {
  auto it = connections_.find(conn_id);
  return it == connections_.end() ? nullptr : it->second.get();
}

void BHManager::disposeLocked(std::unique_ptr<ConnectionObj> obj) {
  if (obj == nullptr) return;
  obj->stopShareMonitor();
  if (obj->thread() == QThread::currentThread()) {
    obj.reset();
  } else {
    obj.release()->deleteLater();
  }
}

BHManager::TaskRecord* BHManager::findTaskLocked(uint64_t session_id) {
  auto it = tasks_.find(session_id);
  return it == tasks_.end() ? nullptr : &it->second;
}

// ---- connections ----

void BHManager::addConnection(const ConnectionEntry& entry) {
  const uint64_t conn_id = entry.conn_info.conn_id;
  cat::LockGuard hold(conn_mu_);
  auto obj = std::make_unique<ConnectionObj>(entry, clock_());
  // The caller's thread may be one without an event loop (or end soon):
  // the object lives where the registry does, so its relays arrive there.
  if (obj->thread() != thread()) obj->moveToThread(thread());
  obj->setError(entry.conn_info.error);
  connect(obj.get(), &ConnectionObj::sigRemoveSessions_StartToBHManager, this,
          &BHManager::sigRemoveSessions_StartToDaemonManager);
  connect(obj.get(), &ConnectionObj::sigPropChangeSessions_StartToBHManager, this,
          &BHManager::sigPropChangeSessions_StartToDaemonManager);
  connect(obj.get(), &ConnectionObj::sigResumeSessionForMounted_StartToBHManager, this,
          &BHManager::sigResumeSessionForMounted_StartToDaemonManager);
  ConnectionObj* raw = obj.get();
  std::unique_ptr<ConnectionObj>& slot = connections_[conn_id];
  disposeLocked(std::move(slot));
  slot = std::move(obj);
  raw->startShareMonitor();
}

void BHManager::updateConnectionEntry(const ConnectionEntry& entry) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(entry.conn_info.conn_id);
  if (obj == nullptr) return;
  obj->stopShareMonitor();
  obj->setEntry(entry);
  obj->startShareMonitor();
}

int BHManager::getConnectionEntry(uint64_t conn_id, ConnectionEntry* out) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) return -1;
  *out = obj->entry();
  return 0;
}

void BHManager::getConnectionEntryList(QList<ConnectionEntry>* out) {
  cat::LockGuard hold(conn_mu_);
  cat::LockGuard hold_tasks(task_mu_);
  for (const auto& [id, obj] : connections_) out->append(obj->entry());
}

void BHManager::removeConnection(uint64_t conn_id, std::vector<uint64_t>* session_ids) {
  cat::LockGuard hold(conn_mu_);
  cat::LockGuard hold_tasks(task_mu_);
  auto it = connections_.find(conn_id);
  if (it != connections_.end()) {
    disposeLocked(std::move(it->second));
    connections_.erase(it);
  }
  for (auto t = tasks_.begin(); t != tasks_.end();) {
    if (t->second.info.conn_id == conn_id) {
      session_ids->push_back(t->first);
      t = tasks_.erase(t);
    } else {
      ++t;
    }
  }
}

bool BHManager::isConnectionListEmpty() {
  cat::LockGuard hold(conn_mu_);
  return connections_.empty();
}

void BHManager::getConnectionStatus(uint64_t conn_id, int* status) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "Connection id %llu is not found\n", U(conn_id));
    return;
  }
  *status = obj->status();
}

void BHManager::setConnectionStatus(uint64_t conn_id, int status) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "Connection id %llu is not found\n", U(conn_id));
    return;
  }
  obj->setStatus(status);
  (void)SystemDB::setConnectionStatus(conn_id, status);
  if (status == kConnConnected) obj->setStatusTimeMs(clock_());
}

void BHManager::getConnectionErr(uint64_t conn_id, int* error) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "Connection id %llu is not found\n", U(conn_id));
    return;
  }
  *error = obj->error();
}

void BHManager::setConnectionErr(uint64_t conn_id, int error) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "connection id %llu not found\n", U(conn_id));
    return;
  }
  obj->setError(error);
  (void)SystemDB::setConnectionErr(conn_id, error);
}

int BHManager::updateConnectionStatus(uint64_t conn_id, int reported, bool* changed, bool* became_disconnected) {
  *became_disconnected = false;
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) return -1;
  const int64_t now_ms = clock_();
  if (reported == kConnDisconnected) {
    // A monotonic clock: a time of day would wrap at midnight, applying a
    // drop at once before it and hiding one for a day across it.
    if (now_ms - obj->statusTimeMs() > kDisconnectHoldOffMs && obj->error() != -1) {
      *changed = true;
      obj->setStatus(kConnDisconnected);
      (void)SystemDB::setConnectionStatus(conn_id, kConnDisconnected);
      *became_disconnected = true;
    } else {
      *changed = false;
    }
  } else if (reported == kConnConnected) {
    *changed = obj->status() != kConnConnected;
    if (*changed) {
      obj->setStatus(kConnConnected);
      (void)SystemDB::setConnectionStatus(conn_id, kConnConnected);
      obj->setError(0);
      (void)SystemDB::setConnectionErr(conn_id, 0);
    }
    obj->setStatusTimeMs(now_ms);
  } else {
    *changed = false;
  }
  return 0;
}

void BHManager::setConnectionError(uint64_t conn_id, int error) {
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) return;
  if (IsConnectionErrorCode(error)) obj->stopShareMonitor();
  int status = 0;
  if (StatusOfConnectionError(error, &status)) {
    obj->setStatus(status);
    (void)SystemDB::setConnectionStatus(conn_id, status);
  }
  obj->setError(error);
  (void)SystemDB::setConnectionErr(conn_id, error);
}

void BHManager::pauseConnection(uint64_t conn_id) {
  if (conn_id == 0) {
    LK_LOG(Logger::L_ERR, kLog, "BHManager: do not use id = 0 as all anymore.\n");
    return;
  }
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "connection id %llu not found\n", U(conn_id));
    return;
  }
  obj->stopShareMonitor();
  obj->setStatus(kConnPaused);
  (void)SystemDB::setConnectionStatus(conn_id, kConnPaused);
  obj->setError(0);
  (void)SystemDB::setConnectionErr(conn_id, 0);
}

void BHManager::resumeConnection(uint64_t conn_id) {
  if (conn_id == 0) return;
  cat::LockGuard hold(conn_mu_);
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) return;
  obj->setStatusTimeMs(clock_());
  obj->startShareMonitor();
  obj->setStatus(kConnConnected);
  (void)SystemDB::setConnectionStatus(conn_id, kConnConnected);
  obj->setError(0);
  (void)SystemDB::setConnectionErr(conn_id, 0);
}

void BHManager::restartShareMonitor(uint64_t conn_id) {
  cat::LockGuard hold(conn_mu_);
  if (ConnectionObj* obj = findConnectionLocked(conn_id)) {
    obj->stopShareMonitor();
    obj->startShareMonitor();
  }
}

void BHManager::stopShareMonitor(uint64_t conn_id) {
  cat::LockGuard hold(conn_mu_);
  if (ConnectionObj* obj = findConnectionLocked(conn_id)) obj->stopShareMonitor();
}

void BHManager::forceStartShareMonitor(uint64_t conn_id) {
  cat::LockGuard hold(conn_mu_);
  if (ConnectionObj* obj = findConnectionLocked(conn_id)) obj->forceStartShareMonitor();
}

void BHManager::wakeupShareMonitor(uint64_t conn_id) {
  cat::LockGuard hold(conn_mu_);
  if (ConnectionObj* obj = findConnectionLocked(conn_id)) obj->wakeupShareMonitor();
}

int BHManager::getServerFolderList(uint64_t conn_id, uint64_t view_id, const ustring& path,
                                   std::list<ustring>* names) {
  ConnectionEntry entry;
  {
    cat::LockGuard hold(conn_mu_);
    ConnectionObj* obj = findConnectionLocked(conn_id);
    if (obj == nullptr) return -1;
    entry = obj->entry();
  }
  LK_LOG(Logger::L_DEBUG, kLog, "handleGetServerFolderList view_id = [%llu], path = [%s]\n", U(view_id),
         path.c_str_utf8());
  const int rc = ProBHGetSubFolderListBySession(names, entry, view_id, path);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to ProBHGetSubFolderListBySession '%d'.\n", rc);
    return rc;
  }
  return 0;
}

// ---- status folds ----

bool BHManager::isConnectionErrorStatus(int ui_status) {
  switch (ui_status) {
    case 4: case 5: case 6: case 7: case 12: case 13: case 14: case 20: case 25: case 26: case 27:
      return true;
    default:
      return false;
  }
}

void BHManager::foldTask(const TaskRecord& task, int wish, TaskFold* fold) {
  ++fold->tasks;
  switch (wish) {
    case UIPauseCache::kPauseWished:
      break;  // paused by the user: counts as paused whatever the engine says
    case UIPauseCache::kResumeWished:
      fold->all_paused = false;
      break;
    default:
      if (task.status != kSessionPaused) fold->all_paused = false;
      break;
  }
  if (task.status != kSessionUpToDate && task.status != kSessionPaused) fold->all_idle = false;
  // Not idle while the engine has not told: a task just added, or resumed
  // (by the user's wish before the engine manager has sent it), is being
  // prepared; "completed" would be said before anything was backed up.
  if (wish != UIPauseCache::kPauseWished &&
      ((task.awaiting_engine && task.status != kSessionPaused) ||
       (wish == UIPauseCache::kResumeWished && task.status == kSessionPaused))) {
    fold->all_idle = false;
    fold->preparing = true;
  }
  if (task.error != 0) {
    ++fold->failed;
    if (fold->first_error == 0) {
      fold->first_error = task.error;
    } else if (task.error != fold->first_error) {
      fold->same_error = false;
    }
  }
}

int BHManager::connectionUIStatusLocked(uint64_t conn_id, const TaskFold* folded, int* ui_status, bool* all_failed) {
  ConnectionObj* obj = findConnectionLocked(conn_id);
  if (obj == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "connection id %llu is not found\n", U(conn_id));
    return -1;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "conn id %llu, err %d, status %d\n", U(conn_id), obj->error(), obj->status());
  int code;
  if (IsConnectionErrorCode(obj->error())) {
    code = UIStatusOfConnectionError(obj->error());
  } else if (obj->status() == kConnPaused) {
    code = 2;
  } else if (obj->status() == kConnDisconnected) {
    code = 1;
  } else if (obj->status() == kConnUnlinked) {
    code = 16;
  } else if (tasks_.empty()) {
    LK_LOG(Logger::L_INFO, kLog, "no session existed in this connection id %llu\n", U(conn_id));
    code = 16;
  } else {
    TaskFold walked;
    if (folded == nullptr) {
      for (const auto& [id, task] : tasks_) {
        if (task.info.conn_id == conn_id) foldTask(task, pause_cache_->sessionWish(id), &walked);
      }
      folded = &walked;
    }
    const TaskFold& f = *folded;
    // A connection without tasks of its own counts as all failed.
    *all_failed = f.failed == f.tasks;
    if (f.first_error != 0) {
      code = f.same_error ? UIStatusOfTaskError(f.first_error) : 11;
    } else if (f.all_paused) {
      code = 2;
    } else if (!f.all_idle) {
      code = 3;
    } else {
      code = 0;
    }
  }
  LK_LOG(Logger::L_DEBUG, kLog, "get status %d\n", code);
  *ui_status = code;
  return 0;
}

int BHManager::getConnectionUIStatus(uint64_t conn_id, int* ui_status, bool* all_failed) {
  int rc;
  {
    cat::LockGuard hold(conn_mu_);
    cat::LockGuard hold_tasks(task_mu_);
    rc = connectionUIStatusLocked(conn_id, nullptr, ui_status, all_failed);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_INFO, kLog, "get BH status failed for conn id %llu\n", U(conn_id));
    return -1;
  }
  if (pause_cache_->isConnectionPaused(conn_id)) *ui_status = 2;
  return 0;
}

int BHManager::getSystemStatus(bool* preparing) {
  if (preparing != nullptr) *preparing = false;
  if (conn_mu_.TryLock() != 0) return kSystemStatusBusy;
  bool any_preparing = false;
  int active = 0;
  int paused = 0;
  int failing = 0;
  int worst = 0;
  bool single;
  {
    cat::LockGuard hold_tasks(task_mu_);
    single = connections_.size() == 1;
    // One walk over the tasks for all connections (a fold per connection
    // over every task is connections x tasks steps).
    std::map<uint64_t, TaskFold> folds;
    for (const auto& [conn_id, obj] : connections_) folds.emplace_hint(folds.end(), conn_id, TaskFold());
    std::vector<uint64_t> ids;
    ids.reserve(tasks_.size());
    for (const auto& [id, task] : tasks_) {
      if (folds.count(task.info.conn_id) != 0) ids.push_back(id);
    }
    std::vector<UIPauseCache::State> wishes;
    pause_cache_->sessionWishes(ids, &wishes);
    size_t next = 0;
    for (const auto& [id, task] : tasks_) {
      auto fold = folds.find(task.info.conn_id);
      if (fold != folds.end()) foldTask(task, wishes[next++], &fold->second);
    }
    for (const auto& [conn_id, obj] : connections_) {
      int code = 0;
      bool all_failed = false;
      if (connectionUIStatusLocked(conn_id, &folds[conn_id], &code, &all_failed) != 0 || code == 16) continue;
      if (IsUIErrorStatus(code)) {
        ++failing;
        if (single) worst = code;
      } else if (pause_cache_->isConnectionPaused(conn_id)) {
        ++paused;
      } else if (pause_cache_->isConnectionResumed(conn_id) || code != 2) {
        ++active;
        worst = std::max(worst, code);
        if (code == 3 && folds[conn_id].preparing) any_preparing = true;
      } else {
        ++paused;
      }
    }
  }
  (void)conn_mu_.Unlock();
  if (paused > 0 && active == 0) return 1;
  if (failing > 0) return single ? SystemStatusOfUIError(worst) : -7;
  if (active == 0) return 5;
  if (worst == 3) {
    if (preparing != nullptr) *preparing = any_preparing;
    return 4;
  }
  if (worst == 1) return -1;
  return 3;
}

// ---- tasks ----

void BHManager::addSession(const SessionInfo& session) {
  cat::LockGuard hold(task_mu_);
  TaskRecord record;
  record.info = session;
  tasks_[session.id] = record;
}

void BHManager::removeSession(uint64_t session_id) {
  cat::LockGuard hold(task_mu_);
  tasks_.erase(session_id);
}

int BHManager::getSessionInfo(uint64_t session_id, SessionInfo* out) {
  cat::LockGuard hold(task_mu_);
  const TaskRecord* task = findTaskLocked(session_id);
  if (task == nullptr) return -1;
  *out = task->info;
  return 0;
}

int BHManager::getSessionListByConnection(uint64_t conn_id, QList<SessionInfo>* out) {
  cat::LockGuard hold(conn_mu_);
  cat::LockGuard hold_tasks(task_mu_);
  if (findConnectionLocked(conn_id) == nullptr) return -1;
  for (const auto& [id, task] : tasks_) {
    if (task.info.conn_id == conn_id) out->append(task.info);
  }
  return 0;
}

void BHManager::getSessionStatus(uint64_t session_id, int* status) {
  cat::LockGuard hold(task_mu_);
  const TaskRecord* task = findTaskLocked(session_id);
  if (task == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "session id %llu not found\n", U(session_id));
    *status = kSessionUnknown;
    return;
  }
  *status = task->status;
}

// The record of a registered task for a setter; logs the unregistered id.
#define LK_TASK_OR_RETURN(task, session_id)                                              \
  TaskRecord* task = findTaskLocked(session_id);                                         \
  if (task == nullptr) {                                                                 \
    LK_LOG(Logger::L_INFO, kLog, "session id %llu not found\n", U(session_id));         \
    return;                                                                              \
  }

void BHManager::setSessionStatus(uint64_t session_id, int status) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  task->status = status;
  (void)SystemDB::setSessionStatus(session_id, status);
}

int BHManager::updateSessionStatus(uint64_t session_id, int status, bool* changed) {
  cat::LockGuard hold(task_mu_);
  TaskRecord* task = findTaskLocked(session_id);
  if (task == nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "sess_id = %llu not found\n", U(session_id));
    return -1;
  }
  *changed = task->status != status;
  if (*changed) {
    task->status = status;
    (void)SystemDB::setSessionStatus(session_id, status);
  }
  // Only up to date or syncing answers the add or the resume: a "pause"
  // may answer a request made before the resume reached the engine.
  if (task->awaiting_engine && (status == kSessionUpToDate || status == kSessionSyncing)) {
    task->awaiting_engine = false;
    *changed = true;
  }
  return 0;
}

void BHManager::getSessionErr(uint64_t session_id, int* error) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  *error = task->error;
}

void BHManager::setSessionErr(uint64_t session_id, int error) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  task->error = error;
  (void)SystemDB::setSessionErr(session_id, error);
}

void BHManager::pauseSession(uint64_t session_id) {
  cat::LockGuard hold(task_mu_);
  TaskRecord* task = findTaskLocked(session_id);
  if (task == nullptr) return;
  // While an error path holds every connection paused, each notification
  // pauses them again: a task already paused and clear is not written again.
  if (task->status == kSessionPaused && task->error == 0) return;
  task->status = kSessionPaused;
  task->error = 0;
  task->awaiting_engine = false;
  (void)SystemDB::setSessionStatus(session_id, kSessionPaused);
  (void)SystemDB::setSessionErr(session_id, 0);
}

void BHManager::resumeSession(uint64_t session_id) {
  cat::LockGuard hold(task_mu_);
  TaskRecord* task = findTaskLocked(session_id);
  if (task == nullptr) return;
  task->status = kSessionUpToDate;
  task->error = 0;
  task->awaiting_engine = true;
  (void)SystemDB::setSessionStatus(session_id, kSessionUpToDate);
  (void)SystemDB::setSessionErr(session_id, 0);
}

void BHManager::setSessionUnfinishedFiles(uint64_t session_id, int count) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  task->unfinished_files = count;
}

void BHManager::setSessionReadOnly(uint64_t session_id, bool read_only) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  task->info.is_read_only = read_only;
}

void BHManager::setSessionShareName(uint64_t session_id, const ustring& share_name) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  task->info.share_name = share_name;
}

void BHManager::updateSessionSettings(uint64_t session_id, const SessionInfo& s) {
  cat::LockGuard hold(task_mu_);
  LK_TASK_OR_RETURN(task, session_id);
  SessionInfo& info = task->info;
  info.perm_mode = s.perm_mode;
  info.sync_direction = s.sync_direction;
  info.ignore_local_remove = s.ignore_local_remove;
  info.conflict_policy = s.conflict_policy;
  info.rename_conflict = s.rename_conflict;
  info.attribute_check_strength = s.attribute_check_strength;
  info.sync_temp_file = s.sync_temp_file;
}

#undef LK_TASK_OR_RETURN

// ---- whole registry ----

void BHManager::resetAllStatus() {
  cat::LockGuard hold(conn_mu_);
  cat::LockGuard hold_tasks(task_mu_);
  for (const auto& [conn_id, obj] : connections_) {
    obj->stopShareMonitor();
    // A paused connection stays paused in the database for the next start.
    if (obj->status() != kConnPaused) (void)SystemDB::setConnectionStatus(conn_id, kConnConnected);
    obj->setStatusTimeMs(clock_());
    obj->setStatus(kConnConnected);
    obj->setError(0);
  }
  for (auto& [id, task] : tasks_) {
    if (task.status != kSessionPaused) (void)SystemDB::setSessionStatus(id, kSessionNone);
    task.status = kSessionNone;
    task.error = 0;
  }
}

void BHManager::clearLocked() {
  for (auto& [conn_id, obj] : connections_) disposeLocked(std::move(obj));
  connections_.clear();
  tasks_.clear();
}

void BHManager::clear() {
  cat::LockGuard hold(conn_mu_);
  cat::LockGuard hold_tasks(task_mu_);
  clearLocked();
}
