#include "libquilcat/lib/bio/controller/bandwidth-controller.h"

#include <algorithm>

namespace cat {

namespace {

// Longest pause after one transfer: a burst never stalls the caller for
// more than a second, whatever the rate.
constexpr uint64_t kMaxPauseUs = 1000000;

size_t CapToOneSecond(size_t size, uint64_t limit) {
  return (limit != BandwidthConfig::NO_LIMIT && limit < size) ? static_cast<size_t>(limit) : size;
}

}  // namespace

uint64_t sleepTimeEstimate(uint64_t bytes, uint64_t speed, int64_t elapsed_us) {
  if (speed == 0) return 0;
  const uint64_t expected = bytes * 1000000ull / speed;
  const uint64_t elapsed = elapsed_us < 0 ? 0 : static_cast<uint64_t>(elapsed_us);
  if (expected <= elapsed) return 0;
  return std::min(expected - elapsed, kMaxPauseUs);
}

void BandwidthController::PauseAndRestart(size_t size, uint64_t rate) {
  const uint64_t pause = sleepTimeEstimate(size, rate, _timer->usElapsed());
  if (pause == 0) {
    _timer->start();
    return;
  }
  const int64_t before = get_usec_time();
  cat::usleep(pause);
  const int64_t after = get_usec_time();
  // A sleep always runs a little long; counting the excess towards the
  // next transfer keeps the long-run rate on target instead of losing the
  // excess once per transfer.
  const int64_t overshoot = std::clamp<int64_t>(after - before - static_cast<int64_t>(pause), 0,
                                                static_cast<int64_t>(kMaxPauseUs));
  _timer->startAt(after - overshoot);
}

BandwidthController::BandwidthController() : _timer(std::make_unique<ElapsedTimer>()) {}

BandwidthController::~BandwidthController() = default;

size_t BandwidthController::controlWriteSize(size_t size) {
  return _config ? CapToOneSecond(size, _config->getWriteBytesPerSecond()) : size;
}

size_t BandwidthController::controlReadSize(size_t size) {
  return _config ? CapToOneSecond(size, _config->getReadBytesPerSecond()) : size;
}

void BandwidthController::handleAfterWrite(size_t size) {
  if (_config == nullptr) return;
  const uint64_t rate = _config->getWriteBytesPerSecond();
  if (rate == BandwidthConfig::NO_LIMIT) return;
  PauseAndRestart(size, rate);
  _config->returnWriteSpeed();
}

void BandwidthController::handleAfterRead(size_t size) {
  if (_config == nullptr) return;
  const uint64_t rate = _config->getReadBytesPerSecond();
  if (rate == BandwidthConfig::NO_LIMIT) return;
  PauseAndRestart(size, rate);
  _config->returnReadSpeed();
}

void BandwidthController::setBandwidthConfig(BandwidthConfig* config) {
  _config = config;
  _timer->start();
}

}  // namespace cat
