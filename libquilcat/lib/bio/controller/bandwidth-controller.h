// Byte-rate limits for a buffered reader/writer.
//
// A BandwidthConfig (implemented by whoever wants a limit) gives the rates;
// the controller caps each transfer at one second's worth of bytes and,
// after it, sleeps for the rest of the time those bytes should have taken
// (at most one second per transfer). The pause is measured from the end of
// the previous transfer, so time spent elsewhere counts towards the budget.
// Used by one thread at a time; the config must outlive the controller's
// use of it.
#pragma once

#include <cstdint>
#include <memory>

#include "libquilcat/lib/bio/controller/buffered-io-controller.h"
#include "libquilcat/lib/utils/elapsed-timer.h"

namespace cat {

class BandwidthConfig {
 public:
  static constexpr uint64_t NO_LIMIT = 0;

  virtual ~BandwidthConfig() = default;
  // Bytes per second; NO_LIMIT (0) means unlimited.
  virtual uint64_t getReadBytesPerSecond() = 0;
  virtual uint64_t getWriteBytesPerSecond() = 0;
  // Notifications after every limited transfer.
  virtual void returnReadSpeed() = 0;
  virtual void returnWriteSpeed() = 0;
};

// Pause in microseconds that moving `bytes` at `speed` bytes per second
// calls for when `elapsed_us` have passed since the previous transfer: 0
// when speed is 0 or the time is already spent, at most one second.
uint64_t sleepTimeEstimate(uint64_t bytes, uint64_t speed, int64_t elapsed_us);

class BandwidthController : public BufferedIOController {
 public:
  BandwidthController();
  ~BandwidthController() override;
  BandwidthController(const BandwidthController&) = delete;
  BandwidthController& operator=(const BandwidthController&) = delete;

  bool abort() override { return false; }
  size_t controlWriteSize(size_t size) override;
  size_t controlReadSize(size_t size) override;
  void handleAfterWrite(size_t size) override;
  void handleAfterRead(size_t size) override;

  // Borrows `config` (null: no limit) and starts the timer.
  void setBandwidthConfig(BandwidthConfig* config);

 private:
  // Sleeps for the rest of the time `size` bytes should take at `rate`,
  // then restarts the timer (crediting any oversleep).
  void PauseAndRestart(size_t size, uint64_t rate);

  BandwidthConfig* _config = nullptr;             // not owned
  std::unique_ptr<ElapsedTimer> _timer;
};

}  // namespace cat
