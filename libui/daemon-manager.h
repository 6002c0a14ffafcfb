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

#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"
#include "libui/app-folders.h"
#include "libui/meta-types.h"

class DaemonStatusMonitor;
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
  // process runs (the announcement is then awaited); -1 when the file
  // cannot be written or the process does not start, and the crash signal
  // has been emitted.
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

  // One element of a status reply's "connection_list" against the stored
  // connection: 0, or -1 when the connection is not registered.
  [[nodiscard]] int handleConnectionInfoChange(const PObject& connection);
  // A connection error (-1 to -12) found for a registered connection.
  void handleConnectionError(quint64 connection_id, int error);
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

 Q_SIGNALS:
  // The engine could not be started or linked, or has gone.
  void sigDaemonCrash_StartToClientManager();
  // The start-up after the port announcement is done.
  void sigUnblockUI_StartToControlCenterAndTray();
  // A task's status changed.
  void sigUpdateSessionStatus_StartToControlCenter(qulonglong session_id);
  // The overall status in SystemStatusCache was stored anew.
  void sigUpdateSystemStatus_StartToTrayUpdator();

 private:
  // The announcement did not come within Timeouts::announce_ms.
  void onAnnounceTimeout();
  // The engine process ended while its announcement was awaited.
  void onProcessEndedBeforeAnnounce();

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

  HandlerThread* handler_thread_;  // owned; the object's thread
};
