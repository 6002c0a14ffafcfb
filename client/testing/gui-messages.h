// Test helper: the GUI's records as the listener (engine-ctl listen, run by
// an EngineHarness) printed them, parsed back into PObjects.
#pragma once

#include <string>

#include "client/testing/engine-harness.h"
#include "tools/engine-ctl/pobject-json.h"

namespace larkspan::testing {

// The next record the listener printed; a null PObject when none came
// within the harness's ceiling or the line is not JSON.
inline PObject NextGuiMessage(EngineHarness& gui) {
  const std::string line = gui.NextNotification();
  PObject message;
  std::string error;
  if (line.empty() || ParseJsonToPObject(line, &message, &error) != 0) return PObject();
  return message;
}

}  // namespace larkspan::testing
