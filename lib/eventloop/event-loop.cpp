#include "lib/eventloop/event-loop.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "lib/eventloop/select-selector.h"
#include "lib/log.h"
#include "libquilcat/lib/thread/thread.h"

namespace EventLoop {
namespace {

constexpr const char* kComponent = "eventloop_debug";

// Carries a call made on another thread to the loop's thread. A request
// deleted without having run (the loop was destroyed first) resolves its
// promise with false, so that a thread waiting in a *Sync call is released
// instead of waiting for ever.
class PostedRequest : public EventHandler {
 public:
  explicit PostedRequest(EventLoop::PromisePtr promise) : promise_(promise) {}
  ~PostedRequest() override {
    if (!has_run_ && promise_) promise_->Resolve(false);
  }

 protected:
  void MarkRun() { has_run_ = true; }
  EventLoop::PromisePtr promise_;

 private:
  bool has_run_ = false;
};

class RegisterHandler : public PostedRequest {
 public:
  RegisterHandler(EventChannel* channel, EventLoop::PromisePtr promise) : PostedRequest(promise), channel_(channel) {}
  void Handle(EventLoop& loop, EventChannel&, const Timestamp&) override {
    MarkRun();
    loop.Register(channel_, promise_);
  }

 private:
  EventChannel* channel_;
};

class UpdateHandler : public PostedRequest {
 public:
  UpdateHandler(EventChannel* channel, EventLoop::PromisePtr promise) : PostedRequest(promise), channel_(channel) {}
  void Handle(EventLoop& loop, EventChannel&, const Timestamp&) override {
    MarkRun();
    loop.Update(channel_, promise_);
  }

 private:
  EventChannel* channel_;
};

class UnregisterHandler : public PostedRequest {
 public:
  UnregisterHandler(EventChannel* channel, EventLoop::PromisePtr promise)
      : PostedRequest(promise), channel_(channel) {}
  void Handle(EventLoop& loop, EventChannel&, const Timestamp&) override {
    MarkRun();
    loop.Unregister(channel_, promise_);
  }

 private:
  EventChannel* channel_;
};

class RemoveTimerHandler : public PostedRequest {
 public:
  RemoveTimerHandler(EventHandler* handler, EventLoop::PromisePtr promise)
      : PostedRequest(promise), handler_(handler) {}
  void Handle(EventLoop& loop, EventChannel&, const Timestamp&) override {
    MarkRun();
    loop.RemoveTimer(handler_, promise_);
  }

 private:
  EventHandler* handler_;
};

// Schedules a timer made on another thread. Until it has run it owns the
// timer's handler: deleted unrun, it deletes the handler too (the loop
// would have owned it).
class RunAtHandler : public EventHandler {
 public:
  RunAtHandler(const Timestamp& time, EventHandler* handler, const Timestamp& interval)
      : time_(time), interval_(interval), handler_(handler) {}
  ~RunAtHandler() override {
    // A negative interval leaves the handler with the caller.
    if (handler_ != nullptr && interval_.GetTime() >= 0) delete handler_;
  }
  void Handle(EventLoop& loop, EventChannel&, const Timestamp&) override {
    EventHandler* handler = handler_;
    handler_ = nullptr;
    loop.RunAt(time_, handler, interval_);
  }

 private:
  const Timestamp time_;
  const Timestamp interval_;
  EventHandler* handler_;
};

// The wake channel's handler: reads every byte the channel holds, then
// clears the pending flag. In this order a Wake that races the drain either
// still finds the flag set (its work was queued before, so this cycle's task
// pass runs it) or writes a byte that stays for the next wait. Cleared
// first, a racing Wake's byte could be read by this very drain and leave the
// flag set over an empty channel: no later Wake would write again, and every
// post would wait out a whole kLongestWaitMs.
class WakeDrainHandler : public EventHandler {
 public:
  explicit WakeDrainHandler(std::atomic<bool>& pending) : pending_(pending) {}
  void Handle(EventLoop&, EventChannel& channel, const Timestamp&) override {
    PipeChannel& pipe = static_cast<PipeChannel&>(channel);
    char buffer[64];
    while (pipe.Read(buffer, sizeof(buffer)) > 0) {
    }
    (void)pending_.exchange(false, std::memory_order_acq_rel);
  }

