// Event loop costs: the latency from a pipe write to its handler, posted
// handlers per second, and the CPU an idle loop with 2,000 quiet channels
// burns (it should be near zero).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "lib/eventloop/event-handler.h"
#include "lib/eventloop/event-loop.h"
#include "lib/eventloop/pipe-channel.h"
#include "lib/platform/socket.h"

namespace {

// Runs `loop` on a thread of its own for the scope of the object.
class RunningLoop {
 public:
  RunningLoop() {
    thread_ = std::thread([this] { loop_.Loop(); });
    std::atomic<bool> started{false};
    loop_.RunInLoop(new Once([&] { started = true; }));
    while (!started.load()) std::this_thread::yield();
  }
  ~RunningLoop() {
    loop_.Quit(0);
    thread_.join();
  }
  EventLoop::EventLoop& loop() { return loop_; }

  class Once : public EventLoop::EventHandler {
   public:
    explicit Once(std::function<void()> fn) : fn_(std::move(fn)) {}
    void Handle(EventLoop::EventLoop&, EventLoop::EventChannel&, const EventLoop::Timestamp&) override { fn_(); }

   private:
    std::function<void()> fn_;
  };

 private:
  EventLoop::EventLoop loop_;
  std::thread thread_;
};

// Drains its pipe and counts the bytes it saw.
class DrainHandler : public EventLoop::EventHandler {
 public:
  DrainHandler(EventLoop::PipeChannel* pipe, std::atomic<int64_t>* seen) : pipe_(pipe), seen_(seen) {}
  void Handle(EventLoop::EventLoop&, EventLoop::EventChannel&, const EventLoop::Timestamp&) override {
    char buffer[256];
    for (int n; (n = pipe_->Read(buffer, sizeof(buffer))) > 0;) seen_->fetch_add(n, std::memory_order_release);
  }

 private:
  EventLoop::PipeChannel* pipe_;
  std::atomic<int64_t>* seen_;
};

void BM_PipeWriteToHandler(benchmark::State& state) {
  RunningLoop running;
  EventLoop::PipeChannel pipe;
  if (!pipe.Open()) {
    state.SkipWithError("pipe");
    return;
  }
  std::atomic<int64_t> seen{0};
  pipe.SetHandler(new DrainHandler(&pipe, &seen));
  pipe.SetInterestOps(EventLoop::Selector::OP_READ);
  running.loop().RegisterSync(&pipe);
  int64_t sent = 0;
  for (auto _ : state) {
    (void)pipe.Write("x", 1);
    ++sent;
    while (seen.load(std::memory_order_acquire) < sent) {
    }
  }
  running.loop().UnregisterSync(&pipe);
  pipe.Close();
}
BENCHMARK(BM_PipeWriteToHandler)->UseRealTime();

class CountHandler : public EventLoop::EventHandler {
 public:
  explicit CountHandler(std::atomic<int64_t>* ran) : ran_(ran) {}
  void Handle(EventLoop::EventLoop&, EventLoop::EventChannel&, const EventLoop::Timestamp&) override {
    ran_->fetch_add(1, std::memory_order_release);
  }

 private:
  std::atomic<int64_t>* ran_;
};

// Posted work waits for the current wait to end (no wake-up signal) and
// at most 128 handlers run per cycle, so this measures that ceiling.
void BM_PostedHandlersPerSecond(benchmark::State& state) {
  RunningLoop running;
  const int64_t batch = state.range(0);
  std::atomic<int64_t> ran{0};
  int64_t posted = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < batch; ++i) running.loop().RunInLoop(new CountHandler(&ran));
    posted += batch;
    while (ran.load(std::memory_order_acquire) < posted) std::this_thread::yield();
  }
  state.SetItemsProcessed(posted);
}
BENCHMARK(BM_PostedHandlersPerSecond)->Arg(128)->Arg(1024)->UseRealTime()->Unit(benchmark::kMillisecond);

// CPU time of the whole process over wall time while the loop idles with
// 2,000 registered channels that never become ready.
void BM_IdleLoopWith2000QuietChannels(benchmark::State& state) {
  constexpr int kChannels = 2000;
  platform::sockets::RaiseOpenFileLimit(2 * kChannels + 256);
  std::vector<std::unique_ptr<EventLoop::PipeChannel>> pipes;
  RunningLoop running;
  for (int i = 0; i < kChannels; ++i) {
    auto pipe = std::make_unique<EventLoop::PipeChannel>();
    if (!pipe->Open()) {
      state.SkipWithError("pipe");
      return;
    }
    pipe->SetInterestOps(EventLoop::Selector::OP_READ | EventLoop::Selector::OP_ONESHOT);
    // The last one waits: the requests run in order, so all are in then.
    if (i + 1 < kChannels) {
      running.loop().Register(pipe.get());
    } else {
      running.loop().RegisterSync(pipe.get());
    }
    pipes.push_back(std::move(pipe));
  }
  double cpu_seconds = 0, wall_seconds = 0;
  for (auto _ : state) {
    const std::clock_t cpu0 = std::clock();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu_seconds += static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    wall_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  state.counters["cpu_percent"] = wall_seconds > 0 ? 100.0 * cpu_seconds / wall_seconds : 0;
  for (size_t i = 0; i + 1 < pipes.size(); ++i) running.loop().Unregister(pipes[i].get());
  running.loop().UnregisterSync(pipes.back().get());
  for (auto& pipe : pipes) pipe->Close();
}
BENCHMARK(BM_IdleLoopWith2000QuietChannels)->Iterations(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
