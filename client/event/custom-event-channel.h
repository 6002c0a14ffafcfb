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
// A pool that takes an event back after a delay arms the channel's delay
// timer (lib/platform/delay-timer.h) for the earliest due time: the channel
// is then also readable from that moment on, until the timer is armed again
// or disarmed, so the scheduler's loop wakes a worker for the event when it
// comes due and no thread waits out the delay. The select key is a kernel
// readiness set over the counter and the timer.
//
// A worker that finds nothing ready although the channel was readable
// (every waiting event is held behind one in work) keeps the channel for a
// pause. The pause ends early when an event leaves work (done or taken
// back), since that is what frees a held event; a new event does not end
// it, so that a file's create and the writes that follow it still meet in
// the pool as one event.
//
// Thread contract: pools call ProduceReadable and ConsumeReadable while
// holding their own lock, so the count and the queue change together; the
// event loop only waits on the select key and never reads it. SettleCount,
// WaitForSettle and NoteSettled are for any thread (under settle_mu_).
#pragma once

#include <cstdint>

#include "client/event/event-handle.h"
#include "lib/eventloop/event-channel.h"
#include "lib/platform/delay-timer.h"
#include "lib/platform/event-counter.h"
#include "lib/platform/poll.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

class CustomEventChannel : public EventLoop::EventChannel {
 public:
  // Opens the counter, the delay timer and the set over both (CRIT "Failed
  // to open pipe." under "event_debug" when one cannot be made: without the
  // counter the channel never becomes readable, without the timer or the
  // set a delay is seen only at the next pull) and sets the interest to
  // reading.
  CustomEventChannel();
  ~CustomEventChannel() override = default;

  // The set's descriptor (the counter's when the set could not be made);
  // an invalid key when the counter could not be opened.
  SelectKey GetSelectKey() override;

  // Raises the count by one. 0, or a negative errno value.
  // The counter fails only when it could not be opened, which the
  // constructor logged; a pool may then drop the results of the two.
  [[nodiscard]] int ProduceReadable();
  // Lowers the count by one, or by up to 256 when `aggressive`. Returns how
  // much was taken (0 when the count was zero) or a negative errno value.
  [[nodiscard]] int ConsumeReadable(bool aggressive);
  // Readable from `due_ms` (platform::MonotonicMs) on, whatever the count;
  // replaces an earlier arming. 0, or a negative errno value.
  [[nodiscard]] int ArmDelay(int64_t due_ms);
  // Readable again only by the count. 0, or a negative errno value.
  [[nodiscard]] int DisarmDelay();

  // Accept an event. Meaning and result fixed by each pool.
  [[nodiscard]] virtual int PushEvent(const EventHandle& event) = 0;
  // Hand out the next ready event into `event`: nonzero when one was
  // handed out, 0 when none is ready.
  [[nodiscard]] virtual int PullEvent(EventHandle& event) = 0;
  // The event was handled.
  [[nodiscard]] virtual int DoneEvent(const EventHandle& event) = 0;
  // The event is to be handled again.
  [[nodiscard]] virtual int RedoEvent(const EventHandle& event) = 0;
  // The event is to be handled again, not before `delay_ms` from now; the
  // calling thread does not wait. A pool without a delay queue takes it
  // back at once (RedoEvent).
  [[nodiscard]] virtual int RedoEventAfter(const EventHandle& event, int delay_ms);

  static constexpr int kAggressiveDrain = 256;

  // How many times an event has left work so far.
  uint64_t SettleCount();
  // Waits until the count differs from `seen` (true) or `timeout_ms` have
  // passed (false).
  bool WaitForSettle(uint64_t seen, int timeout_ms);

 protected:
  // An event left work (done, or taken back to wait again): wakes the
  // workers in WaitForSettle. Pools call it after their change.
  void NoteSettled();

 private:
  platform::EventCounter readiness_;
  platform::DelayTimer delay_timer_;
  platform::ReadinessSet readiness_set_;  // over readiness_ and delay_timer_
  bool has_readiness_set_ = false;        // fixed at construction

  cat::ThreadConditionalMutex settle_mu_;
  uint64_t settles_ = 0;  // guarded by settle_mu_
};
