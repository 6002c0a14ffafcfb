#include "lib/duvu-framework/channel-pipeline.h"

#include "lib/log.h"

namespace Duvu {
namespace {

constexpr const char* kComponent = "duvu_framework_debug";

}  // namespace

void ChannelHandler::HandleRead(ChannelHandlerContext&) {}
void ChannelHandler::HandleWrite(ChannelHandlerContext&) {}

ChannelPipeline::ChannelPipeline(ChannelHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't use null handler");
  handlers_.push_back(handler);
}

ChannelPipeline::~ChannelPipeline() {
  for (ChannelHandler* handler : handlers_) delete handler;
}

void ChannelPipeline::AddLast(ChannelHandler* handler) {
  LK_ASSERT(kComponent, handler != NULL, "Can't use null handler");
  handlers_.push_back(handler);
}

void ChannelPipeline::HandleRead(ChannelHandlerContext& context) {
  // By index: a handler may append the next stage while the walk runs (the
  // engine's dispatcher appends the event's chain), which would invalidate
  // an iterator.
  for (size_t i = 0; i < handlers_.size(); ++i) handlers_[i]->HandleRead(context);
}

void ChannelPipeline::HandleWrite(ChannelHandlerContext& context) {
  for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) (*it)->HandleWrite(context);
}

}  // namespace Duvu
