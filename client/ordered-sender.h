// OrderedSender: runs small jobs one at a time, in the order they were
// given, on a thread of its own, so that their callers never wait for them.
//
// The file-status tracker hands it the file-status database writes and the
// notifications to larkspan-ui that a tree operation causes: the tree calls
// the tracker under the task's pool lock, and neither a database that is
// busy nor a GUI that accepts slowly may stall the pushers and workers that
// wait for that lock. One sender keeps the order of its jobs, so the jobs of
// one path run in the order the tree produced them.
//
// The queue is bounded (kMaxPendingJobs): a job beyond it is dropped with a
// WARNING under "ordered_sender_debug", as a notification the GUI cannot
// take is dropped anyway. The destructor runs what is queued unless
// DropPendingOnClose was asked for, then joins the thread.
//
// Threading: Post, WaitIdle and GetPendingCount from any thread; jobs run on
// the sender's thread and must not call Post on their own sender's
// WaitIdle. mu_ is a leaf lock: no job runs under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class OrderedSender {
 public:
  static constexpr size_t kMaxPendingJobs = 100000;

  // `name` goes into the log lines.
  explicit OrderedSender(std::string name);
  ~OrderedSender();
  OrderedSender(const OrderedSender&) = delete;
  OrderedSender& operator=(const OrderedSender&) = delete;

  // Queues `job`. False (and the job dropped, logged) when the queue is
  // full or the sender is closing.
  bool Post(std::function<void()> job);
  // Returns once every job posted before the call has run.
  void WaitIdle();
  // Jobs queued or running.
  size_t GetPendingCount();
  // Makes the destructor drop the jobs still queued instead of running
  // them (the one running is waited for).
  void DropPendingOnClose();

 private:
  void RunJobs();

  const std::string name_;

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> jobs_;  // guarded by mu_
  bool is_running_job_ = false;            // guarded by mu_
  bool is_closing_ = false;                // guarded by mu_
  bool drop_on_close_ = false;             // guarded by mu_
  size_t dropped_ = 0;                     // guarded by mu_; jobs refused since the last WARNING

  std::thread thread_;  // started last, joined by the destructor
};
