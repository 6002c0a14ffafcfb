// TimedEventChannel: the event loop's timer queue.
//
// Handlers to run at a given time, once or repeatedly, ordered by due time
// and, for equal due times, by handler address (lower first). The loop runs
// the due ones in its tick pass (Tick): a timer is due when its time is
// earlier than the tick's time; one due exactly at the tick's time runs at
// the next tick. After its run a timer is treated by its interval's
// milliseconds:
//   > 0  queued again at this tick's time + the interval (late ticks are not
//        caught up);
//   = 0  its handler is deleted;
//   < 0  dropped from the queue, not deleted: ownership returns to whoever
//        scheduled it.
// The same handler scheduled twice for the same time is queued once.
//
// The channel holds a pipe that nothing writes to; its read end is the
// channel's select key, so the loop always watches at least one key.
//
// Ownership: the channel owns every handler in its queue; the destructor
// deletes each of them once (whatever its interval) and closes the pipe.
// When a handler is deleted, every other timer of that handler leaves the
// queue with it, so no entry is ever left pointing at a deleted handler.
//
// Thread contract: the loop's thread only; no lock (the loop posts the
// timer requests of other threads through its task channel).
#pragma once

#include <set>
#include <utility>

#include "lib/eventloop/event-channel.h"
#include "lib/eventloop/pipe-channel.h"

namespace EventLoop {

class TimedEventChannel : public EventChannel {
 public:
  class TimeTask {
   public:
    TimeTask() = default;
    TimeTask(EventHandler* handler, const Timestamp& interval) : handler_(handler), interval_(interval) {}
    EventHandler* GetHandler() const { return handler_; }
    const Timestamp& GetInterval() const { return interval_; }
    // By handler address only; the interval takes no part.
    bool operator<(const TimeTask& other) const;
    bool operator==(const TimeTask& other) const { return handler_ == other.handler_; }

   private:
    EventHandler* handler_ = nullptr;
    Timestamp interval_;
  };
  using TimedEntry = std::pair<Timestamp, TimeTask>;
  using TimedQueue = std::set<TimedEntry>;

  // Opens the pipe ("Failed to open pipe." at L_CRIT when it does not, and
  // goes on); interest bits OP_READ.
  TimedEventChannel();
  ~TimedEventChannel() override;

  // Queues (time, handler, interval); the channel owns `handler` (non-null,
  // fatal otherwise).
  void RunAt(const Timestamp& time, EventHandler* handler, const Timestamp& interval);
  // Takes the earliest timer of `handler` out of the queue without deleting
  // the handler; false when it has none. Null is fatal.
  [[nodiscard]] bool RemoveHandler(EventHandler* handler);
  // Takes every remaining timer of `handler` out of the queue and deletes
  // the handler (after its run, when it is the one running now).
  void DeleteHandler(EventHandler* handler);

  // Runs the timers due before `now`.
  void Tick(EventLoop& loop, const Timestamp& now) override;

  SelectKey GetSelectKey() override { return pipe_.GetSelectKey(); }

  // The queue, for inspection.
  const TimedQueue& GetQueue() const { return timed_queue_; }

 private:
  // Removes every entry of `handler` from `queue`.
  static void EraseAll(TimedQueue* queue, EventHandler* handler);

  TimedQueue timed_queue_;  // owned handlers
  // Timers taken out by the Tick in progress and not yet run. A handler
  // that runs may remove (and so delete) a timer of this batch; keeping the
  // batch here lets RemoveHandler find it instead of leaving the batch
  // pointing at a deleted handler.
  TimedQueue due_;
  // The handler whose timer runs now, and whether it was deleted during its
  // own run (its deletion then waits until the run returns).
  EventHandler* running_ = nullptr;
  bool running_deleted_ = false;
  PipeChannel pipe_;
};

}  // namespace EventLoop
