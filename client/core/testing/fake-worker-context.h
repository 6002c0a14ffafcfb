// A worker context for the engine's tests: what the abort filter reads of
// a worker, set by the test, and the abort it receives. Stands in for the
// worker pipeline's event context. Thread-safe: every field under mu_.
#pragma once

#include <cstdint>
#include <mutex>

#include "client/core/abort-filter.h"
#include "lib/duvu-framework/channel-handler-context.h"

namespace larkspan::testing {

class FakeWorkerContext : public Duvu::ChannelHandlerContext, public AbortableContext {
 public:
  struct Fields {
    uint64_t session_id = 0;
    uint64_t connection_id = 0;
    ustring path;
    bool is_abortable = true;
    int accepted_reasons = AbortFilter::REASON_ALL;
    WorkingType working_type = W_TYPE_NONE;
    TransferStatus transfer;
    bool source_unchanged = false;  // what IsSourceUnchanged answers
  };

  FakeWorkerContext() = default;
  FakeWorkerContext(const Fields& fields, const EventHandle& event) : fields_(fields), event_(event) {}

  void SetEvent(const EventHandle& event) {
    std::lock_guard<std::mutex> guard(mu_);
    event_ = event;
  }
  void SetFields(const Fields& fields) {
    std::lock_guard<std::mutex> guard(mu_);
    fields_ = fields;
  }
  bool WasAborted() {
    std::lock_guard<std::mutex> guard(mu_);
    return is_aborted_;
  }
  int AbortReason() {
    std::lock_guard<std::mutex> guard(mu_);
    return abort_reason_;
  }

  EventHandle GetEvent() override {
    std::lock_guard<std::mutex> guard(mu_);
    return event_;
  }
  uint64_t GetSessionId() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.session_id;
  }
  uint64_t GetConnectionId() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.connection_id;
  }
  ustring GetPath() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.path;
  }
  bool IsAbortable() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.is_abortable;
  }
  // Each call is one offer of the context to an abort filter.
  int GetAcceptedAbortReason() override {
    std::lock_guard<std::mutex> guard(mu_);
    ++offer_count_;
    return fields_.accepted_reasons;
  }
  int OfferCount() {
    std::lock_guard<std::mutex> guard(mu_);
    return offer_count_;
  }
  // Records the abort; with a bound framework flag (a running activation)
  // raises it too, so the worker's Sleep ends.
  void SetAbort(bool is_aborted, int reason) override {
    {
      std::lock_guard<std::mutex> guard(mu_);
      is_aborted_ = is_aborted;
      abort_reason_ = reason;
      if (!has_flag_) return;
    }
    Duvu::ChannelHandlerContext::SetAbort(is_aborted);
  }
  TransferStatus GetTransferStatus() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.transfer;
  }
  WorkingType GetWorkingType() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.working_type;
  }
  bool IsSourceUnchanged() override {
    std::lock_guard<std::mutex> guard(mu_);
    return fields_.source_unchanged;
  }

  // Called by a test pipeline once the framework has bound its flag.
  void MarkFlagBound() {
    std::lock_guard<std::mutex> guard(mu_);
    has_flag_ = true;
  }

 private:
  std::mutex mu_;
  Fields fields_;          // guarded by mu_
  EventHandle event_;      // guarded by mu_
  bool is_aborted_ = false;  // guarded by mu_
  int abort_reason_ = 0;     // guarded by mu_
  bool has_flag_ = false;    // guarded by mu_
  int offer_count_ = 0;      // guarded by mu_
};

}  // namespace larkspan::testing
