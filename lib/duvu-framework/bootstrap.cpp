#include "lib/duvu-framework/bootstrap.h"

#include <cstdlib>
#include <utility>

#include "lib/duvu-framework/channel-bridge-handler.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/promise.h"

namespace Duvu {
namespace {

constexpr const char* kComponent = "duvu_framework_debug";

// Runs a channel's shutdown on the loop's thread for RemoveChannel, which
// waits for `promise`. Should the loop be destroyed with this request still
// queued, the destructor does the same work (the loop is gone, so there is
// nothing to unregister from) and releases the waiting caller.
class ShutdownHandler : public EventLoop::EventHandler {
 public:
  using Work = void (*)(EventLoop::EventLoop*, EventLoop::EventChannel*, TaskManagement::TaskManager*,
                        const ChannelTaskFilter&);

  ShutdownHandler(Work work, EventLoop::EventChannel* channel, std::unique_ptr<TaskManagement::TaskManager> manager,
                  const ChannelTaskFilter* filter, cat::SharedPointer<cat::Promise<bool>> promise)
      : work_(work), channel_(channel), manager_(std::move(manager)), filter_(filter), promise_(promise) {}

  ~ShutdownHandler() override {
    if (manager_ == nullptr) return;
    work_(nullptr, channel_, manager_.release(), *filter_);
    promise_->Resolve(true);
  }

  void Handle(EventLoop::EventLoop& loop, EventLoop::EventChannel&, const EventLoop::Timestamp&) override {
    work_(&loop, channel_, manager_.release(), *filter_);
    promise_->Resolve(true);
  }

