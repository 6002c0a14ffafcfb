// ChannelTaskReport and ChannelTaskFilter: progress reports of the
// pipeline's activations, and the filter that decides which activations a
// Bootstrap::AbortTask or GetTaskReports call touches.
//
// The engine subclasses both: its report carries the worker's status, its
// filter picks activations by their context (a context subclass). The
// default filter aborts every activation it is offered and reports each
// one's current report.
//
// Thread contract: a filter is called by task managers with their mutex
// held (any thread); it must not call the bootstrap or a task manager.
#pragma once

#include "lib/task/task.h"
#include "libquilcat/lib/lock/shared-pointer.h"

namespace Duvu {

class ChannelHandlerContext;

// No fields of its own; the engine's report derives from it.
class ChannelTaskReport : public TaskManagement::TaskReport {
 public:
  ChannelTaskReport() = default;
  ~ChannelTaskReport() override = default;
};

class ChannelTaskFilter : public TaskManagement::TaskFilter {
 public:
  ChannelTaskFilter() = default;
  ~ChannelTaskFilter() override = default;

  // Default: aborts the activation (context.SetAbort(true)).
  virtual void Abort(ChannelHandlerContext& context) const;
  // Default: the activation's current report (may be empty).
  virtual cat::SharedPointer<ChannelTaskReport> Report(ChannelHandlerContext& context) const;
};

}  // namespace Duvu
