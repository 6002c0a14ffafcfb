// The two factories a channel is added with: a fresh pipeline and a fresh
// context for every activation of the channel. The caller of each Get*
// takes ownership of the result; a null result is a fatal precondition of
// the bridge handler. Called on the loop's thread.
#pragma once

#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/duvu-framework/channel-pipeline.h"
#include "lib/eventloop/event-channel.h"

namespace Duvu {

class ChannelPipelineFactory {
 public:
  virtual ~ChannelPipelineFactory() = default;
  virtual ChannelPipeline* GetPipeline(EventLoop::EventChannel& channel) = 0;
};

class ChannelHandlerContextFactory {
 public:
  virtual ~ChannelHandlerContextFactory() = default;
  virtual ChannelHandlerContext* GetContext(EventLoop::EventChannel& channel) = 0;
};

}  // namespace Duvu
