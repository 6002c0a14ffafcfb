// A small group of helper threads that share the independent blocks of one
// piece of input with the calling thread: the strong and weak sums of a
// signature's blocks do not depend on each other, so several cores may
// compute them while the output stays byte for byte the same.
//
// Threading: run() is called by one thread at a time (the owner's); it
// returns only when every slice is done, so the job and what it touches may
// live on the caller's stack.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class BlockWorkers {
 public:
  // Starts `helpers` threads (0: none; run() then works alone).
  explicit BlockWorkers(unsigned helpers);
  ~BlockWorkers();  // stops and joins the helpers
  BlockWorkers(const BlockWorkers&) = delete;
  BlockWorkers& operator=(const BlockWorkers&) = delete;

  // Calls job(first, last) for consecutive slices of at most `grain` items
  // covering [0, count), on the helpers and on the calling thread; returns
  // when all are done.
  void run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& job);

  // Helpers worth starting on this machine beside the caller (at most 3).
  static unsigned suggestedHelpers();

 private:
  void helperLoop();
  void work();

  std::vector<std::thread> threads_;

  std::mutex mu_;
  std::condition_variable start_cv_;  // a new generation, or stop
  std::condition_variable done_cv_;   // busy_ reached 0
  uint64_t generation_ = 0;           // guarded by mu_
  unsigned busy_ = 0;                 // helpers inside the generation; guarded by mu_
  bool stop_ = false;                 // guarded by mu_
  // Set under mu_ before a generation starts and read-only until run()
  // returns, which is after every helper has left it.
  const std::function<void(size_t, size_t)>* job_ = nullptr;
  size_t count_ = 0;
  size_t grain_ = 1;
  std::atomic<size_t> next_{0};       // first unclaimed item
};
