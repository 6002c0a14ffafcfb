// Test helper: what unprivileged.h (GoogleTest) and qt-unprivileged.h (Qt
// Test) share: the mark of the child that runs a test without the
// capabilities that let root pass permission bits, and whether the running
// body meets those bits.
#pragma once

#include <cstdlib>
#include <unistd.h>

namespace larkspan::testing {

// Set in the child's environment.
inline constexpr const char* kWithoutOverrideChildEnv = "LARKSPAN_UNPRIVILEGED_CHILD";

// True where the running test's body is to run as it stands: as any user
// but root, and in the child.
inline bool MeetsPermissionBits() {
  return geteuid() != 0 || std::getenv(kWithoutOverrideChildEnv) != nullptr;
}

}  // namespace larkspan::testing
