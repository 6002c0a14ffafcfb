// The engine manager's task commands: "add_session" with the task's
// environment prepared, removal and reloads, the loop that brings the
// engine to the pause state the user wants, rescans after an error path,
// and the restore's stop and restart of a task's folder watch. Each
// command keeps the registry, the pause cache, the task rows and the
// worker and error records in step.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/engine-requests.h"
#include "libui/session-env.h"
#include "libui/system-setting.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";
// The engine's text for a task whose local folder is missing.
constexpr const char* kSyncFolderMissText = "Syncfolder Miss";

unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

// Builds the part that the single-task commands share; a caller adds further members before
// sending, as slotAddWatch does with "merge_mode".
PObject SessionRequest(const char* action, uint64_t session_id) {
  PObject request;
  request["action"] = action;
  request["session_id"] = session_id;
  return request;
}

// Drops the task's transfer records and its entries of the error list.
void ForgetSessionActivity(uint64_t session_id) {
  WorkerInfoManager::getInstance().removeSessionWorkers(session_id);
  (void)FileNotificationCaches::getErrorFileList().removeByPath(session_id, std::string());
}

}  // namespace

// Restores a pause only if the row holds it without an error. Paused with error 0 stays paused;
// paused with some other error, or a row that can't be read, starts as up to date.
int DaemonManager::initialSessionStatus(const SessionInfo& task) {
  int status = BHManager::kSessionUpToDate;
  int error = 0;
  if (SystemDB::getSessionStatus(task.id, &status, &error) != 0) {
    // Resets both values, so nothing a failed read may have written decides the result.
    status = BHManager::kSessionUpToDate;
    error = 0;
  }
  return status == BHManager::kSessionPaused && error == 0 ? BHManager::kSessionPaused : BHManager::kSessionUpToDate;
}

// Prepares the task's environment, hands the task to the engine and handles three outcomes: an
// error reply, no answer, and success. The task is registered and shown in all three, so a refused
// one stays visible with its error. On success the caller's task is changed too: is_daemon_enable
// becomes true.
int DaemonManager::addSession(SessionInfo& task, int status, bool sync_mode, bool shell_hook) {
  prepareSessionEnv(folders(), task, shell_hook);
  const PObject request = AddSessionRequest(task, sync_mode, folders());
  PObject reply;
  const int rc = sendToEngine(request, &reply);
  BHManager& registry = BHManager::getInstance();
  // Tested before rc, so an error the engine did send is shown as such, whatever the call
  // returned.
  if (reply.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to add_session [%llu]\n", Id(task.id));
    // The engine's error as its notification would carry it.
    PObject notification;
    // These two members are all that showRefusedSession reads.
    notification["session_id"] = task.id;
    notification["error_type"] = static_cast<int32_t>(
        reply["error"].asString() == kSyncFolderMissText ? ERR_SYNCFOLDER_MISS : ERR_SESSION_INITIAL);
    // Registration comes first, so the error set next finds the task in the registry, and the UI
    // hears of the task before its status update.
    registerSession(task);
    showRefusedSession(notification);
    return -1;
  }
  if (rc != 0) {
    // No answer at all: the engine may never have got the task. It is
    // shown with its error, gets no "resume", and its row stays as it was
    // (not marked as handed to the engine), so the next start adds it.
    LK_LOG(Logger::L_ERR, kComponent, "add_session [%llu] got no answer\n", Id(task.id));
    PObject notification;
    notification["session_id"] = task.id;
    notification["error_type"] = static_cast<int32_t>(ERR_SESSION_INITIAL);
    registerSession(task);
    showRefusedSession(notification);
    return -1;
  }
  // Stored in the row, this later tells markSessionResumed that the engine has the task and a
  // plain resume is enough.
  task.is_daemon_enable = true;
  // The row is found by its view, connection and remote folder, and the
  // id comes back from it; the task keeps its own.
  const uint64_t id = task.id;
  (void)SystemDB::updateSessionInfo(task);
  task.id = id;
  registerSession(task);
  // A task that is to start paused gets no "resume", for example one added under a paused
  // connection.
  if (status != BHManager::kSessionPaused) (void)sendToEngine(SessionRequest("resume", task.id));
  // Follows registerSession, since status and error are set on the registry's entry for the task.
  registry.setSessionStatus(task.id, status);
  registry.setSessionErr(task.id, 0);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(task.id);
  return 0;
}

