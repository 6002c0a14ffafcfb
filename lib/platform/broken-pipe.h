// Process-wide: a write to a connection the peer has closed reports an
// error (EPIPE) instead of ending the process with SIGPIPE. Servers call it
// at start: the TLS library writes through plain socket writes, which raise
// the signal on Linux (Windows has no such signal).
#pragma once

namespace platform {

void IgnoreBrokenPipe();

}  // namespace platform
