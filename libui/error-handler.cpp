/*
 * Carries out the recovery that belongs to an error-handler code. HandleError chooses the steps by
 * code, and PCClientErrorHandler supplies them: its pause and remove steps update the BHManager
 * registry and UIPauseCache before they tell the engine, and some steps also write SystemDB. A new
 * server build takes the longest path, where HandleServerVersionChanged compares the old and new
 * connection entries and UpgradeConnection refreshes the stored connection and may re-add or
 * reload its tasks. Work for the engine manager is passed on by signals.
 */
#include "libui/error-handler.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <string>

#include "gui-data/connection-updater.h"
#include "gui-data/filter-db-util.h"
#include "gui-data/system-db.h"
#include "lib/log.h"
#include "lib/protocol/proto-common.h"
#include "lib/utility-lock.h"
#include "lib/utility.h"
#include "libui/ShAPI-win.h"
#include "libui/bh-manager.h"
#include "libui/engine-requests.h"
#include "libui/ipc.h"
#include "libui/protocol-ui.h"
#include "libui/session-env.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"

namespace {

constexpr const char* kLog = "error_handler";

// The builds at which a server's change numbering or its task settings
// moved: a connection whose server crosses the first gets its tasks
// rebuilt, one that crosses the second gets them reloaded.
constexpr int32_t kLastBuildBeforeRebuild = 3207;
constexpr int32_t kLastBuildBeforeReload = 4100;

// The task direction that never sends changes to the server.
constexpr int32_t kOneWayDownload = 2;

struct CodeMap {
  int code;
  int mapped;
};

// Handler codes to the task errors kept in the registry. 30 is listed although HandleError refuses
// it, because SetSessionReadOnly passes it to PauseSession directly. -8 is absent from the pairs,
// so it always means a code without an entry.
constexpr CodeMap kSessionErrors[] = {
    {1, -1}, {2, -13}, {3, -2}, {4, -7}, {7, -3}, {8, -14}, {9, -4}, {10, -5},
    {11, -6}, {15, -9}, {17, -10}, {18, -11}, {30, -12}, {31, -15},
};
constexpr int kOtherSessionError = -8;

// Several codes may share one error: 5 and 27 both give -6, 21 and 25 both give -5. Code 32 has no
// pair, so a connection paused for it gets the fallback -13.
constexpr CodeMap kConnectionErrors[] = {
    {5, -6}, {27, -6}, {6, -9}, {13, -1}, {26, -1}, {14, -4}, {24, -4}, {19, -7}, {28, -7},
    {20, -8}, {29, -8}, {21, -5}, {25, -5}, {22, -2}, {23, -3}, {33, -10}, {34, -11}, {35, -12},
};
constexpr int kOtherConnectionError = -13;

// One request, fire and forget: the reply is not looked at.
void Send(const PObject& request) {
  // A failed exchange goes unnoticed here, so a step that depends on the outcome must call
  // DaemonLink itself, as addSessions does.
  PObject reply;
  (void)DaemonLink::sendCommand(request, reply);
}

std::string U8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

int daemonErrToSessionErr(int code) {
  for (const CodeMap& m : kSessionErrors) {
    if (m.code == code) return m.mapped;
  }
  LK_LOG(Logger::L_INFO, kLog, "daemonErrToSessionErr: umapped daemon error:[%d]\n", code);
  return kOtherSessionError;
}

int ToConnectionError(int code) {
  for (const CodeMap& m : kConnectionErrors) {
    if (m.code == code) return m.mapped;
  }
  LK_LOG(Logger::L_INFO, kLog, "ToConnectionError: unmapped error:[%d]\n", code);
  return kOtherConnectionError;
}

// ---- ErrorHandler ----

ErrorHandler::~ErrorHandler() = default;

// Does nothing at this level; PCClientErrorHandler has the version that lists the folders and
// unlinks the connection.
int ErrorHandler::CleanList(const ConnectionEntry& connection, int code) {
  (void)connection;
  (void)code;
  return 0;
}

int ErrorHandler::HandleError(const ConnectionEntry& current, const SessionInfo& task, int code,
                              const ConnectionEntry* previous) {
  LK_LOG(Logger::L_INFO, kLog, "handling error code %d\n", code);
  // The functions in daemon-notify.cpp return 0 for an error they cannot map, so such an error
  // ends here without any recovery.
  if (code == 0) return 0;
  // Compared as unsigned: a negative code is above the table too.
  if (static_cast<unsigned>(code) > static_cast<unsigned>(kMaxErrorHandlerCode) || code == 30) {
    LK_LOG(Logger::L_ERR, kLog, "unknown error code %d\n", code);
    return 0;
  }
  switch (code) {
    // These codes take the task away from the engine, while the next group only pauses it. The
    // results of the steps are dropped, so HandleError returns 0 even when one of them fails.
    case 1: case 2: case 11: case 17: case 18:
      (void)RemoveSession(task, code);
      break;
    case 3: case 7: case 8: case 9: case 10: case 15: case 31:
      (void)PauseSession(task, code);
      break;
    case 4:
      (void)SetSessionReadOnly(task);
      break;
    case 12:
      (void)IgnoreSessionError(task, code);
      break;
    // Only the error is recorded for these two; the connection and its tasks are not paused.
    case 13: case 26:
      (void)RecordConnectionError(current, code);
      break;
    case 16:
      // `previous` matters for this code alone. Without it there is nothing to compare the new
      // server values with.
      if (previous != nullptr) {
        (void)HandleServerVersionChanged(*previous, task, current);
      } else {
        LK_LOG(Logger::L_INFO, kLog,
               "ErrorHandler: daemon server version changed, but the old connection info is not given (might "
               "because this error comes from the daemon notify message), skipping.\n");
      }
      break;
    // The pause goes first, while the tasks can still be looked up by connection; CleanList ends
    // by unlinking it.
    case 32:
      (void)PauseConnection(current, code);
      (void)CleanList(current, code);
      break;
    default:  // 5, 6, 14, 19 to 25, 27 to 29, 33 to 35
      (void)PauseConnection(current, code);
      break;
  }
  return 0;
}

int ErrorHandler::HandleServerVersionChanged(const ConnectionEntry& previous, const SessionInfo& task,
                                             const ConnectionEntry& current) {
  // The checks run from identity to protocol to build, and the first that fails decides the code.
  // 21, 22 and 23 all reach the default case of HandleError, which pauses the connection, so
  // passing nullptr as the previous entry cannot lead back into this method.
  if (previous.conn_info.bh_id != current.conn_info.bh_id) {
    (void)HandleError(previous, task, 21, nullptr);
    return 0;
  }
  const PV_TEST_CODE proto = ProtoCheck(current.conn_info.protocol_version);
  if (proto == PV_UNSUPPORT_OLD_SERVER || proto == PV_UNSUPPORT_OLD_CLIENT) {
    LK_LOG(Logger::L_ERR, kLog,
           "ErrorHandler::HandleServerVersionChanged: Server protocol version not support or degradation\n");
    (void)HandleError(previous, task, proto == PV_UNSUPPORT_OLD_SERVER ? 22 : 23, nullptr);
    return 0;
  }
  const int32_t build = current.conn_info.version_info.build_number;
  // An old build is reported with the same code as an old protocol, 22, which ToConnectionError
  // turns into -2.
  if (IsServerVersionTooOld(build)) {
    LK_LOG(Logger::L_ERR, kLog, "ErrorHandler::HandleServerVersionChanged: Server build number %ld is too old",
           static_cast<long>(build));
    (void)HandleError(previous, task, 22, nullptr);
    return 0;
  }
  (void)UpgradeConnection(current.conn_info.conn_id, previous, current);
  return 0;
}

// ---- PCClientErrorHandler: tasks ----

PCClientErrorHandler::PCClientErrorHandler(const AppFolders& folders) : folders_(folders) {}

int PCClientErrorHandler::PauseSession(const SessionInfo& task, int code) {
  // Code 9, for example, is stored as -4. The registry is brought up to date before the request
  // goes out, and since Send drops the outcome, the task shows as paused even if the engine could
  // not be reached.
  const int error = daemonErrToSessionErr(code);
  BHManager::getInstance().setSessionErr(task.id, error);
  BHManager::getInstance().setSessionStatus(task.id, BHManager::kSessionPaused);
  UIPauseCache::getInstance().setSessionState(task.id, UIPauseCache::kNothingWished);
  PObject request;
  request["action"] = "pause";
  request["session_id"] = task.id;
  Send(request);
  return 0;
}

int PCClientErrorHandler::RemoveSession(const SessionInfo& task, int code) {
  const int error = daemonErrToSessionErr(code);
  BHManager::getInstance().setSessionErr(task.id, error);
  BHManager::getInstance().setSessionStatus(task.id, BHManager::kSessionNone);
  UIPauseCache::getInstance().setSessionState(task.id, UIPauseCache::kNothingWished);
  PObject request;
  request["action"] = "remove_session";
  request["session_id"] = task.id;
  Send(request);
  // A row that is already disabled needs no write. Clearing the flag matters later:
  // removeSessions, addSessions and reloadSession skip tasks whose row has it cleared, so an
  // upgrade does not bring this task back. When the write fails, the engine has already been sent
  // the removal.
  if (task.is_daemon_enable) {
    SessionInfo copy = task;
    copy.is_daemon_enable = false;
    if (SystemDB::updateSessionInfo(copy) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to update session (%s, %llu, %u)\n", task.share_name.c_str_utf8(),
             static_cast<unsigned long long>(task.id), task.is_read_only ? 1u : 0u);
      return -1;
    }
  }
  return 0;
}

