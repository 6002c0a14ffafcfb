// Dispatch cost of the fixed-size thread pool: tasks per second handed to a
// cat::ThreadPoolExecutor, against the floor of one bare thread draining a
// mutex-and-condition queue. Each iteration hands over a batch of tiny tasks
// and waits for the last to finish, so the figure is hand-over plus wake-up,
// not work.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>

#include "libquilcat/lib/concurrent/thread-pool-executor.h"
#include "libquilcat/lib/lock/blocking-queue.h"
#include "libquilcat/lib/thread/thread.h"

namespace {

constexpr int kBatch = 1000;

class CountDown : public cat::Runnable {
 public:
  explicit CountDown(std::latch* done) : done_(done) {}
  void Run() override { done_->count_down(); }

 private:
  std::latch* done_;
};

void BM_PoolDispatch(benchmark::State& state) {
  cat::ThreadPoolExecutor executor(static_cast<int>(state.range(0)));
  executor.Start();
  for (auto _ : state) {
    std::latch done(kBatch);
    for (int i = 0; i < kBatch; ++i) executor.Execute(new CountDown(&done));
    done.wait();
  }
  executor.Stop();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PoolDispatch)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

// One consumer thread over cat::BlockingQueue: the pool's queue without the
// pool's worker lists.
void BM_BareThreadBlockingQueue(benchmark::State& state) {
  cat::BlockingQueue<cat::Runnable*> queue;
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    cat::Runnable* task = nullptr;
    while (!stop.load(std::memory_order_acquire)) {
      if (queue.Pop(task, 1)) {
        task->Run();
        delete task;
      }
    }
  });
  for (auto _ : state) {
    std::latch done(kBatch);
    for (int i = 0; i < kBatch; ++i) queue.Push(new CountDown(&done));
    done.wait();
  }
  stop.store(true, std::memory_order_release);
  queue.Broadcast();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareThreadBlockingQueue)->UseRealTime();

// The floor: one std::thread and a std::deque under std::mutex.
void BM_BareThreadStdQueue(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<cat::Runnable*> queue;  // guarded by mu
  bool stop = false;                 // guarded by mu
  std::thread consumer([&] {
    for (;;) {
      cat::Runnable* task = nullptr;
      {
        std::unique_lock<std::mutex> lock(mu);
        cv.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        task = queue.front();
        queue.pop_front();
      }
      task->Run();
      delete task;
    }
  });
  for (auto _ : state) {
    std::latch done(kBatch);
    for (int i = 0; i < kBatch; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu);
        queue.push_back(new CountDown(&done));
      }
      cv.notify_one();
    }
    done.wait();
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    stop = true;
  }
  cv.notify_one();
  consumer.join();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareThreadStdQueue)->UseRealTime();

// Starting and joining one cat::Thread per task: what a pool saves.
void BM_ThreadPerTask(benchmark::State& state) {
  for (auto _ : state) {
    std::latch done(1);
    cat::Thread thread(new CountDown(&done));
    if (thread.Start() != 0) state.SkipWithError("thread start failed");
    done.wait();
    (void)thread.Join();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadPerTask)->UseRealTime();

}  // namespace
