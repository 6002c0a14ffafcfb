// Builds the shadow-copy service that the settings describe: its own state
// folder (made 0700 and checked to be the service's; 0711 when other users
// are served, so that they can reach the snapshots they are told of, but
// list nothing), the providers (the fake one over them when asked) and the
// service object.
#pragma once

#include <memory>

#include "larkspan-vss/lib/snapshot-provider.h"
#include "larkspan-vss/service-settings.h"
#include "larkspan-vss/ws-service.h"

namespace vss {

struct ServiceSetup {
  std::unique_ptr<shadowcopy::SystemSnapshotProviders> system;
  std::unique_ptr<shadowcopy::FakeSnapshotProviders> fake;  // null unless asked for
  std::unique_ptr<WS::VSSWindowsService> service;           // last: destroyed first
};

// 0, or -1 when the state folder cannot be made or is not the service's
// own (logged); `*out` is then empty.
[[nodiscard]] int SetUpService(const ServiceSettings& settings, ServiceSetup* out);

}  // namespace vss
