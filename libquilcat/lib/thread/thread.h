// Thread: the base library's thread object.
//
// A Thread runs its virtual Run() on a new operating-system thread; the
// default Run calls the owned Runnable, if any. Subclasses override Run and,
// when they want to be stoppable, poll IsRunning(): Terminate() is only a
// request (STATE_RUNNING becomes STATE_STOPING).
//
// Lifecycle: STATE_NEW --Start--> STATE_RUNNING --Terminate--> STATE_STOPING
// --Run returns--> STATE_FINISHED --Join or destructor--> STATE_JOINED.
// A failed Start goes back to STATE_NEW; a joined thread may be started
// again.
//
// Destruction of a thread that was started and not detached requests
// termination and blocks until Run returns. A subclass whose Run uses its
// own members must Join in its own destructor, because by the time this
// base destructor runs those members are gone. A Thread must not be
// destroyed from its own Run (the thread still records STATE_FINISHED in the
// object after Run returns).
//
// Thread contract: Start, Join, Detach and the destructor are called by the
// owning thread; Terminate, GetId and the state tests from any thread. The
// state and the id are atomics written by the running thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/platform/thread.h"
#include "libquilcat/lib/thread/runnable.h"

namespace cat {

class Thread : public Runnable {
 public:
  enum ThreadState {
    STATE_NEW = 0,
    STATE_RUNNING = 1,
    STATE_STOPING = 2,
    STATE_FINISHED = 3,
    STATE_JOINED = 4,
  };

  Thread();
  // Takes ownership of `runnable` (may be null), which the default Run runs.
  explicit Thread(Runnable* runnable);
  ~Thread() override;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Default: runs the owned runnable, if any.
  void Run() override;

  // Sets STATE_RUNNING and creates the thread, which records its id, calls
  // Run() and sets STATE_FINISHED. Returns 0, or the creation's error number
  // with the state back at STATE_NEW; EINVAL while a Run started earlier is
  // still going or the thread was neither joined nor detached.
  [[nodiscard]] int Start();

  // Waits for the thread and sets STATE_JOINED. Returns 0, or the wait's
  // error number (EINVAL when there is nothing to join: never started,
  // already joined, or detached; EDEADLK from the thread itself) with the
  // state unchanged.
  [[nodiscard]] int Join();

  // Marks the object detached and detaches its thread, which then ends on
  // its own: the object must outlive Run. Returns 0 or the error number
  // (EINVAL when no thread was started or it was joined).
  [[nodiscard]] int Detach();

  // Requests a stop: STATE_RUNNING becomes STATE_STOPING; other states stay.
  void Terminate();

  // Stack size for the next Start. 0 or EINVAL (below the system minimum).
  [[nodiscard]] int SetStackSize(uint32_t bytes);

  // The running thread's id (as GetCurrentThreadId gives it); 0 until the
  // new thread has begun to run.
  uint32_t GetId() const { return id_.load(std::memory_order_acquire); }

  bool Joinable() const;
  bool IsDetached() const { return is_detached_.load(std::memory_order_acquire); }
  bool IsRunning() const { return GetState() == STATE_RUNNING; }
  bool IsFinished() const { return GetState() == STATE_FINISHED; }
  bool IsJoined() const { return GetState() == STATE_JOINED; }
  ThreadState GetState() const { return state_.load(std::memory_order_acquire); }

  // Gives up the rest of the calling thread's time slice.
  static void Yield();
  // The calling thread's id, the same kind of value as GetId(); never 0.
  static uint32_t GetCurrentThreadId();

 private:
  static void Entry(void* self);

  platform::NativeThread handle_;       // driven by the owning thread
  platform::ThreadAttributes attr_;     // stack size for the next Start
  // Published by the new thread before Run; acquire/release so that a reader
  // that sees the id also sees that the thread has begun.
  std::atomic<uint32_t> id_{0};
  Runnable* runnable_ = nullptr;        // owned; may be null
  // Written by Start/Terminate/Join on any thread and by the running thread
  // when Run returns. Release on STATE_FINISHED makes Run's effects visible
  // to a thread that reads the state with acquire.
  std::atomic<ThreadState> state_{STATE_NEW};
  std::atomic<bool> is_detached_{false};
};

}  // namespace cat
