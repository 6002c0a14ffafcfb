// One job at a time on a thread of its own, for a handler whose work on a
// piece can run while its reader reads the next one: start() hands the job
// over and returns, join() waits for it. The thread is started with the
// first job and lives until the object is destroyed.
//
// Threading: start() and join() are called by one thread (the owner's).
// What the job touches belongs to the job from start() until join()
// returns; join() orders everything the job wrote before the owner's next
// step.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class BackgroundJob {
 public:
  BackgroundJob() = default;
  ~BackgroundJob();  // joins a job still running, then the thread
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Runs `job` on the thread; a job still running is joined first. When
  // no thread can be started, runs it here before returning.
  void start(std::function<void()> job);
  // Waits for the job handed over last (at once when there is none).
  void join();
  bool running() const { return running_; }

 private:
  void loop();

  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::function<void()> job_;  // guarded by mu_; set: a job waits to run
  bool done_ = false;          // guarded by mu_; the job handed over ended
  bool stop_ = false;          // guarded by mu_
  bool running_ = false;       // owner's: a job awaits join()
};
