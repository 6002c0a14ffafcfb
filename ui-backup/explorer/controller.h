// Controller: the restore explorer's one controller, on the thread of
// ControllerThreadManager. The explorer's views never call the NAS: each of
// their requests is a hub signal that reaches a slot here, queued. The
// controller keeps the explorer's query state (folder, moment, page, sort,
// filter), changes it as the request says, makes the request's listings in
// a fixed order with the blocking server calls of libui/protocol-ui.h and
// answers with its own signals, which it relays into the hub: listings,
// the tree of the current path and the timeline's histogram in a
// ServerResponse, the versions of a file in a VersionDataList, a failure
// in sigRaiseError. Restore and download requests are completed here (the
// view id, the local location, the moment, the server path) and handed on
// through the hub to the operation queue.
//
// The controller always serves one backup task: the first session of the
// first connection that the registry holds, asked afresh for every request.
//
// Errors: each failed server request raises exactly one sigRaiseError:
// code -1 with text 240 when there is no connection or no session, the
// call's negative code with text 75 when a listing or the histogram fails,
// 1 with text 75 when the versions fail. A slot whose step fails logs one
// line of its own and sends no further reply; changes already made to the
// query state stay.
//
// Threads: made on the main thread, moved to its own before any request;
// every slot and every private member runs on that thread, one request at
// a time, so the query state needs no lock. The registry and the system
// database guard themselves. The replies are relayed into the hub, queued
// into the main thread.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

#include "gui-data/connection-entry.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "lib/ustring/ustring.h"
#include "ui-backup/explorer/explorer-types.h"

class BHManager;

class Controller : public QObject {
  Q_OBJECT

 public:
  // `registry`: the connections and tasks (null: BHManager::getInstance());
  // it outlives the controller. Reads the task's root from the system
  // database, registers the queued types and connects to the hub.
  explicit Controller(BHManager* registry = nullptr);
  ~Controller() override;

  // Registers ServerResponse, VersionDataList, VersionData, FilterStatus,
  // std::vector<Larkspan::Node> and the alias uint32_t.
  static void registerQueuedTypes();

  // The task's root inside the view from the stored backup_remote_path:
  // the first component (the shared folder) left out ("home/Backup/PC"
  // gives "/Backup/PC", "home" and "" give "/").
  static QString toRootPath(const QString& remote_path);
  // The local form of a folder below the task's root: its first component
  // through the roots mapping (lib/platform/local-roots.h: "/" and the
  // component on this platform), so "home/ann" gives "/home/ann" and ""
  // stays "". False, with `*local` emptied, for a path that would lead
  // elsewhere ("." or ".." components, a NUL).
  [[nodiscard]] static bool toLocalPath(const QString& path, QString* local);
  // The zone offset of this computer's zone at 1970-01-01 00:00 UTC, east
  // positive, in seconds.
  static int64_t epochZoneOffsetSeconds();

 Q_SIGNALS:
  void sigRaiseError(int error_code, QString error_msg);
  void sigResponseRestore(uint64_t view_id, QString location, std::vector<Larkspan::Node> node_list, uint64_t time);
  void sigResponseDownload(QString location, VersionData version_data, uint64_t node_id);
  void sigResponseBrowseVersionRequest(VersionDataList version_data);
  void sigResponseDateTimeChangeForTimeLine(ServerResponse resp);
  void sigResponseDateTimeChangeForExplorer(ServerResponse resp);
  void sigResponsePathChange(ServerResponse resp);
  void sigResponseSubfolderList(ServerResponse resp);
  void sigResponseFilterChange(ServerResponse resp);
  void sigResponseResetTableSortIndicator();

 private Q_SLOTS:
  void slotHandleInitialize(uint64_t from, uint64_t to, uint32_t interval, bool reset_path);
  void slotHandlePathChange(QString path, uint64_t node_id);
  void slotHandlePathChangeFromTable(QString folder, uint64_t node_id);
  void slotHandleSubfolderListRequest(QString path, uint64_t node_id);
  void slotHandlePagingChange(int from, int range);
  void slotHandleSortTableRequest(QString sort_by, QString sort_direction);
  void slotHandleFilterChange(FilterStatus filter);
  void slotHandleShowRemovedRequest(bool show);
  void slotHandleDateTimeChange(QDateTime datetime);
  void slotHandleDateTimeChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);
  void slotHandleTimeScaleChange(QDateTime datetime, uint64_t from, uint64_t to, uint32_t interval);
  void slotHandleDatTimeChangeFromCalendar(QDateTime datetime);
  void slotHandleBrowseVersionRequest(std::vector<Larkspan::Node> node_list);
  void slotHandlePrepareRestore(std::vector<Larkspan::Node> node_list);
  void slotHandlePrepareDownload(QString location, std::vector<Larkspan::Node> node_list);

 private:
  // The connection entry and the view id of the task the explorer shows.
  // 0, or -1 after raising -1 with text 240 (no connection, its session
  // list refused or empty). `for_download` picks the download's log line.
  [[nodiscard]] int chooseConnection(ConnectionEntry* entry, uint64_t* view_id, bool for_download = false);
  // One page of node `node_id` (0: the root, by root_path) with the filter,
  // or one page of 50 sub-folders when `folders_only`. 0, -1 (no
  // connection), or the call's negative code (raised once).
  [[nodiscard]] int requestNodeList(std::vector<Larkspan::Node>* nodes, int32_t* total_count, uint64_t node_id,
                                    bool folders_only);
  // The histogram of the current node from `from` to `to` (moments in
  // seconds) in buckets of `interval_`. 0, -1, or the call's code.
  [[nodiscard]] int requestActivityList(std::vector<Larkspan::NodeActivity>* activities, uint64_t from,
                                        uint64_t to);
  // Appends the levels of the current path, from the root down. 0, or -1
  // (the levels appended so far stay).
  [[nodiscard]] int requestTreeStructure(std::vector<TreeStructureLevel>* levels);
  // Reads root_path_ from the system database.
  void readRootPath();
  // The window of time_: 70 buckets either side.
  uint64_t windowStart() const;
  uint64_t windowEnd() const;
  // The listing of the current node into the reply.
  [[nodiscard]] int listCurrent(ServerResponse* resp);
  // The filter as the log shows it.
  QString describeFilter() const;

  BHManager* const registry_;  // not owned; outlives the controller

  // The query state; touched only on the controller's thread.
  ustring root_path_;                  // the task's root inside the view
  QDateTime time_;                     // the moment the explorer shows
  QString path_;                       // current folder below root_path_, no leading "/"
  uint64_t node_id_ = 0;               // current folder's node; 0: the root, by root_path_
  uint32_t interval_ = 0;              // histogram bucket, seconds
  Larkspan::SearchNodeFilter filter_;  // sent with every listing
};
