// Test helper: the GUI's records as the listener (engine-ctl listen, run by
// an EngineHarness) printed them, parsed back into PObjects.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/ui-ipc.h"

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

// Sends a marker record to the GUI and reads up to it: the records the
// listener printed in between, in order. A marker that never comes adds a
// test failure.
inline std::vector<PObject> GuiMessagesUntilMarker(EngineHarness& gui) {
  Event marker;
  marker.m_path = "/marker";
  (void)UI_IPC::ReportNoopFileEventToUI(marker, nullptr);
  std::vector<PObject> received;
  for (;;) {
    PObject message = NextGuiMessage(gui);
    if (message.isNull()) {
      ADD_FAILURE() << "marker never arrived";
      return received;
    }
    if (message["path"].asString() == "/marker") return received;
    received.push_back(message);
  }
}

}  // namespace larkspan::testing
