// BHManager: larkspan-ui's in-memory registry of the server connections and
// backup tasks (sessions) the engine runs. Windows, the engine manager, the
// status monitor and the error handler read a connection's or a task's
// settings, status and error here; the commands, the engine's status
// replies and the error recovery write them, and every status and error
// change is written through to the system database (system-db.h) at once.
// Besides, it owns one ConnectionObj per connection (connection-obj.h),
// whose share monitor runs from addConnection until a pause, a connection
// error, a removal, resetAllStatus or clear; it folds a connection and its
// tasks into a UI status code and all connections into one overall status;
// and it relays the share monitors' findings as its own signals.
//
// Codes. Connection status: kConnConnected 0, kConnDisconnected 1,
// kConnPaused 2, kConnUnlinked 3. Session status: kSessionNone 0,
// kSessionUpToDate 1, kSessionSyncing 2, kSessionPaused 3, and
// kSessionUnknown 4 (getSessionStatus of an unregistered task).
// UI status (getConnectionUIStatus): 0 up to date, 1 connecting, 2 paused,
// 3 backing up, 4-7, 12-14, 20, 25-27 connection errors, 8-10, 15, 17-19,
// 21-24 a task error all failing tasks share, 11 failing tasks with
// different errors, 16 nothing to show (unlinked, or no task registered at
// all). Overall status (getSystemStatus): -26 busy, 1 all paused, 3 up to
// date, 4 backing up, 5 no active connection, -1 connecting, -7 an error
// with more than one connection, or a single connection's error code.
//
// Unregistered ids stop nothing: getters leave their outputs as they were
// (getSessionStatus answers 4), setters change nothing. A failed database
// write is logged by the database layer; memory changes all the same.
//
// Threads: any (the main thread, the engine manager's, the explorer's).
// Two non-recursive mutexes, taken in this order and never the other way:
// conn_mu_ (the connection map and every ConnectionObj's entry, status,
// error and status time), then task_mu_ (the task map); the pause cache's
// and the database's locks come after both. Operations that stop a share
// monitor wait for its thread (about a second when a listing is cut
// short) while holding conn_mu_; getSystemStatus only tries conn_mu_.
// Getters return copies; nothing outside holds a pointer into the maps.
// The relays use Qt's automatic connection: the connection objects live on
// the registry's thread, so their findings arrive there queued.
// Log lines go to "daemon_mgr_debug".
#pragma once

#include <QList>
#include <QObject>
#include <QVector>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

class ConnectionObj;
class UIPauseCache;

class BHManager : public QObject {
  Q_OBJECT

 public:
  // Connection status.
  static constexpr int kConnConnected = 0;
  static constexpr int kConnDisconnected = 1;
  static constexpr int kConnPaused = 2;
  static constexpr int kConnUnlinked = 3;
  // Session status.
  static constexpr int kSessionNone = 0;
  static constexpr int kSessionUpToDate = 1;
  static constexpr int kSessionSyncing = 2;
  static constexpr int kSessionPaused = 3;
  static constexpr int kSessionUnknown = 4;
  // getSystemStatus's answer while another thread holds the registry.
  static constexpr int kSystemStatusBusy = -26;
  // A "disconnected" report counts only this long after the last
  // "connected" one (or the add or resume).
  static constexpr int64_t kDisconnectHoldOffMs = 30000;

  // Milliseconds of a monotonic clock.
  using Clock = std::function<int64_t()>;

  // The process-wide registry, over platform::MonotonicMs and
  // UIPauseCache::getInstance(). The GUI makes it on the main thread at
  // start-up, where it lives; it is destroyed at exit.
  static BHManager& getInstance();

  // A registry of its own (tests): `pause_cache` must outlive it; `clock`
  // gives the status times.
  BHManager(UIPauseCache* pause_cache, Clock clock);
  // As clear().
  ~BHManager() override;
  BHManager(const BHManager&) = delete;
  BHManager& operator=(const BHManager&) = delete;

  // ---- connections ----

