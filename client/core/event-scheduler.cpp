#include "client/core/event-scheduler.h"

#include <chrono>
#include <thread>

#include "client/core/event-manager.h"
#include "client/core/syncer-event-manager.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "event_scheduler_debug";
// Step of the wait for the scheduler's thread to have made its loop.
constexpr int kLoopWaitStepMs = 5;

// Ends the loop once the scheduler is no longer in RUN. Pause and Stop post
// one beside their Quit: a Quit that comes before the loop runs is lost,
// but the posted check waits in the loop's queue and runs in the loop's
// first cycle. So the loop needs no timer to see a state change, and sleeps
// while there is no work.
class StateWatch : public EventLoop::EventHandler {
 public:
  explicit StateWatch(EventScheduler* scheduler) : scheduler_(scheduler) {}
  void Handle(EventLoop::EventLoop& loop, EventLoop::EventChannel&, const EventLoop::Timestamp&) override {
    if (scheduler_->GetState() != Task::RUN) loop.Quit(0);
  }

 private:
  EventScheduler* scheduler_;  // owns the loop that owns this handler
};

}  // namespace

EventScheduler::EventScheduler(unsigned worker_count, Hooks hooks)
    : worker_count_(worker_count == 0 ? 1 : worker_count),
      hooks_(std::move(hooks)),
      worker_executor_(static_cast<int>(worker_count_)),
      background_executor_(kBackgroundThreads) {
  if (hooks_.register_scheduler) hooks_.register_scheduler(this);
}

EventScheduler::~EventScheduler() {
  // The executors stop first (each joins its threads), so that no worker
  // runs while the loop and the bootstrap go.
  background_executor_.Stop();
  worker_executor_.Stop();
  if (hooks_.register_scheduler) hooks_.register_scheduler(nullptr);
}

EventScheduler::Hooks EventScheduler::EngineHooks(
    std::function<Duvu::ChannelPipelineFactory*()> new_pipeline_factory,
    std::function<Duvu::ChannelHandlerContextFactory*()> new_context_factory) {
  Hooks hooks;
  hooks.file_event_pool = [](uint64_t sess_id) -> CustomEventChannel* {
    return EventManager::getInstance().GetEventPool(sess_id);
  };
  hooks.syncer_event_pool = [](uint64_t sess_id) -> CustomEventChannel* {
    return SyncerEventManager::GetInstance()->GetEventPool(sess_id);
  };
  hooks.new_pipeline_factory = std::move(new_pipeline_factory);
  hooks.new_context_factory = std::move(new_context_factory);
  hooks.register_scheduler = [](EventScheduler* scheduler) { EventManager::getInstance().SetEventScheduler(scheduler); };
  return hooks;
}

EventLoop::EventLoop* EventScheduler::LoopForMembership(uint64_t sess_id) {
  for (;;) {
    const State state = GetState();
    if (state == STOP || GetId() < 0) {
      LK_LOG(Logger::L_ERR, kLog, "EventScheduler is not running; session %llu is not changed.\n",
             static_cast<unsigned long long>(sess_id));
      return nullptr;
    }
    if (has_loop_.load(std::memory_order_acquire)) {
      cat::LockGuard guard(mutex_);
      return loop_.get();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLoopWaitStepMs));
  }
}

int EventScheduler::AddPool(uint64_t sess_id, CustomEventChannel* pool, int group, const char* what) {
  if (pool == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "No %s pool for session %llu.\n", what, static_cast<unsigned long long>(sess_id));
    return TASK_ERR_FAILED;
  }
  cat::LockGuard membership(membership_mu_);
  if (LoopForMembership(sess_id) == nullptr) return TASK_ERR_FAILED;
  // The bootstrap takes the factories when it adds the channel; when it
  // refuses they are ours to delete.
  std::unique_ptr<Duvu::ChannelPipelineFactory> pipeline_factory(hooks_.new_pipeline_factory());
  std::unique_ptr<Duvu::ChannelHandlerContextFactory> context_factory(hooks_.new_context_factory());
  if (!bootstrap_.AddChannel(pool, pipeline_factory.get(), context_factory.get(), group)) return TASK_ERR_FAILED;
  (void)pipeline_factory.release();
  (void)context_factory.release();
  cat::LockGuard guard(channels_mu_);
  added_pools_.insert(pool);
  return 0;
}

int EventScheduler::RemovePool(uint64_t sess_id, CustomEventChannel* pool, const Duvu::ChannelTaskFilter& filter,
                               const char* what) {
  if (pool == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "No %s pool for session %llu.\n", what, static_cast<unsigned long long>(sess_id));
    return TASK_ERR_FAILED;
  }
  cat::LockGuard membership(membership_mu_);
  if (LoopForMembership(sess_id) == nullptr) return TASK_ERR_FAILED;
  // Waits for the pool's workers without mutex_: they may need the pool's
  // lock, which a pusher may hold while it calls AbortWorker.
  if (!bootstrap_.RemoveChannel(pool, filter)) return TASK_ERR_FAILED;
  cat::LockGuard guard(channels_mu_);
  added_pools_.erase(pool);
  return 0;
}

int EventScheduler::AddSessionSyncProcess(uint64_t sess_id) {
  LK_LOG(Logger::L_INFO, kLog, "Add session sync process: %llu.\n", static_cast<unsigned long long>(sess_id));
  return AddPool(sess_id, hooks_.file_event_pool(sess_id), Duvu::Bootstrap::kDefaultGroup, "file-event");
}

