// TreeWidget: the restore explorer's folder tree, the left-hand
// navigation. It shows the task's server folders as they were at the
// moment the timeline chose, from the computer's root down to the current
// folder: one column, one top-level item (the root, named after the
// computer of the registry's first connection). Folders of the current
// path that did not exist at that moment still show, in grey, and cannot
// be pressed; the explorer body then masks its table.
//
// Each item keeps, as its Qt::UserRole data, a QJsonObject: "exist" (bool:
// the folder existed at the moment), "node_id" and, on items built from a
// path's tree, "sync_id" (both decimal texts; "0" on the root). An item
// with children is loaded; an item without is listed on its first
// expansion. Paths are the folder names below the root joined by "/",
// without a leading "/"; the root's path is empty. A server's folder whose
// name would break that (empty, ".", "..", holding "/" or NUL) is not
// shown.
//
// The tree never calls the controller: it relays its requests into the hub
// (GlobalConnecter) and follows the hub's answers (a moment's tree of the
// current path rebuilds it, a path change moves the current item, a
// sub-folder answer fills an item). An answer for a path the tree does not
// hold is logged and raised once as "msg_fail_load_session"; the tree stays
// as it was.
//
// GUI thread only; the answers arrive as queued copies.
#pragma once

#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class BHManager;
class QMouseEvent;
class QPainter;

class TreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  // `registry` names the root (null: BHManager::getInstance()); it
  // outlives the tree. Relays the tree's six signals into the hub and
  // connects the hub's three answers.
  explicit TreeWidget(QWidget* parent = nullptr, BHManager* registry = nullptr);
  ~TreeWidget() override;

  // The path of `item` (null: the current item): the empty text for the
  // root or when there is neither.
  QString itemPath(const QTreeWidgetItem* item = nullptr) const;
  // The item whose itemPath is exactly `path`, walking the loaded items
  // from the root by the path's components (case-sensitive, the first
  // child of a name); null when none. "" is the root; a leading, doubled or
  // trailing "/", or a folder not loaded, finds nothing.
  QTreeWidgetItem* findItemByPath(const QString& path) const;

  // An item's stored facts (false and 0 when missing).
  static bool itemExists(const QTreeWidgetItem* item);
  static uint64_t itemNodeId(const QTreeWidgetItem* item);

 Q_SIGNALS:
  void sigRequestPathChange(QString path, uint64_t node_id);
  void sigRequestSubfolderList(QString path, uint64_t node_id);
  void sigRequestNoSuchDirectoryMask(QString text);
  void sigRequestUnmaskNoSuchDirectory();
  // The folder chain from the root to the current folder; always
  // from_table false.
  void sigUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table);
  void sigRaiseError(int error_code, QString err_message);

 private Q_SLOTS:
  void slotHandleDateTimeChangeResponse(ServerResponse resp);
  void slotHandlePathChangeResponse(ServerResponse resp);
  void slotHandleSubfolderListResponse(ServerResponse resp);
  void slotItemClicked(QTreeWidgetItem* current, int column);
  void slotItemExpanded(QTreeWidgetItem* item);

 protected:
  // Right presses do nothing; left presses off an item or on a folder that
  // did not exist do nothing; everything else as the tree view does.
  void mousePressEvent(QMouseEvent* event) override;
  // Nothing: a drag selects and moves nothing.
  void mouseMoveEvent(QMouseEvent* event) override;
  // A selected row gets the blue band under it.
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  // Appends the folders of `nodes` (file type folder) under `parent`, in
  // list order, skipping names `parent` already holds, so two answers for
  // one folder leave each sub-folder once. An empty list hides the
  // indicator of a parent without children.
  void addSubfolderItems(QTreeWidgetItem* parent, const std::vector<Larkspan::Node>& nodes);
  // The folders of `nodes` under `parent` as above, without resizing: a
  // path's tree (`from_tree`) marks folders by is_dir and gives each its
  // sync id; a listing marks them by file type.
  void appendFolderItems(QTreeWidgetItem* parent, const std::vector<Larkspan::Node>& nodes, bool from_tree);
  // A child of `parent` named `name`, or null.
  static QTreeWidgetItem* childNamed(const QTreeWidgetItem* parent, const QString& name);
  // From the root down to `item`: node and sync ids only.
  static std::vector<Larkspan::Node> collectNodeChain(const QTreeWidgetItem* item);
  bool rootHasExistingChild() const;
  // The root, when it stands alone or over folders that did not exist:
  // requests the "No data" mask and returns true.
  bool maskEmptyRoot(const QTreeWidgetItem* item);
  // `item` becomes the folder shown: the body's mask for a folder that
  // did not exist (or the "No data" one) or none, and the chain from the
  // root to it.
  void announceFolder(const QTreeWidgetItem* item);
  void scrollToItemHorizontally(const QTreeWidgetItem* item);
  // Logs and raises the answer for a path the tree does not hold.
  void reportUnknownPath(const QString& path);
  QString computerName() const;

  BHManager* const registry_;  // not owned; outlives the tree
};
