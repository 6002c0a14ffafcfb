// EventLoop: the reactor that one thread runs.
//
// Channels (event-channel.h) are registered with the loop. Every cycle
// (LoopOnce) the loop waits for registered channels to become ready and
// calls each ready channel's Handle, then runs the work other threads have
// posted to it (at most TaskChannel::kMaxHandlersPerCycle handlers), and, at
// least kTickIntervalMs apart, ticks every registered channel and runs the
// due timers. The wait lasts until a channel is ready, work is posted, or
// the next tick pass has something to do (NextWaitMs): the earliest timer's
// tick, or the tick cadence while a registered channel has a tick handler
// or an abort flag; with none of these it lasts up to kLongestWaitMs. The
// loop owns a wake channel (a
// PipeChannel it registers itself, OP_READ): work posted from another
// thread and a Quit from another thread write one byte to it, which ends
// the current wait at once; wakes coalesce (at most one byte is pending)
// and the loop drains the channel on its own thread. Work still queued at
// the end of a cycle (more than kMaxHandlersPerCycle, or posted on the
// loop's thread after the task pass) wakes the next cycle too. Without a
// wake channel (it failed to open) a wait lasts at most kSelectWaitMs, so
// posted work still runs.
//
// The engine's event scheduler creates one loop, runs it on its own thread
// through the pipeline framework (lib/duvu-framework) and stops it with
// Quit; the framework registers each event-pool channel with OP_READ |
// OP_ONESHOT, re-arms it with Update after its work is done and unregisters
// it from a posted handler.
//
// Threads: everything that touches the loop's state (the channel set, the
// selector, the channels' operation bits and handlers, the timers) runs on
// the loop's thread: the constructing thread until Loop() starts, then the
// thread that runs Loop(). Register, Update, Unregister, RemoveTimer and
// RunAt called on any other thread are posted to the loop's task channel
// and return at once; the *Sync variants then wait for the outcome (on the
// loop's thread they run at once). So a loop is filled from its
// constructing thread only before Loop() runs on another thread. Handlers
// run on the loop's thread and must not block it. Quit and RunInLoop may be
// called from any thread.
//
// Ownership: channels belong to their owners, never to the loop; an owner
// unregisters a channel once and destroys it only after the cycle in which
// it was unregistered. Handlers given to RunInLoop and the timer calls pass
// into the loop's ownership (timers: see timed-event-channel.h).
//
// Fatal preconditions (a null channel or handler) log "Assertion failed on
// condition ..." at L_EMERG under "eventloop_debug" and abort.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>

#include "lib/eventloop/event-channel.h"
#include "lib/eventloop/event-handler.h"
#include "lib/eventloop/pipe-channel.h"
#include "lib/eventloop/selector.h"
#include "lib/eventloop/task-channel.h"
#include "lib/eventloop/timed-event-channel.h"
#include "lib/eventloop/timestamp.h"
#include "libquilcat/lib/lock/promise.h"
#include "libquilcat/lib/lock/shared-pointer.h"

namespace EventLoop {

class EventLoop {
 public:
  using ChannelSet = std::set<EventChannel*>;  // ordered by address
  using PromisePtr = cat::SharedPointer<cat::Promise<bool>>;

  // Longest wait of one cycle when the loop has no wake channel.
  static constexpr int kSelectWaitMs = 10;
  // Longest wait of one cycle with nothing due: bounds how late a timer
  // runs after the wall clock was stepped back.
  static constexpr int kLongestWaitMs = 1000;
  // The tick pass runs when more than this many milliseconds passed since
  // the previous one (so at least 100 ms apart).
  static constexpr int64_t kTickIntervalMs = 99;

  // Creates and opens the selector ("Failed to open event loop selector."
  // at L_CRIT when it does not open; the loop goes on with it) and
  // registers the timer channel and the wake channel ("Failed to open event
  // loop wake channel." at L_CRIT when it does not open; the loop goes on
  // without it, posted work then waiting for the wait to end). The constructing thread is the loop's
  // thread until Loop() starts.
  EventLoop();
  // On a loop that no longer runs: closes the selector and the wake
  // channel, deletes the posted
  // requests still queued (a waiting *Sync caller then gets false) and the
  // pending timers. Registered channels are left alone.
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Makes the calling thread the loop's thread, runs cycles until Quit (at
  // least one) and returns the exit code given to Quit.
  int Loop();
  // One cycle: wait, active pass, task pass, tick pass.
  void LoopOnce();
  // How long the next cycle's wait may last, in milliseconds (1 to
  // kLongestWaitMs): until the tick pass that runs the earliest timer, or
  // the next tick while a registered channel has a tick handler or an
  // abort flag. The loop's thread.
  int NextWaitMs() const;
  // When the loop is running: stop after the cycle in progress and make
  // Loop() return `exit_code`; from another thread it wakes the loop's wait.
  // Otherwise nothing (a Quit before Loop() is lost). Any thread.
  void Quit(int exit_code);
  bool IsRunning() const { return is_running_.load(std::memory_order_acquire); }