int PCClientErrorHandler::SetSessionReadOnly(const SessionInfo& task) {
  // A download-only task sends nothing to the server, so losing write access does not stop it. Any
  // other direction is paused with code 30, which is stored as error -12.
  if (task.sync_direction != kOneWayDownload) (void)PauseSession(task, 30);
  // The flag is already set for this task, so the monitor restart and the database write are not
  // repeated; the pause above has still taken place.
  if (task.is_read_only) {
    LK_LOG(Logger::L_DEBUG, kLog, "session %llu is now read-only, skip reload\n",
           static_cast<unsigned long long>(task.id));
    return 0;
  }
  BHManager::getInstance().restartShareMonitor(task.conn_id);
  BHManager::getInstance().setSessionReadOnly(task.id, true);
  // The registry is changed before the database, so on failure the running GUI treats the task as
  // read-only while the stored row does not say so.
  if (SystemDB::setSessionReadOnly(task.id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to update session (%s, %llu, %u)\n", task.share_name.c_str_utf8(),
           static_cast<unsigned long long>(task.id), 0u);
    return -1;
  }
  return 0;
}

int PCClientErrorHandler::IgnoreSessionError(const SessionInfo& task, int code) {
  (void)task;
  (void)code;
  return 0;
}

// ---- PCClientErrorHandler: connections ----

