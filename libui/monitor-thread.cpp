#include "libui/monitor-thread.h"

#include "lib/log.h"
#include "lib/platform/clock.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "proto_ui_debug";
constexpr int64_t kSleepStepMs = 1000;

}  // namespace

MonitorThread::MonitorThread(ConnectionObj* connection_obj) : connection_obj_(connection_obj) {}

MonitorThread::~MonitorThread() = default;

void MonitorThread::setAbort(int value) { std::atomic_ref<int>(abort_flag_).store(value, std::memory_order_relaxed); }

bool MonitorThread::isAborted() const {
  return std::atomic_ref<int>(const_cast<int&>(abort_flag_)).load(std::memory_order_relaxed) != 0;
}

void MonitorThread::startMonitor() {
  if (isRunning()) return;
  keep_running_.store(true, std::memory_order_relaxed);
  setAbort(0);
  thread_active_.store(true, std::memory_order_relaxed);
  start(QThread::InheritPriority);
}

bool MonitorThread::stopMonitor() {
  if (!isRunning()) return false;
  keep_running_.store(false, std::memory_order_relaxed);
  setAbort(1);
  cat::LockGuard hold(sleep_mu_);
  sleep_mu_.Broadcast();
  return true;
}

void MonitorThread::clearAndWake(std::atomic<bool>* flag) {
  cat::LockGuard hold(sleep_mu_);
  flag->store(false, std::memory_order_relaxed);
  sleep_mu_.Broadcast();
}

void MonitorThread::wakeup() {
  if (isRunning() && sleeping_.load(std::memory_order_relaxed)) clearAndWake(&sleeping_);
}

void MonitorThread::forceStart() {
  if (isRunning()) {
    if (sleeping_.load(std::memory_order_relaxed)) clearAndWake(&sleeping_);
    return;
  }
  run_once_.store(true, std::memory_order_relaxed);
  startMonitor();
}

bool MonitorThread::isSleeping() const { return isRunning() && sleeping_.load(std::memory_order_relaxed); }

void MonitorThread::setFreq(int seconds) { freq_.store(seconds, std::memory_order_relaxed); }

void MonitorThread::waitForEnd() {
  wait();
  (void)thread_active_.load(std::memory_order_acquire);
}

void MonitorThread::run() {
  while (keep_running_.load(std::memory_order_relaxed)) {
    sleeping_.store(false, std::memory_order_relaxed);
    monitorOnce();
    if (run_once_.load(std::memory_order_relaxed)) {
      LK_LOG(Logger::L_DEBUG, kLog, "%s is back to stop state\n", name_.toUtf8().constData());
      run_once_.store(false, std::memory_order_relaxed);
      keep_running_.store(false, std::memory_order_relaxed);
      setAbort(1);
      break;
    }
    sleeping_.store(true, std::memory_order_relaxed);
    sleepByFreq();
  }
  // A stop before the forced pass began leaves run_once_ set; the next
  // plain start must not take it for its own.
  run_once_.store(false, std::memory_order_relaxed);
  sleeping_.store(false, std::memory_order_relaxed);
  thread_active_.store(false, std::memory_order_release);
}

void MonitorThread::sleepByFreq() {
  const QByteArray name = name_.toUtf8();
  if (freq_.load(std::memory_order_relaxed) <= 0) return;
  int slept_seconds = 0;
  for (;;) {
    if (!keep_running_.load(std::memory_order_relaxed) || !sleeping_.load(std::memory_order_relaxed)) break;
    const int freq = freq_.load(std::memory_order_relaxed);
    LK_LOG(Logger::L_DEBUG, kLog, "%s %d sec (freq = %d)\n", name.constData(), slept_seconds, freq);
    // One second, cut short only by a wake-up or a stop (which clear a
    // flag under the lock before they signal, so none is missed).
    const int64_t until_ms = platform::MonotonicMs() + kSleepStepMs;
    {
      cat::LockGuard hold(sleep_mu_);
      for (;;) {
        if (!keep_running_.load(std::memory_order_relaxed) || !sleeping_.load(std::memory_order_relaxed)) break;
        const int64_t left_ms = until_ms - platform::MonotonicMs();
        if (left_ms <= 0) break;
        (void)sleep_mu_.WaitWithTimeoutMs(static_cast<unsigned>(left_ms));
      }
    }
    if (!keep_running_.load(std::memory_order_relaxed) || !sleeping_.load(std::memory_order_relaxed)) break;
    ++slept_seconds;
    if (slept_seconds >= freq_.load(std::memory_order_relaxed)) return;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "%s wake up!! sleep %d sec\n", name.constData(), slept_seconds);
}
