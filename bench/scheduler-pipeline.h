// Pipeline and context factories for benchmarks that run the event
// scheduler with one handler class of their own in every pool's pipeline.
#pragma once

#include "lib/duvu-framework/channel-factory.h"
#include "lib/duvu-framework/channel-handler-context.h"
#include "lib/duvu-framework/channel-pipeline.h"

namespace bench {

// A pipeline of one new `Handler` for every channel.
template <typename Handler>
class OneHandlerPipelineFactory : public Duvu::ChannelPipelineFactory {
 public:
  Duvu::ChannelPipeline* GetPipeline(EventLoop::EventChannel&) override {
    return new Duvu::ChannelPipeline(new Handler());
  }
};

class PlainContextFactory : public Duvu::ChannelHandlerContextFactory {
 public:
  Duvu::ChannelHandlerContext* GetContext(EventLoop::EventChannel&) override {
    return new Duvu::ChannelHandlerContext();
  }
};

}  // namespace bench
