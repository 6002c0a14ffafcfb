// DaemonManager: the dispatch of the engine's notifications, of its error
// reports and of the server changes the status monitor finds into the
// lists, the registry and the error recovery (libui/error-handler.h).
#include <QDir>

#include <string>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/protocol/proto-common.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/daemon-notify.h"
#include "libui/error-handler.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";

// The error-handler code of a changed package version.
constexpr int kServerVersionChanged = 16;
// Connection errors the status comparisons record.
constexpr int kConnErrServerTooOld = -2;
constexpr int kConnErrServerTooNew = -3;
constexpr int kConnErrBhIdChanged = -5;

// The connection mode's bits of a proxy and of a relay tunnel.
constexpr int32_t kProxyModeBit = 0x10;
constexpr int32_t kTunnelModeBit = 0x20;

// The engine's task error for a missing local folder.
constexpr int32_t kEngineSyncFolderMiss = -17;

// The size of uint64_t's underlying type name differs between platforms; the cast makes the
// argument match "%llu" in the log calls on each of them.
unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

// Must run before HandleError, because a signal emitted with no connection reaches nobody. The
// reload and unlink requests end in slots of this class, while the version check and the wipe are
// passed on as signals of this class for others to act on. The handlers are locals of the calling
// method, so Qt drops these connections when it returns.
void DaemonManager::connectErrorHandler(PCClientErrorHandler* handler, bool relay_wipe) {
  connect(handler, &PCClientErrorHandler::sigReloadConnection_StartToDaemonManager, this,
          &DaemonManager::slotReloadConnection_StartFromErrorHandler);
  connect(handler, &PCClientErrorHandler::sigUnlinkConnection_StartToDaemonManager, this,
          &DaemonManager::slotUnlinkConnection_StartFromErrorHandler);
  connect(handler, &PCClientErrorHandler::sigPackageVersionCheck_StartToDaemonManager, this,
          &DaemonManager::sigPackageVersionCheck_StartToClientManager);
  // True for the engine's own error reports, false for what the status comparisons find, where a
  // wipe request is not passed on from here.
  if (relay_wipe) {
    connect(handler, &PCClientErrorHandler::sigWipeConnection_StartToDaemonManager, this,
            &DaemonManager::sigWipeConnection_StartToClientManager);
  }
}

