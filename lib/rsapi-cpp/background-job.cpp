/*
 * Jobs run one at a time on a thread made at the first start(): the owner stores a job under mu_,
 * loop() takes it, runs it unlocked and sets done_, and join() waits for that.
 */
#include "lib/rsapi-cpp/background-job.h"

#include <system_error>

BackgroundJob::~BackgroundJob() {
  join();
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void BackgroundJob::start(std::function<void()> job) {
  join();
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      job();  // no thread: the caller does the work
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    job_ = std::move(job);
    done_ = false;
  }
  running_ = true;
  cv_.notify_all();
}

void BackgroundJob::join() {
  if (!running_) return;
  running_ = false;
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return done_; });
}

void BackgroundJob::loop() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || job_ != nullptr; });
    if (stop_) return;
    std::function<void()> job = std::move(job_);
    // A moved-from std::function has an unspecified value, so without this the wait above could
    // see a job again.
    job_ = nullptr;
    lock.unlock();
    job();
    lock.lock();
    done_ = true;
    cv_.notify_all();
  }
}