  // Registers the connection under entry.conn_info.conn_id (replacing one
  // of that id), with status 0, the entry's own error, and starts its
  // share monitor.
  void addConnection(const ConnectionEntry& entry);
  // For a registered conn_id: stops the share monitor, takes the entry,
  // starts the monitor again.
  void updateConnectionEntry(const ConnectionEntry& entry);
  // A copy of the entry; -1 when not registered.
  [[nodiscard]] int getConnectionEntry(uint64_t conn_id, ConnectionEntry* out);
  // Appends a copy of every entry, in ascending id order.
  void getConnectionEntryList(QList<ConnectionEntry>* out);
  // Stops and frees the connection when registered, then (in any case)
  // removes every task of `conn_id`, appending its id to `*session_ids`.
  void removeConnection(uint64_t conn_id, std::vector<uint64_t>* session_ids);
  bool isConnectionListEmpty();

  void getConnectionStatus(uint64_t conn_id, int* status);
  // Status 0 also makes now the status time.
  void setConnectionStatus(uint64_t conn_id, int status);
  void getConnectionErr(uint64_t conn_id, int* error);
  void setConnectionErr(uint64_t conn_id, int error);
  // The engine's report of the connection: 0 connected, 1 disconnected.
  // A "disconnected" takes effect (status 1, `*changed` and
  // `*became_disconnected` true) only kDisconnectHoldOffMs after the status
  // time and never while the error is -1; a "connected" sets status 0 and
  // error 0 when the status was not 0 (`*changed`) and makes now the
  // status time. Any other report changes nothing. 0, or -1 when not
  // registered (outputs unchanged).
  [[nodiscard]] int updateConnectionStatus(uint64_t conn_id, int reported, bool* changed, bool* became_disconnected);
  // A connection error from the error handler: -12..-1 stop the share
  // monitor and set status 2 (-1: status 0); 0 sets status 0; any other
  // code is stored as the error and the status stays.
  void setConnectionError(uint64_t conn_id, int error);
  // Stops the share monitor, status 2, error 0. Id 0 is refused.
  void pauseConnection(uint64_t conn_id);
  // Now becomes the status time; starts the share monitor, status 0,
  // error 0. Id 0 and unregistered ids do nothing.
  void resumeConnection(uint64_t conn_id);
  void restartShareMonitor(uint64_t conn_id);
  void stopShareMonitor(uint64_t conn_id);
  void forceStartShareMonitor(uint64_t conn_id);
  void wakeupShareMonitor(uint64_t conn_id);
  // The sub-folder names of `path` in view `view_id` on the connection's
  // server (ProBHGetSubFolderListBySession, run without the registry's
  // locks) into `*names`. 0, -1 when the connection is not registered, or
  // the call's negative code.
  [[nodiscard]] int getServerFolderList(uint64_t conn_id, uint64_t view_id, const ustring& path,
                                        std::list<ustring>* names);

  // The connection's UI status and whether all its tasks failed (unwritten
  // when no task is registered at all); 2 when the pause cache holds the
  // connection as paused by the user. -1 when not registered.
  [[nodiscard]] int getConnectionUIStatus(uint64_t conn_id, int* ui_status, bool* all_failed);
  // The overall status; kSystemStatusBusy at once when another thread
  // holds the connection mutex. A task added or resumed that no status
  // reply has reported on since counts as backing up, never as up to date;
  // `*preparing` (when given) tells whether such a task makes the answer
  // 4, backing up, and is false for any other answer.
  [[nodiscard]] int getSystemStatus(bool* preparing = nullptr);
  // True for the UI status codes of connection errors.
  static bool isConnectionErrorStatus(int ui_status);

  // ---- tasks ----

