// GroupSync: one disk sync shared by every thread that needs one. A thread
// whose write is done takes a ticket (Note), then Wait(ticket, sync)
// returns once a sync that began after the ticket was taken has ended. One
// thread runs `sync` at a time; threads that come while it runs wait for
// it and, when their ticket came later, for the next round, which one of
// them runs. So N writers that finish together pay for one sync, not N.
// Thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace nas {

class GroupSync {
 public:
  // A write is done; its ticket for Wait (from 1).
  uint64_t Note() { return written_.fetch_add(1) + 1; }

  // Runs or waits for the round that covers `ticket` (0: returns 0 at
  // once). `sync` returns 0 or a negative errno value; the result is that
  // of the round that covered the ticket.
  int Wait(uint64_t ticket, const std::function<int()>& sync) {
    if (ticket == 0) return 0;
    std::unique_lock<std::mutex> lock(mu_);
    while (synced_through_ < ticket) {
      if (running_) {
        cv_.wait(lock);
        continue;
      }
      running_ = true;
      const uint64_t target = written_.load();
      lock.unlock();
      const int rc = sync();
      lock.lock();
      running_ = false;
      if (target > synced_through_) {
        synced_through_ = target;
        last_rc_ = rc;
      }
      cv_.notify_all();
    }
    return last_rc_;
  }

 private:
  std::atomic<uint64_t> written_{0};
  std::mutex mu_;
  std::condition_variable cv_;  // a round ended
  uint64_t synced_through_ = 0;  // guarded by mu_: every ticket up to it is synced
  bool running_ = false;         // guarded by mu_: a round runs
  int last_rc_ = 0;              // guarded by mu_: the result of the last round
};

}  // namespace nas
