// Operating-system threads, mutexes and condition variables.
//
// The base library's thread, lock and pool classes (libquilcat/lib/lock,
// libquilcat/lib/thread) stand on these few wrappers so that no header above
// the platform layer names an OS type. The Linux implementation is POSIX
// threads; the storage of each native object is kept inside the wrapper
// (sizes checked at compile time in thread.cpp), so a mutex costs no heap.
//
// Every call that can fail returns 0 on success or the error number of the
// operating-system call (EINVAL, EBUSY, ETIMEDOUT, EDEADLK, ...), as <cerrno>
// names them.
//
// Thread contract: a NativeMutex and a NativeCondition may be used from any
// thread. A NativeThread object is driven by one owning thread at a time
// (Start, Join and Detach are not called concurrently on one object); the
// started thread itself may also call Join or IsCurrentThread, because it
// begins to run only once Start has stored the handle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A non-recursive mutex with default attributes: a thread that locks it a
// second time without unlocking deadlocks.
class NativeMutex {
 public:
  NativeMutex();
  ~NativeMutex();
  NativeMutex(const NativeMutex&) = delete;
  NativeMutex& operator=(const NativeMutex&) = delete;

  // 0 when the mutex is now held by the caller; EBUSY when another holds it.
  [[nodiscard]] int TryLock();
  // Blocks until the caller holds the mutex. Returns 0 or the error number.
  int Lock();
  // The caller must hold the mutex. Returns 0 or the error number.
  int Unlock();

 private:
  friend class NativeCondition;
  void* Native();
  alignas(16) unsigned char storage_[64];
};

// A condition variable. Every wait takes the NativeMutex that the caller
// holds; the mutex is released during the wait and held again on return,
// whatever the result. Callers re-test their predicate after every return
// (wake-ups may be spurious).
class NativeCondition {
 public:
  NativeCondition();
  ~NativeCondition();
  NativeCondition(const NativeCondition&) = delete;
  NativeCondition& operator=(const NativeCondition&) = delete;

  int Wait(NativeMutex& held);
  // Waits until woken or until the wall clock (milliseconds since the Unix
  // epoch, as WallClockMs gives it) reaches `deadline_wall_ms`. Returns 0
  // when woken, ETIMEDOUT when the deadline passed. The deadline is absolute
  // on the real-time clock, so setting the clock during the wait lengthens
  // or shortens it.
  [[nodiscard]] int WaitUntilWallMs(NativeMutex& held, int64_t deadline_wall_ms);
  int Signal();
  int Broadcast();

 private:
  void* Native();
  alignas(16) unsigned char storage_[64];
};

// Attributes applied when a thread is created. Only the stack size is kept.
class ThreadAttributes {
 public:
  // Sets the stack size for threads created from now on. Returns 0, or
  // EINVAL when `bytes` is below the system's minimum stack; the previous
  // size is kept then. 0 restores the system's default.
  [[nodiscard]] int SetStackSize(size_t bytes);
  // The stack size in bytes, 0 for the system's default.
  size_t stack_bytes() const { return stack_bytes_; }

 private:
  size_t stack_bytes_ = 0;
};

// One operating-system thread handle. Not copyable. A thread that was
// started must be joined or detached before the object is destroyed or
// started again; the destructor detaches a thread left joinable, so that its
// resources go back to the system when it ends.
class NativeThread {
 public:
  using Entry = void (*)(void* arg);

  NativeThread() = default;
  ~NativeThread();
  NativeThread(const NativeThread&) = delete;
  NativeThread& operator=(const NativeThread&) = delete;

  // Creates a thread that runs entry(arg) with `attr`. Returns 0, EINVAL
  // when this object still holds a joinable thread, or the creation error
  // (EAGAIN, ...); on failure no thread exists.
  [[nodiscard]] int Start(const ThreadAttributes& attr, Entry entry, void* arg);
  // Waits for the thread to end. Returns 0, EINVAL when there is no
  // joinable thread (never started, already joined or detached), EDEADLK
  // when the thread tries to join itself.
  [[nodiscard]] int Join();
  // Lets the thread end on its own; it can no longer be joined. Returns 0 or
  // EINVAL when there is no joinable thread.
  [[nodiscard]] int Detach();
  // True between a successful Start and Join or Detach.
  bool IsJoinable() const { return joinable_; }
  // True when the caller is the thread this object started.
  bool IsCurrentThread() const;

 private:
  uint64_t handle_ = 0;  // the pthread_t; meaningful only while joinable_
  bool joinable_ = false;
};

// The calling thread's id: the kernel's thread id, unique among the
// threads alive in the system, never 0.
uint32_t CurrentThreadId();

// Gives up the rest of the calling thread's time slice.
void YieldThread();

// Suspends the calling thread for at least `ms` milliseconds (0 yields).
void SleepMs(int64_t ms);

}  // namespace platform
