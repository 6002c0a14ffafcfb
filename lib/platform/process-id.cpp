/*
 * Asks getpid anew on each call, so a forked child gets its own id.
 */
#include "lib/platform/process-id.h"

#include <unistd.h>

namespace platform {

uint64_t CurrentProcessId() { return static_cast<uint64_t>(::getpid()); }

}  // namespace platform
