// DaemonManager: larkspan-ui's owner of the engine process larkspan-daemon.
// It writes the engine's configuration (libui/daemon-config.h), starts the
// engine with the GUI's notification port, and when the engine announces
// its command port (MessageHandler's sigSetDaemonPort_StartToDaemonManager)
// hands it to DaemonLink, sends "link" with this computer's identity,
// starts the status monitor (libui/daemon-status-monitor.h) and unblocks
// the windows. It applies the monitor's replies to the registry of
// connections and tasks, the status cache and the transfer records, and it
// shuts the engine down: "pause", "remove_session", "unlink_connection"
// (connection 0: all of them) and "stop", then the wait for the process,
// then a kill.
//
// Failures reach the owner as sigDaemonCrash_StartToClientManager: an
// engine that cannot be configured or started, does not announce its port
// within Timeouts::announce_ms, refuses "link", or is found gone after a
// failed poll.
//
// Threads: the constructor moves the object to its own HandlerThread, so
// every slot and method below runs there (callers on other threads connect
// to the slots, queued); startThread, waitThread and the destructor belong
// to the owner's thread. The monitor's signals arrive queued, one reply at a
// time in the order of the polls. The engine process is started and ended
// on the manager's thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QVector>

#include <cstdint>
#include <list>
#include <vector>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"

#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"
#include "libui/app-folders.h"
#include "libui/meta-types.h"

class DaemonStatusMonitor;
class PCClientErrorHandler;
struct FileNotifyEntry;
class QEvent;
class QProcess;
class QTimer;

// The manager's thread: a plain event loop.
class HandlerThread : public QThread {
  Q_OBJECT

 protected:
  void run() override { exec(); }
};

class DaemonManager : public QObject {
  Q_OBJECT

 public:
  // How long the manager waits for the engine; tests shorten them.
  struct Timeouts {
    int start_ms = 30000;     // for the process to run (QProcess::waitForStarted)
    int announce_ms = 30000;  // from the start until the port announcement
    int finish_ms = 60000;    // after "stop", for the process to end before it is killed
  };

  // `owner` is the object that made the manager (not a Qt parent; may be
  // null); `folders` locate the engine program, its configuration and the
  // data it keeps. Moves itself to a new HandlerThread, not yet started.
  DaemonManager(QObject* owner, AppFolders folders, Timeouts timeouts);
  DaemonManager(QObject* owner, AppFolders folders);
  // Owner's thread, after the manager's thread has ended (quitDaemon, then
  // waitThread). Stops the status monitor if it still runs; an engine
  // process left running is not touched.
  ~DaemonManager() override;
  DaemonManager(const DaemonManager&) = delete;
  DaemonManager& operator=(const DaemonManager&) = delete;

  // Owner's thread: starts the manager's thread / waits without limit
  // until it has ended (quitDaemon ends it).
  void startThread();
  void waitThread();

  const AppFolders& folders() const { return folders_; }

  // --- Manager's thread ---

  // Writes the configuration file and starts the engine on it. 0 once the
  // process runs (the announcement is then awaited), or when it runs
  // already (nothing is done); -1 when the file cannot be written or the
  // process does not start, and the crash signal has been emitted.
  int startDaemon();
  // Hands the announced engine port to DaemonLink: its result (0), or -1
  // when no valid port (1 to 65535) has been announced.
  [[nodiscard]] int applyDaemonPort();
  // The shutdown commands and the end of the engine process (see the
  // opening comment); nothing is sent when no process runs. The process
  // object is gone afterwards.
  void stopDaemon();
  // Stops the status monitor and waits without limit for its thread.
  void stopStatusMonitor();
  // Recomputes the overall status into SystemStatusCache and tells the
  // tray; a busy registry (-26) is stored too and asked again 1000 ms later.
  void updateSystemStatus();

  // "link" with `uuid` as the device identity: the send result (0 or -1).
  [[nodiscard]] int sendLink(const ustring& uuid);

  // Applies one connection's / task's status text of a status reply to
  // the registry; `*changed` tells whether the shown state changed. 0, or
  // -1 for an unmapped text (logged) or an id the registry does not know.
  [[nodiscard]] int ConnectionStatusStringToCode(quint64 connection_id, const ustring& status, bool* changed);
  [[nodiscard]] int SessionStatusStringToCode(quint64 session_id, const ustring& status, bool* changed);

