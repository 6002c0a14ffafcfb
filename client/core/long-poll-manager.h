// LongPollManager: the engine's process-wide table of long pollers, one per
// server connection, made when the connection's first backup task is
// registered and destroyed when the connection is removed. All control of
// long polling goes through it: the command thread registers and removes
// tasks, pauses, resumes and interrupts pollers around its commands and
// removes them all when it stops; the syncer's pull handler subscribes a
// task again once it has pulled the task's server events. A connection id
// of 0 means every poller where an operation allows it.
//
// Thread contract: `mutex_` is held for the whole of every operation,
// across every call into a poller, the joins of Remove and RemoveAll and
// the barrier wait of Interrupt. Lock order: `mutex_`, then a poller's own
// mutex. A poller takes the registry's mutex and the connection manager's
// lock while it prepares a request, so no caller of Interrupt, of Remove
// with task id 0 or of RemoveAll may hold either of them (nor any lock a
// pusher of syncer events needs). Log lines go to
// "long_poll_manager_debug".
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "client/core/long-poller.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class Syncer;

class LongPollManager {
 public:
  // The one table, made on first use. Its destructor only releases the
  // table: the engine removes every poller before (RemoveAll).
  static LongPollManager& GetInstance();

  LongPollManager() = default;
  ~LongPollManager() = default;
  LongPollManager(const LongPollManager&) = delete;
  LongPollManager& operator=(const LongPollManager&) = delete;

  // Makes and starts the connection's poller when it has none, then
  // registers the task (unsubscribed). 0; LongPoller::kNotPolled when the
  // poller's thread could not start: the poller is dropped (logged), so
  // that no Interrupt waits for a thread that never runs.
  [[nodiscard]] int Register(uint64_t conn_id, uint64_t sess_id, Syncer* syncer);
  // Task id not 0: the poller forgets the task (the poller stays, idle
  // when it was the last). 0: stops, joins and deletes the poller. 0.
  [[nodiscard]] int Remove(uint64_t conn_id, uint64_t sess_id);
  // The poller of `conn_id`, or every poller for 0. 0.
  int Pause(uint64_t conn_id);
  // 0; LongPoller::kNotPolled when `conn_id` is not 0 and has no poller.
  int Resume(uint64_t conn_id);
  // 0; LongPoller::kNotPolled when the connection has no poller.
  [[nodiscard]] int Subscribe(uint64_t conn_id, uint64_t sess_id);
  // 0.
  [[nodiscard]] int Unsubscribe(uint64_t conn_id, uint64_t sess_id);
  // Stops every poller, then joins and deletes them in connection order. 0.
  [[nodiscard]] int RemoveAll();
  // Makes the poller of `conn_id` (every poller for 0) give up its request
  // and waits until each is back at the top of its loop: within the
  // channel's abort check for a held request, at the end of a pause
  // between passes (at most 5 s). 0; at once for a connection without
  // poller.
  [[nodiscard]] int Interrupt(uint64_t conn_id);

  // For status and tests: whether the connection has a poller, and the
  // answers of its IsRegistered / IsSubscribed (false without poller).
  bool HasPoller(uint64_t conn_id);
  bool IsRegistered(uint64_t conn_id, uint64_t sess_id);
  bool IsSubscribed(uint64_t conn_id, uint64_t sess_id);

 private:
  LongPoller* FindLocked(uint64_t conn_id);

  cat::ThreadMutex mutex_;
  std::map<uint64_t, std::unique_ptr<LongPoller>> pollers_;  // guarded by mutex_
};
