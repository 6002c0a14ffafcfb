// The engine manager's connection commands: "link_connection" for the
// stored connections at engine start and for a newly added server,
// "reload_connection" after a change of the connection, of the proxy
// setting or after error recovery, pause and resume of one connection, and
// the unlinking of a connection with its tasks. Each command keeps the
// registry, the pause cache and the connection rows in step.
#include <QTimer>

#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/protocol/proto-client.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/engine-requests.h"
#include "libui/ipc.h"
#include "libui/system-setting.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";

unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

PObject ConnectionRequest(const char* action, uint64_t conn_id) {
  PObject request;
  request["action"] = action;
  request["connection_id"] = conn_id;
  return request;
}

}  // namespace

int DaemonManager::sendToEngine(const PObject& request, PObject* reply) {
  LK_LOG(Logger::L_DEBUG, kComponent, "send to daemon: %s\n", ProtoMaskedText(request).c_str_utf8());
  // A command that can set a task running again ends the hold of a pending
  // error path: the next notification pauses every connection anew.
  const ustring action = request["action"].asString();
  for (const char* runs : {"resume", "add_session", "reload_session", "link_connection", "reload_connection"}) {
    if (action == ustring(runs)) error_path_held_ = false;
  }
  reply->clear();
  const int rc = DaemonLink::sendCommand(request, *reply);
  if (rc != 0) {
    // Most callers go on whatever the engine answered; what it answered is
    // kept here, beside the action.
    const ustring error = reply->hasMember("error") ? ProtoMaskedText((*reply)["error"]) : ustring("no reply");
    LK_LOG(Logger::L_WARNING, kComponent, "%s failed: %s\n", request["action"].asString().c_str_utf8(),
           error.c_str_utf8());
  }
  return rc;
}

int DaemonManager::sendToEngine(const PObject& request) {
  PObject reply;
  return sendToEngine(request, &reply);
}

void DaemonManager::fillConnectionObject(const ConnectionEntry& entry, PObject& request) {
  ProxyInfo proxy;
  SystemSetting::getProxyInfo(&proxy);
  FillConnectionRecord(entry, proxy, &request);
}

int DaemonManager::sendLinkConnection(const ConnectionEntry& entry) {
  PObject request;
  request["action"] = "link_connection";
  fillConnectionObject(entry, request);
  return sendToEngine(request);
}

int DaemonManager::initialConnectionStatus(const ConnectionEntry& entry) {
  int status = 0;
  int error = 0;
  if (SystemDB::getConnectionStatus(entry.conn_info.conn_id, &status, &error) != 0) {
    status = 0;
    error = 0;
  }
  if (status == BHManager::kConnPaused && (error == 0 || error == -5 || error == -6)) return BHManager::kConnPaused;
  return entry.conn_info.linked != 0 ? BHManager::kConnConnected : BHManager::kConnUnlinked;
}

int DaemonManager::linkStoredConnection(const ConnectionEntry& entry) {
  const uint64_t conn_id = entry.conn_info.conn_id;
  if (entry.conn_info.linked != 0 && sendLinkConnection(entry) < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to link connection %llu\n", Id(conn_id));
    return -1;
  }
  registerConnection(entry);
  const int status = initialConnectionStatus(entry);
  BHManager& registry = BHManager::getInstance();
  registry.setConnectionStatus(conn_id, status);
  if (status == BHManager::kConnConnected) registry.setConnectionErr(conn_id, 0);

  bool sync_mode = false;
  if (!isByWizard()) {
    GeneralOptions options;
    SystemSetting::getGeneralOptions(&options);
    sync_mode = options.sync_mode != 0;
  }
  QList<SessionInfo> tasks;
  (void)SystemDB::getSessionListByConnectionID(&tasks, conn_id);
  for (SessionInfo& task : tasks) {
    if (addSession(task, initialSessionStatus(task), sync_mode, false) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to addSession [%llu]\n", Id(task.id));
    }
  }
  return 0;
}

void DaemonManager::linkStoredConnections() {
  QList<ConnectionEntry> entries;
  (void)SystemDB::getConnectionEntryList(&entries);
  for (const ConnectionEntry& entry : entries) (void)linkStoredConnection(entry);
  for (const ConnectionEntry& entry : entries) {
    const uint64_t conn_id = entry.conn_info.conn_id;
    int ui_status = 0;
    bool all_failed = false;
    (void)BHManager::getInstance().getConnectionUIStatus(conn_id, &ui_status, &all_failed);
    if (ui_status == kUIStatusNothingToShow) {
      LK_LOG(Logger::L_INFO, kComponent, "No available session, disableConnectionById %llu\n", Id(conn_id));
      pauseAndUnlinkConnection(conn_id);
    }
  }
}