  // One element of a status reply's "connection_list" against the
  // registered connection. A mode of 0 (no route yet) changes nothing.
  // Otherwise, in this order: another BH id (connection error -5), a
  // protocol version outside 70 to 79 (-2, -3) or a build of 4000 to 4149
  // (-2) go to handleConnectionError; another package version goes to the
  // error recovery as a changed server (with the registered entry); a new
  // address, port, mode or tunnel is stored in the registry and the row.
  // 0, or -1 when the connection is not registered or a change was handed
  // to the error recovery.
  [[nodiscard]] int handleConnectionInfoChange(const PObject& connection);
  // A connection error (-1 to -12) found for a registered connection: its
  // recovery (libui/error-handler.h) on the stored row, then its tasks'
  // error entries and transfers dropped and each task shown anew.
  void handleConnectionError(quint64 connection_id, int error);

  // --- Notification dispatch (manager's thread) ---

  // An "error" notification: the stored connection ("connection_id") and
  // task ("session_id") it names, the engine's code mapped to its recovery;
  // a missing local folder (-17) then takes the task out for good. 0, or
  // -1 (logged, nothing changed) when a row it names is not stored.
  int handleErrorNotify(const PObject& notify);
  // The native full path of a read-only or no-permission file becomes the
  // error path; a task the registry does not know leaves it as it was.
  void recordErrorPath(const FileNotifyEntry& entry);
  // Every registered task of the connection is shown anew.
  void notifySessionsOfConnection(quint64 connection_id);

  // The engine port announced last; 0 before and after quitDaemon.
  int daemonPort() const { return daemon_port_; }
  // The GUI's notification port given to the engine.
  int uiPort() const { return ui_port_; }
  bool isByWizard() const { return by_wizard_; }
  // The exit code of the engine stopped last; -1 when it was killed or
  // crashed, or none has been stopped yet.
  int lastDaemonExitCode() const { return last_exit_code_; }

  // --- Connection commands (manager's thread) ---
  //
  // Requests go through sendToEngine; apart from sendLink and
  // sendLinkConnection, whose callers decide, a failed command is logged
  // with its action and the engine's error and the sequence goes on.

  // Writes the 26 keys of the connection record into `request`, the proxy
  // from the setting cache (SystemSetting::getProxyInfo).
  void fillConnectionObject(const ConnectionEntry& entry, PObject& request);
  // At engine start, after "link": every stored connection linked with its
  // tasks (linkStoredConnection), then each one left with nothing to show
  // paused and unlinked in the engine.
  void linkStoredConnections();
  // "link_connection" for `entry`: the send result (0 or negative).
  [[nodiscard]] int sendLinkConnection(const ConnectionEntry& entry);
  // The start status of a stored connection: 2 when stored paused (error
  // 0, -5 or -6), else 0 when linked and 3 when not.
  int initialConnectionStatus(const ConnectionEntry& entry);
  // At engine start: links the stored connection (when its linked flag is
  // set), registers it with its start status and adds its stored tasks.
  // -1 when "link_connection" failed (nothing registered), else 0.
  [[nodiscard]] int linkStoredConnection(const ConnectionEntry& entry);
  void registerConnection(const ConnectionEntry& entry);
  // Takes the connection and its tasks out of the registry; the task ids.
  std::vector<uint64_t> unregisterConnection(uint64_t conn_id);
  // "link_connection" for a registered connection that gets its first task.
  void linkRegisteredConnection(uint64_t conn_id);
  // "pause" then "unlink_connection"; the row's linked flag 0, status 3.
  void pauseAndUnlinkConnection(uint64_t conn_id);
  // One "remove_session" per task (its environment removed after it), then
  // "unlink_connection"; the connection's row and server views deleted.
  void unlinkConnection(uint64_t conn_id, const std::vector<uint64_t>& session_ids);
  // Unlinks the connection for good (both unlink slots).
  void removeConnection(uint64_t conn_id);
  void pauseConnection(uint64_t conn_id);
  void markConnectionPaused(uint64_t conn_id);
  void resumeConnection(uint64_t conn_id);
  void markConnectionResumed(uint64_t conn_id);
  // "reload_connection" from the registered entry, then resumeConnection.
  void reloadConnection(uint64_t conn_id);

  // --- Task commands (manager's thread) ---

  // Task errors the commands record (the registry's task error table).
  static constexpr int kSessionErrSyncFolderMiss = -6;   // the local folder is missing
  static constexpr int kSessionErrNotMounted = -9;       // the shared folder is not mounted
  static constexpr int kSessionErrNotAdded = -11;        // the engine refused or never got the task
  static constexpr int kSessionErrReadOnlyPaused = -12;  // paused as read-only
  // The UI status of a connection with nothing to show.
  static constexpr int kUIStatusNothingToShow = 16;
  // The pause loop's period, and its first pass after "link".
  static constexpr int kPauseResumePeriodMs = 500;
  static constexpr int kFirstPauseResumeDelayMs = 1000;

