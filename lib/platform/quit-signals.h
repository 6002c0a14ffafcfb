// SIGTERM and SIGINT as a byte on a pipe, for a program with an event loop
// of its own (the GUI watches the pipe with a QSocketNotifier and quits in
// order). Unlike StopSignalWatcher (stop-signals.h) nothing is blocked: the
// handler only writes to the pipe, and the programs the process starts get
// the default actions back at exec, so a child without a watcher of its
// own still ends on SIGTERM.
//
// Results follow lib/platform/error.h. Process-wide: one pipe per process;
// call Start on the main thread at start.
#pragma once

namespace platform {

// Installs the handlers and returns the pipe's reading end (non-blocking,
// close-on-exec): each signal received makes one byte, its number,
// readable. A second call returns the same descriptor. -errno on failure,
// with the default actions left in place.
[[nodiscard]] int StartQuitSignalPipe();

// Reads what is waiting on the pipe; the number of the last signal read,
// or 0 when there was none.
int DrainQuitSignalPipe(int fd);

}  // namespace platform
