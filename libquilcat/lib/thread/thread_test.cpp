#include "libquilcat/lib/thread/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "libquilcat/lib/lock/promise.h"

namespace {

constexpr unsigned kHangCeilingSeconds = 30;

// A Runnable that records what happened to it.
struct Probe : cat::Runnable {
  explicit Probe(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { destroyed_->fetch_add(1); }
  void Run() override {
    ran_on = cat::Thread::GetCurrentThreadId();
    ran.Resolve(true);
  }
  std::atomic<int>* destroyed_;
  std::atomic<uint32_t> ran_on{0};
  cat::Promise<bool> ran;
};

// A thread whose Run blocks until released and, when `polls`, also returns
// once asked to stop.
class GatedThread : public cat::Thread {
 public:
  explicit GatedThread(bool polls) : polls_(polls) {}
  ~GatedThread() override {
    // Run uses this object's members: wait for it here, before they go.
    release.Resolve(true);
    if (Joinable() && !IsJoined()) (void)Join();
  }
  void Run() override {
    started.Resolve(true);
    while (!release.GetFuture().GetWithTimeout(0, nullptr)) {
      if (polls_ && !IsRunning()) {
        stopped_by_request = true;
        return;
      }
      cat::Thread::Yield();
    }
  }
  cat::Promise<bool> started;
  cat::Promise<bool> release;
  std::atomic<bool> stopped_by_request{false};