  // Prepares the task's environment (its sync_folder becomes its native
  // form in place), sends "add_session" and registers the task; unless
  // `status` is 3 the task is resumed. 0; -1 when the engine refused the
  // task or gave no answer: the task is then registered with its error
  // (kSessionErrSyncFolderMiss, kSessionErrNotAdded), gets no "resume", and
  // its row is not marked as handed to the engine.
  [[nodiscard]] int addSession(SessionInfo& task, int status, bool sync_mode, bool shell_hook);
  // 3 for a task stored paused without error, else 1.
  int initialSessionStatus(const SessionInfo& task);
  void registerSession(const SessionInfo& task);
  void unregisterSession(uint64_t session_id);
  // "reload_session" from the registered task; an unknown id is logged.
  void reloadSession(uint64_t session_id);
  void markSessionPaused(uint64_t session_id);
  void markSessionResumed(uint64_t session_id);
  // With an error path pending: clears it and asks every listed task and
  // every registered task of the listed connections to rescan.
  void sendAddEvent(const std::list<uint64_t>& connection_ids, std::list<uint64_t> session_ids);
  // Any thread: the user's pause or resume wishes have just changed. The
  // manager carries them out at once, ahead of the notifications queued to
  // it, rather than at the pause loop's next pass (up to
  // kPauseResumePeriodMs later); before the loop's first pass (the engine
  // not linked yet) the loop takes them as before.
  void applyPauseWishesSoon();
  // The pause cache's wishes over the registered connections and tasks.
  void collectPauseResumeLists(std::list<uint64_t>* pause_connections, std::list<uint64_t>* resume_connections,
                               std::list<uint64_t>* pause_sessions, std::list<uint64_t>* resume_sessions);
  // One "pause" or "resume" for the lists; an empty list is left out.
  void sendPauseResumeList(const char* action, const std::list<uint64_t>& connection_ids,
                           const std::list<uint64_t>& session_ids);
  // Removes the task's row, filter rows, folder and pause state
  // (libui/session-env.h): 0, or -1 when the folder stayed.
  [[nodiscard]] int removeSessionEnv(uint64_t session_id);

 public Q_SLOTS:
  // Stores both and runs startDaemon.
  void slotStartService_StartFromClientManager(bool by_wizard, int ui_port);
  // The start-up after the engine's port announcement (see the opening
  // comment); a port outside 1 to 65535 is logged and ignored.
  void slotInitialize_StartFromMessageHandler(int daemon_port);
  // Stops the monitor and the engine, clears the caches and ends the
  // manager's thread.
  void quitDaemon();
  // Applies one reply of the status monitor.
  void slotProcessDaemonStatusChange_StartFromStatusMonitor(PObject status_response);
  // A poll failed: when the engine process no longer runs, the monitor is
  // stopped and the crash reported; otherwise nothing.
  void slotCheckDaemonAlive_StartFromStatusMonitor();
  // updateSystemStatus.
  void slotUpdateSystemStatus();
  // One notification of the engine (from the listener, queued): files go
  // to their lists, errors to the recovery; while an error path is set,
  // every registered connection is paused, once and again after each
  // command or recovery that may have set a task running. Ends in
  // updateSystemStatus.
  void slotHandleDaemonNotify_StartFromMessageHandler(PObject notify);
  // Connection commands.
  void slotLinkBH_StartFromClientManager(ConnectionEntry conn_entry, QVector<SessionInfo> sess_list);
  void slotRelinkBH_StartFromClientManager(ConnectionEntry conn_entry);
  void slotUnlinkConnection_StartFromClientManager(qulonglong conn_id);
  void slotUnlinkConnection_StartFromErrorHandler(qulonglong conn_id);
  void slotReloadConnection_StartFromErrorHandler(qulonglong conn_id);
  // The user's proxy (SystemSetting) into every registered connection, in
  // the registry and its row, each reloaded in the engine with no route
  // (mode 0, no address, port 0), so that the engine looks for one anew.
  void slotProxySettingChanged_StartFromGeneralSettings();
  void slotRestartAllSharedMonitors();
  // Task commands.
  void slotSetSessions_StartFromControlCenter(QVector<SessionInfo> enable_session_list,
                                              QVector<SessionInfo> disable_session_list);
  void slotReloadSession_StartFromControlCenter(qulonglong session_id);
  void slotReloadSession_StartFromMessageHandler(qulonglong session_id);
  void slotSyncPolicyChanged_StartFromGeneralSetting();
  void slotAddWatch(std::list<uint64_t> sess_id_list);
  void slotRemoveWatch(std::list<uint64_t> sess_id_list);
  void slotDumpEvent();
  // One pass of the pause loop; it arms the next, kPauseResumePeriodMs on.
  void slotPauseResume();
  void slotResumeSessionForMounted_StartFromBHManager(qulonglong session_id);
  void slotSessionPropChanged_StartFromBHManager(QVector<SessionInfo> perm_change_list);
  void slotRemoveSessionEnv_StartFromControlCenter(qulonglong session_id);
  void slotRemoveSessionEnv_StartFromBHManager(std::list<uint64_t> removed_session_list);
  // The sub-folders of `path` in task `session_id`'s shared folder on its
  // server, answered by sigReturnSvrFolderList_StartToControlCenter:
  // result 0 with the names, -1 when the task is not stored, else the
  // listing's negative code. No window asks for it yet: a sender that is
  // connected gets its answer.
  void slotGetServerFolderList_StartFromControlCenter(qulonglong session_id, ustring path);

