// The process entry of larkspan-daemon: from the start of the process to
// its end. larkspan-ui starts the engine with two arguments, the path of
// "client.conf" and its own notification port (accepted and not read; the
// port comes from the setting "ui_port"). The entry loads the settings,
// starts the logger and writes the pid file, starts the command thread of
// LarkspanApp, listens on 127.0.0.1 from ui_port + 1 upward, announces
// {"daemon_port": <port>} to ui_port, and then serves one command per
// connection on the calling thread until "stop" (or SIGTERM / SIGINT, which
// stop the engine the same way) and shuts down.
//
// The announcement goes only to a listener of the engine's own user (a
// stranger listening on ui_port while the GUI is away gets nothing). The
// commands of all connections are read at once (lib/ipc-intake.h) and run
// one at a time on the command thread as they become whole; a command not
// received whole within 3 s of its accept is dropped unanswered, and a
// silent client holds no one else's command meanwhile. A pid
// file that names a live engine of this user and configuration ends the
// start (two engines would share the databases); any other pid file (left
// by a killed engine) is taken over, and nothing it names is signalled.
//
// Exit codes: 0 after a stop, and after a listen or announcement failure
// (logged); DAEMON_EXIT_FAILED for more than two arguments (nothing done), a logger that
// cannot start, a live engine's pid file, or a command thread (or the
// thread that reads the commands) that cannot start.
//
// Called once per process, on the main thread, before any other thread
// exists; log lines use the component "client_debug".
#pragma once

// The failing exit code (the process's status is its low byte, 255).
enum DaemonExitCode : int {
  DAEMON_EXIT_FAILED = -1,
};

// Runs the engine; returns the process's exit code.
int LarkspanDaemonMain(int argc, char** argv);
