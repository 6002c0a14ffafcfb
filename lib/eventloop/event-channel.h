// EventChannel: a channel that an event loop drives.
//
// Adds to SelectableChannel the loop it was last registered with, the
// handler that runs when the channel is ready, the tick handler that runs at
// the loop's tick passes, and a borrowed abort flag. The engine's event
// pools and the loop's own task, timer, socket and pipe channels derive
// from it. Channels belong to whoever made them, never to the loop: the
// owner unregisters a channel and destroys it only after the loop cycle in
// which it was unregistered.
//
// Thread contract: handlers, the loop pointer and the operation bits are
// used on the loop's thread. The abort flag is an integer that another
// thread may raise at any time; the loop only reads it.
#pragma once

#include <atomic>

#include "lib/eventloop/event-handler.h"
#include "lib/eventloop/selectable-channel.h"
#include "lib/eventloop/timestamp.h"

namespace EventLoop {

class EventLoop;

class EventChannel : public SelectableChannel {
 public:
  EventChannel() = default;
  // Deletes the handler and the tick handler. Does not unregister.
  ~EventChannel() override;

  // Calls the handler's Handle with the loop, this channel and `now`; does
  // nothing without a handler.
  virtual void Handle(EventLoop& loop, const Timestamp& now);
  // The same with the tick handler.
  virtual void Tick(EventLoop& loop, const Timestamp& now);

  EventLoop* GetEventLoop() const { return event_loop_; }
  void SetEventLoop(EventLoop* event_loop) { event_loop_ = event_loop; }

  EventHandler* GetHandler() const { return handler_; }
  // Takes ownership of `handler` (may be null) and deletes the one it
  // replaces. Passing the current handler again changes nothing.
  void SetHandler(EventHandler* handler);
  EventHandler* GetTickHandler() const { return tick_handler_; }
  void SetTickHandler(EventHandler* handler);

  // The flag is borrowed: it belongs to the caller and must outlive the
  // channel's registration. Null means "never aborted".
  const std::atomic<int>* GetAbortFlag() const { return abort_flag_; }
  void SetAbortFlag(const std::atomic<int>* abort_flag) { abort_flag_ = abort_flag; }
  // True when a flag is set and its integer is not 0.
  bool IsAborted() const;

 private:
  EventLoop* event_loop_ = nullptr;            // not owned; never cleared
  EventHandler* handler_ = nullptr;            // owned
  EventHandler* tick_handler_ = nullptr;       // owned
  const std::atomic<int>* abort_flag_ = nullptr;  // borrowed
};

}  // namespace EventLoop
