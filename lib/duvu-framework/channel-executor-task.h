// ChannelExecutorTask: one activation of a channel, run as a task on the
// channel's task manager (executor thread).
//
// It runs the pipeline's HandleRead when the read bit (1) fired and then
// HandleWrite when the write bit (2) fired, and afterwards re-arms the
// one-shot channel with Update on the channel's loop, unless a handler
// detached the channel. The context's abort flag points at the task's own
// flag, which a ChannelTaskFilter raises through Abort.
//
// Ownership: the task owns the pipeline and the context (shared pointers);
// all three are destroyed on the executor thread right after the run.
#pragma once

#include <atomic>

#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/duvu-framework/channel-pipeline.h"
#include "lib/duvu-framework/channel-task-report.h"
#include "lib/task/task.h"
#include "libquilcat/lib/lock/shared-pointer.h"

namespace Duvu {

class ChannelExecutorTask : public TaskManagement::Task {
 public:
  // Null pipeline or context is fatal. Binds the context's abort flag.
  ChannelExecutorTask(const cat::SharedPointer<ChannelPipeline>& pipeline,
                      const cat::SharedPointer<ChannelHandlerContext>& context, int active_ops);
  ~ChannelExecutorTask() override = default;

  void RunTask() override;
  // The filter's Abort / Report with this task's context; a filter that is
  // not a ChannelTaskFilter touches nothing and reports nothing.
  void Abort(const TaskManagement::TaskFilter& filter) override;
  cat::SharedPointer<TaskManagement::TaskReport> Report(const TaskManagement::TaskFilter& filter) override;

  int GetActiveOps() const { return active_ops_; }
  const cat::SharedPointer<ChannelHandlerContext>& GetContext() const { return context_; }

 private:
  cat::SharedPointer<ChannelPipeline> pipeline_;
  cat::SharedPointer<ChannelHandlerContext> context_;
  const int active_ops_;  // as the loop reported them; bits 1 and 2 count
  // Raised by filters on any thread, read by the handlers through the
  // context.
  std::atomic<int> abort_flag_{0};
};

}  // namespace Duvu
