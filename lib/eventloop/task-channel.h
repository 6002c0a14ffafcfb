// TaskChannel: the event loop's inbox.
//
// Any thread queues an EventHandler with PushHandler; the loop's thread
// runs the queued handlers once per cycle (Handle), in the order they came,
// at most kMaxHandlersPerCycle of them, and deletes each after its run.
// Handlers pushed while a batch runs (by other threads or by the running
// handlers themselves) run in a later cycle. This is the only way other
// threads reach the loop's thread. The channel is never registered with a
// selector: the loop drives it directly.
//
// Ownership: the channel owns every queued handler; the destructor deletes
// those still queued.
//
// Thread contract: PushHandler and RemoveHandler from any thread; Handle on
// the loop's thread. mutex_ is held only while the queue changes, never
// while a handler runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "lib/eventloop/event-channel.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace EventLoop {

class TaskChannel : public EventChannel {
 public:
  // Posted handlers run per cycle; the rest wait for the next cycles.
  static constexpr size_t kMaxHandlersPerCycle = 128;

  TaskChannel();  // interest bits OP_READ
  ~TaskChannel() override;

  // Never watched: an invalid key.
  SelectKey GetSelectKey() override { return SelectKey(); }

  // Appends `handler` (non-null, fatal otherwise); the channel owns it.
  // With `wake`, then calls the waker (if one is set) before mutex_ is let
  // go, so a pusher touches nothing of the loop once its handler can be
  // seen queued.
  void PushHandler(EventHandler* handler, bool wake = false);
  // Set once by the loop before any other thread pushes.
  void SetWaker(std::function<void()> waker) { waker_ = std::move(waker); }
  // Takes the first queued entry equal to `handler` out of the queue
  // without deleting it; false when it is not queued. Null is fatal.
  [[nodiscard]] bool RemoveHandler(EventHandler* handler);

  // Runs up to kMaxHandlersPerCycle queued handlers with (loop, *this, now)
  // and deletes each; returns at once when the queue is empty.
  void Handle(EventLoop& loop, const Timestamp& now) override;

  // Handlers waiting; a snapshot.
  size_t GetQueuedCount() const { return queued_count_.load(std::memory_order_acquire); }

 private:
  cat::ThreadMutex mutex_;
  std::function<void()> waker_;  // set before other threads push; then read only
  std::vector<EventHandler*> task_queue_;  // guarded by mutex_; oldest first, owned
  // Length of task_queue_, written under mutex_ and read without it by
  // Handle's emptiness test. Release on write / acquire on read: a loop that
  // sees a non-zero count then takes mutex_, which orders the rest.
  std::atomic<size_t> queued_count_{0};
};

}  // namespace EventLoop
