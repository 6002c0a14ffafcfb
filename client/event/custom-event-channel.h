// CustomEventChannel: the base of both kinds of event pool (file-event pools
// and syncer pools). An event-loop channel that is readable exactly while
// its pool holds events waiting to be handed out, so that the scheduler's
// loop wakes a worker while a pool has work.
//
// Readiness is a kernel counter (lib/platform/event-counter.h): a pool
// raises it once for every event it accepts or takes back (push, redo) and
// lowers it once for every event it hands out; a pull that finds nothing
// although the channel was readable drains up to 256 at once (counts of
// events that were merged, dropped or handed out by another path). The
// counter never fills up, so no count is ever lost and a push never blocks,
// however many events wait.
//
// Thread contract: pools call ProduceReadable and ConsumeReadable while
// holding their own lock, so the count and the queue change together; the
// event loop only waits on the select key and never reads it.
#pragma once

#include "client/event/event-handle.h"
#include "lib/eventloop/event-channel.h"
#include "lib/platform/event-counter.h"

class CustomEventChannel : public EventLoop::EventChannel {
 public:
  // Opens the counter (CRIT "Failed to open pipe." under "event_debug" when
  // it cannot be made: the channel then never becomes readable) and sets
  // the interest to reading.
  CustomEventChannel();
  ~CustomEventChannel() override = default;

  // The counter's descriptor; an invalid key when it could not be opened.
  SelectKey GetSelectKey() override;

  // Raises the count by one. 0, or a negative errno value.
  int ProduceReadable();
  // Lowers the count by one, or by up to 256 when `aggressive`. Returns how
  // much was taken (0 when the count was zero) or a negative errno value.
  int ConsumeReadable(bool aggressive);

  // Accept an event. Meaning and result fixed by each pool.
  virtual int PushEvent(const EventHandle& event) = 0;
  // Hand out the next ready event into `event`: nonzero when one was
  // handed out, 0 when none is ready.
  virtual int PullEvent(EventHandle& event) = 0;
  // The event was handled.
  virtual int DoneEvent(const EventHandle& event) = 0;
  // The event is to be handled again.
  virtual int RedoEvent(const EventHandle& event) = 0;

  static constexpr int kAggressiveDrain = 256;

 private:
  platform::EventCounter readiness_;
};
