// ChannelHandler and ChannelPipeline: the stages that serve one activation
// of a channel, and the ordered list of them.
//
// A pipeline runs its handlers' HandleRead from the first added to the
// last, and their HandleWrite from the last to the first. The engine's
// worker pipeline supplies the handlers through a ChannelPipelineFactory,
// which makes a fresh pipeline for every activation.
//
// Ownership: the pipeline owns its handlers and destroys them with itself.
// Thread contract: one activation, one executor thread; no locks.
#pragma once

#include <vector>

namespace Duvu {

class ChannelHandlerContext;

class ChannelHandler {
 public:
  ChannelHandler() = default;
  virtual ~ChannelHandler() = default;
  ChannelHandler(const ChannelHandler&) = delete;
  ChannelHandler& operator=(const ChannelHandler&) = delete;

  // Both do nothing by default.
  virtual void HandleRead(ChannelHandlerContext& context);
  virtual void HandleWrite(ChannelHandlerContext& context);
};

class ChannelPipeline {
 public:
  ChannelPipeline() = default;
  // With one handler (non-null, fatal otherwise), owned.
  explicit ChannelPipeline(ChannelHandler* handler);
  virtual ~ChannelPipeline();
  ChannelPipeline(const ChannelPipeline&) = delete;
  ChannelPipeline& operator=(const ChannelPipeline&) = delete;

  // Appends `handler` (non-null, fatal otherwise); the pipeline owns it.
  void AddLast(ChannelHandler* handler);
  // Every handler's HandleRead, first to last; a handler appended during
  // the walk runs in it too.
  void HandleRead(ChannelHandlerContext& context);
  // Every handler's HandleWrite, last to first.
  void HandleWrite(ChannelHandlerContext& context);

  const std::vector<ChannelHandler*>& GetHandlers() const { return handlers_; }

 private:
  std::vector<ChannelHandler*> handlers_;  // insertion order, owned
};

}  // namespace Duvu