// Reduces the engine's error to one of two task errors: a missing local folder keeps its own,
// everything else counts as not added. The task must already be registered.
void DaemonManager::showRefusedSession(const PObject& notification) {
  const uint64_t session_id = notification["session_id"].asUInt64();
  const int error = notification["error_type"].asInt32() == ERR_SYNCFOLDER_MISS ? kSessionErrSyncFolderMiss
                                                                                 : kSessionErrNotAdded;
  LK_LOG(Logger::L_ERR, kComponent, "session %llu refused by the daemon (error %d): shown with task error %d\n",
         Id(session_id), notification["error_type"].asInt32(), error);
  BHManager::getInstance().setSessionErr(session_id, error);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
}

// The UI is told last, so a slot that looks the task up at once finds it in the pause cache and
// the registry.
void DaemonManager::registerSession(const SessionInfo& task) {
  UIPauseCache::getInstance().registerSession(task.conn_id, task.id);
  BHManager::getInstance().addSession(task);
  Q_EMIT sigAddSession_StartToControlCenter(task);
}

// Touches only the registry and the UI; the engine command and the row's deletion are up to the
// caller.
void DaemonManager::unregisterSession(uint64_t session_id) {
  BHManager::getInstance().removeSession(session_id);
  Q_EMIT sigDeleteSession_StartToControlCenter(session_id);
}

// The leading :: is needed: inside the class the plain name finds this method, which hides the
// free function with its two parameters.
int DaemonManager::removeSessionEnv(uint64_t session_id) { return ::removeSessionEnv(folders(), session_id); }

// Adds the tasks of the first list, then removes those of the second. Both lists must belong to
// one connection, because its id is taken from the first task of whichever list has one, and the
// linking and unlinking below act on that id alone.
void DaemonManager::slotSetSessions_StartFromControlCenter(QVector<SessionInfo> enable_session_list,
                                                           QVector<SessionInfo> disable_session_list) {
  if (enable_session_list.isEmpty() && disable_session_list.isEmpty()) {
    // Even a request with nothing to do must send this, or the windows that wait for it stay
    // blocked.
    Q_EMIT sigUnblockUI_StartToControlCenterAndTray();
    return;
  }
  BHManager& registry = BHManager::getInstance();
  const uint64_t conn_id =
      !enable_session_list.isEmpty() ? enable_session_list.front().conn_id : disable_session_list.front().conn_id;
  QList<SessionInfo> registered;
  if (registry.getSessionListByConnection(conn_id, &registered) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Fail to get enabled session list by connection id %llu\n", Id(conn_id));
    registered.clear();
  }
  // A connection with no registered task counts as unlinked and is linked before its first task is
  // added.
  if (registered.isEmpty() && !enable_session_list.isEmpty()) {
    LK_LOG(Logger::L_INFO, kComponent, "Link connection: Add session on unlinked connection\n");
    linkRegisteredConnection(conn_id);
  }
  // By reference and not const, because addSession writes to the task it is given.
  for (SessionInfo& task : enable_session_list) {
    int ui_status = 0;
    bool all_failed = false;
    (void)registry.getConnectionUIStatus(task.conn_id, &ui_status, &all_failed);
    // A new task takes over its connection's pause: under a paused connection it starts paused,
    // otherwise up to date.
    const int start = ui_status == BHManager::kConnPaused ? BHManager::kSessionPaused : BHManager::kSessionUpToDate;
    // A failed add doesn't stop the others; addSession has already shown the task with its error.
    if (addSession(task, start, false, true) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to addSession [%llu]\n", Id(task.id));
    }
  }
  for (const SessionInfo& task : disable_session_list) {
    SessionInfo known;
    // A task the registry doesn't know is skipped whole: no engine command is sent and its row
    // stays.
    if (registry.getSessionInfo(task.id, &known) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "setSessions can't finde session %llu\n", Id(task.id));
      continue;
    }
    (void)sendToEngine(SessionRequest("remove_session", task.id));
    // The engine is told first, but its answer doesn't matter here: records, row and registry
    // entry go even if the command failed.
    ForgetSessionActivity(task.id);
    (void)SystemDB::deleteSession(task.id);
    unregisterSession(task.id);
  }
  // Counts the rows left after the changes above, not the registry's tasks. With two tasks,
  // removing one leaves a row and the link stays; removing the second leaves none and the
  // connection is unlinked.
  QList<SessionInfo> stored;
  if (SystemDB::getSessionListByConnectionID(&stored, conn_id) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Fail to get session list from db by connection id %llu\n", Id(conn_id));
  }
  if (stored.isEmpty()) {
    LK_LOG(Logger::L_INFO, kComponent, "Unlink connection: Remove the last one session\n");
    pauseAndUnlinkConnection(conn_id);
  }
  updateSystemStatus();
  Q_EMIT sigRefreshSyncFolderMenu_StartToTray();
  Q_EMIT sigUnblockUI_StartToControlCenterAndTray();
  refreshExplorerWindows();
}

