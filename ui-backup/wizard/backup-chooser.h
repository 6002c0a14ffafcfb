// BackupChooser: the widget in which the user picks what to back up and
// where to. Above, a tree of this computer's folders with check boxes (the
// backup source); below, the destination on the NAS in one line with a
// Select button. The wizard's folder page and the folder settings page each
// embed one.
//
// The tree. Its top level is the roots of lib/platform/local-roots.h: "/"
// (the system root: blocked, code 4, never checkable), the user's home
// folder and the extra roots of the platform's list. Folders are listed
// lazily, one folder at each expansion, folders only (hidden ones included;
// links, FIFOs and devices never). Left out: system folders
// (platform::IsInSystemFolder: never the home or what lies in it), the
// reserved names ".QuillmarWorkingDirectory", "System Volume Information",
// "#recycle" and "$Recycle.Bin" in any letter case, folders that may not be
// backed up (IsValidSyncFolder: RAM disks, optical volumes, links, special
// files) and the program's own data (IsPrivateDirectory). A root that may
// not be backed up is listed and opens, but cannot be checked. A folder
// that cannot be listed shows no children. Paths are real, absolute,
// "/"-separated paths (toNativePath) without a trailing "/"; "/" is "/".
//
// Chosen folders: the top-most checked folders, each once. Checking a
// folder chooses it and drops its chosen descendants; unchecking a folder
// below a chosen one keeps the chosen folder (partially checked: every
// listed item carries a hidden placeholder child, first among its children,
// that keeps the item's own state) and makes the unchecked folder one of
// its exclusions (getExcludedSubPaths). Opening a folder again adds the
// folders made since with the placeholder's state (inside a chosen folder
// they are chosen with it). A folder that is no longer there when it is
// checked is not chosen and leaves the tree.
//
// The destination: a shared folder and a sub path, built by
// setServerSyncPath with the defaults ("home" becomes home/Backup) and the
// computer name as the last component; shown as makeServerPath gives it,
// elided in the middle to the width there is. The Select button (the
// wizard's only) fetches the usable shared folders again and lets the user
// pick a folder and the computer name in the server folder tree dialog.
//
// Log component "wizard_debug". GUI thread only.
#pragma once

#include <QAbstractItemView>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <list>
#include <set>

#include "component/treedialog/remote-tree-helper.h"
#include "gui-data/connection-entry.h"
#include "libui/protocol-ui.h"

class FileSystemTreeWidgetItem;
class QLabel;
class QResizeEvent;
class QTreeWidgetItem;
class QuilButton;
class QuilFolderChooser;
class QuilTreeWidget;

// What the Select button needs of the page that holds the chooser as its
// parent widget: the wizard's folder page rebuilds its candidate tasks from
// the shared folders fetched again, before the server folder dialog opens.
class BackupChooserHost {
 public:
  virtual void buildDefaultSessions(const std::list<View>& views) = 0;

 protected:
  ~BackupChooserHost() = default;
};

class BackupChooser : public QWidget {
  Q_OBJECT

 public:
  // The blocked code of the system root.
  static constexpr int kBlockedSystemRoot = 4;

  // Builds the widgets, fills the tree with the roots and resets the
  // selection (the tree opens at the user's home folder).
  explicit BackupChooser(QWidget* parent);

  // computer name := the entry's computer_name; the connection := the
  // entry; the server sync info := (server_name, conn_id, `views`). The
  // destination does not change.
  void setConnection(const ConnectionEntry& entry, const std::list<View>& views);

  // Sets the destination from a server path (share, then the sub path, no
  // leading "/"), adding the defaults: "home" alone becomes home/Backup, and
  // "/" and the computer name are appended (home -> home/Backup/PC1, shown
  // /home/Larkspan/Backup/PC1; photo -> photo/PC1). The empty path shows
  // "backup_chooser_no_folder_selected" in red. Emits
  // sigUpdateServerSyncInfo in every case.
  void setServerSyncPath(const QString& server_path);
  // Shows an existing destination as it is: no default folder, no computer
  // name, no signal.
  void setRemotePath(const QString& server_path);
  // The shared folder followed by the sub path ("" when none is set).
  QString getServerSyncPath() const { return sharedFolder_ + subPath_; }
  // The destination as the label shows it before eliding.
  const QString& displayText() const { return displayText_; }
  // Re-fits the destination into its label: the chooser's width less the
  // title's and 48 pixels (and the Select button's and 8 more while it is
  // shown), elided in the middle. Also run at every resize.
  void updateDestinationLabel();
  void setSelectButtonHidden(bool hidden);