 Q_SIGNALS:
  // The engine could not be started or linked, or has gone.
  void sigDaemonCrash_StartToClientManager();
  // The start-up after the port announcement is done.
  void sigUnblockUI_StartToControlCenterAndTray();
  // A task's status changed.
  void sigUpdateSessionStatus_StartToControlCenter(qulonglong session_id);
  // The overall status in SystemStatusCache was stored anew.
  void sigUpdateSystemStatus_StartToTrayUpdator();
  // Connection commands.
  void sigLinkBH_FinishToClientManager(ConnectionEntry conn_entry);
  void sigRelinkBH_FinishToClientManager(ConnectionEntry conn_entry);
  void sigUnlinkConnection_FinishToClientManager(bool is_all_unlinked);
  void sigAddBH_StartToControlCenter(ConnectionEntry conn_entry);
  void sigDeleteBH_StartToControlCenter(qulonglong conn_id);
  void sigRefreshSyncFolderMenu_StartToTray();
  // Task commands.
  void sigAddSession_StartToControlCenter(SessionInfo sess_info);
  void sigDeleteSession_StartToControlCenter(qulonglong sess_id);
  void sigClearWaitingActivities();
  void sigUpdateErrorPath(QString path);
  // Relayed from the error recovery: a server's version changed (the
  // client may need an update); a connection's folders were listed for
  // emptying.
  void sigPackageVersionCheck_StartToClientManager();
  void sigWipeConnection_StartToClientManager();
  // The answer to slotGetServerFolderList_StartFromControlCenter; no
  // receiver yet.
  void sigReturnSvrFolderList_StartToControlCenter(qulonglong session_id, ustring path, int result,
                                                   std::list<ustring> names);

 private:
  // The request of applyPauseWishesSoon, on the manager's thread.
  bool event(QEvent* event) override;
  // What one pass of the pause loop does, without arming the next.
  void passPauseResume();
  // The announcement did not come within Timeouts::announce_ms.
  void onAnnounceTimeout();
  // The engine process ended while its announcement was awaited.
  void onProcessEndedBeforeAnnounce();
  // Logs `request` (secrets masked) and sends it; a failure is logged with
  // the action and the engine's error. DaemonLink::sendCommand's result.
  int sendToEngine(const PObject& request, PObject* reply);
  int sendToEngine(const PObject& request);
  // A task the engine refused (`notification` as the engine's error
  // notification would carry it: session_id, error_type) is shown with
  // its task error.
  void showRefusedSession(const PObject& notification);
  // Connects a recovery's signals to this manager, the wipe relay only
  // when `relay_wipe`.
  void connectErrorHandler(PCClientErrorHandler* handler, bool relay_wipe);

  QObject* const owner_;  // not owned; may be null
  const AppFolders folders_;
  const Timeouts timeouts_;

  // Everything below belongs to the manager's thread.
  DaemonStatusMonitor* status_monitor_;  // owned; deleted by the destructor
  QProcess* daemon_process_ = nullptr;   // owned; null until startDaemon, again after stopDaemon
  QTimer* announce_timer_;               // child of this object
  int daemon_port_ = 0;
  int ui_port_ = 0;
  bool by_wizard_ = false;
  int last_exit_code_ = -1;
  // The path of the last read-only or no-permission file reported.
  QString errorPath;
  // The pauses that hold every connection for errorPath went out, and no
  // command or recovery that may set a task running came since.
  bool error_path_held_ = false;
  // The pause loop has made its first pass: the engine is linked.
  bool pause_loop_started_ = false;

  HandlerThread* handler_thread_;  // owned; the object's thread
};
