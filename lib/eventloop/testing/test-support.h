// Helpers shared by the event loop's and the pipeline framework's tests:
// a counter that threads wait on under a ceiling, handlers that record
// their runs, and the regular expression of a fatal-precondition line.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "lib/eventloop/event-handler.h"

namespace eventloop_testing {

// Ceiling for every wait of a test: long enough never to fire on a loaded
// machine, so it only turns a hang into a failure.
inline constexpr std::chrono::seconds kCeiling{20};

// A value that threads raise and others wait on.
class Counter {
 public:
  void Add(int n = 1) {
    std::lock_guard<std::mutex> lock(mu_);
    value_ += n;
    cv_.notify_all();
  }
  int Get() {
    std::lock_guard<std::mutex> lock(mu_);
    return value_;
  }
  // True once the value reaches `n`; false when the ceiling passes first.
  bool WaitAtLeast(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kCeiling, [&] { return value_ >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int value_ = 0;
};

// Runs `on_run` at each Handle and raises `*destroyed` when deleted.
class RecordingHandler : public EventLoop::EventHandler {
 public:
  RecordingHandler(std::function<void(EventLoop::EventLoop&, EventLoop::EventChannel&, const EventLoop::Timestamp&)> on_run,
                   int* destroyed = nullptr)
      : on_run_(std::move(on_run)), destroyed_(destroyed) {}
  ~RecordingHandler() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  void Handle(EventLoop::EventLoop& loop, EventLoop::EventChannel& channel, const EventLoop::Timestamp& now) override {
    if (on_run_) on_run_(loop, channel, now);
  }

 private:
  std::function<void(EventLoop::EventLoop&, EventLoop::EventChannel&, const EventLoop::Timestamp&)> on_run_;
  int* destroyed_;
};

// `text` with every character that is special in a POSIX extended regular
// expression escaped.
inline std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The line a fatal precondition logs, as a regular expression.
inline std::string FatalLine(const std::string& source, const std::string& condition, const std::string& message) {
  return Literal("[EMERG] " + source + "(") + "[0-9]+" +
         Literal("): Assertion failed on condition '" + condition + "', message: '" + message + "'.");
}

}  // namespace eventloop_testing
