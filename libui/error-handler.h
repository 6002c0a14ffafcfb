// The GUI's fixed recoveries from the errors the engine reports, from the
// server changes the status monitor finds and from stored connection
// errors replayed by the engine manager (libui/daemon-manager.h): pause or
// remove a task in the engine, mark it read-only, pause a connection and
// record its error, list a connection's folders for emptying and unlink it,
// or adapt a connection's tasks to a new server build.
//
// Error-handler codes (0 none, 1 to 35; anything else is unknown and is
// only logged) and their recoveries:
//   1 view gone, 2 view path gone, 11 local folder gone, 17 volume gone,
//   18 task could not start or be added again      RemoveSession
//   3 no permission, 7 quota, 8 share quota, 9 server disk full,
//   10 local disk full, 15 share not mounted, 31 home disabled  PauseSession
//   4 read-only share                              SetSessionReadOnly
//   12 (raised by nothing)                         IgnoreSessionError
//   13, 26 connection not reachable                RecordConnectionError
//   16 server build changed                        HandleServerVersionChanged
//   32 account wiped                               PauseConnection, CleanList
//   5, 6, 14, 19-25, 27-29, 33-35 connection refused or changed  PauseConnection
//   30 is used only inside SetSessionReadOnly (task error -12) and is
//   unknown to HandleError.
//
// Threads: everything runs on the caller's thread, the engine manager's;
// the nested HandleError calls of a recovery too. The signals of a
// PCClientErrorHandler reach the engine manager's slots through automatic
// connections on the same thread, so a reload or unlink it asks for is
// done before the recovery's next step. Log lines go to "error_handler".
#pragma once

#include <QList>
#include <QObject>

#include <cstdint>
#include <vector>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/ustring/ustring.h"
#include "libui/app-folders.h"

// The highest error-handler code.
inline constexpr int kMaxErrorHandlerCode = 35;

// The task error the registry and session_table.error record for an
// error-handler code: -1 view, -2 permission, -3 quota, -4 server disk,
// -5 local disk, -6 folder gone, -7 read-only, -9 not mounted, -10 volume
// gone, -11 not added, -12 read-only while sending, -13 view path, -14
// share quota, -15 home disabled; -8 (logged) for any other code.
int daemonErrToSessionErr(int code);

// The connection error the registry and connection_table.error record for
// an error-handler code: -1 unreachable, -2 server too old, -3 server too
// new, -4 version, -5 BH id changed, -6 authentication, -7 certificate not
// verified, -8 certificate changed, -9 address refused, -10 service
// disabled, -11 no privilege, -12 user unknown; -13 (logged) for any other.
int ToConnectionError(int code);

// Which recovery a code gets, and the decisions between codes. Abstract:
// the operations act on the engine, the registry and the stores.
class ErrorHandler {
 public:
  virtual ~ErrorHandler();

  virtual int SetSessionReadOnly(const SessionInfo& task) = 0;
  virtual int PauseConnection(const ConnectionEntry& connection, int code) = 0;
  // Does nothing here; 0.
  virtual int CleanList(const ConnectionEntry& connection, int code);
  virtual int RecordConnectionError(const ConnectionEntry& connection, int code) = 0;
  virtual int UnlinkConnection(const ConnectionEntry& connection, int code) = 0;
  virtual int UpgradeConnection(uint64_t conn_id, const ConnectionEntry& previous,
                                const ConnectionEntry& current) = 0;
  virtual int PauseSession(const SessionInfo& task, int code) = 0;
  virtual int RemoveSession(const SessionInfo& task, int code) = 0;
  virtual int IgnoreSessionError(const SessionInfo& task, int code) = 0;

  // Logs the code and runs its recovery (see the table above) on
  // `current` or `task`; `previous` (may be null) is the connection as it
  // was before a server change (code 16 needs it and does nothing without
  // it). The recoveries' results are not looked at. 0.
  int HandleError(const ConnectionEntry& current, const SessionInfo& task, int code,
                  const ConnectionEntry* previous);

  // A server's package version changed: code 21 for another BH id, 22 for
  // a protocol version below 70 or a build of 4000 to 4149, 23 for a
  // protocol version of 80 and above (each through HandleError on
  // `previous`); otherwise UpgradeConnection. 0.
  int HandleServerVersionChanged(const ConnectionEntry& previous, const SessionInfo& task,
                                 const ConnectionEntry& current);
};