void DaemonManager::registerConnection(const ConnectionEntry& entry) {
  BHManager::getInstance().addConnection(entry);
  Q_EMIT sigAddBH_StartToControlCenter(entry);
}

std::vector<uint64_t> DaemonManager::unregisterConnection(uint64_t conn_id) {
  std::vector<uint64_t> session_ids;
  BHManager::getInstance().removeConnection(conn_id, &session_ids);
  Q_EMIT sigDeleteBH_StartToControlCenter(conn_id);
  return session_ids;
}

void DaemonManager::linkRegisteredConnection(uint64_t conn_id) {
  ConnectionEntry entry;
  // Callers pass registered ids; an unknown one is not sent half a record.
  if (BHManager::getInstance().getConnectionEntry(conn_id, &entry) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "linkRegisteredConnection: connection %llu is not registered\n", Id(conn_id));
    return;
  }
  (void)sendLinkConnection(entry);
  (void)SystemDB::setLinkByConnection(conn_id, 1);
  BHManager::getInstance().setConnectionStatus(conn_id, BHManager::kConnConnected);
  BHManager::getInstance().setConnectionErr(conn_id, 0);
}

void DaemonManager::pauseAndUnlinkConnection(uint64_t conn_id) {
  (void)SystemDB::setLinkByConnection(conn_id, 0);
  (void)sendToEngine(ConnectionRequest("pause", conn_id));
  (void)sendToEngine(ConnectionRequest("unlink_connection", conn_id));
  BHManager::getInstance().setConnectionErr(conn_id, 0);
  BHManager::getInstance().setConnectionStatus(conn_id, BHManager::kConnUnlinked);
}

void DaemonManager::unlinkConnection(uint64_t conn_id, const std::vector<uint64_t>& session_ids) {
  PObject request = ConnectionRequest("remove_session", conn_id);
  for (uint64_t session_id : session_ids) {
    request["session_id"] = session_id;
    (void)sendToEngine(request);
    LK_LOG(Logger::L_INFO, kComponent, "remove session %llu from session_table\n", Id(session_id));
    (void)removeSessionEnv(session_id);
  }
  (void)sendToEngine(ConnectionRequest("unlink_connection", conn_id));
  (void)SystemDB::deleteConnection(conn_id);
  (void)SystemDB::deleteServerViewList(conn_id);
  Q_EMIT sigRefreshSyncFolderMenu_StartToTray();
}

void DaemonManager::removeConnection(uint64_t conn_id) {
  const std::vector<uint64_t> session_ids = unregisterConnection(conn_id);
  unlinkConnection(conn_id, session_ids);
  BHManager& registry = BHManager::getInstance();
  const bool is_all_unlinked = registry.isConnectionListEmpty();
  if (!is_all_unlinked) {
    bool preparing = false;
    const int status = registry.getSystemStatus(&preparing);
    SystemStatusCache::getInstance().setStatus(status, preparing);
  }
  Q_EMIT sigUnlinkConnection_FinishToClientManager(is_all_unlinked);
  updateSystemStatus();
}

void DaemonManager::pauseConnection(uint64_t conn_id) {
  (void)sendToEngine(ConnectionRequest("pause", conn_id));
  LK_LOG(Logger::L_INFO, kComponent, "Pause connection %llu\n", Id(conn_id));
  markConnectionPaused(conn_id);
  updateSystemStatus();
  refreshExplorerWindows();
}

void DaemonManager::markConnectionPaused(uint64_t conn_id) {
  BHManager& registry = BHManager::getInstance();
  QList<SessionInfo> tasks;
  (void)registry.getSessionListByConnection(conn_id, &tasks);
  registry.pauseConnection(conn_id);
  UIPauseCache::getInstance().setConnectionStateIf(conn_id, UIPauseCache::kPauseWished, UIPauseCache::kNothingWished);
  for (const SessionInfo& task : tasks) markSessionPaused(task.id);
}

void DaemonManager::resumeConnection(uint64_t conn_id) {
  sendAddEvent({conn_id}, {});
  (void)sendToEngine(ConnectionRequest("resume", conn_id));
  LK_LOG(Logger::L_INFO, kComponent, "Resume connection %llu\n", Id(conn_id));
  markConnectionResumed(conn_id);
  Q_EMIT sigRefreshSyncFolderMenu_StartToTray();
  updateSystemStatus();
  refreshExplorerWindows();
}

void DaemonManager::markConnectionResumed(uint64_t conn_id) {
  BHManager& registry = BHManager::getInstance();
  QList<SessionInfo> tasks;
  (void)registry.getSessionListByConnection(conn_id, &tasks);
  registry.resumeConnection(conn_id);
  UIPauseCache::getInstance().setConnectionStateIf(conn_id, UIPauseCache::kResumeWished,
                                                   UIPauseCache::kNothingWished);
  for (const SessionInfo& task : tasks) markSessionResumed(task.id);
}

