// UIPauseCache: the user's pause and resume wishes that the engine has not
// carried out yet, per task and per connection, and each registered task's
// connection. The controller's pause and resume of everything set the
// wishes, the engine manager's pause loop reads and clears them, the
// registry reads them for the status it shows, and the error recovery
// clears them for what it takes over. Memory only, for the life of the
// program.
//
// Quirks the registry's status folds rely on, kept on purpose:
//  - reading the wish of an id the cache does not hold inserts it with
//    kPauseWished, so isConnectionPaused of a never-registered id is true
//    and the id is known afterwards;
//  - registerSession resets its connection's wish to kNothingWished;
//  - setConnectionState passes kPauseWished and kResumeWished on to the
//    connection's tasks, but not kNothingWished;
//  - setSessionState of a task the cache does not hold only logs.
//
// Thread-safe: every operation holds mu_ for its whole length; nothing is
// logged or called while it is held, and no other lock is taken under it.
// The GUI builds the singleton on the main thread at start-up (a call of
// getInstance() before any worker thread starts).
#pragma once

#include <QMap>

#include <cstdint>
#include <vector>

#include "libquilcat/lib/lock/thread-mutex.h"

class UIPauseCache {
 public:
  // A pause wish.
  enum State : int32_t {
    kPauseWished = 0,    // a pause is still to be carried out
    kResumeWished = 1,   // a resume is still to be carried out
    kNothingWished = 2,  // nothing is asked for
  };

  // The process-wide cache.
  static UIPauseCache& getInstance();

  UIPauseCache() = default;
  UIPauseCache(const UIPauseCache&) = delete;
  UIPauseCache& operator=(const UIPauseCache&) = delete;

  // Links `session_id` to `conn_id`; both wishes become kNothingWished
  // (a pending wish of the connection is dropped).
  void registerSession(uint64_t conn_id, uint64_t session_id);
  // Forgets the task's link and wish; the connection's wish stays.
  void removeSession(uint64_t session_id);
  // Every connection wish held, then every task wish held, becomes
  // `state`; nothing is added.
  void setAll(State state);

  // Sets the task's wish, when the cache holds the task (else only logs).
  void setSessionState(uint64_t session_id, State state);
  // As setSessionState, only when the task's wish is `expected`.
  void setSessionStateIf(uint64_t session_id, State expected, State state);
  // Sets the connection's wish, when the cache holds it; kPauseWished and
  // kResumeWished are also set on every task linked to it.
  void setConnectionState(uint64_t conn_id, State state);
  // As setConnectionState, only when the connection's wish is `expected`.
  void setConnectionStateIf(uint64_t conn_id, State expected, State state);

  // The single-id reads insert an absent id with kPauseWished first.
  bool isConnectionPaused(uint64_t conn_id);
  bool isConnectionResumed(uint64_t conn_id);
  bool isSessionPaused(uint64_t session_id);
  bool isSessionResumed(uint64_t session_id);
  // The task's wish, as isSessionPaused and isSessionResumed read it (an
  // absent id inserted with kPauseWished), in one lookup: the registry's
  // status fold asks for every task.
  State sessionWish(uint64_t session_id);
  // The wishes of `ids` (ascending) into `*out` (replaced), in their
  // order, as sessionWish reads each, in one walk of the cache.
  void sessionWishes(const std::vector<uint64_t>& ids, std::vector<State>* out);
  // Whether every connection wish held is kPauseWished (kResumeWished);
  // true when none is held. Insert nothing.
  bool isAllConnectionsPaused();
  bool isAllConnectionsResumed();

 private:
  enum class SetResult { kUnknownTask, kUnchanged, kSet };
  SetResult setSessionStateLocked(uint64_t session_id, const State* expected, State state, uint64_t* conn_id);
  void setConnectionStateLocked(uint64_t conn_id, const State* expected, State state);
  void logSessionResult(SetResult result, uint64_t session_id, uint64_t conn_id);

  cat::ThreadMutex mu_;
  QMap<uint64_t, uint64_t> session_conn_;      // guarded by mu_: task -> connection
  QMap<uint64_t, State> session_state_;        // guarded by mu_
  QMap<uint64_t, State> conn_state_;           // guarded by mu_
};