int EventScheduler::AddSessionBackgroundProcess(uint64_t sess_id) {
  LK_LOG(Logger::L_INFO, kLog, "Add session background process: %llu.\n",
         static_cast<unsigned long long>(sess_id));
  return AddPool(sess_id, hooks_.syncer_event_pool(sess_id), kBackgroundGroup, "syncer");
}

int EventScheduler::RemoveSessionSyncProcess(uint64_t sess_id) {
  LK_LOG(Logger::L_INFO, kLog, "Remove session sync process: %llu.\n", static_cast<unsigned long long>(sess_id));
  AbortFilter filter;
  filter.SetReason(AbortFilter::REASON_PAUSE);
  return RemovePool(sess_id, hooks_.file_event_pool(sess_id), filter, "file-event");
}

int EventScheduler::RemoveSessionBackgroundProcess(uint64_t sess_id) {
  LK_LOG(Logger::L_INFO, kLog, "Remove session background process: %llu.\n",
         static_cast<unsigned long long>(sess_id));
  const Duvu::ChannelTaskFilter filter;
  return RemovePool(sess_id, hooks_.syncer_event_pool(sess_id), filter, "syncer");
}

void EventScheduler::AbortWorker(const AbortFilter& filter) {
  cat::LockGuard guard(mutex_);
  (void)bootstrap_.AbortTask(filter);
}

std::vector<cat::SharedPointer<WorkerStatus>> EventScheduler::GetWorkingStatus() {
  const AbortFilter every_running_worker;
  std::vector<cat::SharedPointer<WorkerStatus>> statuses;
  cat::LockGuard guard(mutex_);
  for (const cat::SharedPointer<Duvu::ChannelTaskReport>& report : bootstrap_.GetTaskReports(every_running_worker)) {
    statuses.push_back(cat::DynamicPointerCast<WorkerStatus>(report));
  }
  return statuses;
}

int EventScheduler::Pause() {
  cat::LockGuard guard(mutex_);
  (void)Task::Pause();
  if (loop_ != nullptr) {
    loop_->Quit(0);
    loop_->RunInLoop(new StateWatch(this));
  }
  return 0;
}

int EventScheduler::Resume() {
  cat::LockGuard guard(mutex_);
  return Task::Resume();
}

int EventScheduler::Stop() {
  cat::LockGuard guard(mutex_);
  (void)Task::Stop();
  if (loop_ != nullptr) {
    loop_->Quit(0);
    loop_->RunInLoop(new StateWatch(this));
  }
  return 0;
}

int EventScheduler::SetAbort(bool abort) {
  cat::LockGuard guard(mutex_);
  return Task::SetAbort(abort);
}

int EventScheduler::SetAbort(Barrier* barrier) {
  cat::LockGuard guard(mutex_);
  if (barrier != nullptr) {
    barrier->Increase(GetId());
    abort_done_barrier_ = barrier;
    LK_LOG(Logger::L_INFO, kLog, "EventScheduler (%d) set abort with barrier.\n", GetId());
  }
  return Task::SetAbort(true);
}

void EventScheduler::NotifyAbortDone() {
  cat::LockGuard guard(mutex_);
  if (abort_done_barrier_ == nullptr) return;
  abort_done_barrier_->Signal(GetId());
  abort_done_barrier_ = nullptr;
  LK_LOG(Logger::L_INFO, kLog, "EventScheduler (%d) abort done.\n", GetId());
}

void EventScheduler::RemoveRemainingPools() {
  std::set<CustomEventChannel*> pools;
  {
    cat::LockGuard guard(channels_mu_);
    pools.swap(added_pools_);
  }
  AbortFilter shutdown;
  shutdown.SetReason(AbortFilter::REASON_SHUTDOWN);
  // On the loop's own thread the bootstrap shuts each channel down in place.
  for (CustomEventChannel* pool : pools) (void)bootstrap_.RemoveChannel(pool, shutdown);
}

void EventScheduler::DoTask() {
  LK_LOG(Logger::L_INFO, kLog, "EventScheduler (%d) is up.\n", GetId());
  EventLoop::EventLoop* loop = nullptr;
  {
    cat::LockGuard guard(mutex_);
    if (loop_ == nullptr) loop_ = std::make_unique<EventLoop::EventLoop>();
    loop = loop_.get();
  }
  bootstrap_.SetEventLoop(loop);
  bootstrap_.SetDefaultExecutor(&worker_executor_);
  bootstrap_.SetGroupExecutor(kBackgroundGroup, &background_executor_);
  worker_executor_.Start();
  background_executor_.Start();
  has_loop_.store(true, std::memory_order_release);

  for (;;) {
    NotifyAbortDone();
    const State state = GetState();
    if (state == STOP) break;
    if (state == PAUSE) {
      (void)ForceSleep(1);
      continue;
    }
    bootstrap_.WaitForStop();
  }

  // Requests posted just before the end still run, on this thread, so
  // that no caller waits for a loop that no longer runs.
  loop->LoopOnce();
  RemoveRemainingPools();
  worker_executor_.Stop();
  background_executor_.Stop();
  LK_LOG(Logger::L_INFO, kLog, "EventScheduler (%d) is down.\n", GetId());
}
