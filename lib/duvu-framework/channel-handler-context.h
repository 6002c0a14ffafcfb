// ChannelHandlerContext: the state of one activation of a channel, passed
// to every handler of its pipeline; the engine subclasses it.
//
// A context is made by a ChannelHandlerContextFactory for each activation,
// bound by the bridge handler to the channel, the pipeline and the
// bootstrap, and to the abort flag of the task that runs it. A handler that
// wants the channel to fire again while it still works calls
// DetachChannel(): the channel is re-armed at once and the task does not
// re-arm it a second time.
//
// Thread contract: a context belongs to one activation on one executor
// thread; other threads (filters) may raise its abort flag and read or
// replace its report (under mutex_).
#pragma once

#include <atomic>

#include "lib/duvu-framework/channel-task-report.h"
#include "lib/eventloop/event-channel.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace Duvu {

class Bootstrap;
class ChannelPipeline;

class ChannelHandlerContext {
 public:
  // One step of Sleep.
  static constexpr int kSleepStepMs = 10;

  ChannelHandlerContext() = default;
  virtual ~ChannelHandlerContext() = default;
  ChannelHandlerContext(const ChannelHandlerContext&) = delete;
  ChannelHandlerContext& operator=(const ChannelHandlerContext&) = delete;

  EventLoop::EventChannel* GetChannel() const { return channel_; }
  ChannelPipeline* GetPipeline() const { return pipeline_; }
  Bootstrap* GetBootstrap() const { return bootstrap_; }
  // Bind; null is fatal. Not owned.
  void SetChannel(EventLoop::EventChannel* channel);
  void SetPipeline(ChannelPipeline* pipeline);
  void SetBootstrap(Bootstrap* bootstrap);

  // The bound flag; fatal when none is bound.
  std::atomic<int>* GetAbortFlag() const;
  // Binds the flag (the running task does this); borrowed.
  void SetAbortFlag(std::atomic<int>* abort_flag) { abort_flag_ = abort_flag; }
  // A flag is bound and is not 0.
  bool IsAborted() const;
  // Writes 1 or 0 into the bound flag; fatal when none is bound.
  void SetAbort(bool is_aborted);

  bool IsChannelDetached() const { return is_detached_.load(std::memory_order_acquire); }
  // Marks the activation detached, then re-arms the channel on its loop.
  void DetachChannel();

  // Sleeps `milliseconds` / kSleepStepMs steps of kSleepStepMs, testing the
  // abort flag before each step: false once it is raised, true after the
  // full time (at once for less than one step).
  bool Sleep(int milliseconds);

  // A copy of the report (may be empty), under mutex_.
  virtual cat::SharedPointer<ChannelTaskReport> GetTaskReport();
  // Takes ownership of `report`, releasing the previous one; under mutex_.
  void SetTaskReport(ChannelTaskReport* report);

 private:
  EventLoop::EventChannel* channel_ = nullptr;  // bound by the bridge handler
  ChannelPipeline* pipeline_ = nullptr;
  Bootstrap* bootstrap_ = nullptr;
  // The running task's flag; raised by filters on any thread.
  std::atomic<int>* abort_flag_ = nullptr;
  // Written and read by the activation's thread; atomic so that a filter
  // subclass may look at it from another thread.
  std::atomic<bool> is_detached_{false};

  cat::ThreadMutex mutex_;
  cat::SharedPointer<ChannelTaskReport> report_;  // guarded by mutex_; empty at construction
};

}  // namespace Duvu
