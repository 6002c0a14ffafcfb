// SharedReplyBudget: what the replies a program is receiving may hold
// together, however many threads receive them. Each reply has a budget of
// its own (reply-bounds.h); this one is the sum over the replies in flight:
// a stream that is given it (PStream::SetSharedBudget) takes, as it reads,
// what its messages count (their bytes, file contents excepted, and
// kBytesPerValue for every array element and map member, about what such a
// value costs in memory once built), and gives everything back once its
// reply has been handled. A read that would take the budget past its size
// fails as malformed input, before anything it counts is allocated.
//
// Thread-safe and lock-free: every member may be called from any thread.
// The budget must outlive every stream that takes from it.
#pragma once

#include <atomic>
#include <cstdint>

class SharedReplyBudget {
 public:
  // What one value of a received message costs in memory beside its bytes:
  // a PObject in its array or map member, with the room the container
  // keeps (an array grows by doubling).
  static constexpr uint64_t kBytesPerValue = 64;

  constexpr explicit SharedReplyBudget(uint64_t size_bytes) : size_bytes_(size_bytes) {}
  SharedReplyBudget(const SharedReplyBudget&) = delete;
  SharedReplyBudget& operator=(const SharedReplyBudget&) = delete;

  // Takes `bytes` when they fit beside what is taken: true; else false and
  // nothing is taken.
  [[nodiscard]] bool Take(uint64_t bytes) {
    uint64_t used = in_use_.load(std::memory_order_relaxed);
    do {
      if (bytes > size_bytes_ - used) return false;
    } while (!in_use_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    // The highest figure, for the tests and the benchmark.
    const uint64_t now = used + bytes;
    uint64_t peak = peak_bytes_.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes_.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return true;
  }
  // Gives back `bytes` that Take took.
  void Give(uint64_t bytes) { in_use_.fetch_sub(bytes, std::memory_order_relaxed); }

  uint64_t size_bytes() const { return size_bytes_; }
  uint64_t in_use_bytes() const { return in_use_.load(std::memory_order_relaxed); }
  // The most that was ever taken at once.
  uint64_t peak_bytes() const { return peak_bytes_.load(std::memory_order_relaxed); }

 private:
  const uint64_t size_bytes_;
  // Counters only: nothing else is published through them, so relaxed
  // order is enough; the compare-and-swap keeps in_use_ within the size.
  std::atomic<uint64_t> in_use_{0};
  std::atomic<uint64_t> peak_bytes_{0};
};
