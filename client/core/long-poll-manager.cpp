/*
 * Finds the poller of a connection in a map and passes the call on to it, with one mutex guarding
 * the map. Register is what creates and starts a poller; Remove with task id 0 and RemoveAll stop
 * it, join its thread and only then destroy it. Interrupt waits for pollers that go on running,
 * through a barrier that they signal from their own threads.
 */
#include "client/core/long-poll-manager.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/log.h"

namespace {

constexpr const char* kComponent = "long_poll_manager_debug";

// The %llu format needs exactly unsigned long long, while uint64_t is unsigned long on some
// platforms.
unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

LongPollManager& LongPollManager::GetInstance() {
  static LongPollManager instance;
  return instance;
}

// Needs mutex_ held, and the returned pointer is good only as long as it stays held, since Remove
// may destroy the poller afterwards.
LongPoller* LongPollManager::FindLocked(uint64_t conn_id) {
  auto it = pollers_.find(conn_id);
  return it == pollers_.end() ? nullptr : it->second.get();
}

int LongPollManager::Register(uint64_t conn_id, uint64_t sess_id, Syncer* syncer) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Register session %llu (connection %llu).\n", Ull(sess_id), Ull(conn_id));
  LongPoller* poller = FindLocked(conn_id);
  if (poller == nullptr) {
    // syncer is used only here: when the connection already has a poller, the argument is ignored.
    auto made = std::make_unique<LongPoller>(conn_id, syncer);
    (void)made->Init();
    if (made->Run() != 0) {
      // Its thread never runs, so it would never answer a barrier.
      LK_LOG(Logger::L_ERR, kComponent, "Failed to start the long poller of connection %llu; session %llu is not polled.\n",
             Ull(conn_id), Ull(sess_id));
      return LongPoller::kNotPolled;
    }
    // Taken before the move; the object keeps its address when the map takes over the unique_ptr.
    poller = made.get();
    pollers_.emplace(conn_id, std::move(made));
  }
  return poller->Register(sess_id);
}

int LongPollManager::Remove(uint64_t conn_id, uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Remove session %llu (connection %llu).\n", Ull(sess_id), Ull(conn_id));
  auto it = pollers_.find(conn_id);
  if (it == pollers_.end()) return 0;
  if (sess_id != 0) return it->second->Remove(sess_id);
  (void)it->second->Stop();
  (void)it->second->Join();
  // Has to follow Join, because the thread works on the poller's own members until it ends.
  pollers_.erase(it);
  return 0;
}

int LongPollManager::Pause(uint64_t conn_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Pause connection %llu.\n", Ull(conn_id));
  if (conn_id != 0) {
    if (LongPoller* poller = FindLocked(conn_id)) (void)poller->Pause();
    return 0;
  }
  for (auto& [id, poller] : pollers_) (void)poller->Pause();
  return 0;
}

int LongPollManager::Resume(uint64_t conn_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Resume connection %llu.\n", Ull(conn_id));
  if (conn_id != 0) {
    LongPoller* poller = FindLocked(conn_id);
    if (poller == nullptr) return LongPoller::kNotPolled;
    (void)poller->Resume();
    return 0;
  }
  for (auto& [id, poller] : pollers_) (void)poller->Resume();
  return 0;
}

int LongPollManager::Subscribe(uint64_t conn_id, uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Subscribe session %llu (connection %llu).\n", Ull(sess_id), Ull(conn_id));
  LongPoller* poller = FindLocked(conn_id);
  if (poller == nullptr) return LongPoller::kNotPolled;
  (void)poller->Subscribe(sess_id);
  // A task the poller does not know also gives 0: the poller logs it and its return value is
  // dropped.
  return 0;
}

int LongPollManager::Unsubscribe(uint64_t conn_id, uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Unsubscribe session %llu (connection %llu).\n", Ull(sess_id), Ull(conn_id));
  if (LongPoller* poller = FindLocked(conn_id)) (void)poller->Unsubscribe(sess_id);
  return 0;
}

int LongPollManager::RemoveAll() {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_INFO, kComponent, "Remove all long pollers.\n");
  // Every poller is told first, so they wind down in parallel.
  for (auto& [id, poller] : pollers_) (void)poller->Stop();
  for (auto& [id, poller] : pollers_) (void)poller->Join();
  pollers_.clear();
  return 0;
}

int LongPollManager::Interrupt(uint64_t conn_id) {
  LK_LOG(Logger::L_INFO, kComponent, "Interrupt long pollers. (connection: %llu)\n", Ull(conn_id));
  cat::LockGuard guard(mutex_);
  // Lives in this stack frame while the pollers hold its address, so the method may not return
  // before Wait does. All pollers are told before the single wait, so their delays overlap instead
  // of adding up: three that need 1, 2 and 5 s cost about 5 s, not 8.
  Barrier barrier;
  if (conn_id != 0) {
    LongPoller* poller = FindLocked(conn_id);
    if (poller == nullptr) return 0;
    poller->SetAbort(&barrier);
  } else {
    for (auto& [id, poller] : pollers_) poller->SetAbort(&barrier);
  }
  barrier.Wait();
  LK_LOG(Logger::L_INFO, kComponent, "Interrupt done.\n");
  return 0;
}

bool LongPollManager::HasPoller(uint64_t conn_id) {
  cat::LockGuard guard(mutex_);
  return FindLocked(conn_id) != nullptr;
}

bool LongPollManager::IsRegistered(uint64_t conn_id, uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LongPoller* poller = FindLocked(conn_id);
  return poller != nullptr && poller->IsRegistered(sess_id);
}

bool LongPollManager::IsSubscribed(uint64_t conn_id, uint64_t sess_id) {
  cat::LockGuard guard(mutex_);
  LongPoller* poller = FindLocked(conn_id);
  return poller != nullptr && poller->IsSubscribed(sess_id);
}
