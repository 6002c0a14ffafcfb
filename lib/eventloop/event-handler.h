// EventHandler: the callback of the event loop.
//
// The root of every piece of work the loop runs: a channel's handler and
// tick handler, the loop's posted requests, timers, and the pipeline's
// bridge and shutdown handlers. Handlers are always created on the heap and
// deleted through the virtual destructor by whoever owns them at the time
// (the channel, the task channel or the timer channel).
//
// Thread contract: Handle runs on the loop's thread.
#pragma once

#include "lib/eventloop/timestamp.h"

namespace EventLoop {

class EventLoop;
class EventChannel;

class EventHandler {
 public:
  EventHandler() = default;
  virtual ~EventHandler() = default;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;

  // `channel` is the channel handled or ticked, or the task/timer channel
  // for posted work and timers; `now` is the time of the current cycle.
  virtual void Handle(EventLoop& loop, EventChannel& channel, const Timestamp& now) = 0;
};

}  // namespace EventLoop
