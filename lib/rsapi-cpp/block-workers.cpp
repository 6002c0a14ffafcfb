#include "lib/rsapi-cpp/block-workers.h"

#include <algorithm>
#include <system_error>

#include "lib/platform/system-info.h"

BlockWorkers::BlockWorkers(unsigned helpers) : max_helpers_(helpers) { threads_.reserve(helpers); }

BlockWorkers::~BlockWorkers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  start_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned BlockWorkers::suggestedHelpers() {
  // Threads beyond the usable CPUs would only take turns on the same
  // cores at every piece's join.
  const unsigned cpus = platform::UsableCpuCount();
  if (cpus <= 1) return 0;
  return std::min(cpus - 1, MAX_HELPERS);
}

void BlockWorkers::work() {
  for (;;) {
    size_t first = next_.fetch_add(grain_, std::memory_order_relaxed);
    if (first >= count_) return;
    job_(first, std::min(count_, first + grain_));
  }
}

void BlockWorkers::start(size_t count, size_t grain, std::function<void(size_t, size_t)> job) {
  if (started_) join();
  grain = std::max<size_t>(grain, 1);
  // The caller takes one slice; a helper for each of the others, as far as
  // there are helpers.
  const size_t slices = (count + grain - 1) / grain;
  const size_t wanted = std::min<size_t>(max_helpers_, slices > 0 ? slices - 1 : 0);
  while (threads_.size() < wanted) {
    // A new helper waits for the generation after the current one.
    const uint64_t seen = generation_;
    try {
      threads_.emplace_back([this, seen] { helperLoop(seen); });
    } catch (const std::system_error&) {
      break;  // out of threads: the ones running (or the caller) do the work
    }
  }
  helpers_engaged_ = !threads_.empty() && slices > 1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    job_ = std::move(job);
    count_ = count;
    grain_ = grain;
    next_.store(0, std::memory_order_relaxed);
    if (helpers_engaged_) {
      busy_ = static_cast<unsigned>(threads_.size());
      ++generation_;
    }
  }
  started_ = true;
  if (helpers_engaged_) start_cv_.notify_all();
}

void BlockWorkers::join() {
  if (!started_) return;
  started_ = false;
  work();
  if (helpers_engaged_) {
    std::unique_lock<std::mutex> lock(mu_);
    done_cv_.wait(lock, [this] { return busy_ == 0; });
  }
  job_ = nullptr;
}

void BlockWorkers::helperLoop(uint64_t seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      start_cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    work();
    std::lock_guard<std::mutex> lock(mu_);
    if (--busy_ == 0) done_cv_.notify_one();
  }
}
