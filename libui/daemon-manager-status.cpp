// DaemonManager: the application of the status monitor's replies, on the
// manager's thread.
#include <QList>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"

#include "lib/log.h"
#include "libui/bh-manager.h"
#include "libui/ShAPI-win.h"
#include "libui/daemon-manager.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kComponent = "daemon_mgr_debug";
constexpr int kBusyRetryMs = 1000;
// UI status codes of the registry that keep a connection's reply element
// from being applied.
constexpr int kUIPaused = 2;
constexpr int kUINothingToShow = 16;
// The connection error of a connection that became disconnected.
constexpr int kConnectionErrorDisconnected = -1;

// Connection texts of a status reply and their codes.
int ConnectionCodeOf(const ustring& text) {
  if (text == ustring("connected")) return 0;
  if (text == ustring("disconnected")) return 1;
  return -1;
}

// Task texts of a status reply and their codes.
int SessionCodeOf(const ustring& text) {
  if (text == ustring("uptodate")) return 1;
  if (text == ustring("syncing")) return 2;
  if (text == ustring("pause")) return 3;
  return -1;
}

}  // namespace

void DaemonManager::slotProcessDaemonStatusChange_StartFromStatusMonitor(PObject status_response) {
  bool connection_changed = false;
  bool session_changed = false;
  bool worker_changed = false;

  // A list the engine has nothing for comes as the key with a null value:
  // present and empty. Only a missing key (a failed poll) means "not told".
  if (!status_response.hasMember("connection_list")) {
    LK_LOG(Logger::L_DEBUG, kComponent, "no connection list\n");
  } else {
    for (const PObject& connection : status_response["connection_list"].asArray()) {
      const quint64 id = connection["connection_id"].asUInt64();
      // A connection in error, paused or without a task that can run
      // keeps what the user sees; the engine's view of it waits.
      int ui_status = 0;
      bool all_tasks_failed = false;
      if (BHManager::getInstance().getConnectionUIStatus(id, &ui_status, &all_tasks_failed) != 0 ||
          BHManager::isConnectionErrorStatus(ui_status) || ui_status == kUIPaused || ui_status == kUINothingToShow ||
          all_tasks_failed) {
        continue;
      }
      if (handleConnectionInfoChange(connection) != 0) {
        LK_LOG(Logger::L_ERR, kComponent, "handleConnectionInfoChange detects some erros happens.\n");
        continue;
      }
      bool changed = false;
      if (ConnectionStatusStringToCode(id, connection["status"].asString(), &changed) != 0) {
        LK_LOG(Logger::L_ERR, kComponent, "%s: fail to handle connection changed for %llu\n",
               "slotProcessDaemonStatusChange_StartFromStatusMonitor", static_cast<unsigned long long>(id));
        continue;
      }
      if (changed) {
        notifySessionsOfConnection(id);
        connection_changed = true;
      }
    }
  }

  int64_t unfinished_total = 0;
  if (!status_response.hasMember("session_list")) {
    LK_LOG(Logger::L_DEBUG, kComponent, "no session list\n");
  } else {
    for (const PObject& session : status_response["session_list"].asArray()) {
      const quint64 id = session["session_id"].asUInt64();
      bool changed = false;
      if (SessionStatusStringToCode(id, session["status"].asString(), &changed) != 0) {
        LK_LOG(Logger::L_ERR, kComponent, "slotHandleDaemonStatusFromStatusMonitor can't finde session %llu\n",
               static_cast<unsigned long long>(id));
        continue;
      }
      if (changed) session_changed = true;
      if (session.hasMember("unfinished_files")) {
        const uint32_t unfinished = session["unfinished_files"].asUInt32();
        unfinished_total += unfinished;
        BHManager::getInstance().setSessionUnfinishedFiles(
            id, static_cast<int>(std::min<uint32_t>(unfinished, static_cast<uint32_t>(INT32_MAX))));
      }
    }
    SystemStatusCache::getInstance().setUnfinished(static_cast<int32_t>(std::min<int64_t>(unfinished_total, INT32_MAX)));
  }

  WorkerInfoManager& workers = WorkerInfoManager::getInstance();
  if (!status_response.hasMember("worker_list")) {
    workers.clear();
  } else {
    WorkerInfoMap fresh;
    for (const PObject& worker : status_response["worker_list"].asArray()) {
      const quint64 session_id = worker["session_id"].asUInt64();
      const std::string path = worker["path"].asString().str();
      if (path.empty()) {
        LK_LOG(Logger::L_ERR, kComponent, "empty path for worker status, ignore this\n");
        continue;
      }
      WorkerInfo info;
      info.session_id = session_id;
      info.file_name = path;
      info.action = worker["status"].asString().str();
      info.trans_bytes = worker["progress"].asUInt64();
      info.total_bytes = worker["total_size"].asUInt64();
      // The first element of a (task, path) wins.
      fresh.emplace(WorkerKey(session_id, path), std::move(info));
      // A file in transfer is no longer in error.
      (void)FileNotificationCaches::getErrorFileList().removeByPath(session_id, path);
    }
    worker_changed = workers.count() != 0 || !fresh.empty();
    workers.update(std::move(fresh));
  }

  if (unfinished_total != 0 || connection_changed) {
    updateSystemStatus();
    if (connection_changed) refreshExplorerWindows();
  } else if (session_changed || worker_changed) {
    updateSystemStatus();
  }
}

