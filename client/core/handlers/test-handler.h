// TestHandler: a diagnostic handler for building test pipelines. It logs
// the event and the worker and succeeds; the dispatcher never uses it.
#pragma once

#include "client/core/handlers/event-handler.h"

class TestHandler : public EventHandler {
 public:
  EventHandler* Clone() const override;
  // Two ERROR lines under "worker_debug"; 0.
  [[nodiscard]] int Handle() override;
};