int PCClientErrorHandler::PauseConnection(const ConnectionEntry& connection, int code) {
  const uint64_t id = connection.conn_info.conn_id;
  const int error = ToConnectionError(code);
  BHManager& registry = BHManager::getInstance();
  registry.setConnectionErr(id, error);
  registry.setConnectionStatus(id, BHManager::kConnPaused);
  UIPauseCache::getInstance().setConnectionState(id, UIPauseCache::kNothingWished);
  // The tasks are read from the registry, not from SystemDB. They are needed only to address the
  // requests below; this method sets no status or error on the tasks themselves.
  QList<SessionInfo> tasks;
  (void)registry.getSessionListByConnection(id, &tasks);
  // One map serves for all the requests. The first carries only the connection id; the loop then
  // adds "session_id" and overwrites it each time, so the later ones name both the connection and
  // a task.
  PObject request;
  request["action"] = "pause";
  request["connection_id"] = id;
  Send(request);
  for (const SessionInfo& task : tasks) {
    request["session_id"] = task.id;
    Send(request);
  }
  // A different registry call from setConnectionErr above, with the same value, made after the
  // pause requests have been sent.
  registry.setConnectionError(id, error);
  return 0;
}

int PCClientErrorHandler::RecordConnectionError(const ConnectionEntry& connection, int code) {
  BHManager::getInstance().setConnectionErr(connection.conn_info.conn_id, ToConnectionError(code));
  return 0;
}

