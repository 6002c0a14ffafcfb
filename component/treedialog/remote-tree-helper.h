// The folder tree dialog's filler for one NAS server: the shares the
// account may use at the top level, their sub-folders listed from the
// server whenever a folder is expanded, and new folders made on the server
// from the dialog. Folders that a backup task of the same connection
// already uses are grey; read-only shares say so; names that the global
// filter of the installation bars are refused; and accepting a folder
// reports it (tree path, sub path, node id) and the typed computer name
// through the two signals, before the dialog closes.
//
//   RemoteTreeHelper helper;
//   helper.setConnection(entry);              // signed in, with its build
//   helper.setServerSyncInfo(info);           // connection id and views
//   helper.skipConflictCheck = true;          // the backup chooser does
//   connect(&helper, &RemoteTreeHelper::sigUpdateServerSyncInfo, ...);
//   QuilTreeDialog dialog(2, parent);
//   dialog.setTreeHelper(&helper);
//   dialog.initialize();
//   dialog.exec();
//
// Server features by the build number of the connection's server: above
// 4006 folders expand and new folders can be made; 4006 and below only the
// shares show. Above 4149 the global filter is "conf/filter-v4150" of the
// installation's Larkspan.app, else "conf/filter"; a missing or unreadable
// filter bars nothing.
//
// Conflict codes (FileSystemTreeWidgetItem::blockState, refused on accept
// unless skipConflictCheck): 1 when a task of this connection in the same
// view backs up the folder or a folder inside it (SystemDB's remote path
// test); 5 when a task of this connection in a share of the same name
// overlaps it (either is the other's ancestor).
//
// The two server calls run on Qt's global pool behind a wait sheet over the
// dialog (component/blocking-call.h); everything else runs on the GUI
// thread. Names the server lists that would make a tree path point
// elsewhere (empty, ".", "..", holding a "/" or a NUL, not UTF-8) are left
// out and logged.
// Log component "set_sync_folder".
#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <list>
#include <string>

#include "component/treedialog/set-sync-folder.h"
#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "libui/protocol-ui.h"

class QTreeWidget;

// The chooser's record of the server it offers.
struct ServerSyncInfo {
  QString server_name;          // shown by the chooser; the filler keeps none of it
  uint64_t connection_id = 0;   // keys the registry's task list
  std::list<View> views;        // the shares to offer, in order
};

class RemoteTreeHelper : public QuilTreeHelper {
  Q_OBJECT

 public:
  RemoteTreeHelper();
  ~RemoteTreeHelper() override;

  // A copy of the whole record (connection, proxy, tunnel).
  void setConnection(const ConnectionEntry& entry) { connection_ = entry; }
  // Copies the connection id and the views.
  void setServerSyncInfo(const ServerSyncInfo& info);

  void populate(QuilTreeDialog* dialog) override;
  void prepareExpand(QuilTreeDialog* dialog) override;
  void loadChildren(QuilTreeDialog* dialog) override;
  bool isNewChildPath(QTreeWidgetItem* parent, const QString& path) override;
  void renameRequested(QuilTreeDialog* dialog) override;
  void cancelNewFolder(QuilTreeDialog* dialog) override;
  void beginNewFolder(QuilTreeDialog* dialog) override;
  void commitNewFolder(QuilTreeDialog* dialog) override;
  void renameFinished(QuilTreeDialog* dialog) override;
  bool acceptItem(QuilTreeDialog* dialog, FileSystemTreeWidgetItem* item) override;
  bool canCreateFolder(QTreeWidgetItem* item) override;

  // The message for a code of the server calls (a GUI error code) or of
  // the conflict test: a row of the text table; 0 and unknown codes give
  // "wizard_invalid_sync_folder_warning".
  static QString serverErrorText(int code);
  // True for a name (UTF-8) a server listing may give a folder in the
  // tree: not empty, not "." or "..", without "/" or NUL, valid UTF-8.
  static bool isSafeNodeName(const std::string& name);

  // When true no conflict test runs: every blockState is 0.
  bool skipConflictCheck = false;

 Q_SIGNALS:
  void sigUpdatePCName(QString name);
  void sigUpdateServerSyncInfo(QString server_sync_path, QString remote_path, uint64_t node_id);

 private:
  int buildNumber() const { return connection_.conn_info.version_info.build_number; }
  // The view id of the item's share (its name compared with each view's);
  // 0 when no view has that name.
  uint64_t viewIdOf(const FileSystemTreeWidgetItem* item) const;
  // The conflict code of `path` ("/" for a share's root) in view `view_id`.
  int conflictCode(uint64_t view_id, const QString& path) const;
  // The same with the connection's tasks of the system database read
  // already (once per listing, not once per folder).
  int conflictCodeWith(uint64_t view_id, const QString& path, const QList<SessionInfo>& tasks) const;
  // Whether the installation's global filter bars `name` as a folder.
  bool isBlockedByGlobalFilter(const QString& name) const;

  ConnectionEntry connection_;
  uint64_t connectionId_ = 0;
  std::list<View> views_;
};
