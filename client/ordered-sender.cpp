#include "client/ordered-sender.h"

#include "lib/log.h"

namespace {

constexpr const char* kLog = "ordered_sender_debug";

}  // namespace

OrderedSender::OrderedSender(std::string name) : name_(std::move(name)), thread_([this] { RunJobs(); }) {}

OrderedSender::~OrderedSender() {
  {
    std::lock_guard<std::mutex> guard(mu_);
    is_closing_ = true;
    if (drop_on_close_ && !jobs_.empty()) {
      LK_LOG(Logger::L_WARNING, kLog, "%s: %zu pending jobs dropped at close.\n", name_.c_str(), jobs_.size());
      jobs_.clear();
    }
  }
  changed_.notify_all();
  thread_.join();
}

bool OrderedSender::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (is_closing_ || jobs_.size() >= kMaxPendingJobs) {
      // One line per burst of refusals, not one per job.
      if (dropped_++ == 0) {
        LK_LOG(Logger::L_WARNING, kLog, "%s: queue full (%zu jobs); jobs are dropped.\n", name_.c_str(),
               jobs_.size());
      }
      return false;
    }
    if (dropped_ != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "%s: %zu jobs were dropped.\n", name_.c_str(), dropped_);
      dropped_ = 0;
    }
    jobs_.push_back(std::move(job));
  }
  changed_.notify_all();
  return true;
}

void OrderedSender::WaitIdle() {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait(lock, [this] { return jobs_.empty() && !is_running_job_; });
}

size_t OrderedSender::GetPendingCount() {
  std::lock_guard<std::mutex> guard(mu_);
  return jobs_.size() + (is_running_job_ ? 1 : 0);
}

void OrderedSender::DropPendingOnClose() {
  std::lock_guard<std::mutex> guard(mu_);
  drop_on_close_ = true;
}

void OrderedSender::RunJobs() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || is_closing_; });
    if (jobs_.empty()) return;  // closing, nothing left
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    is_running_job_ = true;
    lock.unlock();
    job();
    lock.lock();
    is_running_job_ = false;
    changed_.notify_all();
  }
}
