// Runnable: one unit of work. Threads run one; executors take ownership of
// the ones handed to them, run each once and destroy it.
#pragma once

namespace cat {

class Runnable {
 public:
  virtual ~Runnable() = default;
  virtual void Run() = 0;
};

}  // namespace cat
