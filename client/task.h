// Task: the base of every long-lived worker of the engine that owns a thread
// of its own (the folder and volume watchers, the scheduler, the recycle-bin
// cleaner, the shadow-copy worker, the long pollers). Barrier: the counting
// rendezvous with which a controller waits until the tasks it told to abort
// have reached their next pass.
//
// A task has three states, RUN, PAUSE and STOP, under one small lock; Run
// starts a thread that calls the subclass's DoTask, and Exec sets STOP when
// DoTask returns. Every DoTask has the same shape: each pass first reports a
// finished abort, then reads GetState(): STOP leaves the loop, PAUSE sleeps
// ForceSleep(1), RUN does one pass and then Wait(n), which ends as soon as
// the state is no longer RUN (it sleeps on a condition that every state
// change signals), so Pause and Stop take effect at once in an idle task,
// and an idle task does not wake until its time is up. Ids come from a process-wide counter starting at 0 and
// are never reused: a joined task run again gets a fresh one.
//
// Thread contract: Pause, Resume, Stop, GetState and GetId may be called
// from any thread, also before Run. Run and Join are called by the owner
// (the engine's command thread). The owner calls Stop and Join before it
// destroys a task; the destructor does not wait for the thread.
//
// Not to be confused with TaskManagement::Task (lib/task), the pipeline
// framework's unit of work.
#pragma once

#include <condition_variable>
#include <cstdint>

#include "lib/platform/thread.h"

// The engine tasks' code space: the results of Task's calls and of the
// steps its subclasses run (the scheduler's pools, the recycle-bin
// cleaner's pass). 0 is success; the value never changes.
enum TaskError : int {
  TASK_ERR_FAILED = -1,  // the call does not fit the task's state, or the step failed (logged)
};

class Task {
 public:
  enum State {
    RUN = 0,
    PAUSE = 1,
    STOP = 2,
  };

  // STOP, id -1, no thread.
  Task() = default;
  // Sets STOP under the lock; neither joins nor waits.
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // 0; no engine task replaces it.
  [[nodiscard]] virtual int Init() { return 0; }
  // Set the state (PAUSE, RUN, STOP) under the lock and return 0. A
  // subclass that replaces them still calls these to change the state.
  [[nodiscard]] virtual int Pause();
  [[nodiscard]] virtual int Resume();
  [[nodiscard]] virtual int Stop();
  // 0 and nothing else; subclasses that can interrupt a long operation
  // replace it.
  [[nodiscard]] virtual int SetAbort(bool abort);

  // When not started (id -1): takes a new id, sets RUN and starts the
  // thread; 0. TASK_ERR_FAILED when already started and not yet joined
  // (even if its thread has ended), and TASK_ERR_FAILED with STOP and id -1
  // when the thread cannot be created.
  [[nodiscard]] int Run();
  // Waits for the thread to end and sets the id to -1: 0. TASK_ERR_FAILED at
  // once when not started; TASK_ERR_FAILED with the id kept when the wait
  // fails.
  [[nodiscard]] int Join();

  // The id while started, -1 otherwise.
  int GetId();
  State GetState();
  void SetState(State state);

  // Hands out the next id, under its own process-wide lock.
  static int CreateTaskId();

 protected:
  // The subclass's loop; empty here.
  virtual void DoTask() {}

  // Sleeps at most `seconds` (on the monotonic clock); returns
  // TASK_ERR_FAILED as soon as the state is not RUN (at once when it is not
  // RUN already). 0 when the whole time has passed (at once for 0).
  int Wait(int seconds);
  // Sleeps `seconds` whatever the state; 0.
  int ForceSleep(int seconds);

  // For a subclass that changes its own fields together with the state.
  void LockState() { state_mutex_.Lock(); }
  void UnlockState() { state_mutex_.Unlock(); }

 private:
  static void Exec(void* task);

  platform::NativeMutex state_mutex_;  // guards the three below
  std::condition_variable_any state_changed_;  // signalled on every SetState, waited on with state_mutex_
  State state_ = STOP;
  platform::NativeThread thread_;      // started under the lock; joined by Join
  int task_id_ = -1;
};

// A count of registered participants that have not yet signalled. A
// controller constructs one, registers each task it tells to abort
// (Increase), and waits; each task signals at the top of its next pass.
// Thread-safe; one controller waits on a barrier at a time.
class Barrier {
 public:
  Barrier() = default;
  ~Barrier() = default;
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  // Adds one participant, then logs INFO "Worker (%d): Register barrier."
  // under "worker_debug" with the caller's task id.
  void Increase(int id);
  // One participant is done: subtracts one and wakes the waiter, then logs
  // INFO "Worker (%d): Reach barrier.".
  void Signal(int id);
  // Returns once every registered participant has signalled (at once when
  // none is registered).
  void Wait();

 private:
  platform::NativeMutex mutex_;  // guards count_
  platform::NativeCondition condition_;
  uint32_t count_ = 0;
};
