// EventScheduler: the engine task that runs the workers.
//
// It owns one event loop, one channel bootstrap of the pipeline framework
// and two thread pools: the worker executor (worker_count threads) for the
// file-event pools and the background executor (3 threads, group 1) for
// the syncer pools. A backup task takes part with both of its pools; when a
// registered pool is readable, the bootstrap runs the worker pipeline for it
// on the executor of its group, and that pipeline pulls one event and runs
// its handlers.
//
// The engine's command thread creates the scheduler at "link", starts it
// with Run, adds and removes each task's pools as the task runs and stops,
// and asks it for the workers' progress; the working tracker asks it to
// abort the workers busy with a changed path (AbortWorker), from inside a
// tree notification while the pushing thread holds the pool's lock.
//
// Where the scheduler finds things comes through Hooks: the pools of a task
// (the file-event manager's and the syncer manager's), the factories of the
// worker pipeline (a fresh pipeline factory and context factory for every
// registered pool), and the registration with the file-event manager that
// lets the trackers reach AbortWorker.
//
// Threads and locks. mutex_ guards the state changes (Pause, Resume, Stop,
// SetAbort, NotifyAbortDone), AbortWorker and GetWorkingStatus; it is held
// only for short work that never waits for another thread. Adding and
// removing a pool waits for the scheduler's thread (the bootstrap joins and
// detaches channels inside the loop; a removal also waits for the pool's
// running workers), so it runs under membership_mu_, never under mutex_:
// a pusher that holds a pool's lock and calls AbortWorker must get mutex_
// while a removal waits for a worker that needs that pool's lock. The pools
// are looked up before any of the scheduler's locks is taken (the managers'
// locks come first in the engine's order). Lock order: membership_mu_, then
// (released again) the managers' and pools' locks; a pool's lock, then
// mutex_, then the bootstrap's lock; channels_mu_ last, alone.
// A call that adds or removes while the scheduler is paused waits until it
// is resumed; the command thread makes these calls only while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "client/core/abort-filter.h"
#include "client/core/worker-status.h"
#include "client/event/custom-event-channel.h"
#include "client/task.h"
#include "lib/duvu-framework/bootstrap.h"
#include "lib/duvu-framework/channel-factory.h"
#include "lib/eventloop/event-loop.h"
#include "libquilcat/lib/concurrent/thread-pool-executor.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-mutex.h"

class EventScheduler : public Task {
 public:
  // The executor group of the syncer pools.
  static constexpr int kBackgroundGroup = 1;
  static constexpr int kBackgroundThreads = 3;

  struct Hooks {
    // The task's file-event pool and syncer pool (null: none); each pool
    // must outlive its registration.
    std::function<CustomEventChannel*(uint64_t sess_id)> file_event_pool;
    std::function<CustomEventChannel*(uint64_t sess_id)> syncer_event_pool;
    // A new factory for one registered pool; the bootstrap takes it.
    std::function<Duvu::ChannelPipelineFactory*()> new_pipeline_factory;
    std::function<Duvu::ChannelHandlerContextFactory*()> new_context_factory;
    // Called by the constructor with the new scheduler and by the
    // destructor with null, so that no tracker keeps a deleted scheduler
    // (may be empty).
    std::function<void(EventScheduler*)> register_scheduler;
  };

  // The loop, the bootstrap and both executors (worker_count threads, at
  // least 1, and kBackgroundThreads), none started; then register_scheduler.
  EventScheduler(unsigned worker_count, Hooks hooks);
  // The owner has called Stop and Join. Calls register_scheduler(null).
  ~EventScheduler() override;

  // The engine's hooks: the pools of EventManager::getInstance() and
  // SyncerEventManager::GetInstance(), the registration with the file-event
  // manager, and the given factory makers of the worker pipeline.
  static Hooks EngineHooks(std::function<Duvu::ChannelPipelineFactory*()> new_pipeline_factory,
                           std::function<Duvu::ChannelHandlerContextFactory*()> new_context_factory);

  // Adds the task's file-event pool (default executor) or syncer pool
  // (group 1) and returns once the loop has registered it: 0, or
  // TASK_ERR_FAILED when the task has no pool, the pool is already added, or
  // the scheduler is stopped (logged).
  [[nodiscard]] int AddSessionSyncProcess(uint64_t sess_id);
  [[nodiscard]] int AddSessionBackgroundProcess(uint64_t sess_id);
  // Removes the pool's channel: its running workers are aborted (the file
  // pool's with REASON_PAUSE, the syncer pool's by the framework's default
  // filter), waited for, and the channel leaves the loop. 0, or
  // TASK_ERR_FAILED when the pool was not added or the scheduler is stopped.
  [[nodiscard]] int RemoveSessionSyncProcess(uint64_t sess_id);
  [[nodiscard]] int RemoveSessionBackgroundProcess(uint64_t sess_id);

  // Aborts, in every registered pool, the running workers `filter`
  // selects. Any thread; may be called while the caller holds a pool lock.
  void AbortWorker(const AbortFilter& filter);
  // One entry per running worker, in the bootstrap's order; an entry is
  // empty when the worker's report is not a WorkerStatus.
  std::vector<cat::SharedPointer<WorkerStatus>> GetWorkingStatus();

  [[nodiscard]] int Pause() override;   // then quits the loop
  [[nodiscard]] int Resume() override;
  [[nodiscard]] int Stop() override;    // then quits the loop
  [[nodiscard]] int SetAbort(bool abort) override;
  // With a barrier: registers this task with it (Increase) and keeps it
  // until the next pass of the loop signals it; then SetAbort(true).
  int SetAbort(Barrier* barrier);
  // Signals and forgets the registered barrier, if any.
  void NotifyAbortDone();

  unsigned GetWorkerCount() const { return worker_count_; }

 protected:
  void DoTask() override;

 private:
  // The loop once the scheduler's thread has made it; null until then and
  // when the scheduler is stopped (logged). Waits while it runs and has
  // not made it yet.
  EventLoop::EventLoop* LoopForMembership(uint64_t sess_id);
  [[nodiscard]] int AddPool(uint64_t sess_id, CustomEventChannel* pool, int group, const char* what);
  [[nodiscard]] int RemovePool(uint64_t sess_id, CustomEventChannel* pool, const Duvu::ChannelTaskFilter& filter,
                               const char* what);
  // On the scheduler's thread once the loop has ended for good: removes
  // every pool still added, so that none keeps a handler into the
  // bootstrap.
  void RemoveRemainingPools();

  const unsigned worker_count_;
  const Hooks hooks_;

  cat::ThreadPoolExecutor worker_executor_;
  cat::ThreadPoolExecutor background_executor_;
  Duvu::Bootstrap bootstrap_;

  cat::ThreadMutex membership_mu_;  // serialises adding and removing pools; before every other lock

  cat::ThreadMutex mutex_;
  Barrier* abort_done_barrier_ = nullptr;  // guarded by mutex_; not owned
  // Made on the scheduler's thread (so that it is the loop's thread from
  // the start) and kept until destruction; published under mutex_.
  std::unique_ptr<EventLoop::EventLoop> loop_;  // guarded by mutex_ (the pointer)
  std::atomic<bool> has_loop_{false};           // loop_ is set; read without the lock by waiters

  cat::ThreadMutex channels_mu_;                // taken last, alone
  std::set<CustomEventChannel*> added_pools_;   // guarded by channels_mu_
};
