// Notifications per second to a listening GUI (the real listener program,
// engine-ctl listen), one loopback connection per message.
#include <benchmark/benchmark.h>

#include <fstream>

#include "client/core/testing/ui-port.h"
#include "client/core/ui-ipc.h"
#include "client/testing/engine-harness.h"
#include "lib/testing/temp-dir.h"

namespace {

// Starts a listener, writes its port into a settings file for the sender, then reports one
// identical event per iteration, so iterations equal notifications.
void BM_SyncingFileToListeningGui(benchmark::State& state) {
  larkspan::testing::TempDir dir("ui-ipc-bench");
  larkspan::testing::EngineHarness gui(dir.path());
  const int port = gui.StartGui();
  if (port <= 0) {
    state.SkipWithError("engine-ctl listen did not start");
    return;
  }
  // Needs the port StartGui returned, so the listener has to be up before the settings are
  // written.
  if (larkspan::testing::UseUiPort(dir.path("ui.conf"), port) != 0) {
    state.SkipWithError("settings not loaded");
    return;
  }
  Event event;
  event.m_type = Event::EV_MODIFY;
  event.m_file_type = SFT_REGULAR_FILE;
  event.m_path = "/docs/report.txt";
  event.m_sess_id = 1;
  for (auto _ : state) {
    if (UI_IPC::ReportFileSyncingEventToUI(event, nullptr) != 0) {
      state.SkipWithError("a notification was not delivered");
      // SkipWithError only marks the run as failed; the loop has to be left explicitly.
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// Wall-clock time sets the rate, because CPU time would leave out waits on the listener process.
BENCHMARK(BM_SyncingFileToListeningGui)->UseRealTime();

}  // namespace