int PCClientErrorHandler::UnlinkConnection(const ConnectionEntry& connection, int code) {
  (void)code;
  // Only asks the engine manager to unlink, by id; nothing is changed here.
  Q_EMIT sigUnlinkConnection_StartToDaemonManager(connection.conn_info.conn_id);
  return 0;
}

ustring PCClientErrorHandler::CleanListPath(const QString& home) { return ustring(U8(home) + "/.cleanlist"); }

ustring PCClientErrorHandler::CleanListLockPath(const QString& home) {
  return ustring(U8(home) + "/cleanlist-lock");
}

bool PCClientErrorHandler::CleanableFolder(const ustring& sync_folder, const QString& home, ustring* out) {
  std::string folder = sync_folder.str();
  // At most one trailing separator is cut off, so "/home/u/docs/" becomes "/home/u/docs" and "/"
  // becomes the empty text refused below.
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // A reset task stores "/", which comes back empty: toNativePath would
  // make the current folder of it. The cleaner empties what is listed, so
  // only a folder that surely is the task's own goes in.
  if (folder.empty() || folder.front() != '/') {
    LK_LOG(Logger::L_ERR, kLog, "CleanList: task folder '%s' is not an absolute folder, not listed\n",
           folder.c_str());
    return false;
  }
  ustring native(folder);
  toNativePath(native);
  const QFileInfo info(QString::fromStdString(native.str()));
  // The canonical path resolves symbolic links and is empty for a path that does not exist.
  // Comparing the real paths means that a link pointing to the home folder is caught as well.
  const QString real = info.canonicalFilePath();
  const QString real_home = QDir(home).canonicalPath();
  if (!info.isDir() || real.isEmpty()) {
    LK_LOG(Logger::L_ERR, kLog, "CleanList: task folder '%s' is not an existing folder, not listed\n",
           folder.c_str());
    return false;
  }
  // The slash after `real` keeps the comparison to whole path components. With home "/home/user",
  // "/home" is refused because home starts with "/home/", while "/home/us" passes. If home has no
  // canonical path, only the root is tested. `*out` stays untouched on every refusal.
  if (real == "/" || (!real_home.isEmpty() && (real_home == real || real_home.startsWith(real + "/")))) {
    LK_LOG(Logger::L_ERR, kLog, "CleanList: task folder '%s' is the root, the home folder or above it, not listed\n",
           folder.c_str());
    return false;
  }
  *out = native;
  return true;
}

int PCClientErrorHandler::CleanList(const ConnectionEntry& connection, int code) {
  const uint64_t id = connection.conn_info.conn_id;
  // Read before anything is unlinked, since the folder list is built from the tasks that the
  // registry still holds for this connection.
  QList<SessionInfo> tasks;
  (void)BHManager::getInstance().getSessionListByConnection(id, &tasks);
  const QString home = QDir::homePath();
  std::vector<ustring> folders;
  for (const SessionInfo& task : tasks) {
    ustring folder;
    // A refused folder is left out of the list, and the other tasks are still handled.
    if (CleanableFolder(task.sync_folder, home, &folder)) folders.push_back(folder);
  }
  const ustring lock_path = CleanListLockPath(home);
  const ustring list_path = CleanListPath(home);
  LK_LOG(Logger::L_DEBUG, kLog, "listpath = %s\n ", list_path.c_str_utf8());
  // A failed write is logged and the rest goes on, so the connection is unlinked even when no list
  // could be stored.
  if (WriteStringListToFile(lock_path, list_path, &folders) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CleanList: failed to write '%s'\n", list_path.c_str_utf8());
  }
  (void)SetFileHidden(list_path);
  // Emitted after the attempt to write the list, so a receiver that reads it does not come too
  // early. The signal itself carries neither connection nor paths.
  Q_EMIT sigWipeConnection_StartToDaemonManager();
  (void)ProCommonUnlinkConnection(connection, true);
  (void)UnlinkConnection(connection, code);
  return 0;
}

// ---- PCClientErrorHandler: a new server build ----

