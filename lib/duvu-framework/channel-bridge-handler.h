// ChannelBridgeHandler: the event handler that Bootstrap::AddChannel
// installs on a channel. On the loop's thread it asks the two factories for
// a fresh pipeline and context, binds them to the channel, and starts a
// ChannelExecutorTask on the channel's task manager; the loop thread then
// returns to its loop at once.
//
// Ownership: owns both factories (destroyed with the handler, i.e. when the
// channel's handler is replaced); the task manager belongs to the
// bootstrap.
#pragma once

#include "lib/duvu-framework/channel-factory.h"
#include "lib/eventloop/event-handler.h"
#include "lib/task/task-manager.h"
#include "libquilcat/lib/lock/shared-pointer.h"

namespace Duvu {

class Bootstrap;

class ChannelBridgeHandler : public EventLoop::EventHandler {
 public:
  // All four non-null (fatal otherwise). Takes ownership of the factories.
  ChannelBridgeHandler(TaskManagement::TaskManager* task_manager, ChannelPipelineFactory* pipeline_factory,
                       ChannelHandlerContextFactory* context_factory, Bootstrap* bootstrap);
  ~ChannelBridgeHandler() override = default;

  void Handle(EventLoop::EventLoop& loop, EventLoop::EventChannel& channel, const EventLoop::Timestamp& now) override;

 private:
  TaskManagement::TaskManager* task_manager_;  // owned by the bootstrap
  cat::SharedPointer<ChannelPipelineFactory> pipeline_factory_;
  cat::SharedPointer<ChannelHandlerContextFactory> context_factory_;
  Bootstrap* bootstrap_;
};

}  // namespace Duvu
