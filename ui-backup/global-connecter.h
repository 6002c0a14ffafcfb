// GlobalConnecter: larkspan-ui's process-wide signal hub. Windows and
// managers that hold no pointer to each other meet here: a sender connects
// a signal of its own to a hub signal, a receiver connects the hub signal
// to a slot (or a signal) of its own. The hub has no state and no slot and
// nobody emits its signals directly: every emission is a signal-to-signal
// relay, and every connection uses Qt's automatic type.
//
// Threads: the hub lives on the main thread (ClientManager's constructor
// makes it there first, through getInstance). A sender on another thread
// reaches it through the main thread's event queue, so relayed signals move
// only while the main event loop runs; receivers on other threads then get
// their own queued copy. A type that crosses threads must be registered
// with Qt's meta-type system by its owner (ClientManager: the task,
// connection, activity and id-list types; the explorer's Controller: its
// request and response types) or Qt drops the call with a warning.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <list>
#include <vector>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"
#include "ui-backup/file-event-item.h"

class GlobalConnecter : public QObject {
  Q_OBJECT

 public:
  // The one hub, made by the first caller (thread-safe initialisation of a
  // function-local static), destroyed at exit. The first call belongs on
  // the main thread, where the hub then lives.
  static GlobalConnecter* getInstance();

  ~GlobalConnecter() override;
  GlobalConnecter(const GlobalConnecter&) = delete;
  GlobalConnecter& operator=(const GlobalConnecter&) = delete;

 Q_SIGNALS:
  // ---- the shell and its status (0 to 26) ----
  void sigBlockUI();
  void sigUnBlockUI();
  void sigSetSessions(QVector<SessionInfo> enable_session_list, QVector<SessionInfo> disable_session_list);
  void sigRemoveSessionEnvs(quint64 session_id);
  void sigReloadSession(quint64 session_id);
  void sigProxySettingChange();
  void sigSyncRuleChanged();
  void sigUnlinkClient();
  void sigRelinkBH(ConnectionEntry conn_entry);
  void sigCloseSettingDialog();
  void sigUpdateTray();
  void sigProxyButtonClicked();
  void sigPauseClicked();
  void sigResumeClicked();
  void sigSettingClicked();
  void sigOpenExplorerClicked();
  void sigUpdateSystemStatus();
  void sigUpdateRecentActivities(QVector<FileEventItem> events);
  void sigRemoveFromQueue(QVector<SessionInfo> sess_infos);
  void sigUnlinkSuccess();
  void sigUpdateErrorPath(QString path);
  void sigRestartApp();
  void sigQuit();
  void sigShowExplorerBtn(bool show);
  void sigAbortAllOperationTask();
  void sigRaiseError(int error_code, QString error_msg);
  void sigLaunchControlCenterDialog();

  // ---- the restore explorer's request and response bus (27 to 61) ----
  void sigAddWatch(std::list<uint64_t> sess_id_list);
  void sigRemoveWatch(std::list<uint64_t> sess_id_list);
  void sigDownloadAbort(int task_id);
  void sigUpdateProgress(int task_id, uint64_t progress, uint64_t total);
  void sigTaskDone(int task_id, int return_code);
  void sigRestoreOutcome(int task_id, RestoreOutcome outcome);
  void sigRequestNoSuchDirectoryMask(QString text);
  void sigRequestUnmaskNoSuchDirectory();
  void sigRequestShowRemovedNode(bool show);
  void sigRequestDownload(QString location, std::vector<Larkspan::Node> node_list);
  void sigRequestRestore(std::vector<Larkspan::Node> node_list);
  void sigRequestRestore(uint64_t view_id, QString location, std::vector<Larkspan::Node> node_list, uint64_t time);
  void sigRequestDownloadVersion(QString location, VersionData version_data, uint64_t node_ids);
  void sigRequestSubfolderList(QString path, uint64_t node_id);
  void sigRequestPathChange(QString path, uint64_t node_id);
  void sigRequestDateTimeChange(QDateTime datetime);
  void sigRequestDateTimeChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);
  void sigRequestTimeScaleChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);
  void sigRequestPathChangeFromTable(QString folder, uint64_t node_id);
  void sigRequestFilterChange(FilterStatus filter);
  void sigRequestPagingChange(int from, int range);
  void sigRequestSortTable(QString sort_by, QString sort_direction);
  void sigRequestBrowseVersion(std::vector<Larkspan::Node> node_list);
  void sigInit(uint64_t from, uint64_t to, uint32_t interval, bool is_first);
  void sigDateSelect(QDateTime datetime);
  void sigShowTaskQueue();
  void sigUpdateNodeList(std::vector<Larkspan::Node> node_id_list, bool from_table);
  void sigAddNewTask(int task_id, VersionData version_data, bool waiting, int task_type);
  void sigStartWaitingTask(int task_id, bool is_fake_task);
  void sigResponseBrowseVersionRequest(VersionDataList version_data);
  void sigResponseDateTimeChangeForExplorer(ServerResponse resp);
  void sigResponseDateTimeChangeForTimeLine(ServerResponse resp);
  void sigResponsePathChange(ServerResponse resp);
  void sigResponseSubfolderRequest(ServerResponse resp);
  void sigResponseFilterChange(ServerResponse resp);
  void sigResponseResetTableSortIndicator();

  // ---- declared last (62 to 64) ----
  void sigCheckUpdate();
  void sigDumpEvent();
  void sigWTSConsoleConnect();

 private:
  GlobalConnecter();
};