// Sorts a notification by its "notify" text into one of the file lists or into the error handling.
// A file kind whose entry can't be parsed returns at once, so it changes no list and skips the
// hold and the status refresh at the end. An "error" goes on to that end whatever
// handleErrorNotify returns.
void DaemonManager::slotHandleDaemonNotify_StartFromMessageHandler(PObject notify) {
  LK_LOG(Logger::L_DEBUG, kComponent, "notify %s\n", notify.toString().c_str_utf8());
  if (!notify.hasMember("notify")) {
    LK_LOG(Logger::L_INFO, kComponent, "unknown notify %s\n", notify.toString().c_str_utf8());
    return;
  }
  const std::string kind = notify["notify"].asString().str();
  FileNotifyEntry entry;
  if (kind == "error") {
    (void)handleErrorNotify(notify);
  } else if (kind == "recent_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event for recently file\n");
      return;
    }
    // The entry enters the recent list and leaves the error list in the same step, so a report
    // that a later sync has settled does not linger there.
    FileNotificationCaches::getRecentFileList().append(entry);
    (void)FileNotificationCaches::getErrorFileList().remove(entry);
  } else if (kind == "syncing_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event\n");
      return;
    }
    FileNotificationCaches::getSyncingFileList().append(entry);
  } else if (kind == "locked_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event for locked file\n");
      return;
    }
    // The map and both of its members are optional; where one is absent, the entry keeps what
    // ParseFileNotify left in it.
    const PObject& error = notify["error"];
    if (error.isMap()) {
      if (error.hasMember("reason")) entry.reason = error["reason"].asString().str();
      if (error.hasMember("code")) entry.error_code = error["code"].asInt32();
    }
    NotificationList& errors = FileNotificationCaches::getErrorFileList();
    // An entry the list already contains is not added again, so repeated reports of one locked
    // file don't pile up and the first one stays.
    if (!errors.contains(entry)) errors.append(entry);
  } else if (kind == "readonly_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event for read-only file\n");
      return;
    }
    FileNotificationCaches::getReadOnlyFileList().append(entry);
    // Sets errorPath, which the hold check after this chain reads in the same call.
    recordErrorPath(entry);
  } else if (kind == "no_perm_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event for no perm file\n");
      return;
    }
    FileNotificationCaches::getNoPermFileList().append(entry);
    recordErrorPath(entry);
  } else if (kind == "noop_file") {
    if (ParseFileNotify(notify, &entry) == 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot get complete file event for noop file\n");
      return;
    }
    FileNotificationCaches::getNoopFileList().append(entry);
  } else {
    // An unknown kind is only logged, but still reaches the hold check and the status refresh
    // below.
    LK_LOG(Logger::L_INFO, kComponent, "not implement notify %s\n", notify.toString().c_str_utf8());
  }

  // While a read-only or no-permission file waits for the user, every
  // connection is held paused; the next resume clears the path. The pauses
  // go out once, and again only after something may have set a task
  // running (a command that resumes, adds or reloads, an error's
  // recovery): a notification alone changes no pause, and a pause for
  // each of them cost an engine command per connection.
  if (!errorPath.isEmpty() && !error_path_held_) {
    // Example: a first read-only report sets the path while the flag is false, so every connection
    // is paused. A second report for the same file finds the flag true and sends no pauses. A
    // report for another file makes recordErrorPath clear the flag, and the pauses go out again.
    error_path_held_ = true;
    Q_EMIT sigUpdateErrorPath(errorPath);
    // The loop walks a local list, so pauseConnection may change the registry meanwhile.
    QList<ConnectionEntry> connections;
    BHManager::getInstance().getConnectionEntryList(&connections);
    for (const ConnectionEntry& connection : connections) pauseConnection(connection.conn_info.conn_id);
  }
  updateSystemStatus();
}

// Turns a task's file into the full local path to show. Nothing is put between the folder and the
// entry's path, so the latter has to bring its leading slash: on Windows, "C:\Sync" and
// "/docs/a.txt" give "C:\Sync\docs\a.txt". If the registry doesn't know the task, the earlier path
// and its hold stay as they were.
void DaemonManager::recordErrorPath(const FileNotifyEntry& entry) {
  SessionInfo task;
  if (BHManager::getInstance().getSessionInfo(entry.session_id, &task) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Get getSessionInfoBySessId failed for session %llu\n", Ull(entry.session_id));
    return;
  }
  const QString path = QDir::toNativeSeparators(QString::fromStdString(task.sync_folder.str() + entry.path));
  // A new path is shown, and held with the pauses, anew.
  if (path != errorPath) error_path_held_ = false;
  // One path is remembered at a time; a newer one replaces it, while the earlier file stays in its
  // own list.
  errorPath = path;
}