int PCClientErrorHandler::UpgradeConnection(uint64_t conn_id, const ConnectionEntry& previous,
                                            const ConnectionEntry& current) {
  LK_LOG(Logger::L_INFO, kLog, "UpgradeConnection: upgrading connection.\n");
  const int32_t old_build = previous.conn_info.version_info.build_number;
  const int32_t new_build = current.conn_info.version_info.build_number;
  // Old build 3207 and new build 3208 mean a rebuild; 3500 to 4200 means a reload. 3100 to 4200
  // crosses both limits and counts only as a rebuild, which hands the tasks to the engine anew.
  // Moving to a lower build, or between builds on the same side of a limit, leaves the tasks
  // alone.
  const bool rebuild = old_build <= kLastBuildBeforeRebuild && new_build > kLastBuildBeforeRebuild;
  const bool reload = !rebuild && old_build <= kLastBuildBeforeReload && new_build > kLastBuildBeforeReload;

  QList<SessionInfo> tasks;
  // Listed before the first change, so a failure here returns with the registry, the stored
  // connection and the engine untouched. The same list later drives the removal and the re-adding,
  // which therefore agree on which tasks are enabled.
  if (SystemDB::getSessionListByConnectionID(&tasks, conn_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to list sessions of connection (%llu)\n",
           static_cast<unsigned long long>(conn_id));
    return -1;
  }
  if (rebuild) {
    // The rows stay marked as handed to the engine: the re-add below takes
    // each task back once; a row marked otherwise would be added a second
    // time by the reload's resume of the connection (DaemonManager's
    // markSessionResumed adds a task its row says the engine lacks).
    (void)removeSessions(tasks, /*keep_rows_enabled=*/true);
    // The engine closes a removed task's databases on its own threads.
    QThread::msleep(kSettleAfterRemoveMs);
    // Runs over disabled tasks too, although only enabled ones are removed and re-added. A
    // database that cannot be cleaned or opened ends the work for that task alone; `tasks` is not
    // shortened, so addSessions still offers it to the engine.
    for (const SessionInfo& task : tasks) {
      const SessionEnvPaths paths = SessionEnvPathsFor(folders_, task.id);
      if (CleanUpFilterDBBySession(ustring(U8(paths.filter_db)), task.id) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to clean up filter db for session %llu\n",
               static_cast<unsigned long long>(task.id));
        continue;
      }
      const std::string db_path = U8(paths.event_db);
      ConnectionUpdater updater;
      if (updater.open(ustring(db_path)) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to open event database from db path '%s'\n", db_path.c_str());
        continue;
      }
      ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
      // `failed` tells which stage went wrong and only selects the log text. The upgrade continues
      // after any of these failures.
      if (updater.rebuildEventTable(0, &failed) != 0) {
        switch (failed) {
          case ConnectionUpdater::Step::kOpen:
          case ConnectionUpdater::Step::kDrop:
            LK_LOG(Logger::L_CRIT, kLog, "Failed to drop event table from db path '%s'\n", db_path.c_str());
            break;
          case ConnectionUpdater::Step::kCreate:
            LK_LOG(Logger::L_CRIT, kLog, "Failed to initiailize event table from db path '%s'\n", db_path.c_str());
            break;
          case ConnectionUpdater::Step::kSyncId:
          case ConnectionUpdater::Step::kNone:
            LK_LOG(Logger::L_CRIT, kLog, "Failed to reset sync_id from db path '%s'\n", db_path.c_str());
            break;
        }
      }
    }
  }

  BHManager& registry = BHManager::getInstance();
  // Clears the old error and stores the new entry in the registry and the database before the
  // reload signal. A receiver that looks the connection up by id then finds the new values, and
  // the tasks are added only after that.
  registry.setConnectionErr(conn_id, 0);
  registry.setConnectionStatus(conn_id, BHManager::kConnConnected);
  registry.updateConnectionEntry(current);
  ConnectionInfo info = current.conn_info;
  (void)SystemDB::updateConnectionEntry(info, current.proxy_info, current.tunnel_info);
  Q_EMIT sigReloadConnection_StartToDaemonManager(conn_id);

  if (rebuild) {
    // A task that could not be added ends the upgrade before the package check is signalled. The
    // reload branch cannot do this, because its result is ignored.
    if (addSessions(current, tasks) == -1) return -1;
  } else if (reload) {
    (void)reloadSession(tasks);
  }
  Q_EMIT sigPackageVersionCheck_StartToDaemonManager();
  return 0;
}

