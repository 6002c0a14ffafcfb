/*
 * Remembers for each task and each connection whether a pause, a resume or nothing is wished.
 * session_conn_ links a task to its connection: a pause or resume set on a connection is copied to
 * its tasks, while a task's wish leaves the connection's alone. The public methods that use the
 * maps take mu_ themselves, and the helpers ending in Locked expect the caller to hold it.
 */
#include "libui/ui-pause-cache.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/log.h"

namespace {
constexpr const char* kLog = "ui_component";
}  // namespace

UIPauseCache& UIPauseCache::getInstance() {
  static UIPauseCache* instance = new UIPauseCache();  // lives to the end of the process
  return *instance;
}

// Starts from a clean state for the connection too: registering a second task on a connection
// clears that connection's wish, but not the wishes of its other tasks.
void UIPauseCache::registerSession(uint64_t conn_id, uint64_t session_id) {
  cat::LockGuard lock(mu_);
  session_conn_[session_id] = conn_id;
  session_state_[session_id] = kNothingWished;
  conn_state_[conn_id] = kNothingWished;
}

// The connection's entry stays, so it still counts in isAllConnectionsPaused and
// isAllConnectionsResumed after its last task is gone.
void UIPauseCache::removeSession(uint64_t session_id) {
  cat::LockGuard lock(mu_);
  session_conn_.remove(session_id);
  session_state_.remove(session_id);
}

void UIPauseCache::setAll(State state) {
  cat::LockGuard lock(mu_);
  for (auto it = conn_state_.begin(); it != conn_state_.end(); ++it) it.value() = state;
  for (auto it = session_state_.begin(); it != session_state_.end(); ++it) it.value() = state;
}

// A null expected sets the state unconditionally; otherwise it is set only when the present one
// equals *expected. *conn_id is filled in for kUnchanged as well, and left untouched for
// kUnknownTask.
UIPauseCache::SetResult UIPauseCache::setSessionStateLocked(uint64_t session_id, const State* expected, State state,
                                                            uint64_t* conn_id) {
  if (!session_state_.contains(session_id)) return SetResult::kUnknownTask;
  // The index operation: a task read before it was registered links to
  // connection 0 here.
  *conn_id = session_conn_[session_id];
  if (expected != nullptr && session_state_.value(session_id) != *expected) return SetResult::kUnchanged;
  session_state_[session_id] = state;
  // Whether a task's wish should move its connection's is not settled; the
  // connection's wish is read (and so made known) but left as it is.
  (void)conn_state_[*conn_id];
  return SetResult::kSet;
}

// kUnchanged is logged in the same words as kSet, so the log line alone does not prove that the
// wish changed.
void UIPauseCache::logSessionResult(SetResult result, uint64_t session_id, uint64_t conn_id) {
  if (result == SetResult::kUnknownTask) {
    LK_LOG(Logger::L_DEBUG, kLog, "Set Session error %llu", static_cast<unsigned long long>(session_id));
  } else {
    LK_LOG(Logger::L_DEBUG, kLog, "Set Session %llu, connection %llu", static_cast<unsigned long long>(session_id),
           static_cast<unsigned long long>(conn_id));
  }
}

void UIPauseCache::setSessionState(uint64_t session_id, State state) {
  uint64_t conn_id = 0;
  SetResult result;
  {
    // The lock ends with this block, so the log call after it runs without mu_.
    cat::LockGuard lock(mu_);
    result = setSessionStateLocked(session_id, nullptr, state, &conn_id);
  }
  logSessionResult(result, session_id, conn_id);
}

void UIPauseCache::setSessionStateIf(uint64_t session_id, State expected, State state) {
  uint64_t conn_id = 0;
  SetResult result;
  {
    cat::LockGuard lock(mu_);
    result = setSessionStateLocked(session_id, &expected, state, &conn_id);
  }
  logSessionResult(result, session_id, conn_id);
}

// An unknown connection is ignored, not added. expected is compared with the connection's wish
// only; the tasks' own wishes are then overwritten whatever they were.
void UIPauseCache::setConnectionStateLocked(uint64_t conn_id, const State* expected, State state) {
  auto found = conn_state_.find(conn_id);
  if (found == conn_state_.end()) return;
  if (expected != nullptr && found.value() != *expected) return;
  found.value() = state;
  // Clearing a connection's wish stops here: if tasks 5 and 6 were set to kPauseWished through
  // their connection, they keep it.
  if (state == kNothingWished) return;
  for (auto it = session_conn_.cbegin(); it != session_conn_.cend(); ++it) {
    if (it.value() == conn_id) session_state_[it.key()] = state;
  }
}

void UIPauseCache::setConnectionState(uint64_t conn_id, State state) {
  cat::LockGuard lock(mu_);
  setConnectionStateLocked(conn_id, nullptr, state);
}

void UIPauseCache::setConnectionStateIf(uint64_t conn_id, State expected, State state) {
  cat::LockGuard lock(mu_);
  setConnectionStateLocked(conn_id, &expected, state);
}

bool UIPauseCache::isConnectionPaused(uint64_t conn_id) {
  cat::LockGuard lock(mu_);
  // The index operation adds an entry for an unknown id, so even this query needs the lock, and
  // the connection counts in setAll and the isAll checks from then on.
  return conn_state_[conn_id] == kPauseWished;
}

bool UIPauseCache::isConnectionResumed(uint64_t conn_id) {
  cat::LockGuard lock(mu_);
  return conn_state_[conn_id] == kResumeWished;
}

bool UIPauseCache::isSessionPaused(uint64_t session_id) {
  cat::LockGuard lock(mu_);
  return session_state_[session_id] == kPauseWished;
}

bool UIPauseCache::isSessionResumed(uint64_t session_id) {
  cat::LockGuard lock(mu_);
  return session_state_[session_id] == kResumeWished;
}

UIPauseCache::State UIPauseCache::sessionWish(uint64_t session_id) {
  cat::LockGuard lock(mu_);
  return session_state_[session_id];
}

// Merges ids with the ordered map in one pass, so ids must be ascending; duplicates are fine. With
// keys 3 and 7 stored and ids 3, 5, 7, the iterator stops at 7 for id 5, inserts 5 before it as
// kPauseWished, then moves on to 7. A smaller id after a larger one would miss its entry and have
// its wish replaced.
void UIPauseCache::sessionWishes(const std::vector<uint64_t>& ids, std::vector<State>* out) {
  out->clear();
  out->reserve(ids.size());
  cat::LockGuard lock(mu_);
  auto it = session_state_.begin();
  for (uint64_t id : ids) {
    while (it != session_state_.end() && it.key() < id) ++it;
    if (it == session_state_.end() || it.key() != id) it = session_state_.insert(it, id, kPauseWished);
    out->push_back(it.value());
  }
}

// True when no connection is known, as is isAllConnectionsResumed; one connection with
// kNothingWished makes both false.
bool UIPauseCache::isAllConnectionsPaused() {
  cat::LockGuard lock(mu_);
  for (State s : conn_state_) {
    if (s != kPauseWished) return false;
  }
  return true;
}

bool UIPauseCache::isAllConnectionsResumed() {
  cat::LockGuard lock(mu_);
  for (State s : conn_state_) {
    if (s != kResumeWished) return false;
  }
  return true;
}
