// larkspan-vss: the shadow-copy service.
//   larkspan-vss install|start|stop|uninstall [NAME]   the service commands
//   larkspan-vss [SETTINGS]                            runs the service in the
//                                                      foreground until SIGTERM
//                                                      or SIGINT
#include <cstdint>
#include <memory>
#include <string>

#include "larkspan-vss/lib/service-log.h"
#include "larkspan-vss/lib/snapshot-provider.h"
#include "larkspan-vss/service-host.h"
#include "larkspan-vss/service-manager.h"
#include "larkspan-vss/service-settings.h"
#include "larkspan-vss/service-setup.h"
#include "larkspan-vss/ws-service.h"
#include "lib/platform/broken-pipe.h"
#include "lib/platform/known-folders.h"
#include "lib/platform/stop-signals.h"

int main(int argc, char** argv) {
  if (argc >= 2 && vss::IsServiceCommand(argv[1])) {
    vss::SystemdServiceManager manager;
    return vss::RunServiceCommand(&manager, argv[1], argc >= 3 ? argv[2] : vss::kDefaultServiceName,
                                  platform::ModulePath());
  }
  // Before any thread exists, so that no thread takes the stop signals.
  WS::ServiceControl control;
  platform::StopSignalWatcher signals;
  if (signals.Start([&control](int signal_number) { control.OnSignal(signal_number); }) != 0) {
    VSS_LOG("Fail to watch the stop signals\n");
    return 1;
  }
  platform::IgnoreBrokenPipe();
  vss::LogServiceHost host;
  vss::ServiceSettings settings;
  if (vss::ReadServiceSettings(argc >= 2 ? argv[1] : vss::kDefaultSettingsPath, &settings) != 0) {
    host.ReportStatus(vss::ServiceState::kStopped, -1);
    return 1;
  }
  vss::ServiceSetup setup;
  if (vss::SetUpService(settings, &setup) != 0) {
    host.ReportStatus(vss::ServiceState::kStopped, -1);
    return 1;
  }
  WS::ServiceOptions options;
  options.first_port = settings.first_port;
  options.mapped_name = settings.mapped_name;
  options.block_folder = settings.block_folder;
  options.every_user = settings.every_user;
  options.allowed_uids = settings.allowed_uids;
  const int rc = WS::ServiceMain(setup.service.get(), options, &host, &control);
  setup.service.reset();
  signals.Stop();
  // Linux form: the service manager learns of a failed start from the exit
  // code.
  return rc == 0 ? 0 : 1;
}
