#include "lib/eventloop/task-channel.h"

#include <algorithm>

#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";

}  // namespace

TaskChannel::TaskChannel() { SetInterestOps(Selector::OP_READ); }

TaskChannel::~TaskChannel() {
  std::vector<EventHandler*> left;
  {
    cat::LockGuard guard(mutex_);
    left.swap(task_queue_);
    queued_count_.store(0, std::memory_order_release);
  }
  for (EventHandler* handler : left) delete handler;
}

void TaskChannel::PushHandler(EventHandler* handler, bool wake) {
  LK_ASSERT(kComponent, handler != NULL, "Can't push null handler");
  cat::LockGuard guard(mutex_);
  task_queue_.push_back(handler);
  queued_count_.store(task_queue_.size(), std::memory_order_release);
  if (wake && waker_) waker_();
}

bool TaskChannel::RemoveHandler(EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't remove null handler");
  cat::LockGuard guard(mutex_);
  auto it = std::find(task_queue_.begin(), task_queue_.end(), handler);
  if (it == task_queue_.end()) return false;
  task_queue_.erase(it);
  queued_count_.store(task_queue_.size(), std::memory_order_release);
  return true;
}

void TaskChannel::Handle(EventLoop& loop, const Timestamp& now) {
  // Lock-free emptiness test: an idle loop takes no lock per cycle. A
  // handler pushed at this very instant waits for the next cycle.
  if (queued_count_.load(std::memory_order_acquire) == 0) return;
  std::vector<EventHandler*> batch;
  {
    cat::LockGuard guard(mutex_);
    const size_t take = std::min(task_queue_.size(), kMaxHandlersPerCycle);
    batch.assign(task_queue_.begin(), task_queue_.begin() + static_cast<std::ptrdiff_t>(take));
    task_queue_.erase(task_queue_.begin(), task_queue_.begin() + static_cast<std::ptrdiff_t>(take));
    queued_count_.store(task_queue_.size(), std::memory_order_release);
  }
  for (EventHandler* handler : batch) {
    handler->Handle(loop, *this, now);
    delete handler;
  }
}

}  // namespace EventLoop
