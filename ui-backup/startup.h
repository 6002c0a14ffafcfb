// The steps of larkspan-ui's start that touch files and other processes,
// apart from main so that tests can run them one by one: the stale
// companions, the program's own pid file, the relay program and the move
// of data that a failed upgrade left unusable. Paths follow AppFolders
// (libui/app-folders.h): root is the per-user base, data its "data".
//
// Everything here runs on the GUI thread during start-up and exit. Logs
// go to "ui_mgr_debug".
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "libui/app-folders.h"

// How long a stale engine or relay program gets to end after SIGTERM
// before it is killed.
constexpr int kStaleCompanionGraceMs = 5000;

// Ends the process that `pid_file` names when it is one of `programs`
// (program files) of this user, as lib/platform/stale-process.h does, and
// logs what was found. `ended_log` is written (INFO) when a process was
// ended; nullptr writes nothing then. True when a process was ended.
bool endStaleCompanion(const QString& pid_file, const QStringList& programs, const char* ended_log);

// root/ui.pid: `pid="<n>"` and a line break, written whole (a new file
// beside it, renamed over). False, logged, when it cannot be written.
bool writeUiPidFile(const QString& path);
// Removes `path` only while it holds this process's id, so that the
// instance a restart started keeps its own file. True when removed.
bool removeUiPidFileIfOurs(const QString& path);

// The relay program's process: it stops (SIGTERM, its own orderly
// shutdown) when the thread that started it ends, also when the GUI is
// killed outright; a relay left behind would run with no GUI to ask it for
// anything until the next start ended it. Start it from the main thread.
class RelayProcess : public QProcess {
 public:
  RelayProcess();

 protected:
  void setupChildProcess() override;

 private:
  const int parent_pid_;  // read before the fork
};

// Starts root/Larkspan.app/bin/larkspan-connect in `process` with the
// working folder root and the six arguments relative to it. 0 when the
// program file exists and was handed to `process` (whether it runs is not
// checked), -1 when the file is missing.
int startPunchDaemon(QProcess* process);
int startPunchDaemonFrom(const AppFolders& folders, QProcess* process);

// At exit: asks the relay program to stop (SIGTERM, on which it removes
// its port and pid files) and waits for it a bounded time; one that is
// still running then is killed when `process` is destroyed.
void stopRelay(QProcess* process);
constexpr int kRelayStopWaitMs = 3000;

// A move of one name to another that never replaces what has the new name:
// 0 or a negative errno (platform::RenameNoReplace).
using NoReplaceMove = std::function<int(const std::string& from, const std::string& to)>;

// Moves data/db/sys.sqlite (with its journal, WAL and shared-memory files)
// and data/session to their ".broken" names, replacing an older ".broken"
// set: the old set is first moved aside under temporary names, the current
// set then moved to the ".broken" names, and only then the old set
// deleted. On any failed move whatever was moved goes back, nothing is
// deleted, the user is warned (err_invalid with code -3) and the result is
// -1; 0 on success. A name that does not exist is simply not moved.
int backupBrokenData();
// The same for the data folder `data`.
int backupBrokenDataOf(const QString& data);
// The same for the data folder `data`, every move made by `move`, and
// without the warning (the caller shows it).
int backupBrokenDataIn(const QString& data, const NoReplaceMove& move);

// The box shown when the data upgrade failed: Continue (true) backs the
// broken data up and goes on, Exit (false) ends the program. Modal,
// without parent; closes only through its two buttons.
bool askContinueAfterFailedUpgrade();

// After a failed data upgrade: the box, then on Continue backupBrokenDataOf
// `data`. True when start-up goes on (Continue and the data moved aside);
// false when the program ends (Exit, or the move failed and the user was
// warned). Logs the user's choice.
bool continueAfterFailedUpgrade(const QString& data);
