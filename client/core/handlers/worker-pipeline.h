// The worker pipeline: how one pulled event reaches its chain of handlers.
//
// The scheduler adds each task's file-event pool (worker executor) and
// syncer pool (background executor) to the pipeline framework with a
// ClientPipelineFactory and a ClientHandlerContextFactory. Whenever a pool
// is readable the framework runs one executor task over a fresh pipeline
// (one EventDispatcher) and a fresh EventContext. The dispatcher pulls one
// event, fills the context and appends a PipelineHandler with the event's
// chain, which the framework's pipeline runs right after the dispatcher:
//
//   file event    [PreliminaryFilter, main handler], finally [ErrorHandler,
//                 UINotifyHandler]
//   syncer event  [main handler], finally [ErrorHandler]
//
// The main chain stops at its first error (the first code wins); the
// finally chain always runs every handler. An event leaves its pool once
// per pull: by the ErrorHandler, or by the dispatcher when the event's task
// or connection is gone (done, without any handler or GUI report).
//
// Concurrency: a file event detaches its channel before it is prepared, so
// the pool's next event goes to another worker at once; a syncer event
// keeps the channel until its task ends, so a task's syncer events run one
// at a time. Everything here belongs to one executor task; the registry,
// the connection manager and the pools lock themselves.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/core/event-context.h"
#include "client/core/event-scheduler.h"
#include "client/core/handlers/event-handler.h"
#include "client/event/event-handle.h"
#include "lib/duvu-framework/channel-factory.h"
#include "lib/duvu-framework/channel-pipeline.h"

// Makes the main handler of an event (the caller owns it), or null when its
// type has none; the second argument is the server's build number.
using MainHandlerFactory = std::function<EventHandler*(const EventHandle& event, int server_build)>;

class ClientPipelineFactory : public Duvu::ChannelPipelineFactory {
 public:
  // Pipelines over the table `main_handlers` (the engine's is NewMainHandler
  // in dispatch-table.h; tests give their own).
  explicit ClientPipelineFactory(MainHandlerFactory main_handlers) : main_handlers_(std::move(main_handlers)) {}

  // A new pipeline holding one new EventDispatcher; the caller owns it.
  Duvu::ChannelPipeline* GetPipeline(EventLoop::EventChannel& channel) override;

 private:
  MainHandlerFactory main_handlers_;
};

class ClientHandlerContextFactory : public Duvu::ChannelHandlerContextFactory {
 public:
  // A new EventContext; the caller owns it.
  Duvu::ChannelHandlerContext* GetContext(EventLoop::EventChannel& channel) override;
};

class PipelineHandler : public Duvu::ChannelHandler {
 public:
  using HandlerList = std::vector<EventHandler*>;  // owned

  PipelineHandler() = default;
  // Deletes every handler, the main chain first.
  ~PipelineHandler() override;

  // The main chain, then the finally chain, over the EventContext.
  void HandleRead(Duvu::ChannelHandlerContext& context) override;
  // Append to their list; the pipeline handler owns the handler.
  void AddHandler(EventHandler* handler);
  void AddFinallyHandler(EventHandler* handler);
  // Runs `handlers` in order; the first non-zero result becomes the
  // context's error unless it has one; without `propagate_error` the walk
  // stops once the context holds an error.
  void CallingHandlers(HandlerList& handlers, EventContext& context, bool propagate_error);

  const HandlerList& GetHandlers() const { return handlers_; }
  const HandlerList& GetFinallyHandlers() const { return finally_handlers_; }

 private:
  HandlerList handlers_;
  HandlerList finally_handlers_;
};

class EventDispatcher : public Duvu::ChannelHandler {
 public:
  // Longest pause when the pool had nothing ready; an event leaving work
  // ends it early.
  static constexpr int kEmptyPoolPauseMs = 100;

  // Main handlers from `main_handlers`.
  explicit EventDispatcher(MainHandlerFactory main_handlers) : main_handlers_(std::move(main_handlers)) {}

  // Pulls one event from the context's pool and runs its chain.
  void HandleRead(Duvu::ChannelHandlerContext& context) override;
  // Fills the context from the registry and the connection manager; false
  // (the event done in its pool) when the task or its connection is gone.
  bool PrepareContext(const EventHandle& event, Duvu::ChannelHandlerContext& context);
  // Appends the event's PipelineHandler to the context's pipeline.
  void ProcessEvent(const EventHandle& event, Duvu::ChannelHandlerContext& context);

  // The whole chain of the event, its main handler from `main_handlers`; an
  // event type without a main handler is an impossible state (EMERG and
  // abort).
  static std::unique_ptr<PipelineHandler> BuildPipelineHandler(const EventHandle& event, int server_build,
                                                               const MainHandlerFactory& main_handlers);

 private:
  MainHandlerFactory main_handlers_;
};

// The scheduler's hooks: the engine's pools, and a new ClientPipelineFactory
// (over `main_handlers`) and ClientHandlerContextFactory for every pool it
// adds. The engine's own hooks are EngineWorkerPipelineHooks
// (dispatch-table.h).
EventScheduler::Hooks WorkerPipelineHooks(MainHandlerFactory main_handlers);