  // Makes the first root current and scrolls to the top.
  void selectFirstItem();
  // Unchecks everything (the chosen folders become empty), collapses the
  // tree and opens it at the user's home folder.
  void resetSelection();
  // Open the tree down to `path` (a local folder) and check or uncheck its
  // item; checkPath also makes a blocked item checkable, so that a stored
  // backup folder shows as chosen. When the folder cannot be reached (gone,
  // not a folder any more, or on no root) nothing is checked or unchecked
  // and the result is false.
  bool checkPath(const QString& path);
  bool uncheckPath(const QString& path);
  // The excluded sub-folders of the chosen folder `folder`: each listed,
  // unchecked folder below it whose ancestors up to `folder` are checked or
  // partially checked, relative to `folder`, beginning with "/"
  // (/data with /data/tmp unchecked gives /tmp; so does the root /). Empty
  // when the folder cannot be reached.
  void getExcludedSubPaths(const QString& folder, QStringList* excluded);

  // The top-most checked folders, in the order they were chosen.
  const QStringList& chosenFolders() const { return chosenFolders_; }
  // The last component of every destination the chooser builds.
  const QString& computerName() const { return computerName_; }

  // Chains the tab order from `before` through the description, the tree,
  // the destination title, the destination and the Select button, which
  // it returns in `*last`.
  void setTabOrderFrom(QWidget* before, QWidget** last);

  QuilTreeWidget* tree() const { return tree_; }
  QLabel* destinationLabel() const { return destinationLabel_; }
  QuilButton* selectButton() const { return selectButton_; }

 Q_SIGNALS:
  // At the end of every setServerSyncPath.
  void sigUpdateServerSyncInfo();

 public Q_SLOTS:
  // The name the server folder dialog reports. Taken only as one clean
  // path component (not empty, no "/" or "\", no control character, not
  // "." or "..", no blank at either end); otherwise the old name stays and
  // a WARNING is logged.
  void slotUpdatePCName(const QString& name);
  // The folder the server folder dialog reports: setServerSyncPath.
  void slotUpdateServerSyncInfo(const QString& server_sync_path, const QString& remote_path, uint64_t node_id);

 private Q_SLOTS:
  void slotLocalItemExpanded(QTreeWidgetItem* item);
  void slotSelectionChange();
  void slotUpdateFakeNode(QTreeWidgetItem* item, int column);
  void slotServerPathClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The item of `path`, reached by opening the tree from the root that
  // holds it, scrolled to with `hint`; null when some part of the way
  // cannot be found (the walk's last item is then current).
  FileSystemTreeWidgetItem* expandToPath(const QString& path, QAbstractItemView::ScrollHint hint);
  // The root item whose path holds `path` most closely; null for none.
  FileSystemTreeWidgetItem* rootItemOf(const QString& path) const;
  // The child of `item` (placeholder left out) whose text is `name`.
  static FileSystemTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& name);
  // Lists `item`'s folder into it (the body of slotLocalItemExpanded).
  void listChildren(FileSystemTreeWidgetItem* item);
  // The walk of checkPath and uncheckPath: the item of an existing folder.
  FileSystemTreeWidgetItem* reachExistingFolder(const QString& path);
  // Drops the item of `path` from the tree when its folder is gone.
  void dropVanishedItem(const QString& path);

  // Server sync info and the destination.
  ConnectionEntry connection_;
  ServerSyncInfo serverSyncInfo_;
  QString computerName_;
  QString sharedFolder_;
  QString subPath_;  // "" or beginning with "/"
  QString displayText_;
  QStringList chosenFolders_;      // in the order chosen
  std::set<QString> chosenIndex_;  // the same folders, sorted: who holds whom

  QLabel* descriptionLabel_;        // child
  QuilTreeWidget* tree_;            // in the folder block
  QuilFolderChooser* folderBlock_;  // child
  QLabel* destinationTitleLabel_;   // child
  QLabel* destinationLabel_;        // child
  QuilButton* selectButton_;        // child
};