// Loads the rows the report names, clears the affected tasks' activity, runs the recovery and then
// refreshes the display. It returns -1 before changing anything if a named connection or task has
// no row.
int DaemonManager::handleErrorNotify(const PObject& notify) {
  PCClientErrorHandler handler(folders_);
  connectErrorHandler(&handler, /*relay_wipe=*/true);

  ConnectionEntry connection;
  SessionInfo task;
  QList<SessionInfo> tasks;
  const bool has_connection = notify.hasMember("connection_id");
  const bool has_task = notify.hasMember("session_id");
  // An id that is absent becomes 0, and its entry stays default-constructed when it is handed to
  // HandleError.
  const uint64_t conn_id = has_connection ? notify["connection_id"].asUInt64() : 0;
  const uint64_t task_id = has_task ? notify["session_id"].asUInt64() : 0;
  if (has_connection) {
    if (SystemDB::getConnectionEntryByConnID(conn_id, &connection) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "failed to get connection info of connection %llu\n", Ull(conn_id));
      return -1;
    }
    // A failed read only means that the connection's tasks are not cleared and refreshed; the
    // error itself is still handled.
    if (SystemDB::getSessionListByConnectionID(&tasks, conn_id) != 0) tasks.clear();
  }
  if (has_task) {
    if (SystemDB::getSessionInfoBySessionID(task_id, &task) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "failed to get session info of session %llu\n", Ull(task_id));
      return -1;
    }
    // With both ids present, the named task may also be among the connection's tasks; its cleanup
    // and its signal then simply run twice.
    tasks.append(task);
  }
  const int32_t error_type = notify["error_type"].asInt32();
  // Done ahead of the recovery, so that records and errors which arise during it are kept.
  for (const SessionInfo& t : tasks) {
    (void)FileNotificationCaches::getErrorFileList().removeByPath(t.id, std::string());
    WorkerInfoManager::getInstance().removeSessionWorkers(t.id);
  }
  LK_LOG(Logger::L_INFO, kComponent, "handle error %d in connection %llu, session %llu.\n", error_type, Ull(conn_id),
         Ull(task_id));
  (void)handler.HandleError(connection, task, ErrorHandlerCodeOfEngineError(error_type), nullptr);
  // The recovery talks to the engine on its own: the hold is made again.
  error_path_held_ = false;

  // A task whose local folder is gone is taken out for good.
  if (error_type == kEngineSyncFolderMiss && has_task) {
    // Goes through the control center's removal path, which tells the engine, deletes the row and,
    // when this was the connection's last task, unlinks the connection.
    slotSetSessions_StartFromControlCenter(QVector<SessionInfo>(), QVector<SessionInfo>{task});
  }
  for (const SessionInfo& t : tasks) Q_EMIT sigUpdateSessionStatus_StartToControlCenter(t.id);
  updateSystemStatus();
  refreshExplorerWindows();
  return 0;
}

// Compares what the status monitor reports with the registered entry. The first difference that
// needs recovery is handled and ends the call with -1, as does an unknown connection; a mere
// change of route is stored and gives 0.
int DaemonManager::handleConnectionInfoChange(const PObject& element) {
  const uint64_t id = element["connection_id"].asUInt64();
  ConnectionEntry registered;
  if (BHManager::getInstance().getConnectionEntry(id, &registered) != 0) return -1;

  // Starts as a copy, so that whatever the element doesn't carry keeps its registered value when
  // the entry is stored below.
  ConnectionEntry now = registered;
  ConnectionInfo& c = now.conn_info;
  c.server_ip = element["server_ip"].asString();
  c.server_port = element["server_port"].asInt32();
  c.c_mode = static_cast<AutoConnectResult::ConnectMethod>(element["connection_mode"].asInt32());
  c.version_info.major = element["package_major"].asInt32();
  c.version_info.minor = element["package_minor"].asInt32();
  c.version_info.build_number = static_cast<int32_t>(element["package_version"].asInt64());
  c.protocol_version = element["protocol_version"].asInt32();
  c.bh_id = element["bh_id"].asString();
  now.tunnel_info.tunnel_ip = element["tunnel_ip"].asString().str();
  now.tunnel_info.tunnel_port = static_cast<uint16_t>(element["tunnel_port"].asUInt32());
  // Both flags come from the mode's bits: 0x10 means a proxy alone, 0x20 a tunnel alone, and 0x30
  // sets both.
  const int32_t mode = static_cast<int32_t>(c.c_mode);
  now.proxy_info.use_proxy = (mode & kProxyModeBit) != 0;
  now.tunnel_info.use_tunnel = (mode & kTunnelModeBit) != 0;

  // No route yet: the element's values say nothing about the server.
  if (mode == 0) return 0;

  const ConnectionInfo& was = registered.conn_info;
  // Comes ahead of the version checks, so if the database id and the version changed together,
  // only the id change is handled.
  if (c.bh_id != was.bh_id) {
    LK_LOG(Logger::L_INFO, kComponent, "Server database id changed is detected by status monitor.\n");
    handleConnectionError(id, kConnErrBhIdChanged);
    return -1;
  }
  // Just these two results stop here: an old server is recorded as -2, an old client as -3. Any
  // other result goes on to the build number.
  const PV_TEST_CODE proto = ProtoCheck(c.protocol_version);
  if (proto == PV_UNSUPPORT_OLD_SERVER || proto == PV_UNSUPPORT_OLD_CLIENT) {
    LK_LOG(Logger::L_ERR, kComponent, "Server protocol version not support or degradation\n");
    handleConnectionError(id, proto == PV_UNSUPPORT_OLD_SERVER ? kConnErrServerTooOld : kConnErrServerTooNew);
    return -1;
  }
  if (IsServerVersionTooOld(c.version_info.build_number)) {
    LK_LOG(Logger::L_ERR, kComponent, "Server build number %d is too old\n", c.version_info.build_number);
    handleConnectionError(id, kConnErrServerTooOld);
    return -1;
  }
  // The handler gets both the new and the registered entry to compare. The return skips the update
  // below, so this method itself doesn't store the new version.
  if (c.version_info != was.version_info) {
    LK_LOG(Logger::L_INFO, kComponent, "Server package version changed is detected by status monitor.\n");
    PCClientErrorHandler handler(folders_);
    connectErrorHandler(&handler, /*relay_wipe=*/false);
    (void)handler.HandleError(now, SessionInfo(), kServerVersionChanged, &registered);
    error_path_held_ = false;
    return -1;
  }
  // The proxy and tunnel flags need no comparison of their own, since they are derived from
  // c_mode, which is compared.
  if (c.server_ip != was.server_ip || c.server_port != was.server_port || c.c_mode != was.c_mode ||
      now.tunnel_info.tunnel_ip != registered.tunnel_info.tunnel_ip ||
      now.tunnel_info.tunnel_port != registered.tunnel_info.tunnel_port) {
    BHManager::getInstance().updateConnectionEntry(now);
    ConnectionInfo row = now.conn_info;
    (void)SystemDB::updateConnectionEntry(row, now.proxy_info, now.tunnel_info);
  }
  return 0;
}

