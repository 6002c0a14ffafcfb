#include "client/task.h"

#include <chrono>
#include <mutex>

#include "lib/log.h"

namespace {

constexpr const char* kWorkerComponent = "worker_debug";

// Holds a native mutex for a scope.
class NativeGuard {
 public:
  explicit NativeGuard(platform::NativeMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~NativeGuard() { mutex_.Unlock(); }
  NativeGuard(const NativeGuard&) = delete;
  NativeGuard& operator=(const NativeGuard&) = delete;

 private:
  platform::NativeMutex& mutex_;
};

}  // namespace

Task::~Task() { SetState(STOP); }

int Task::Pause() {
  SetState(PAUSE);
  return 0;
}

int Task::Resume() {
  SetState(RUN);
  return 0;
}

int Task::Stop() {
  SetState(STOP);
  return 0;
}

int Task::SetAbort(bool) { return 0; }

int Task::Run() {
  NativeGuard guard(state_mutex_);
  if (task_id_ != -1) return TASK_ERR_FAILED;
  task_id_ = CreateTaskId();
  state_ = RUN;
  // Started under the lock, so that a Pause or Stop from another thread
  // lands after the thread began with RUN.
  if (thread_.Start(platform::ThreadAttributes(), &Task::Exec, this) != 0) {
    state_ = STOP;
    task_id_ = -1;
    return TASK_ERR_FAILED;
  }
  return 0;
}

void Task::Exec(void* arg) {
  Task* task = static_cast<Task*>(arg);
  task->DoTask();
  task->SetState(STOP);
}

int Task::Join() {
  {
    NativeGuard guard(state_mutex_);
    if (task_id_ == -1) return TASK_ERR_FAILED;
  }
  // Not under the lock: the thread takes it once more when DoTask returns.
  if (thread_.Join() != 0) return TASK_ERR_FAILED;
  NativeGuard guard(state_mutex_);
  task_id_ = -1;
  return 0;
}

int Task::GetId() {
  NativeGuard guard(state_mutex_);
  return task_id_;
}

Task::State Task::GetState() {
  NativeGuard guard(state_mutex_);
  return state_;
}

void Task::SetState(State state) {
  NativeGuard guard(state_mutex_);
  state_ = state;
  state_changed_.notify_all();
}

int Task::CreateTaskId() {
  static platform::NativeMutex id_mutex;
  static int task_count = 0;  // guarded by id_mutex
  NativeGuard guard(id_mutex);
  return task_count++;
}

int Task::Wait(int seconds) {
  if (seconds <= 0) return 0;
  // The state lock as a standard lockable, for the condition's wait.
  struct StateLock {
    platform::NativeMutex& mutex;
    void lock() { (void)mutex.Lock(); }
    void unlock() { (void)mutex.Unlock(); }
  } held{state_mutex_};
  std::unique_lock<StateLock> lock(held);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The predicate form re-tests after spurious wake-ups.
  const bool changed = state_changed_.wait_until(lock, deadline, [this] { return state_ != RUN; });
  return changed ? TASK_ERR_FAILED : 0;
}

int Task::ForceSleep(int seconds) {
  platform::SleepMs(static_cast<int64_t>(seconds) * 1000);
  return 0;
}

void Barrier::Increase(int id) {
  {
    NativeGuard guard(mutex_);
    ++count_;
  }
  LK_LOG(Logger::L_INFO, kWorkerComponent, "Worker (%d): Register barrier.\n", id);
}

void Barrier::Signal(int id) {
  {
    NativeGuard guard(mutex_);
    if (count_ > 0) --count_;
    condition_.Signal();
  }
  LK_LOG(Logger::L_INFO, kWorkerComponent, "Worker (%d): Reach barrier.\n", id);
}

void Barrier::Wait() {
  NativeGuard guard(mutex_);
  while (count_ != 0) condition_.Wait(mutex_);
}