int DaemonManager::ConnectionStatusStringToCode(quint64 connection_id, const ustring& status, bool* changed) {
  *changed = false;
  const int code = ConnectionCodeOf(status);
  if (code < 0) {
    LK_LOG(Logger::L_INFO, kComponent, "connection status string '%s' is unmapped\n", status.c_str_utf8());
    return -1;
  }
  bool became_disconnected = false;
  if (BHManager::getInstance().updateConnectionStatus(connection_id, code, changed, &became_disconnected) != 0) {
    LK_LOG(Logger::L_INFO, kComponent, "check connection status changed failed\n");
    return -1;
  }
  if (became_disconnected) handleConnectionError(connection_id, kConnectionErrorDisconnected);
  return 0;
}

int DaemonManager::SessionStatusStringToCode(quint64 session_id, const ustring& status, bool* changed) {
  *changed = false;
  const int code = SessionCodeOf(status);
  if (code < 0) {
    LK_LOG(Logger::L_INFO, kComponent, "session status string '%s' is unmapped\n", status.c_str_utf8());
    return -1;
  }
  if (BHManager::getInstance().updateSessionStatus(session_id, code, changed) != 0) {
    LK_LOG(Logger::L_INFO, kComponent, "check daemon status changed failed for sess_id %llu\n",
           static_cast<unsigned long long>(session_id));
    return -1;
  }
  if (*changed) Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session_id);
  return 0;
}

// handleConnectionInfoChange and handleConnectionError, which hand what they
// find to the error recovery, live with the notification dispatch
// (daemon-manager-notify.cpp).

void DaemonManager::notifySessionsOfConnection(quint64 connection_id) {
  QList<SessionInfo> sessions;
  if (BHManager::getInstance().getSessionListByConnection(connection_id, &sessions) != 0) {
    LK_LOG(Logger::L_ERR, kComponent, "Failed to get session list by connection id %llu\n",
           static_cast<unsigned long long>(connection_id));
    return;
  }
  for (const SessionInfo& session : sessions) Q_EMIT sigUpdateSessionStatus_StartToControlCenter(session.id);
}

void DaemonManager::updateSystemStatus() {
  bool preparing = false;
  const int status = BHManager::getInstance().getSystemStatus(&preparing);
  SystemStatusCache::getInstance().setStatus(status, preparing);
  Q_EMIT sigUpdateSystemStatus_StartToTrayUpdator();
  if (status == BHManager::kSystemStatusBusy) QTimer::singleShot(kBusyRetryMs, this, &DaemonManager::slotUpdateSystemStatus);
}

void DaemonManager::slotUpdateSystemStatus() { updateSystemStatus(); }
