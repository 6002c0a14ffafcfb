// Bootstrap: connects the event loop to thread pools.
//
// A channel added with AddChannel gets its own task manager on the executor
// of its group, a ChannelBridgeHandler as its event handler, and a one-shot
// registration with the loop (OP_ONESHOT added to its interest bits). When
// the loop reports it, the bridge starts one task on the executor, which
// runs a fresh pipeline over a fresh context and then re-arms the channel
// with Update, unless a handler detached it (DetachChannel), in which case
// several activations of the channel may run at once. RemoveChannel is the
// only way back: it unregisters the channel, aborts its activations through
// the filter and waits for them. The framework never closes or destroys a
// channel.
//
// The engine's event scheduler is the one user: it adds the event-pool
// channels with group 0 (worker executor) or 1 (background executor) and
// runs the loop through WaitForStop.
//
// Threads: the loop's thread runs the bridge and the shutdown handlers;
// executor threads run the tasks; any thread may call AddChannel,
// RemoveChannel, AbortTask and GetTaskReports. mutex_ is held across the
// registration in AddChannel, but not while RemoveChannel waits for the
// channel's activations: the channel leaves the table first, so AbortTask
// and GetTaskReports go on (without it) while a removal waits, and a thread
// that holds a lock an activation needs may still call them. A task must
// not wait for the loop's thread synchronously.
// Called on the loop's thread itself (a handler), RemoveChannel shuts the
// channel down in place instead of waiting for the loop.
// Lock order: mutex_, then a task manager's mutex, then what the filter and
// the context lock (a context's report mutex).
//
// Ownership: the bootstrap owns the task managers; the loop, the executors
// and the channels are borrowed and must outlive it. Remove every channel
// (or stop the loop) before destroying the bootstrap: a channel still added
// keeps a bridge handler that points at its destroyed task manager.
//
// Fatal preconditions (null arguments, a group without an executor) log at
// L_EMERG under "duvu_framework_debug" and abort.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "lib/duvu-framework/channel-factory.h"
#include "lib/duvu-framework/channel-task-report.h"
#include "lib/eventloop/event-channel.h"
#include "lib/eventloop/event-loop.h"
#include "lib/task/task-manager.h"
#include "libquilcat/lib/concurrent/executor.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace Duvu {

class Bootstrap {
 public:
  // The group that means "the default executor".
  static constexpr int kDefaultGroup = -1;

  Bootstrap() = default;
  // Destroys every channel's task manager, each waiting for its running
  // tasks. Channels, their handlers, the loop and the executors are left.
  ~Bootstrap();
  Bootstrap(const Bootstrap&) = delete;
  Bootstrap& operator=(const Bootstrap&) = delete;

  // Store the pointer (non-null, fatal otherwise); not owned.
  void SetEventLoop(EventLoop::EventLoop* event_loop);
  void SetDefaultExecutor(cat::Executor* executor);
  // Sets or replaces the executor of `group`.
  void SetGroupExecutor(int group, cat::Executor* executor);

  // Adds `channel` (non-null) served by the executor of `group`
  // (kDefaultGroup: the default executor; a group without one is fatal),
  // taking ownership of both factories (non-null). Returns after the loop
  // has registered the channel: true; false when the channel is already
  // added (nothing changes; the factories then stay with the caller).
  bool AddChannel(EventLoop::EventChannel* channel, ChannelPipelineFactory* pipeline_factory,
                  ChannelHandlerContextFactory* context_factory, int group);
  // Unregisters `channel` (non-null), aborts its running activations
  // through `filter`, waits for them (without mutex_), and removes its
  // handler and task manager. False when the channel was not added. Until
  // it returns, the channel still counts as added for AddChannel.
  bool RemoveChannel(EventLoop::EventChannel* channel, const ChannelTaskFilter& filter);
  // Offers every running activation of every channel to `filter`. True.
  bool AbortTask(const ChannelTaskFilter& filter);
  // The reports of every activation the filter reports on, channels in map
  // order; a report that is not a ChannelTaskReport is an empty pointer.
  std::vector<cat::SharedPointer<ChannelTaskReport>> GetTaskReports(const ChannelTaskFilter& filter);

  // Runs the loop on the calling thread until it quits. Returns at once,
  // after an error message, without a loop or without any executor.
  void WaitForStop();

  // Whether `channel` is added (false as soon as its removal has begun); a
  // snapshot.
  bool HasChannel(EventLoop::EventChannel* channel);

 private:
  // Unregisters the channel, aborts and shuts down its manager, destroys
  // it and the channel's handler. On the loop's thread.
  static void ShutdownChannel(EventLoop::EventLoop* loop, EventLoop::EventChannel* channel,
                              TaskManagement::TaskManager* manager, const ChannelTaskFilter& filter);

  // Written during set-up; read by AddChannel and WaitForStop.
  cat::Executor* default_executor_ = nullptr;     // not owned
  EventLoop::EventLoop* event_loop_ = nullptr;    // not owned

  cat::ThreadMutex mutex_;  // taken before any task manager's mutex
  std::map<EventLoop::EventChannel*, std::unique_ptr<TaskManagement::TaskManager>> channels_;  // guarded by mutex_
  std::map<int, cat::Executor*> group_executors_;  // guarded by mutex_; not owned
  std::set<EventLoop::EventChannel*> removing_;   // guarded by mutex_; removals still waiting
};

}  // namespace Duvu
