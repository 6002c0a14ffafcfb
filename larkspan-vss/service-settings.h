// The settings of the shadow-copy service, read once at start from a
// key=value file (lib/config-reader.h syntax). Keys and defaults:
//   state_folder = /var/lib/larkspan-vss   the service's own folder (0700):
//                                          "snapshots.state" and the copies
//   allowed_uids = <every local user>      users served, "0,1000,1001"
//   max_snapshots_per_uid = 4              snapshots one user holds at most
//   mapped_name = Global\LKSPBackupVSSMappingObject   the port block
//   block_folder = <the platform's>        the port block's folder: for the
//                                          superuser /run/larkspan-vss, else
//                                          the user's runtime folder
//                                          (lib/win-utils/share-memory.h)
//   first_port = 49152                     the port search starts here
//   provider = auto                        "auto" (btrfs or copy per
//                                          volume) or "fake" (tests)
//   fake_fail_takes, fake_fail_removes, fake_destination, fake_take_gate,
//   fake_journal
//                                          the fake provider's FakeKnobs
// The file decides what a service run by the superuser does, so it is read
// only when it belongs to the superuser or to the service's user and no one
// else may write to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "larkspan-vss/lib/snapshot-provider.h"

namespace vss {

struct ServiceSettings {
  std::string state_folder = "/var/lib/larkspan-vss";
  bool every_user = true;              // false once allowed_uids is given
  std::vector<uint32_t> allowed_uids;  // the users served when not every_user
  size_t max_snapshots_per_uid = 4;
  std::string mapped_name;             // empty: ShareMemory's default name
  std::string block_folder;            // empty: ShareMemory's default folder
  int first_port = 49152;
  bool fake_provider = false;
  shadowcopy::FakeKnobs fake;
};

// The settings file used when the command line names none.
constexpr const char* kDefaultSettingsPath = "/etc/larkspan/larkspan-vss.conf";

// Reads `path` into `*out` (defaults for keys it lacks). A missing file at
// kDefaultSettingsPath gives the defaults. 0; -1 when the file cannot be
// read, is not trusted (see above) or holds a value that is not valid
// (logged; `*out` then holds the defaults).
[[nodiscard]] int ReadServiceSettings(const std::string& path, ServiceSettings* out);

}  // namespace vss
