#include "lib/platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

namespace platform {

static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 16,
              "NativeMutex storage too small for pthread_mutex_t");
static_assert(sizeof(pthread_cond_t) <= 64 && alignof(pthread_cond_t) <= 16,
              "NativeCondition storage too small for pthread_cond_t");
static_assert(sizeof(pthread_t) <= sizeof(uint64_t),
              "NativeThread handle too small for pthread_t");

namespace {

pthread_mutex_t* AsMutex(void* p) { return static_cast<pthread_mutex_t*>(p); }
pthread_cond_t* AsCond(void* p) { return static_cast<pthread_cond_t*>(p); }

pthread_t ToPthread(uint64_t h) {
  pthread_t t;
  static_assert(sizeof(t) <= sizeof(h));
  __builtin_memcpy(&t, &h, sizeof(t));
  return t;
}

uint64_t FromPthread(pthread_t t) {
  uint64_t h = 0;
  __builtin_memcpy(&h, &t, sizeof(t));
  return h;
}

}  // namespace

NativeMutex::NativeMutex() { pthread_mutex_init(new (storage_) pthread_mutex_t, nullptr); }
NativeMutex::~NativeMutex() { pthread_mutex_destroy(AsMutex(Native())); }
void* NativeMutex::Native() { return storage_; }
int NativeMutex::TryLock() { return pthread_mutex_trylock(AsMutex(Native())); }
int NativeMutex::Lock() { return pthread_mutex_lock(AsMutex(Native())); }
int NativeMutex::Unlock() { return pthread_mutex_unlock(AsMutex(Native())); }

// Default attributes: the condition measures its deadlines on the real-time
// clock, which is what WaitUntilWallMs promises.
NativeCondition::NativeCondition() { pthread_cond_init(new (storage_) pthread_cond_t, nullptr); }
NativeCondition::~NativeCondition() { pthread_cond_destroy(AsCond(Native())); }
void* NativeCondition::Native() { return storage_; }

int NativeCondition::Wait(NativeMutex& held) {
  return pthread_cond_wait(AsCond(Native()), AsMutex(held.Native()));
}

int NativeCondition::WaitUntilWallMs(NativeMutex& held, int64_t deadline_wall_ms) {
  if (deadline_wall_ms < 0) deadline_wall_ms = 0;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_wall_ms / 1000);
  ts.tv_nsec = static_cast<long>((deadline_wall_ms % 1000) * 1000000L);
  return pthread_cond_timedwait(AsCond(Native()), AsMutex(held.Native()), &ts);
}

int NativeCondition::Signal() { return pthread_cond_signal(AsCond(Native())); }
int NativeCondition::Broadcast() { return pthread_cond_broadcast(AsCond(Native())); }

int ThreadAttributes::SetStackSize(size_t bytes) {
  if (bytes == 0) {
    stack_bytes_ = 0;
    return 0;
  }
  // Let the system judge the size now rather than fail at the next start.
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_attr_setstacksize(&attr, bytes);
  pthread_attr_destroy(&attr);
  if (rc == 0) stack_bytes_ = bytes;
  return rc;
}

NativeThread::~NativeThread() {
  if (joinable_) pthread_detach(ToPthread(handle_));
}

int NativeThread::Start(const ThreadAttributes& attr, Entry entry, void* arg) {
  if (joinable_ || entry == nullptr) return EINVAL;
  pthread_attr_t pattr;
  int rc = pthread_attr_init(&pattr);
  if (rc != 0) return rc;
  if (attr.stack_bytes() != 0) {
    rc = pthread_attr_setstacksize(&pattr, attr.stack_bytes());
    if (rc != 0) {
      pthread_attr_destroy(&pattr);
      return rc;
    }
  }
  // pthread_create passes one pointer; the entry and its argument travel in
  // a small heap block. The new thread waits on the block until this call
  // has stored the handle, so that the thread itself may use its own object
  // (join itself, destroy it) without racing with the store. Each side drops
  // one of the block's two references when done with it; the last frees it.
  struct StartBlock {
    Entry entry;
    void* arg;
    std::atomic<bool> published{false};
    std::atomic<int> refs{2};
    void Drop() {
      if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
  };
  auto* block = new (std::nothrow) StartBlock{entry, arg};
  if (block == nullptr) {
    pthread_attr_destroy(&pattr);
    return ENOMEM;
  }
  pthread_t t;
  rc = pthread_create(
      &t, &pattr,
      [](void* p) -> void* {
        auto* b = static_cast<StartBlock*>(p);
        b->published.wait(false, std::memory_order_acquire);
        const Entry run = b->entry;
        void* const run_arg = b->arg;
        b->Drop();
        run(run_arg);
        return nullptr;
      },
      block);
  pthread_attr_destroy(&pattr);
  if (rc != 0) {
    delete block;
    return rc;
  }
  handle_ = FromPthread(t);
  joinable_ = true;
  // Release: the new thread sees handle_ and joinable_ once it runs.
  block->published.store(true, std::memory_order_release);
  block->published.notify_one();
  block->Drop();
  return 0;
}

int NativeThread::Join() {
  if (!joinable_) return EINVAL;
  // Refused here rather than left to pthread_join, whose self-join check is
  // optional in POSIX (and confuses thread-checking runtimes).
  if (pthread_equal(ToPthread(handle_), pthread_self()) != 0) return EDEADLK;
  int rc = pthread_join(ToPthread(handle_), nullptr);
  if (rc == 0) joinable_ = false;
  return rc;
}

int NativeThread::Detach() {
  if (!joinable_) return EINVAL;
  int rc = pthread_detach(ToPthread(handle_));
  if (rc == 0) joinable_ = false;
  return rc;
}

bool NativeThread::IsCurrentThread() const {
  return joinable_ && pthread_equal(ToPthread(handle_), pthread_self()) != 0;
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void YieldThread() { sched_yield(); }

void SleepMs(int64_t ms) {
  if (ms <= 0) {
    sched_yield();
    return;
  }
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000L);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