  // Registers a copy under session.id: status, error, unfinished files 0.
  void addSession(const SessionInfo& session);
  void removeSession(uint64_t session_id);
  // -1 when not registered.
  [[nodiscard]] int getSessionInfo(uint64_t session_id, SessionInfo* out);
  // Appends every task of the connection, ascending ids; -1 (nothing
  // appended) when the connection is not registered.
  [[nodiscard]] int getSessionListByConnection(uint64_t conn_id, QList<SessionInfo>* out);
  void getSessionStatus(uint64_t session_id, int* status);
  void setSessionStatus(uint64_t session_id, int status);
  // The engine's status of the task from a status reply. `*changed` = the
  // status differs (written only then), or the reply is the first since
  // the task was added or resumed that reports it up to date or syncing
  // (a "pause" is applied, and the task is still being prepared). -1 when
  // not registered.
  [[nodiscard]] int updateSessionStatus(uint64_t session_id, int status, bool* changed);
  void getSessionErr(uint64_t session_id, int* error);
  void setSessionErr(uint64_t session_id, int error);
  // Status 3 (1) and error 0, in memory and in the database.
  void pauseSession(uint64_t session_id);
  void resumeSession(uint64_t session_id);
  // Memory only.
  void setSessionUnfinishedFiles(uint64_t session_id, int count);
  void setSessionReadOnly(uint64_t session_id, bool read_only);
  void setSessionShareName(uint64_t session_id, const ustring& share_name);
  // Copies perm_mode, sync_direction, ignore_local_remove,
  // conflict_policy, rename_conflict, attribute_check_strength and
  // sync_temp_file into the record.
  void updateSessionSettings(uint64_t session_id, const SessionInfo& settings);

  // ---- whole registry ----

  // At quit: stops every share monitor; statuses other than paused become
  // 0 in the database; in memory every status and error becomes 0.
  void resetAllStatus();
  // Stops every share monitor (waiting), frees every connection and task.
  void clear();

 Q_SIGNALS:
  void sigListShareDone_StartToDaemonManager();
  void sigRemoveSessions_StartToDaemonManager(std::list<uint64_t> session_ids);
  void sigPropChangeSessions_StartToDaemonManager(QVector<SessionInfo> sessions);
  void sigResumeSessionForMounted_StartToDaemonManager(quint64 session_id);
  void sigPackageVersionCheck_StartToClientManager();

 private:
  struct TaskRecord {
    SessionInfo info;
    int32_t status = 0;            // session status
    int32_t error = 0;             // task error code; 0 for none
    int32_t unfinished_files = 0;  // from the last status reply
    // Added or resumed, and no status reply has reported the task up to
    // date or syncing since: the backup is being prepared.
    bool awaiting_engine = true;
  };

  // What the fold keeps of a connection's tasks.
  struct TaskFold {
    int tasks = 0;
    int failed = 0;
    int first_error = 0;
    bool same_error = true;
    bool all_paused = true;
    bool all_idle = true;
    bool preparing = false;  // a task the engine has not reported on since it was added or resumed
  };
  // Adds one task of the connection, with the user's `wish` for it, to
  // `fold`.
  static void foldTask(const TaskRecord& task, int wish, TaskFold* fold);
  // The fold of one connection, its tasks already folded into `tasks`
  // (null: walk the task map for them); the caller holds both mutexes.
  // -1 when the connection is not registered.
  int connectionUIStatusLocked(uint64_t conn_id, const TaskFold* tasks, int* ui_status, bool* all_failed);
  ConnectionObj* findConnectionLocked(uint64_t conn_id);
  // Stops the object's share monitor and frees it: at once on the object's
  // own thread, else through its event loop, which may be delivering a
  // relay of it meanwhile.
  static void disposeLocked(std::unique_ptr<ConnectionObj> obj);
  TaskRecord* findTaskLocked(uint64_t session_id);
  void clearLocked();

  UIPauseCache* const pause_cache_;  // borrowed; outlives the registry
  const Clock clock_;

  cat::ThreadMutex conn_mu_;  // taken before task_mu_
  std::map<uint64_t, std::unique_ptr<ConnectionObj>> connections_;  // guarded by conn_mu_

  cat::ThreadMutex task_mu_;  // taken after conn_mu_, never before it
  std::map<uint64_t, TaskRecord> tasks_;  // guarded by task_mu_
};
