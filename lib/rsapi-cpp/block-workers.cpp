#include "lib/rsapi-cpp/block-workers.h"

#include <algorithm>

BlockWorkers::BlockWorkers(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { helperLoop(); });
}

BlockWorkers::~BlockWorkers() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  start_cv_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned BlockWorkers::suggestedHelpers() {
  unsigned cores = std::thread::hardware_concurrency();
  if (cores <= 1) return 0;
  return std::min(cores - 1, 3u);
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
  helpers_engaged_ = !threads_.empty() && count > grain;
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

void BlockWorkers::helperLoop() {
  uint64_t seen = 0;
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
