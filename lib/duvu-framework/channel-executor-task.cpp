/*
 * Runs the pipeline's stages for the operations that fired, then gives the one-shot channel back
 * to its loop. Filters reach a running task through Abort and Report, which pass its context on;
 * the default abort only raises a flag that the handlers must test themselves.
 */
#include "lib/duvu-framework/channel-executor-task.h"

#include "lib/eventloop/event-loop.h"
#include "lib/log.h"

namespace Duvu {
namespace {

constexpr const char* kComponent = "duvu_framework_debug";
constexpr int kReadBit = 1;
constexpr int kWriteBit = 2;

}  // namespace

ChannelExecutorTask::ChannelExecutorTask(const cat::SharedPointer<ChannelPipeline>& pipeline,
                                         const cat::SharedPointer<ChannelHandlerContext>& context, int active_ops)
    : Task(0), pipeline_(pipeline), context_(context), active_ops_(active_ops) {
  LK_ASSERT(kComponent, ::larkspan_log::ShowAs("this->pipeline", pipeline_), "Pipeline must not null");
  LK_ASSERT(kComponent, ::larkspan_log::ShowAs("this->context", context_), "Context must not null");
  context_->SetAbortFlag(&abort_flag_);
}

void ChannelExecutorTask::RunTask() {
  ChannelHandlerContext& context = *context_;
  // With active_ops_ 3 both stages run, read first; with neither bit set no handler runs, yet the
  // channel is still re-armed below.
  if (active_ops_ & kReadBit) pipeline_->HandleRead(context);
  if (active_ops_ & kWriteBit) pipeline_->HandleWrite(context);
  EventLoop::EventChannel* channel = context.GetChannel();
  LK_LOG(Logger::L_DEBUG, kComponent, "Release channel: %p, context: %p, pipeline: %p\n",
         static_cast<void*>(channel), static_cast<void*>(context_.Get()), static_cast<void*>(pipeline_.Get()));
  // DetachChannel has already called Update, and a later activation may be serving the channel by
  // now.
  if (context.IsChannelDetached()) return;
  LK_LOG(Logger::L_DEBUG, kComponent, "Update channel: %p\n", static_cast<void*>(channel));
  // A channel that was never registered has no loop, so there is nothing to re-arm.
  if (channel != nullptr && channel->GetEventLoop() != nullptr) (void)channel->GetEventLoop()->Update(channel);
}

void ChannelExecutorTask::Abort(const TaskManagement::TaskFilter& filter) {
  const auto* channel_filter = dynamic_cast<const ChannelTaskFilter*>(&filter);
  if (channel_filter != nullptr) channel_filter->Abort(*context_);
}

cat::SharedPointer<TaskManagement::TaskReport> ChannelExecutorTask::Report(const TaskManagement::TaskFilter& filter) {
  const auto* channel_filter = dynamic_cast<const ChannelTaskFilter*>(&filter);
  if (channel_filter == nullptr) return cat::SharedPointer<TaskManagement::TaskReport>();
  return channel_filter->Report(*context_);
}

}  // namespace Duvu
