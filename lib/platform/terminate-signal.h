// SIGTERM (and SIGINT) as a readable pipe, for a program whose event loop
// should end in order when it is asked to stop (the logon launcher sends
// SIGTERM before an upgrade, the session manager at log-off, a terminal's
// Ctrl-C SIGINT).
//
// WatchTerminateSignal() installs a handler for both that only writes one
// byte to a pipe, and returns the pipe's read end for the caller's event
// loop to watch. Unlike StopSignalWatcher (stop-signals.h) it blocks no
// signal: the process and every program it starts later keep both
// unblocked (a started program gets the default action back at exec). The
// pipe's ends are close-on-exec and non-blocking; a burst of signals that
// fills the pipe loses only bytes, never the wake-up.
//
// Results: a descriptor (>= 0) or a negative errno value, as fs.h states.
// Thread contract: WatchTerminateSignal on the main thread at start-up;
// DrainTerminateSignals on the thread that watches the descriptor.
#pragma once

namespace platform {

// Installs the handler once per process; a later call returns the same
// descriptor. The descriptor lives to the end of the process.
[[nodiscard]] int WatchTerminateSignal();

// Reads what the handler wrote; the number of signals seen since the last
// call (0 when none).
int DrainTerminateSignals(int fd);

}  // namespace platform