void DaemonManager::reloadConnection(uint64_t conn_id) {
  LK_LOG(Logger::L_INFO, kComponent, "Reload connection %llu\n", Id(conn_id));
  ConnectionEntry entry;
  if (BHManager::getInstance().getConnectionEntry(conn_id, &entry) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "reloadConnection: connection %llu is not registered\n", Id(conn_id));
    return;
  }
  PObject request;
  request["action"] = "reload_connection";
  fillConnectionObject(entry, request);
  (void)sendToEngine(request);
  resumeConnection(conn_id);
}

void DaemonManager::slotLinkBH_StartFromClientManager(ConnectionEntry conn_entry, QVector<SessionInfo> sess_list) {
  const uint64_t conn_id = conn_entry.conn_info.conn_id;
  registerConnection(conn_entry);
  PObject request;
  request["action"] = "link_connection";
  fillConnectionObject(conn_entry, request);
  (void)sendToEngine(request);
  for (SessionInfo& task : sess_list) {
    if (addSession(task, BHManager::kSessionUpToDate, false, true) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "Failed to addSession [%llu]\n", Id(task.id));
    }
  }
  int ui_status = 0;
  bool all_failed = false;
  (void)BHManager::getInstance().getConnectionUIStatus(conn_id, &ui_status, &all_failed);
  if (ui_status == kUIStatusNothingToShow) {
    LK_LOG(Logger::L_INFO, kComponent, "No available session, disableConnectionById %llu\n", Id(conn_id));
    pauseAndUnlinkConnection(conn_id);
  } else {
    BHManager::getInstance().setConnectionStatus(conn_id, BHManager::kConnConnected);
    BHManager::getInstance().setConnectionErr(conn_id, 0);
  }
  updateSystemStatus();
  refreshExplorerWindows();
  Q_EMIT sigLinkBH_FinishToClientManager(conn_entry);
}

void DaemonManager::slotRelinkBH_StartFromClientManager(ConnectionEntry conn_entry) {
  const ConnectionInfo& c = conn_entry.conn_info;
  LK_LOG(Logger::L_DEBUG, kComponent, "relink bh_id=%s server=%s ip=%s user=%s conn_id=%llu computer=%s\n",
         c.bh_id.c_str_utf8(), c.server_name.c_str_utf8(), c.server_ip.c_str_utf8(), c.username.c_str_utf8(),
         Id(c.conn_id), c.computer_name.c_str_utf8());
  BHManager::getInstance().updateConnectionEntry(conn_entry);
  reloadConnection(c.conn_id);
  Q_EMIT sigRelinkBH_FinishToClientManager(conn_entry);
}

void DaemonManager::slotUnlinkConnection_StartFromClientManager(qulonglong conn_id) { removeConnection(conn_id); }

void DaemonManager::slotUnlinkConnection_StartFromErrorHandler(qulonglong conn_id) { removeConnection(conn_id); }

void DaemonManager::slotReloadConnection_StartFromErrorHandler(qulonglong conn_id) { reloadConnection(conn_id); }

void DaemonManager::slotProxySettingChanged_StartFromGeneralSettings() {
  ProxyInfo proxy;
  SystemSetting::getProxyInfo(&proxy);
  QList<ConnectionEntry> entries;
  BHManager::getInstance().getConnectionEntryList(&entries);
  for (ConnectionEntry& entry : entries) {
    // Every connection takes the user's new proxy, in the registry and in
    // its row as well as in the engine.
    entry.proxy_info = proxy;
    // With no route the engine looks for a new one, through the new proxy.
    entry.conn_info.c_mode = AutoConnectResult::METHOD_UNKNOWN;
    entry.conn_info.server_ip = ustring();
    entry.conn_info.server_port = 0;
    LK_LOG(Logger::L_INFO, kComponent, "Reload connection %llu and force daemon find a new connection.\n",
           Id(entry.conn_info.conn_id));
    PObject request;
    request["action"] = "reload_connection";
    fillConnectionObject(entry, request);
    (void)sendToEngine(request);
    BHManager::getInstance().updateConnectionEntry(entry);
    if (SystemDB::updateConnectionEntry(entry.conn_info, entry.proxy_info, entry.tunnel_info) != 0) {
      LK_LOG(Logger::L_INFO, kComponent, "Failed to update connectino entry (skipping)\n");
    }
  }
}

void DaemonManager::slotRestartAllSharedMonitors() {
  QList<ConnectionEntry> entries;
  BHManager::getInstance().getConnectionEntryList(&entries);
  for (const ConnectionEntry& entry : entries) BHManager::getInstance().restartShareMonitor(entry.conn_info.conn_id);
}
