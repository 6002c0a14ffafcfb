// Appends that run while the caller goes on: the delta engine's copy,
// signature and delta outputs of one pass are written at the end of their
// files while the next block is computed. A thin layer over the descriptor
// calls of lib/platform/fs.h, with their error convention (a count or 0,
// else a negative errno).
//
// Threading: an AsyncAppend is used by one thread at a time; the append
// itself runs on the AsyncAppend's own writer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// One append in flight. Start() queues n bytes for the end of the file
// (opened with CreateForAppend) and returns; the bytes must stay untouched
// until Wait(), which returns the count written (all n, a short write being
// completed synchronously). Destroying a pending append waits for it.
class AsyncAppend {
 public:
  AsyncAppend();
  ~AsyncAppend();
  AsyncAppend(const AsyncAppend&) = delete;
  AsyncAppend& operator=(const AsyncAppend&) = delete;

  // 0 when the append was queued. Only one append at a time: a pending one
  // is waited for first.
  [[nodiscard]] int Start(int fd, const void* data, size_t n);

  // Waits for the pending append: its count; 0 when none is pending.
  [[nodiscard]] long Wait();

  bool IsPending() const { return pending_; }

 private:
  struct Request;                    // the writer thread and its job
  std::unique_ptr<Request> request_;
  bool pending_ = false;
};

}  // namespace platform
