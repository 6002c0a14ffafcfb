#include "client/core/handlers/worker-pipeline.h"

#include "client/core/connection-manager.h"
#include "client/core/filters/preliminary-filter.h"
#include "client/core/handlers/error-handler.h"
#include "client/core/handlers/ui-notify-handler.h"
#include "client/core/registry.h"
#include "client/event/custom-event-channel.h"
#include "client/event/file-event.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "worker_debug";

EventContext& AsEventContext(Duvu::ChannelHandlerContext& context) {
  auto* event_context = dynamic_cast<EventContext*>(&context);
  LK_ASSERT(kLog, event_context != nullptr, "Worker context is not an event context");
  return *event_context;
}

CustomEventChannel* PoolOf(Duvu::ChannelHandlerContext& context) {
  auto* pool = dynamic_cast<CustomEventChannel*>(context.GetChannel());
  LK_ASSERT(kLog, pool != nullptr, "Worker channel is not an event pool");
  return pool;
}

// Marks an event done that no handler will see.
void DropEvent(const EventHandle& event) {
  CustomEventChannel* pool = event.GetEventChannel();
  if (pool == nullptr || pool->DoneEvent(event) == 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Worker (%d): Failed to done event %llu\n", 0,
                   static_cast<unsigned long long>(event.GetId()));
  }
}

}  // namespace

Duvu::ChannelPipeline* ClientPipelineFactory::GetPipeline(EventLoop::EventChannel&) {
  return new Duvu::ChannelPipeline(new EventDispatcher(main_handlers_));
}

Duvu::ChannelHandlerContext* ClientHandlerContextFactory::GetContext(EventLoop::EventChannel&) {
  return new EventContext();
}

PipelineHandler::~PipelineHandler() {
  for (EventHandler* handler : handlers_) delete handler;
  for (EventHandler* handler : finally_handlers_) delete handler;
}

void PipelineHandler::HandleRead(Duvu::ChannelHandlerContext& context) {
  EventContext& event_context = AsEventContext(context);
  CallingHandlers(handlers_, event_context, false);
  CallingHandlers(finally_handlers_, event_context, true);
}

void PipelineHandler::AddHandler(EventHandler* handler) { handlers_.push_back(handler); }

void PipelineHandler::AddFinallyHandler(EventHandler* handler) { finally_handlers_.push_back(handler); }

void PipelineHandler::CallingHandlers(HandlerList& handlers, EventContext& context, bool propagate_error) {
  for (EventHandler* handler : handlers) {
    handler->SetContext(context);
    if (!handler->FilterEvent()) continue;
    const int rc = handler->Handle();
    if (rc != 0 && context.GetError() == 0) context.SetError(rc);
    if (!propagate_error && context.GetError() != 0) return;
  }
}

void EventDispatcher::HandleRead(Duvu::ChannelHandlerContext& context) {
  CustomEventChannel* pool = PoolOf(context);
  EventHandle event;
  const uint64_t settled = pool->SettleCount();
  if (pool->PullEvent(event) == 0 || !event) {
    // The pause keeps the channel. It is also what lets a file's create
    // and the writes that follow it merge into one waiting event: a pool
    // pulled again at once hands out the create of a file still being
    // written, which is then uploaded twice (empty, then whole) or fails
    // its read and waits for a retry. So a new event does not end it; an
    // event leaving work does (done or taken back), since what was held
    // behind it may be ready now. An abort ends it within one step.
    for (int waited = 0; waited < kEmptyPoolPauseMs; waited += Duvu::ChannelHandlerContext::kSleepStepMs) {
      if (context.IsAborted() || pool->WaitForSettle(settled, Duvu::ChannelHandlerContext::kSleepStepMs)) break;
    }
    return;
  }
  event.AttachEventChannel(pool);
  // A file event frees the pool for the next worker at once; the pool's
  // tree keeps events of one path apart.
  if (EventContext::IsFileEvent(event)) context.DetachChannel();
  if (PrepareContext(event, context)) ProcessEvent(event, context);
}

bool EventDispatcher::PrepareContext(const EventHandle& event, Duvu::ChannelHandlerContext& context) {
  Registry::Entry entry;
  if (!Registry::getInstance().Find(event.GetSession(), entry)) {
    Logger::LogMsg(Logger::L_NOTICE, kLog, "Registry Entry (session id: %llu) is removed.\n",
                   static_cast<unsigned long long>(event.GetSession()));
    DropEvent(event);
    return false;
  }
  Connection connection;
  if (ConnectionManager::getInstance().get(entry.conn_id, connection) < 0) {
    Logger::LogMsg(Logger::L_NOTICE, kLog, "Connection (connection id: %llu) is removed.\n",
                   static_cast<unsigned long long>(entry.conn_id));
    DropEvent(event);
    return false;
  }
  EventContext& event_context = AsEventContext(context);
  event_context.SetEvent(event);
  event_context.SetEntry(entry);
  event_context.SetConnection(connection);
  event_context.Update();
  return true;
}

std::unique_ptr<PipelineHandler> EventDispatcher::BuildPipelineHandler(const EventHandle& event, int server_build,
                                                                       const MainHandlerFactory& main_handlers) {
  auto pipeline = std::make_unique<PipelineHandler>();
  const bool is_file_event = EventContext::IsFileEvent(event);
  if (is_file_event) pipeline->AddHandler(new PreliminaryFilter());
  EventHandler* main_handler = main_handlers ? main_handlers(event, server_build) : nullptr;
  LK_ASSERT(kLog, ::larkspan_log::FailTermination(main_handler != nullptr), "No handler found for event '%s'.\n",
            event.ToString().c_str_utf8());
  pipeline->AddHandler(main_handler);
  pipeline->AddFinallyHandler(new ErrorHandler());
  if (is_file_event) pipeline->AddFinallyHandler(new UINotifyHandler());
  return pipeline;
}

void EventDispatcher::ProcessEvent(const EventHandle& event, Duvu::ChannelHandlerContext& context) {
  EventContext& event_context = AsEventContext(context);
  const int build = event_context.GetConnectionInfo().version_info.build_number;
  std::unique_ptr<PipelineHandler> pipeline = BuildPipelineHandler(event, build, main_handlers_);
  context.GetPipeline()->AddLast(pipeline.release());
}

EventScheduler::Hooks WorkerPipelineHooks(MainHandlerFactory main_handlers) {
  return EventScheduler::EngineHooks(
      [main_handlers] { return new ClientPipelineFactory(main_handlers); },
      [] { return new ClientHandlerContextFactory(); });
}