 private:
  Work work_;
  EventLoop::EventChannel* channel_;
  std::unique_ptr<TaskManagement::TaskManager> manager_;  // handed to work_
  const ChannelTaskFilter* filter_;  // RemoveChannel's argument; it waits for us
  cat::SharedPointer<cat::Promise<bool>> promise_;
};

}  // namespace

Bootstrap::~Bootstrap() {
  std::map<EventLoop::EventChannel*, std::unique_ptr<TaskManagement::TaskManager>> managers;
  {
    cat::LockGuard guard(mutex_);
    managers.swap(channels_);
  }
  // Each manager waits for its running tasks as it goes.
  managers.clear();
}

void Bootstrap::SetEventLoop(EventLoop::EventLoop* event_loop) {
  LK_ASSERT(kComponent, event_loop != NULL, "Can't set null event loop");
  cat::LockGuard guard(mutex_);
  event_loop_ = event_loop;
}

void Bootstrap::SetDefaultExecutor(cat::Executor* executor) {
  LK_ASSERT(kComponent, executor != NULL, "Can't set null default executor");
  cat::LockGuard guard(mutex_);
  default_executor_ = executor;
}

void Bootstrap::SetGroupExecutor(int group, cat::Executor* executor) {
  LK_ASSERT(kComponent, executor != NULL, "Can't set null group executor to group %d", group);
  cat::LockGuard guard(mutex_);
  group_executors_[group] = executor;
}

bool Bootstrap::AddChannel(EventLoop::EventChannel* channel, ChannelPipelineFactory* pipeline_factory,
                           ChannelHandlerContextFactory* context_factory, int group) {
  cat::LockGuard guard(mutex_);
  LK_LOG(Logger::L_DEBUG, kComponent, "Add Channel: %p\n", static_cast<void*>(channel));
  LK_ASSERT(kComponent, channel != NULL, "Can't add null channel");
  LK_ASSERT(kComponent, pipeline_factory != NULL, "Can't add null pipeline factory");
  LK_ASSERT(kComponent, context_factory != NULL, "Can't add null context factory");
  if (channels_.count(channel) != 0 || removing_.count(channel) != 0) {
    // A channel whose removal is still under way counts as added: its
    // shutdown will replace its handler once more.
    LK_LOG(Logger::L_ERR, kComponent, "Channel %p is already added.\n", static_cast<void*>(channel));
    // Nothing changes: the factories stay with the caller (they may well
    // be the ones the channel's bridge already owns).
    return false;
  }
  cat::Executor* executor = nullptr;
  if (group == kDefaultGroup) {
    executor = default_executor_;
  } else {
    auto it = group_executors_.find(group);
    LK_ASSERT(kComponent, ::larkspan_log::FailTermination(it != group_executors_.end()),
              "Can't find group executor %d for channel %p.\n", group, static_cast<void*>(channel));
    executor = it->second;
  }
  LK_ASSERT(kComponent, event_loop_ != NULL, "Can't add channel without event loop");
  auto manager = std::make_unique<TaskManagement::TaskManager>(executor);
  TaskManagement::TaskManager* manager_ptr = manager.get();
  channels_.emplace(channel, std::move(manager));
  channel->SetHandler(new ChannelBridgeHandler(manager_ptr, pipeline_factory, context_factory, this));
  channel->SetInterestOps(channel->GetInterestOps() | EventLoop::Selector::OP_ONESHOT);
  (void)event_loop_->RegisterSync(channel);
  return true;
}

void Bootstrap::ShutdownChannel(EventLoop::EventLoop* loop, EventLoop::EventChannel* channel,
                                TaskManagement::TaskManager* manager, const ChannelTaskFilter& filter) {
  std::unique_ptr<TaskManagement::TaskManager> owned(manager);
  // Unregistered first: no new activation starts while the old ones end.
  if (loop != nullptr) (void)loop->Unregister(channel);
  owned->Abort(filter);
  owned->Shutdown();
  owned.reset();
  // Destroys the bridge handler and with it both factories.
  channel->SetHandler(nullptr);
}

bool Bootstrap::RemoveChannel(EventLoop::EventChannel* channel, const ChannelTaskFilter& filter) {
  std::unique_ptr<TaskManagement::TaskManager> manager;
  {
    cat::LockGuard guard(mutex_);
    LK_LOG(Logger::L_DEBUG, kComponent, "Remove Channel: %p\n", static_cast<void*>(channel));
    LK_ASSERT(kComponent, channel != NULL, "Can't remove null channel");
    auto it = channels_.find(channel);
    if (it == channels_.end()) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to find channel %p to remove.\n", static_cast<void*>(channel));
      return false;
    }
    manager = std::move(it->second);
    channels_.erase(it);
    removing_.insert(channel);
  }
  // The wait runs without mutex_: the activations being waited for may need
  // a lock that another thread holds while it calls AbortTask or
  // GetTaskReports, which must not wait for this removal. The channel has
  // left the table already, so those calls no longer reach it.
  if (event_loop_->IsInLoopThread()) {
    // Posting and waiting here would wait for this very thread for ever.
    ShutdownChannel(event_loop_, channel, manager.release(), filter);
  } else {
    auto promise = cat::MakeShared<cat::Promise<bool>>();
    cat::Future<bool> future = promise->GetFuture();
    event_loop_->RunInLoop(new ShutdownHandler(&Bootstrap::ShutdownChannel, channel, std::move(manager), &filter,
                                               promise));
    (void)future.Get();
  }
  cat::LockGuard guard(mutex_);
  removing_.erase(channel);
  return true;
}

bool Bootstrap::AbortTask(const ChannelTaskFilter& filter) {
  cat::LockGuard guard(mutex_);
  for (auto& entry : channels_) entry.second->Abort(filter);
  return true;
}

std::vector<cat::SharedPointer<ChannelTaskReport>> Bootstrap::GetTaskReports(const ChannelTaskFilter& filter) {
  std::vector<cat::SharedPointer<ChannelTaskReport>> reports;
  cat::LockGuard guard(mutex_);
  for (auto& entry : channels_) {
    for (const cat::SharedPointer<TaskManagement::TaskReport>& report : entry.second->Report(filter)) {
      reports.push_back(cat::DynamicPointerCast<ChannelTaskReport>(report));
    }
  }
  return reports;
}

void Bootstrap::WaitForStop() {
  EventLoop::EventLoop* loop = nullptr;
  {
    cat::LockGuard guard(mutex_);
    if (event_loop_ == nullptr) {
      LK_LOG(Logger::L_ERR, kComponent, "No avaliable event loop. Please provide one.\n");
      return;
    }
    if (default_executor_ == nullptr && group_executors_.empty()) {
      LK_LOG(Logger::L_ERR, kComponent, "No avaliable executor. Please provide default or group one.\n");
      return;
    }
    loop = event_loop_;
  }
  (void)loop->Loop();
}

bool Bootstrap::HasChannel(EventLoop::EventChannel* channel) {
  cat::LockGuard guard(mutex_);
  return channels_.count(channel) != 0;
}

}  // namespace Duvu