// The recoveries of larkspan-ui. One object serves one HandleError call
// and is destroyed after it; it keeps nothing between calls. It acts on
// the engine through DaemonLink, on BHManager, UIPauseCache and SystemDB,
// and asks the engine manager for the rest with its signals.
class PCClientErrorHandler : public QObject, public ErrorHandler {
  Q_OBJECT

 public:
  // How long a rebuild waits after the tasks were taken out of the engine
  // before it touches their databases.
  static constexpr int kSettleAfterRemoveMs = 3000;

  // `folders` locate the data folder (filter.sqlite, the task folders) and
  // the working folder given to the engine.
  explicit PCClientErrorHandler(const AppFolders& folders);

  // Pauses a task that sends changes (task error -12), then marks it
  // read-only in the registry and its row. 0, or -1 when the row could not
  // be updated (logged; the registry and the engine were changed).
  int SetSessionReadOnly(const SessionInfo& task) override;
  // Records the connection error and status 2 in the registry, drops the
  // connection's pending wishes, and sends one "pause" for the connection,
  // then one for it with each registered task. 0.
  int PauseConnection(const ConnectionEntry& connection, int code) override;
  // Appends the connection's backed-up folders to the user's removal list
  // ".cleanlist" (those that are absolute, exist, and are neither "/" nor
  // the home folder or above it; the rest are logged and left out), then
  // emits the wipe signal, ends the connection on the server and asks for
  // the unlink, in that order. 0.
  int CleanList(const ConnectionEntry& connection, int code) override;
  // The connection error only. 0.
  int RecordConnectionError(const ConnectionEntry& connection, int code) override;
  // Asks the engine manager to unlink the connection. 0.
  int UnlinkConnection(const ConnectionEntry& connection, int code) override;
  // Adapts the connection's tasks to the new build of `current`: rebuilt
  // (taken out of the engine, filter rows and event tables cleared, sync id
  // 0, added again) when the build crosses 3207, reloaded when it crosses
  // 4100; the new entry is stored with error and status 0 and the engine
  // asked to reload the connection either way. 0; -1 when the tasks cannot
  // be read (nothing changed) or a task could not be added again.
  int UpgradeConnection(uint64_t conn_id, const ConnectionEntry& previous, const ConnectionEntry& current) override;
  // Records the task error and status 3 and sends "pause". 0.
  int PauseSession(const SessionInfo& task, int code) override;
  // Records the task error and status 0, sends "remove_session" and clears
  // the row's is_daemon_enable. 0, or -1 when the row could not be updated.
  int RemoveSession(const SessionInfo& task, int code) override;
  int IgnoreSessionError(const SessionInfo& task, int code) override;

  // "remove_session" for each handed-over task of `tasks`, its error
  // entries and transfers dropped and, unless `keep_rows_enabled` (the
  // caller hands the tasks back at once), its row's is_daemon_enable
  // cleared. 0.
  int removeSessions(const QList<SessionInfo>& tasks, bool keep_rows_enabled = false);
  // Hands each task of `tasks` whose is_daemon_enable is set to the engine
  // again and resumes it. At the first one that the engine refuses, or
  // whose exchange fails, that task is removed (code 18) and -1 is
  // returned; the later ones stay out of the engine. 0 after the last.
  int addSessions(const ConnectionEntry& current, const QList<SessionInfo>& tasks);
  // "reload_session" for each handed-over task of `tasks`. 0.
  int reloadSession(const QList<SessionInfo>& tasks);

  // The removal list and its lock file in `home`.
  static ustring CleanListPath(const QString& home);
  static ustring CleanListLockPath(const QString& home);
  // The folder the removal list gets for a task's `sync_folder`: without
  // a trailing separator, in native form. False (and the reason logged)
  // when it must not be listed: empty, relative, missing, not a folder,
  // or, links resolved, "/" or the home folder `home` or a folder above it.
  static bool CleanableFolder(const ustring& sync_folder, const QString& home, ustring* out);

 Q_SIGNALS:
  // The connection's settings changed in the system database.
  void sigReloadConnection_StartToDaemonManager(quint64 conn_id);
  void sigUnlinkConnection_StartToDaemonManager(quint64 conn_id);
  // A server's version changed: the client may need an update.
  void sigPackageVersionCheck_StartToDaemonManager();
  // A connection's folders were listed for emptying.
  void sigWipeConnection_StartToDaemonManager();

 private:
  const AppFolders folders_;
};
