#include "lib/eventloop/timed-event-channel.h"

#include <functional>

#include "lib/log.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";

TimedEventChannel::TimedQueue::iterator FindFirst(TimedEventChannel::TimedQueue* queue, EventHandler* handler) {
  for (auto it = queue->begin(); it != queue->end(); ++it) {
    if (it->second.GetHandler() == handler) return it;
  }
  return queue->end();
}

}  // namespace

bool TimedEventChannel::TimeTask::operator<(const TimeTask& other) const {
  return std::less<EventHandler*>()(handler_, other.handler_);
}

TimedEventChannel::TimedEventChannel() {
  if (!pipe_.Open()) LK_LOG(Logger::L_CRIT, kComponent, "Failed to open pipe.\n");
  SetInterestOps(Selector::OP_READ);
}

TimedEventChannel::~TimedEventChannel() {
  pipe_.Close();
  // One handler may sit in the queue more than once (different due times);
  // delete each exactly once.
  std::set<EventHandler*> owned;
  for (const TimedEntry& entry : timed_queue_) owned.insert(entry.second.GetHandler());
  for (const TimedEntry& entry : due_) owned.insert(entry.second.GetHandler());
  timed_queue_.clear();
  due_.clear();
  for (EventHandler* handler : owned) delete handler;
}

void TimedEventChannel::RunAt(const Timestamp& time, EventHandler* handler, const Timestamp& interval) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  timed_queue_.insert(TimedEntry(time, TimeTask(handler, interval)));
}

bool TimedEventChannel::RemoveHandler(EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't remove null handler");
  auto in_queue = FindFirst(&timed_queue_, handler);
  auto in_batch = FindFirst(&due_, handler);
  // The earlier of the two in queue order.
  if (in_batch != due_.end() && (in_queue == timed_queue_.end() || *in_batch < *in_queue)) {
    due_.erase(in_batch);
    return true;
  }
  if (in_queue == timed_queue_.end()) return false;
  timed_queue_.erase(in_queue);
  return true;
}

void TimedEventChannel::EraseAll(TimedQueue* queue, EventHandler* handler) {
  for (auto it = queue->begin(); it != queue->end();) {
    it = it->second.GetHandler() == handler ? queue->erase(it) : std::next(it);
  }
}

void TimedEventChannel::DeleteHandler(EventHandler* handler) {
  if (handler == nullptr) return;
  EraseAll(&timed_queue_, handler);
  EraseAll(&due_, handler);
  // The running timer's handler is still on the stack: delete it once its
  // run has returned.
  if (handler == running_) {
    running_deleted_ = true;
    return;
  }
  delete handler;
}

void TimedEventChannel::Tick(EventLoop& loop, const Timestamp& now) {
  // Every entry ordered before (now, no handler) is due: its time is
  // earlier than now. The due entries leave the queue before any runs, so a
  // handler that removes its own timer finds nothing, and one that
  // schedules a time before now sees it run at the next tick.
  auto end = timed_queue_.lower_bound(TimedEntry(now, TimeTask()));
  due_.insert(timed_queue_.begin(), end);
  timed_queue_.erase(timed_queue_.begin(), end);
  while (!due_.empty()) {
    const TimedEntry entry = *due_.begin();
    due_.erase(due_.begin());
    EventHandler* handler = entry.second.GetHandler();
    const Timestamp& interval = entry.second.GetInterval();
    if (handler != nullptr) {
      running_ = handler;
      running_deleted_ = false;
      handler->Handle(loop, *this, now);
      running_ = nullptr;
      if (running_deleted_) {
        running_deleted_ = false;
        delete handler;
        continue;
      }
    }
    if (interval.GetTime() > 0) {
      timed_queue_.insert(TimedEntry(now + interval, entry.second));
    } else if (interval.GetTime() == 0) {
      DeleteHandler(handler);
    }
    // A negative interval: dropped; the scheduler keeps the handler.
  }
}

}  // namespace EventLoop
