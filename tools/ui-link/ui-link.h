// ui-link: larkspan-ui's engine link run without windows, for tests and
// people, until the GUI's shell exists. `ui-link run` prepares a per-user
// base as the GUI's start-up does (the data and log folders, the system
// database, the CA bundle, the device identity), starts the notification
// listener and the engine manager, which starts and links the engine, and
// prints each change the manager reports as one line of JSON on standard
// output:
//
//   {"event":"linked","daemon_port":N}                  the windows would unblock
//   {"event":"system_status","status":N,"unfinished_files":M}   when either changed
//   {"event":"session_status","session_id":N,"status":"uptodate","code":1}
//   {"event":"crash"}                                   the engine failed or went
//   {"event":"stopped","exit_code":N}                   last line; -1: killed or crashed
//
// SIGTERM or SIGINT runs the manager's quitDaemon (the shutdown commands,
// then the engine's end) and ends the program with 0; after a crash it ends
// with kExitCrash once the engine is stopped.
//
// Threads: everything here runs on the main thread, under a
// QCoreApplication; the manager runs on its own thread.
#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>

#include "libui/app-folders.h"

namespace ui_link {

constexpr int kExitCrash = 1;
constexpr int kExitUsage = 64;
constexpr int kExitSetup = 70;

// The folders of `ui-link run [--base DIR] [--app DIR]` (the arguments
// after "run"): the base defaults to the per-user base
// (platform::LocalAppDataDir() + "/LarkspanBackup"), the app folder to the
// base's "Larkspan.app". 0, or -1 with `*error` set.
[[nodiscard]] int ParseRunArguments(const QStringList& arguments, AppFolders* out, QString* error);

// What the GUI's start-up does before the engine starts: the base, the
// data folder, its "db" folder and the log folder made or narrowed to the
// user's alone and checked, with nothing below the base another user's
// (platform::MakeOwnerOnlyFolder, CheckNothingForeignBelow), the system
// database opened, the CA bundle exported, the device identity loaded from
// the home folder. 0, or -1 (told on standard error).
[[nodiscard]] int PrepareBase(const AppFolders& folders);

// Runs the link until it is stopped (see above); the exit code.
// `stop_asked` is set by the signal watcher; `AskToStop` is called after it
// on the main thread.
int RunLink(const AppFolders& folders, std::FILE* out, const std::atomic<bool>& stop_asked);

// Main thread: the manager of the running link quits (once).
void AskToStop();

}  // namespace ui_link
