// A small group of helper threads that share the independent blocks of one
// piece of input with the calling thread: the strong and weak sums of a
// signature's blocks do not depend on each other, so several cores may
// compute them while the output stays byte for byte the same.
//
// Threading: run(), start() and join() are called by one thread (the
// owner's). run() returns only when every slice is done; between start()
// and join() the helpers work while the owner does something else, so the
// job and what it touches must stay valid until join() returns.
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
  // Up to `helpers` threads (0: none; run() then works alone). They are
  // started when a generation first has slices for them, so a small job
  // never pays for threads it cannot use.
  explicit BlockWorkers(unsigned helpers);
  ~BlockWorkers();  // stops and joins the helpers
  BlockWorkers(const BlockWorkers&) = delete;
  BlockWorkers& operator=(const BlockWorkers&) = delete;

  // Calls job(first, last) for consecutive slices of at most `grain` items
  // covering [0, count), on the helpers and on the calling thread; returns
  // when all are done.
  void run(size_t count, size_t grain, const std::function<void(size_t, size_t)>& job) {
    start(count, grain, job);
    join();
  }

  // run() in two halves: start() hands the slices to the helpers and
  // returns; join() works on what is left on the calling thread and waits
  // for the helpers. Without helpers, join() does all the work. `job` must
  // outlive join().
  void start(size_t count, size_t grain, std::function<void(size_t, size_t)> job);
  void join();

  // Helpers worth starting beside the caller: one for each other CPU the
  // process may run on (its affinity mask, so a process pinned to two
  // CPUs gets one helper), at most MAX_HELPERS.
  static unsigned suggestedHelpers();
  static constexpr unsigned MAX_HELPERS = 7;

  // Helper threads started so far.
  unsigned startedHelpers() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void helperLoop(uint64_t seen);
  void work();

  const unsigned max_helpers_;
  std::vector<std::thread> threads_;  // grows up to max_helpers_, owner's

  std::mutex mu_;
  std::condition_variable start_cv_;  // a new generation, or stop
  std::condition_variable done_cv_;   // busy_ reached 0
  uint64_t generation_ = 0;           // guarded by mu_; written only by the owner
  unsigned busy_ = 0;                 // helpers inside the generation; guarded by mu_
  bool stop_ = false;                 // guarded by mu_
  // Set under mu_ before a generation starts and read-only until run()
  // returns, which is after every helper has left it.
  std::function<void(size_t, size_t)> job_;
  bool started_ = false;              // owner's: a generation awaits join()
  bool helpers_engaged_ = false;      // owner's: the helpers were woken
  size_t count_ = 0;
  size_t grain_ = 1;
  std::atomic<size_t> next_{0};       // first unclaimed item
};
