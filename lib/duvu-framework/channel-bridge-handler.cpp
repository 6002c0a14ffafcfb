/*
 * Turns one report of a ready channel into one task: on the loop's thread it makes and binds a new
 * pipeline and context, then hands them to the task manager with the operations that fired. The
 * handlers do not run here, and nothing is re-armed here either; that is left to the task.
 */
#include "lib/duvu-framework/channel-bridge-handler.h"

#include "lib/duvu-framework/channel-executor-task.h"
#include "lib/log.h"

namespace Duvu {
namespace {

constexpr const char* kComponent = "duvu_framework_debug";

}  // namespace

ChannelBridgeHandler::ChannelBridgeHandler(TaskManagement::TaskManager* task_manager,
                                           ChannelPipelineFactory* pipeline_factory,
                                           ChannelHandlerContextFactory* context_factory, Bootstrap* bootstrap)
    : task_manager_(task_manager),
      pipeline_factory_(pipeline_factory),
      context_factory_(context_factory),
      bootstrap_(bootstrap) {
  LK_ASSERT(kComponent, task_manager != NULL, "Task manager must not null");
  LK_ASSERT(kComponent, pipeline_factory != NULL, "Pipeline factory must not null");
  LK_ASSERT(kComponent, context_factory != NULL, "Context factory must not null");
  LK_ASSERT(kComponent, bootstrap != NULL, "Bootstrap must not null");
}

void ChannelBridgeHandler::Handle(EventLoop::EventLoop&, EventLoop::EventChannel& channel,
                                  const EventLoop::Timestamp&) {
  // The factories hand over raw pointers, which the shared pointers own from here on; the task
  // copies both, and this keeps the objects alive after the call returns.
  cat::SharedPointer<ChannelPipeline> pipeline(pipeline_factory_->GetPipeline(channel));
  LK_ASSERT(kComponent, pipeline, "Pipeline factory must create pipeline");
  cat::SharedPointer<ChannelHandlerContext> context(context_factory_->GetContext(channel));
  LK_ASSERT(kComponent, context, "Context factory must create context");
  // Binding comes before Start: the task may run on an executor thread before Start returns, and
  // RunTask and the handlers read the channel from the context.
  context->SetChannel(&channel);
  context->SetPipeline(pipeline.Get());
  context->SetBootstrap(bootstrap_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Acquire channel %p, pipeline %p and context %p.\n",
         static_cast<void*>(&channel), static_cast<void*>(pipeline.Get()), static_cast<void*>(context.Get()));
  try {
    task_manager_->Start(new ChannelExecutorTask(pipeline, context, channel.GetActiveOps()));
  } catch (...) {
    // An executor that was stopped refuses work. Letting the exception out
    // would end the loop's thread and with it every other channel; the
    // channel stays disarmed, as it would after a task that never returns.
    LK_LOG(Logger::L_ERR, kComponent, "Executor refused the task of channel %p.\n", static_cast<void*>(&channel));
  }
}

}  // namespace Duvu