// Builds the request from the registry's copy, so a caller that wants changed settings applied
// must put them into the registry beforehand.
void DaemonManager::reloadSession(uint64_t session_id) {
  SessionInfo task;
  if (BHManager::getInstance().getSessionInfo(session_id, &task) != 0) {
    LK_LOG(Logger::L_INFO, kComponent, "reloadSession: session id %llu is invalid\n", Id(session_id));
    return;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "reloadSession : [%llu]\n", Id(session_id));
  (void)sendToEngine(ReloadSessionRequest(task));
  refreshExplorerWindows();
}

void DaemonManager::slotReloadSession_StartFromControlCenter(qulonglong session_id) {
  SessionInfo row;
  BHManager& registry = BHManager::getInstance();
  // The registry takes over the row's settings before reloadSession reads them. The id comparison
  // makes sure the row really is this task's.
  if (SystemDB::getSessionInfoBySessionID(session_id, &row) == 0 && row.id == session_id) {
    registry.updateSessionSettings(session_id, row);
  }
  int error = 0;
  registry.getSessionErr(session_id, &error);
  // The user's reload also ends a pause made for a read-only error: the stored status and error
  // are reset, and the wish lets the next pause pass send the "resume".
  if (error == kSessionErrReadOnlyPaused) {
    (void)SystemDB::setSessionStatus(session_id, BHManager::kSessionUpToDate);
    (void)SystemDB::setSessionErr(session_id, 0);
    UIPauseCache::getInstance().setSessionState(session_id, UIPauseCache::kResumeWished);
  }
  reloadSession(session_id);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
}

// Unlike the control center's slot, this reloads with the settings the registry already holds and
// leaves any pause alone.
void DaemonManager::slotReloadSession_StartFromMessageHandler(qulonglong session_id) { reloadSession(session_id); }

void DaemonManager::slotSyncPolicyChanged_StartFromGeneralSetting() {
  GeneralOptions options;
  // Read once, so that every task is reloaded with the same sync mode.
  SystemSetting::getGeneralOptions(&options);
  QList<ConnectionEntry> entries;
  BHManager::getInstance().getConnectionEntryList(&entries);
  for (const ConnectionEntry& entry : entries) {
    QList<SessionInfo> tasks;
    (void)SystemDB::getSessionListByConnectionID(&tasks, entry.conn_info.conn_id);
    // Covers all stored tasks of the registered connections, paused ones included. The registry is
    // updated along with the engine, so a later reloadSession sends the same settings.
    for (const SessionInfo& task : tasks) {
      BHManager::getInstance().updateSessionSettings(task.id, task);
      LK_LOG(Logger::L_DEBUG, kComponent, "reloadSession : [%llu]\n", Id(task.id));
      (void)sendToEngine(SyncPolicyReloadRequest(task, options.sync_mode));
    }
  }
}

// Counterpart of slotRemoveWatch; each task gets a command of its own, and an empty list sends
// nothing.
void DaemonManager::slotAddWatch(std::list<uint64_t> sess_id_list) {
  for (uint64_t session_id : sess_id_list) {
    PObject request = SessionRequest("add_watch_session", session_id);
    request["merge_mode"] = false;
    (void)sendToEngine(request);
  }
}

void DaemonManager::slotRemoveWatch(std::list<uint64_t> sess_id_list) {
  for (uint64_t session_id : sess_id_list) (void)sendToEngine(SessionRequest("remove_watch_session", session_id));
}

void DaemonManager::slotDumpEvent() {
  QList<SessionInfo> tasks;
  (void)SystemDB::getUsedSession(&tasks);
  for (const SessionInfo& task : tasks) (void)sendToEngine(SessionRequest("dump_event", task.id));
}

// Ends the wait on an error path once tasks are resumed, and has those tasks rescanned. The
// session list is taken by value because the connections' tasks are appended to it.
void DaemonManager::sendAddEvent(const std::list<uint64_t>& connection_ids, std::list<uint64_t> session_ids) {
  for (uint64_t conn_id : connection_ids) {
    QList<SessionInfo> tasks;
    (void)BHManager::getInstance().getSessionListByConnection(conn_id, &tasks);
    for (const SessionInfo& task : tasks) session_ids.push_back(task.id);
  }
  // Without a waiting path, a resume needs no rescan.
  if (errorPath.isEmpty()) return;
  // Cleared before the signals, so the UI receives the empty path. The hold flag needs no reset
  // here: the next recorded path differs from the empty one, and recordErrorPath then clears the
  // flag.
  errorPath.clear();
  Q_EMIT sigClearWaitingActivities();
  Q_EMIT sigUpdateErrorPath(errorPath);
  PObject request;
  request["action"] = "add_event";
  request["type"] = "rescan";
  request["path"] = "/";
  // One request serves all tasks; only its id changes between the sends.
  for (uint64_t session_id : session_ids) {
    request["session_id"] = session_id;
    (void)sendToEngine(request);
  }
}