int PCClientErrorHandler::removeSessions(const QList<SessionInfo>& tasks, bool keep_rows_enabled) {
  for (const SessionInfo& task : tasks) {
    // A task with the flag cleared is not in the engine's hands, so there is nothing to take back.
    if (!task.is_daemon_enable) continue;
    PObject request;
    request["action"] = "remove_session";
    request["session_id"] = task.id;
    Send(request);
    (void)FileNotificationCaches::getErrorFileList().removeByPath(task.id, std::string());
    WorkerInfoManager::getInstance().removeSessionWorkers(task.id);
    // UpgradeConnection passes true and leaves the rows as they are. Without it the row is
    // disabled, which makes later passes over the stored tasks skip it.
    if (keep_rows_enabled) continue;
    SessionInfo copy = task;
    copy.is_daemon_enable = false;
    (void)SystemDB::updateSessionInfo(copy);
  }
  return 0;
}

int PCClientErrorHandler::addSessions(const ConnectionEntry& current, const QList<SessionInfo>& tasks) {
  for (const SessionInfo& task : tasks) {
    if (!task.is_daemon_enable) continue;
    // Set before the engine has answered. If the task is refused, the RemoveSession reached
    // through code 18 replaces these values with kSessionNone and error -11.
    BHManager::getInstance().setSessionStatus(task.id, BHManager::kSessionUpToDate);
    BHManager::getInstance().setSessionErr(task.id, 0);
    UIPauseCache::getInstance().setSessionState(task.id, UIPauseCache::kNothingWished);

    // The engine's full "add_session" less the settings the engine is to
    // take its own defaults for, with a merge as the first pass. The
    // engine takes "sync_mode" only as a boolean and refuses the text
    // "merge" (which would remove every task here), so it gets true.
    PObject request = AddSessionRequest(task, true, folders_);
    // Takes the 18 keys of AddSessionRequest down to 14. "sync_direction" and "sync_temp_file"
    // stay in, so the task keeps its own values for those. A key missing from this list would be
    // sent with the stored setting.
    for (const char* key : {"ignore_local_remove", "conflict_policy", "rename_conflict", "attribute_check_strength"}) {
      request.asMap().erase(key);
    }
    PObject reply;
    const int sent = DaemonLink::sendCommand(request, reply);
    // A failed exchange leaves the engine without the task just as a
    // refusal does: the task must not show as running.
    if (sent != 0 || reply.hasMember("error")) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to add_session [%llu]\n", static_cast<unsigned long long>(task.id));
      (void)HandleError(current, task, 18, nullptr);
      // Stops at the first failure: tasks before this one stay added, and those after it are not
      // tried in this call.
      return -1;
    }
    // Sent only once the add has succeeded, as the engine must know the id before it can resume
    // the task.
    PObject resume;
    resume["action"] = "resume";
    resume["session_id"] = task.id;
    Send(resume);
    SessionInfo copy = task;
    copy.is_daemon_enable = true;
    (void)SystemDB::updateSessionInfo(copy);
  }
  return 0;
}

int PCClientErrorHandler::reloadSession(const QList<SessionInfo>& tasks) {
  for (const SessionInfo& task : tasks) {
    if (!task.is_daemon_enable) continue;
    // Narrower than ReloadSessionRequest: just the two conflict settings go out, without
    // "sync_direction" or "do_reload_filter". The outcome is not checked, so the method returns 0
    // in any case.
    PObject request;
    request["action"] = "reload_session";
    request["session_id"] = task.id;
    request["conflict_policy"] = task.conflict_policy;
    request["rename_conflict"] = task.rename_conflict;
    LK_LOG(Logger::L_DEBUG, kLog, "reloadSession : [%llu]\n", static_cast<unsigned long long>(task.id));
    Send(request);
  }
  return 0;
}