  // Queues `handler` (non-null) to run once on the loop's thread in a task
  // pass; the loop deletes it after its run. Any thread, the loop's own
  // included (a handler posted by a running posted handler runs in the next
  // cycle). From another thread it wakes the loop's wait.
  void RunInLoop(EventHandler* handler);

  // On the loop's thread: sets the channel's loop, registers it with the
  // selector and adds it to the channel set; resolves `promise` and returns
  // the selector's answer. On another thread: posts the request, returns
  // true at once; only the promise tells the outcome.
  bool Register(EventChannel* channel, PromisePtr promise);
  // On the loop's thread: re-arms a registered channel (its interest bits
  // become its watched bits); false ("Can't find channel %p in event
  // loop") when it is not registered. On another thread: posts, true.
  bool Update(EventChannel* channel, PromisePtr promise);
  // On the loop's thread: removes the channel from the set (whether or not
  // it was there) and from the selector. On another thread: posts, true.
  bool Unregister(EventChannel* channel, PromisePtr promise);
  // On the loop's thread: removes the earliest timer of `handler` and, when
  // there was one, deletes the handler; resolves true either way. On
  // another thread: posts.
  void RemoveTimer(EventHandler* handler, PromisePtr promise);

  // The same without a caller's promise, not waiting.
  bool Register(EventChannel* channel);
  bool Update(EventChannel* channel);
  bool Unregister(EventChannel* channel);
  void RemoveTimer(EventHandler* handler);

  // The same, waiting for the loop's thread to have done it; return the
  // outcome. Called from another thread on a loop that never runs, they
  // never return.
  bool RegisterSync(EventChannel* channel);
  bool UpdateSync(EventChannel* channel);
  bool UnregisterSync(EventChannel* channel);
  void RemoveTimerSync(EventHandler* handler);

  // Timers; `handler` (non-null) passes into the loop's ownership under the
  // interval rules of timed-event-channel.h.
  // Runs `handler` at the first tick after `time`, then by `interval`.
  void RunAt(const Timestamp& time, EventHandler* handler, const Timestamp& interval);
  // First run at the next tick pass, then every `interval` (0 ms: once,
  // then the handler is deleted).
  void RunEvery(const Timestamp& interval, EventHandler* handler);
  // Once, at the first tick after now + `delay`; then the handler is deleted
  // when `delete_handler`, else it returns to the caller.
  void RunAfter(const Timestamp& delay, EventHandler* handler, bool delete_handler);

  // True on the loop's thread.
  bool IsInLoopThread() const;

  // For inspection on the loop's thread.
  const ChannelSet& GetChannels() const { return channels_; }
  Selector* GetSelector() const { return selector_.get(); }
  TimedEventChannel& GetTimedEventChannel() { return time_channel_; }
  TaskChannel& GetTaskChannel() { return task_channel_; }
  PipeChannel& GetWakeChannel() { return wake_channel_; }

 private:
  // Quit writes both from any thread; the loop reads is_running_ at the end
  // of each cycle (acquire) and then exit_code_, which Quit stored before
  // clearing is_running_ (release), so the code read is Quit's.
  std::atomic<bool> is_running_{false};
  std::atomic<int> exit_code_{0};

  // Makes the loop's current or next wait end: writes one byte to the wake
  // channel unless one is already pending. Any thread.
  void Wake();

  // True from the Wake that wrote the pending byte until the loop's thread
  // drains the wake channel (it clears the flag first, then reads, so a
  // Wake racing the drain writes a fresh byte). acq_rel exchanges on both
  // sides: the drain sees every push made before the Wake it clears.
  std::atomic<bool> wake_pending_{false};
  PipeChannel wake_channel_;  // opened and registered by the constructor
  bool has_wake_channel_ = false;  // fixed by the constructor

  // Loop's thread only.
  std::unique_ptr<Selector> selector_;  // a SelectSelector
  ChannelSet channels_;                 // registered; not owned
  TimedEventChannel time_channel_;      // registered by the constructor
  TaskChannel task_channel_;            // never registered; driven directly
  Timestamp last_time_;                 // time of the last tick pass

  // The loop's thread: written by the constructor and by Loop(), read by
  // every thread that calls in. Only the value matters (everything else
  // crosses threads through the task channel's mutex), so relaxed order
  // would do; acquire/release keeps it simple to reason about. The
  // library's thread identity, not the kernel's: asking for it costs no
  // system call, and every Update asks.
  std::atomic<std::thread::id> thread_id_;
};

}  // namespace EventLoop