// Sorts the open wishes into four lists. A connection's wish goes before those of its tasks: if
// connection 1 is to pause and its task 7 to resume, only connection 1 is listed and the task's
// wish waits for a pass in which the connection has none. So no task is named both by itself and
// through its connection.
void DaemonManager::collectPauseResumeLists(std::list<uint64_t>* pause_connections,
                                            std::list<uint64_t>* resume_connections,
                                            std::list<uint64_t>* pause_sessions,
                                            std::list<uint64_t>* resume_sessions) {
  UIPauseCache& wishes = UIPauseCache::getInstance();
  QList<ConnectionEntry> entries;
  BHManager::getInstance().getConnectionEntryList(&entries);
  for (const ConnectionEntry& entry : entries) {
    const uint64_t conn_id = entry.conn_info.conn_id;
    if (wishes.isConnectionPaused(conn_id)) {
      pause_connections->push_back(conn_id);
    } else if (wishes.isConnectionResumed(conn_id)) {
      resume_connections->push_back(conn_id);
    } else {
      QList<SessionInfo> tasks;
      (void)BHManager::getInstance().getSessionListByConnection(conn_id, &tasks);
      for (const SessionInfo& task : tasks) {
        if (wishes.isSessionPaused(task.id)) {
          pause_sessions->push_back(task.id);
        } else if (wishes.isSessionResumed(task.id)) {
          resume_sessions->push_back(task.id);
        }
      }
    }
  }
}

void DaemonManager::sendPauseResumeList(const char* action, const std::list<uint64_t>& connection_ids,
                                        const std::list<uint64_t>& session_ids) {
  (void)sendToEngine(PauseResumeListRequest(action, connection_ids, session_ids));
}

