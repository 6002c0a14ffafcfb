// ClientUpdaterCore: the stepwise upgrade of the GUI's and the engine's
// stored data from earlier releases, run once at start on a thread of Qt's
// global pool. Made without arguments; the object is destroyed after use.
// This form knows no upgrade step: every store it would upgrade is current.
#pragma once

class ClientUpdaterCore {
 public:
  ClientUpdaterCore();
  ~ClientUpdaterCore();
  ClientUpdaterCore(const ClientUpdaterCore&) = delete;
  ClientUpdaterCore& operator=(const ClientUpdaterCore&) = delete;

  // Runs every pending step: 0 or a positive count on success, negative on
  // failure. Any thread.
  [[nodiscard]] int Update();
};
