#include "lib/platform/broken-pipe.h"

#include <signal.h>

namespace platform {

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