namespace {

// The event that applyPauseWishesSoon posts, at high priority.
const QEvent::Type kApplyPauseWishesEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// Asks for a pass without waiting for the timer. The event must be on the heap, since Qt deletes
// it after delivery, and it is handled in this object's thread whichever thread posts it.
void DaemonManager::applyPauseWishesSoon() {
  QCoreApplication::postEvent(this, new QEvent(kApplyPauseWishesEvent), Qt::HighEventPriority);
}

bool DaemonManager::event(QEvent* event) {
  // Everything else must go to QObject, which delivers queued slot calls and timers through this
  // method.
  if (event->type() != kApplyPauseWishesEvent) return QObject::event(event);
  // Before the loop has started, the event is used up without a pass; the wishes stay in the
  // cache, and the first slotPauseResume picks them up.
  if (pause_loop_started_) passPauseResume();
  return true;
}

// Meant to be called once from outside, as each call starts a timer chain of its own. The timer is
// set after the pass, so the period counts from the pass's end and the chain's own passes don't
// pile up.
void DaemonManager::slotPauseResume() {
  pause_loop_started_ = true;
  passPauseResume();
  QTimer::singleShot(kPauseResumePeriodMs, this, &DaemonManager::slotPauseResume);
}

// Collects the wishes once and works from those lists throughout, so what is marked at the end is
// what was sent. Wishes made in the meantime wait for the next pass.
void DaemonManager::passPauseResume() {
  std::list<uint64_t> pause_connections;
  std::list<uint64_t> resume_connections;
  std::list<uint64_t> pause_sessions;
  std::list<uint64_t> resume_sessions;
  collectPauseResumeLists(&pause_connections, &resume_connections, &pause_sessions, &resume_sessions);
  if (!pause_connections.empty() || !pause_sessions.empty()) {
    sendPauseResumeList("pause", pause_connections, pause_sessions);
  }
  if (!resume_connections.empty() || !resume_sessions.empty()) {
    sendPauseResumeList("resume", resume_connections, resume_sessions);
    // After the "resume", so the rescan reaches tasks that have been told to run again.
    sendAddEvent(resume_connections, resume_sessions);
  }
  for (uint64_t id : pause_connections) markConnectionPaused(id);
  for (uint64_t id : resume_connections) markConnectionResumed(id);
  for (uint64_t id : pause_sessions) markSessionPaused(id);
  for (uint64_t id : resume_sessions) markSessionResumed(id);
  // A pass that found no wishes ends without refreshing anything, which matters because the timer
  // runs it over and over.
  if (!pause_connections.empty() || !resume_connections.empty() || !pause_sessions.empty() ||
      !resume_sessions.empty()) {
    updateSystemStatus();
    refreshExplorerWindows();
  }
}

void DaemonManager::markSessionPaused(uint64_t session_id) {
  BHManager::getInstance().pauseSession(session_id);
  ForgetSessionActivity(session_id);
  // Clears the wish only if it is still the one just carried out. If the user asked for a resume
  // while the pause was being sent, that newer wish stays and the next pass serves it.
  UIPauseCache::getInstance().setSessionStateIf(session_id, UIPauseCache::kPauseWished, UIPauseCache::kNothingWished);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
}

// Brings the records in line after "resume" was sent. A task without a row only loses its activity
// records and its wish; the id comparisons below stand for "the row was found".
void DaemonManager::markSessionResumed(uint64_t session_id) {
  BHManager& registry = BHManager::getInstance();
  SessionInfo row;
  (void)SystemDB::getSessionInfoBySessionID(session_id, &row);
  ForgetSessionActivity(session_id);
  int conn_status = BHManager::kConnConnected;
  registry.getConnectionStatus(row.conn_id, &conn_status);
  // A resumed task can't be shown running under a paused connection, so the connection's state is
  // lifted with it.
  if (row.id == session_id && conn_status == BHManager::kConnPaused) {
    LK_LOG(Logger::L_INFO, kComponent, "resume connection because of session resume.\n");
    registry.resumeConnection(row.conn_id);
  }
  if (row.id == session_id) {
    // A task the engine was never given can't just be resumed; it is added now, and addSession
    // sends a "resume" of its own.
    if (row.is_daemon_enable) {
      registry.resumeSession(session_id);
    } else {
      (void)addSession(row, BHManager::kSessionUpToDate, false, true);
    }
  }
  UIPauseCache::getInstance().setSessionStateIf(session_id, UIPauseCache::kResumeWished,
                                                UIPauseCache::kNothingWished);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
}

// Acts only on a task whose error says its folder was not mounted; with any other error, or none,
// a report of a mounted volume changes nothing.
void DaemonManager::slotResumeSessionForMounted_StartFromBHManager(qulonglong session_id) {
  BHManager& registry = BHManager::getInstance();
  int error = 0;
  registry.getSessionErr(session_id, &error);
  if (error != kSessionErrNotMounted) {
    LK_LOG(Logger::L_DEBUG, kComponent, "This session (%llu) is already mounted!\n", Id(session_id));
    return;
  }
  (void)sendToEngine(SessionRequest("resume", session_id));
  registry.setSessionStatus(session_id, BHManager::kSessionUpToDate);
  registry.setSessionErr(session_id, 0);
  // The command has already gone out, so a leftover wish is dropped and the loop doesn't act on it
  // afterwards.
  UIPauseCache::getInstance().setSessionState(session_id, UIPauseCache::kNothingWished);
  Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
  updateSystemStatus();
  refreshExplorerWindows();
}

// Brings the registry's copy of permission and share name up to date and redraws the tasks; this
// method itself sends the engine no command and writes no row.
void DaemonManager::slotSessionPropChanged_StartFromBHManager(QVector<SessionInfo> perm_change_list) {
  BHManager& registry = BHManager::getInstance();
  for (const SessionInfo& task : perm_change_list) {
    LK_LOG(Logger::L_INFO, kComponent, "property_change[%llu]: name=[%s], permission=[%s]\n", Id(task.id),
           task.share_name.c_str_utf8(), task.is_read_only ? "read-only" : "read-write");
    registry.restartShareMonitor(task.conn_id);
    registry.setSessionReadOnly(task.id, task.is_read_only);
    registry.setSessionShareName(task.id, task.share_name);
    Q_EMIT sigUpdateSessionStatus_StartToControlCenter(task.id);
  }
  refreshExplorerWindows();
}

// A separate step from slotSetSessions, which takes a task out but leaves its environment in
// place.
void DaemonManager::slotRemoveSessionEnv_StartFromControlCenter(qulonglong session_id) {
  (void)removeSessionEnv(session_id);
  Q_EMIT sigRefreshSyncFolderMenu_StartToTray();
  updateSystemStatus();
}

void DaemonManager::slotRemoveSessionEnv_StartFromBHManager(std::list<uint64_t> removed_session_list) {
  for (uint64_t session_id : removed_session_list) (void)removeSessionEnv(session_id);
  // Once for the whole batch, after the last environment has been handled.
  Q_EMIT sigRefreshSyncFolderMenu_StartToTray();
}
