#include "libquilcat/lib/thread/thread.h"

#include <cerrno>

namespace cat {

Thread::Thread() = default;

Thread::Thread(Runnable* runnable) : runnable_(runnable) {}

Thread::~Thread() {
  ThreadState s = GetState();
  if ((s == STATE_RUNNING || s == STATE_STOPING || s == STATE_FINISHED) && !IsDetached()) {
    Terminate();
    if (handle_.Join() == 0) {
      state_.store(STATE_JOINED, std::memory_order_release);
    }
  }
  delete runnable_;
}

void Thread::Run() {
  if (runnable_ != nullptr) runnable_->Run();
}

void Thread::Entry(void* self) {
  auto* thread = static_cast<Thread*>(self);
  thread->id_.store(platform::CurrentThreadId(), std::memory_order_release);
  thread->Run();
  // After this store the object may be destroyed by its owner at any moment
  // (a joiner already waits on the native thread, not on this state), so
  // nothing below touches it.
  thread->state_.store(STATE_FINISHED, std::memory_order_release);
}

int Thread::Start() {
  // A second native thread on one object would leave the first unjoinable
  // (and, once detached, two Runs on one object).
  ThreadState s = GetState();
  if (handle_.IsJoinable() || s == STATE_RUNNING || s == STATE_STOPING) return EINVAL;
  id_.store(0, std::memory_order_relaxed);
  is_detached_.store(false, std::memory_order_release);
  state_.store(STATE_RUNNING, std::memory_order_release);
  int rc = handle_.Start(attr_, &Thread::Entry, this);
  if (rc != 0) state_.store(STATE_NEW, std::memory_order_release);
  return rc;
}

int Thread::Join() {
  int rc = handle_.Join();
  if (rc == 0) state_.store(STATE_JOINED, std::memory_order_release);
  return rc;
}

int Thread::Detach() {
  int rc = handle_.Detach();
  if (rc == 0) is_detached_.store(true, std::memory_order_release);
  return rc;
}

void Thread::Terminate() {
  ThreadState expected = STATE_RUNNING;
  state_.compare_exchange_strong(expected, STATE_STOPING, std::memory_order_acq_rel);
}

int Thread::SetStackSize(uint32_t bytes) { return attr_.SetStackSize(bytes); }

bool Thread::Joinable() const {
  if (GetState() == STATE_JOINED) return false;
  return !IsDetached();
}

void Thread::Yield() { platform::YieldThread(); }

uint32_t Thread::GetCurrentThreadId() { return platform::CurrentThreadId(); }

}  // namespace cat
