/*
 * Prepares the state folder, then stacks the snapshot providers and the service object on top of
 * it. The folder steps share one result code, so the first failure skips the rest and nothing is
 * built.
 */
#include "larkspan-vss/service-setup.h"

#include <cerrno>

#include "larkspan-vss/lib/service-log.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/platform/shared-memory.h"

namespace vss {

int SetUpService(const ServiceSettings& settings, ServiceSetup* out) {
  *out = ServiceSetup();
  const uint32_t me = platform::CurrentUserId();
  // For a service running as uid 0, the list "0" gives 0700 and "0,1000" gives 0711.
  bool serves_others = settings.every_user;
  for (uint32_t uid : settings.allowed_uids)
    if (uid != me) serves_others = true;
  const uint32_t folder_mode = serves_others ? 0711 : 0700;
  const std::string& folder = settings.state_folder;
  int rc = platform::MakeOwnerOnlyFolders(folder);
  platform::FileHandle handle;
  platform::NodeInfo info;
  if (rc == 0) rc = handle.OpenForProbe(folder, 1);
  if (rc == 0) rc = handle.Stat(&info);
  // Ownership is checked before the mode is touched, so another user's folder is refused
  // unchanged.
  if (rc == 0 && (info.kind != platform::NodeKind::kDirectory || info.uid != me)) rc = -EPERM;
  if (rc == 0 && (info.mode & 07777) != folder_mode) rc = handle.SetMode(folder_mode);
  if (rc != 0) {
    VSS_LOG("Fail to prepare the state folder '%s', err = %d\n", folder.c_str(), rc);
    return -1;
  }
  // The later objects receive raw pointers to earlier ones; moving the unique_ptrs into `*out`
  // leaves those objects at the same addresses.
  ServiceSetup setup;
  setup.system = std::make_unique<shadowcopy::SystemSnapshotProviders>(folder + "/snapshots", folder_mode);
  shadowcopy::SnapshotProviders* providers = setup.system.get();
  if (settings.fake_provider) {
    setup.fake = std::make_unique<shadowcopy::FakeSnapshotProviders>(providers, settings.fake);
    providers = setup.fake.get();
  }
  setup.service = std::make_unique<WS::VSSWindowsService>(providers, folder + "/snapshots.state",
                                                          settings.max_snapshots_per_uid);
  *out = std::move(setup);
  return 0;
}

}  // namespace vss
