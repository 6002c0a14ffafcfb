// Test helper: a tmpfs over /run in a mount namespace private to the test
// process. The superuser's port block folder (/run/larkspan-vss) is then
// the test's own, so parallel runs never meet, and /run is a place that
// every local user reaches wherever the tree is cloned (a tree under a
// private folder keeps other users out of the test's folders). Needs root;
// callers skip (or fail under CI) when Mount() returns false. Call before
// the process starts threads (unshare moves only the calling thread).
#pragma once

#include <sys/mount.h>

#include <string>

#include "lib/platform/testing/loop-volume.h"

namespace platform::testing {

// Mounts it (`size_mib` MiB, mode 0755); true when done.
inline bool MountPrivateRun(int size_mib = 64) {
  if (!EnterPrivateMountNamespace()) return false;
  const std::string options = "size=" + std::to_string(size_mib) + "m,mode=0755";
  return ::mount("tmpfs", "/run", "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace platform::testing
