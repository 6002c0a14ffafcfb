// Runs a clean-up on every path out of a scope: closing a descriptor,
// removing a temporary file. Wrap a C handle that lives longer than one
// scope in a unique_ptr with a deleter instead. Header-only.
#pragma once

#include <utility>

namespace larkspan {

template <class Cleanup>
class ScopeGuard {
 public:
  explicit ScopeGuard(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeGuard() {
    if (armed_) cleanup_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  // The clean-up will not run (the resource was handed on).
  void Dismiss() { armed_ = false; }

 private:
  Cleanup cleanup_;
  bool armed_ = true;
};

}  // namespace larkspan