 private:
  std::atomic<bool>& pending_;
};

EventLoop::PromisePtr NewPromise() { return cat::MakeShared<cat::Promise<bool>>(); }

}  // namespace

EventLoop::EventLoop() : thread_id_(std::this_thread::get_id()) {
  selector_ = std::make_unique<SelectSelector>();
  if (!selector_->Open()) LK_LOG(Logger::L_CRIT, kComponent, "Failed to open event loop selector.\n");
  (void)RegisterSync(&time_channel_);
  if (wake_channel_.Open()) {
    wake_channel_.SetHandler(new WakeDrainHandler(wake_pending_));
    wake_channel_.SetInterestOps(Selector::OP_READ);
    has_wake_channel_ = RegisterSync(&wake_channel_);
    task_channel_.SetWaker([this] { Wake(); });
  } else {
    LK_LOG(Logger::L_CRIT, kComponent, "Failed to open event loop wake channel.\n");
  }
}

EventLoop::~EventLoop() {
  if (selector_) selector_->Close();
  selector_.reset();
  wake_channel_.Close();
  // task_channel_ and time_channel_ delete what they still hold as members
  // go; channels_ holds borrowed pointers only.
}

bool EventLoop::IsInLoopThread() const {
  return std::this_thread::get_id() == thread_id_.load(std::memory_order_acquire);
}

int EventLoop::Loop() {
  thread_id_.store(std::this_thread::get_id(), std::memory_order_release);
  is_running_.store(true, std::memory_order_release);
  // Work posted before this thread took the loop over did not wake it.
  if (task_channel_.GetQueuedCount() != 0) Wake();
  do {
    LoopOnce();
  } while (is_running_.load(std::memory_order_acquire));
  return exit_code_.load(std::memory_order_acquire);
}

void EventLoop::Quit(int exit_code) {
  if (!is_running_.load(std::memory_order_acquire)) return;
  exit_code_.store(exit_code, std::memory_order_release);
  is_running_.store(false, std::memory_order_release);
  if (!IsInLoopThread()) Wake();
}

void EventLoop::Wake() {
  if (wake_pending_.exchange(true, std::memory_order_acq_rel)) return;
  // A failed write (no channel, or an error) leaves the flag clear, so a
  // later Wake tries again.
  if (wake_channel_.Write("w", 1) != 1) wake_pending_.store(false, std::memory_order_release);
}

void EventLoop::LoopOnce() {
  // Both lists are fixed before any handler runs: a channel in them is
  // handled or ticked in this cycle even if an earlier handler unregistered
  // it (its owner destroys it only after this cycle).
  const ChannelList ready = selector_->Select(NextWaitMs());
  const Timestamp now = Timestamp::Now();

  for (SelectableChannel* selectable : ready) {
    // Only EventChannels are ever registered with our selector.
    EventChannel* channel = static_cast<EventChannel*>(selectable);
    LK_LOG(Logger::L_DEBUG, kComponent, "Handle active channel: %p\n", static_cast<void*>(channel));
    if (channel->IsAborted()) {
      LK_LOG(Logger::L_DEBUG, kComponent, "Make abort channel: %p\n", static_cast<void*>(channel));
      (void)Unregister(channel);
      channel->SetActiveOps(channel->GetActiveOps() | Selector::OP_ABORT);
    }
    channel->Handle(*this, now);
  }

  task_channel_.Handle(*this, now);

  // Milliseconds only; the nanoseconds do not count. A clock stepped back
  // (negative difference) also starts a tick pass: waiting for the clock to
  // catch up would stall every tick and timer for as long as the step.
  const int64_t since_last_ms = now.GetTime() - last_time_.GetTime();
  if (since_last_ms > kTickIntervalMs || since_last_ms < 0) {
    const std::vector<EventChannel*> registered(channels_.begin(), channels_.end());
    for (EventChannel* channel : registered) {
      if (channel->GetEffectiveOps() != Selector::OP_NONE && channel->IsAborted()) {
        LK_LOG(Logger::L_DEBUG, kComponent, "Handle abort channel: %p\n", static_cast<void*>(channel));
        (void)Unregister(channel);
        channel->SetActiveOps(channel->GetActiveOps() | Selector::OP_READ | Selector::OP_ABORT);
        channel->Handle(*this, now);
      } else {
        channel->Tick(*this, now);
      }
    }
    // Timers that handlers of this pass scheduled before now.
    time_channel_.Tick(*this, now);
    last_time_ = now;
  }

  // Work left for later cycles must not wait for the next wait to end.
  if (task_channel_.GetQueuedCount() != 0) Wake();
}

int EventLoop::NextWaitMs() const {
  if (!has_wake_channel_) return kSelectWaitMs;
  // Work posted on the loop's own thread wrote no wake.
  if (task_channel_.GetQueuedCount() != 0) return 1;
  const int64_t now_ms = Timestamp::Now().GetTime();
  const int64_t last_ms = last_time_.GetTime();
  // A clock stepped back starts a tick pass at once (see LoopOnce).
  if (now_ms < last_ms) return 1;
  // The first moment the tick pass may run again.
  const int64_t next_tick_ms = last_ms + kTickIntervalMs + 1;
  int64_t wake_ms = now_ms + kLongestWaitMs;
  for (const EventChannel* channel : channels_) {
    if (channel->GetTickHandler() != nullptr || channel->GetAbortFlag() != nullptr) {
      wake_ms = std::min(wake_ms, next_tick_ms);
      break;
    }
  }
  const TimedEventChannel::TimedQueue& timers = time_channel_.GetQueue();
  if (!timers.empty()) {
    // A timer runs at the first tick later than its time (whole
    // milliseconds; the nanoseconds make it later still, never earlier).
    const int64_t due_ms = timers.begin()->first.GetTime() + 1;
    wake_ms = std::min(wake_ms, std::max(due_ms, next_tick_ms));
  }
  return static_cast<int>(std::clamp<int64_t>(wake_ms - now_ms, 1, kLongestWaitMs));
}

void EventLoop::RunInLoop(EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  task_channel_.PushHandler(handler, !IsInLoopThread());
}

bool EventLoop::Register(EventChannel* channel, PromisePtr promise) {
  LK_ASSERT(kComponent, channel != NULL, "Can't register null channel");
  if (!IsInLoopThread()) {
    RunInLoop(new RegisterHandler(channel, promise));
    return true;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Register channel: %p\n", static_cast<void*>(channel));
  channel->SetEventLoop(this);
  if (!selector_->Register(channel)) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to register channel: %p\n", static_cast<void*>(channel));
    promise->Resolve(false);
    return false;
  }
  channels_.insert(channel);
  promise->Resolve(true);
  return true;
}

bool EventLoop::Update(EventChannel* channel, PromisePtr promise) {
  LK_ASSERT(kComponent, channel != NULL, "Can't update null channel");
  if (!IsInLoopThread()) {
    RunInLoop(new UpdateHandler(channel, promise));
    return true;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Update channel: %p\n", static_cast<void*>(channel));
  // Membership is tested by address before the channel is touched: a late
  // update may name a channel that was removed and destroyed since.
  if (channels_.find(channel) == channels_.end()) {
    LK_LOG(Logger::L_ERR, kComponent, "Can't find channel %p in event loop\n", static_cast<void*>(channel));
    promise->Resolve(false);
    return false;
  }
  const bool ok = selector_->Update(channel);
  if (!ok) LK_LOG(Logger::L_ERR, kComponent, "Failed to update channel: %p\n", static_cast<void*>(channel));
  promise->Resolve(ok);
  return ok;
}

bool EventLoop::Unregister(EventChannel* channel, PromisePtr promise) {
  LK_ASSERT(kComponent, channel != NULL, "Can't unreigster null channel");
  if (!IsInLoopThread()) {
    RunInLoop(new UnregisterHandler(channel, promise));
    return true;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Unregister channel: %p\n", static_cast<void*>(channel));
  channels_.erase(channel);
  const bool ok = selector_->Unregister(channel);
  if (!ok) LK_LOG(Logger::L_ERR, kComponent, "Failed to unregister channel: %p\n", static_cast<void*>(channel));
  promise->Resolve(ok);
  return ok;
}

void EventLoop::RemoveTimer(EventHandler* handler, PromisePtr promise) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  if (!IsInLoopThread()) {
    RunInLoop(new RemoveTimerHandler(handler, promise));
    return;
  }
  if (time_channel_.RemoveHandler(handler)) time_channel_.DeleteHandler(handler);
  promise->Resolve(true);
}

bool EventLoop::Register(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't register null channel");
  return Register(channel, NewPromise());
}

bool EventLoop::Update(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't update null channel");
  return Update(channel, NewPromise());
}

bool EventLoop::Unregister(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't unreigster null channel");
  return Unregister(channel, NewPromise());
}

void EventLoop::RemoveTimer(EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  RemoveTimer(handler, NewPromise());
}

bool EventLoop::RegisterSync(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't register null channel");
  PromisePtr promise = NewPromise();
  cat::Future<bool> future = promise->GetFuture();
  (void)Register(channel, promise);
  return future.Get();
}

bool EventLoop::UpdateSync(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't update null channel");
  PromisePtr promise = NewPromise();
  cat::Future<bool> future = promise->GetFuture();
  (void)Update(channel, promise);
  return future.Get();
}

bool EventLoop::UnregisterSync(EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't unreigster null channel");
  PromisePtr promise = NewPromise();
  cat::Future<bool> future = promise->GetFuture();
  (void)Unregister(channel, promise);
  return future.Get();
}

void EventLoop::RemoveTimerSync(EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  PromisePtr promise = NewPromise();
  cat::Future<bool> future = promise->GetFuture();
  RemoveTimer(handler, promise);
  (void)future.Get();
}

void EventLoop::RunAt(const Timestamp& time, EventHandler* handler, const Timestamp& interval) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  if (!IsInLoopThread()) {
    RunInLoop(new RunAtHandler(time, handler, interval));
    return;
  }
  time_channel_.RunAt(time, handler, interval);
}

void EventLoop::RunEvery(const Timestamp& interval, EventHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  RunAt(Timestamp::Now(), handler, interval);
}

void EventLoop::RunAfter(const Timestamp& delay, EventHandler* handler, bool delete_handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't run null handler");
  RunAt(Timestamp::Now() + delay, handler, delete_handler ? Timestamp(0, 0) : Timestamp(-1, 0));
}

}  // namespace EventLoop