// Runs the recovery for an error found by comparison rather than reported by the engine. The
// connection comes from its database row; without one, nothing is done.
void DaemonManager::handleConnectionError(quint64 connection_id, int error) {
  PCClientErrorHandler handler(folders_);
  connectErrorHandler(&handler, /*relay_wipe=*/false);
  ConnectionEntry row;
  if (SystemDB::getConnectionEntryByConnID(connection_id, &row) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "failed to get connection info of connection %llu\n", Ull(connection_id));
    return;
  }
  (void)handler.HandleError(row, SessionInfo(), ErrorHandlerCodeOfConnectionError(error), nullptr);
  // The recovery may have set tasks running, so with a path still waiting the next notification
  // repeats the pauses.
  error_path_held_ = false;
  // Read after the recovery, so the loop sees the tasks that are registered then, not those it may
  // have removed.
  QList<SessionInfo> sessions;
  if (BHManager::getInstance().getSessionListByConnection(connection_id, &sessions) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get session list by connection id %llu\n", Ull(connection_id));
    return;
  }
  for (const SessionInfo& session : sessions) {
    (void)FileNotificationCaches::getErrorFileList().removeByPath(session.id, std::string());
    WorkerInfoManager::getInstance().removeSessionWorkers(session.id);
    Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session.id);
  }
  updateSystemStatus();
  refreshExplorerWindows();
}

// Answers in every case: if the task is unknown, the signal carries -1 and an empty list, so the
// requester is not left waiting.
void DaemonManager::slotGetServerFolderList_StartFromControlCenter(qulonglong session_id, ustring path) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Recieve List Folder request for session '%llu', path '%s'.\n",
         static_cast<unsigned long long>(session_id), path.c_str_utf8());
  std::list<ustring> names;
  int result = -1;
  SessionInfo task;
  if (SystemDB::getSessionInfoBySessionID(session_id, &task) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "slotGetServerFolderList_StartFromControlCenter can't find session %llu\n",
           static_cast<unsigned long long>(session_id));
  } else {
    result = BHManager::getInstance().getServerFolderList(task.conn_id, task.view_id, path, &names);
    // The receiver sees only 0 for success or a negative error; a result of 3, for example,
    // becomes 0.
    if (result > 0) result = 0;
  }
  Q_EMIT sigReturnSvrFolderList_StartToControlCenter(session_id, path, result, names);
}