 private:
  const bool polls_;
};

TEST(ThreadTest, RunsTheOwnedRunnableAndWalksThroughItsStates) {
  std::atomic<int> destroyed{0};
  auto* probe = new Probe(&destroyed);
  cat::Future<bool> ran = probe->ran.GetFuture();
  {
    cat::Thread thread(probe);
    EXPECT_EQ(thread.GetState(), cat::Thread::STATE_NEW);
    EXPECT_EQ(thread.GetId(), 0u);
    EXPECT_TRUE(thread.Joinable());
    ASSERT_EQ(thread.Start(), 0);
    ASSERT_TRUE(ran.GetWithTimeout(kHangCeilingSeconds, nullptr));
    ASSERT_EQ(thread.Join(), 0);
    EXPECT_EQ(thread.GetState(), cat::Thread::STATE_JOINED);
    EXPECT_TRUE(thread.IsJoined());
    EXPECT_FALSE(thread.Joinable());
    EXPECT_NE(thread.GetId(), 0u);
    EXPECT_EQ(thread.GetId(), probe->ran_on.load()) << "the id is the running thread's own";
    EXPECT_NE(thread.GetId(), cat::Thread::GetCurrentThreadId());
    EXPECT_EQ(destroyed.load(), 0) << "the runnable lives as long as the thread object";
  }
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(ThreadTest, FinishedThreadReportsFinishedUntilJoined) {
  cat::Thread thread;  // no runnable: Run does nothing
  ASSERT_EQ(thread.Start(), 0);
  // Wait for the state the thread publishes when Run returns.
  for (unsigned spins = 0; !thread.IsFinished(); ++spins) {
    ASSERT_LT(spins, 100000000u) << "thread never finished";
    cat::Thread::Yield();
  }
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.Joinable());
  ASSERT_EQ(thread.Join(), 0);
  EXPECT_TRUE(thread.IsJoined());
}

TEST(ThreadTest, MisusedCallsReturnErrorsInsteadOfTouchingAStaleHandle) {
  struct Case {
    const char* name;
    int (*act)(cat::Thread&);
    int want;
  };
  const Case kCases[] = {
      {"join a thread never started", [](cat::Thread& t) { return t.Join(); }, EINVAL},
      {"detach a thread never started", [](cat::Thread& t) { return t.Detach(); }, EINVAL},
      {"join twice",
       [](cat::Thread& t) {
         if (t.Start() != 0 || t.Join() != 0) return -1;
         return t.Join();
       },
       EINVAL},
      {"start while the first start is not joined",
       [](cat::Thread& t) {
         if (t.Start() != 0) return -1;
         int rc = t.Start();
         (void)t.Join();
         return rc;
       },
       EINVAL},
      {"start again after a join",
       [](cat::Thread& t) {
         if (t.Start() != 0 || t.Join() != 0) return -1;
         int rc = t.Start();
         (void)t.Join();
         return rc;
       },
       0},
      {"stack below the system minimum", [](cat::Thread& t) { return t.SetStackSize(1); }, EINVAL},
      {"a 1 MiB stack", [](cat::Thread& t) { return t.SetStackSize(1048576); }, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::Thread thread;
    EXPECT_EQ(c.act(thread), c.want);
  }
}

TEST(ThreadTest, JoiningItselfIsRefused) {
  struct SelfJoiner : cat::Thread {
    void Run() override { self_join = Join(); }
    std::atomic<int> self_join{-1};
  };
  SelfJoiner thread;
  ASSERT_EQ(thread.Start(), 0);
  ASSERT_EQ(thread.Join(), 0);
  EXPECT_EQ(thread.self_join.load(), EDEADLK);
}

TEST(ThreadTest, TerminateIsARequestThatOnlyAPollingRunHonours) {
  GatedThread polling(/*polls=*/true);
  ASSERT_EQ(polling.Start(), 0);
  ASSERT_TRUE(polling.started.GetFuture().GetWithTimeout(kHangCeilingSeconds, nullptr));
  polling.Terminate();
  ASSERT_EQ(polling.Join(), 0);
  EXPECT_TRUE(polling.stopped_by_request.load());

  GatedThread deaf(/*polls=*/false);
  ASSERT_EQ(deaf.Start(), 0);
  ASSERT_TRUE(deaf.started.GetFuture().GetWithTimeout(kHangCeilingSeconds, nullptr));
  deaf.Terminate();
  EXPECT_EQ(deaf.GetState(), cat::Thread::STATE_STOPING);
  EXPECT_FALSE(deaf.IsRunning());
  EXPECT_FALSE(deaf.IsFinished()) << "the Run that never polls is still going";
  deaf.release.Resolve(true);
  ASSERT_EQ(deaf.Join(), 0);
  EXPECT_FALSE(deaf.stopped_by_request.load());
  EXPECT_TRUE(deaf.IsJoined());
}

TEST(ThreadTest, TerminateLeavesStatesOtherThanRunningAlone) {
  cat::Thread fresh;
  fresh.Terminate();
  EXPECT_EQ(fresh.GetState(), cat::Thread::STATE_NEW);
  cat::Thread done;
  ASSERT_EQ(done.Start(), 0);
  ASSERT_EQ(done.Join(), 0);
  done.Terminate();
  EXPECT_EQ(done.GetState(), cat::Thread::STATE_JOINED);
}

TEST(ThreadTest, DestroyingARunningThreadWaitsForItsRun) {
  // The runnable is destroyed by the thread's destructor; its Run must have
  // returned by then, whatever the order in which the threads get there.
  struct Slow : cat::Runnable {
    Slow(cat::Future<bool> gate, std::atomic<bool>* returned) : gate_(gate), returned_(returned) {}
    void Run() override {
      started.Resolve(true);
      gate_.Get();
      returned_->store(true);
    }
    cat::Future<bool> gate_;
    std::atomic<bool>* returned_;
    cat::Promise<bool> started;
  };
  cat::Promise<bool> gate;
  std::atomic<bool> returned{false};
  auto* slow = new Slow(gate.GetFuture(), &returned);
  cat::Future<bool> started = slow->started.GetFuture();
  auto* thread = new cat::Thread(slow);
  ASSERT_EQ(thread->Start(), 0);
  ASSERT_TRUE(started.GetWithTimeout(kHangCeilingSeconds, nullptr));
  bool returned_before_destructor_ended = false;
  std::thread destroyer([&] {
    delete thread;
    returned_before_destructor_ended = returned.load();
  });
  gate.Resolve(true);
  destroyer.join();
  EXPECT_TRUE(returned_before_destructor_ended);
}

TEST(ThreadTest, DetachedThreadIsNoLongerJoinable) {
  cat::Promise<bool> done;
  struct Signaller : cat::Runnable {
    explicit Signaller(cat::Promise<bool> p) : p_(p) {}
    void Run() override { p_.Resolve(true); }
    cat::Promise<bool> p_;
  };
  // The object must outlive a detached thread's Run: keep it until Run has
  // resolved the promise and its thread has finished.
  cat::Thread thread(new Signaller(done));
  ASSERT_EQ(thread.Start(), 0);
  ASSERT_EQ(thread.Detach(), 0);
  EXPECT_TRUE(thread.IsDetached());
  EXPECT_FALSE(thread.Joinable());
  EXPECT_EQ(thread.Join(), EINVAL);
  ASSERT_TRUE(done.GetFuture().GetWithTimeout(kHangCeilingSeconds, nullptr));
  for (unsigned spins = 0; !thread.IsFinished(); ++spins) {
    ASSERT_LT(spins, 100000000u) << "detached thread never finished";
    cat::Thread::Yield();
  }
}

TEST(ThreadTest, CurrentThreadIdsDifferBetweenThreads) {
  const uint32_t mine = cat::Thread::GetCurrentThreadId();
  uint32_t other = 0;
  std::thread([&] { other = cat::Thread::GetCurrentThreadId(); }).join();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, cat::Thread::GetCurrentThreadId());
}

}  // namespace
