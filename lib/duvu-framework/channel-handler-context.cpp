/*
 * Keeps what the handlers of one activation share: the bound channel, pipeline and bootstrap, the
 * borrowed abort flag and the progress report. Aborting is cooperative: the default filter stores
 * 1 in the flag, and the activation ends when its handlers notice this through IsAborted or Sleep.
 */
#include "lib/duvu-framework/channel-handler-context.h"

#include <chrono>
#include <thread>

#include "lib/eventloop/event-loop.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace Duvu {
namespace {

constexpr const char* kComponent = "duvu_framework_debug";

}  // namespace

void ChannelHandlerContext::SetChannel(EventLoop::EventChannel* channel) {
  LK_ASSERT(kComponent, channel != NULL, "Can't set null channel");
  channel_ = channel;
}

void ChannelHandlerContext::SetPipeline(ChannelPipeline* pipeline) {
  LK_ASSERT(kComponent, pipeline != NULL, "Can't set null pipeline");
  pipeline_ = pipeline;
}

void ChannelHandlerContext::SetBootstrap(Bootstrap* bootstrap) {
  LK_ASSERT(kComponent, bootstrap != NULL, "Can't set null bootstrap");
  bootstrap_ = bootstrap;
}

std::atomic<int>* ChannelHandlerContext::GetAbortFlag() const {
  LK_ASSERT(kComponent, ::larkspan_log::ShowAs("this->abort_flag != NULL", abort_flag_ != nullptr),
            "Can't get null abort flag");
  return abort_flag_;
}

bool ChannelHandlerContext::IsAborted() const {
  // The flag only asks the activation to stop; it publishes nothing else.
  return abort_flag_ != nullptr && abort_flag_->load(std::memory_order_acquire) != 0;
}

void ChannelHandlerContext::SetAbort(bool is_aborted) {
  LK_ASSERT(kComponent, ::larkspan_log::ShowAs("this->abort_flag != NULL", abort_flag_ != nullptr),
            "Can't set abort to null abort flag");
  abort_flag_->store(is_aborted ? 1 : 0, std::memory_order_release);
}

void ChannelHandlerContext::DetachChannel() {
  is_detached_.store(true, std::memory_order_release);
  // Once Update is done the loop may report the channel again, so a second activation with its own
  // context can run beside this one. Without a loop only the mark is set.
  if (channel_ != nullptr && channel_->GetEventLoop() != nullptr) {
    (void)channel_->GetEventLoop()->Update(channel_);
  }
}

bool ChannelHandlerContext::Sleep(int milliseconds) {
  // Integer division drops the rest: 25 ms gives two steps, 20 ms in all, and 5 ms gives none, so
  // the call returns true without testing the flag.
  const int steps = milliseconds / kSleepStepMs;
  for (int i = 0; i < steps; ++i) {
    if (IsAborted()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSleepStepMs));
  }
  return true;
}

cat::SharedPointer<ChannelTaskReport> ChannelHandlerContext::GetTaskReport() {
  cat::LockGuard guard(mutex_);
  return report_;
}

void ChannelHandlerContext::SetTaskReport(ChannelTaskReport* report) {
  cat::SharedPointer<ChannelTaskReport> previous;
  {
    cat::LockGuard guard(mutex_);
    // This copy keeps Reset from dropping the last reference, so the old report's destructor does
    // not run while mutex_ is held.
    previous = report_;
    report_.Reset(report);
  }
  // `previous` may be the last reference: released outside the lock.
}

void ChannelTaskFilter::Abort(ChannelHandlerContext& context) const { context.SetAbort(true); }

cat::SharedPointer<ChannelTaskReport> ChannelTaskFilter::Report(ChannelHandlerContext& context) const {
  return context.GetTaskReport();
}

}  // namespace Duvu
