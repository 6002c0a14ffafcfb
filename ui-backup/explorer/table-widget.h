// TableWidget: the restore explorer's file table. It shows one page of the
// current server folder as the controller listed it at the chosen moment
// (name with icon, size, type, modification time), lets the user select
// entries with the explorer's own rules for Shift, Ctrl and the right
// button, opens the context menu of the operations, and enters a folder
// on a double click.
//
// It is filled only from the controller's answers, which reach it through
// the hub (sigResponsePathChange, sigResponseDateTimeChangeForExplorer,
// sigResponseFilterChange): every answer rebuilds all rows, row i showing
// the answer's node i in the answer's order; the table never sorts. A
// folder double-clicked goes out through the hub (sigUpdateNodeList, then
// sigRequestPathChangeFromTable); the menu's operations go to the explorer
// body through the table's own signals, and the body collects the
// selection with selectedNodes(). The body puts its own sortable header
// above the table; the table's headers are hidden.
//
// Server names are shown as text: the cell is plain text, the tool tip is
// made to show the name as it is even when it looks like markup.
//
// GUI thread only; the answers arrive as queued copies.
#pragma once

#include <QHash>
#include <QIcon>
#include <QPoint>
#include <QString>
#include <QTableWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class QMenu;
class QMouseEvent;

class TableWidget : public QTableWidget {
  Q_OBJECT

 public:
  enum Column { kNameColumn = 0, kSizeColumn = 1, kTypeColumn = 2, kTimeColumn = 3, kColumnCount = 4 };

  explicit TableWidget(QWidget* parent = nullptr);

  // Appends to `*nodes` the node of every selected row, in the order of the
  // selection model's selected rows.
  void selectedNodes(std::vector<Larkspan::Node>* nodes) const;
  // The nodes of the rows shown, row i first at i.
  const std::vector<Larkspan::Node>& shownNodes() const { return nodes_; }

  // "0 B", "1023 B", "1 KB", "1023 KB", "1048576 TB": the size divided by
  // 1024 (remainder dropped) while it is at least 1024 and a larger unit
  // of B, KB, MB, GB and TB is left.
  static QString sizeText(uint64_t bytes);
  // The extension a file's icon is looked up by: the text after the last
  // "." of `name` (UTF-8), the whole name without one ("" for "name.").
  static QString iconExtension(const std::string& name);

 Q_SIGNALS:
  // Relayed to the hub: the one folder the user entered, from_table true.
  void sigUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table);
  // Relayed to the hub: enter the child `folder` of the shown folder.
  void sigRequestPathChangeFromTable(QString folder, uint64_t node_id);
  // The context menu's entries, for the body's handlers.
  void sigRequestBrowseVersion();
  void sigRequestDownload();
  void sigRequestRestore();
  // Which operations the selection allows.
  void sigEnableOperationBtn(bool restore, bool browse_version, bool download);

 protected:
  // The selection rules: a left press selects the pressed row alone, with
  // Ctrl toggles it, with Shift selects from the last selected row to it;
  // a right press without Shift or Ctrl selects the row under the pointer
  // alone (none below the last row).
  void mousePressEvent(QMouseEvent* event) override;

 private Q_SLOTS:
  void slotHandleResponse(ServerResponse resp);
  void slotItemSelectionChanged();
  void slotCellDoubleClicked(int row, int column);
  void slotShowContextMenu(QPoint pos);

 private:
  // The rows of the selection model's selected rows, in its order.
  QList<int> selectedRowNumbers() const;
  // The node of `row`, or null for a row without one.
  const Larkspan::Node* nodeAt(int row) const;
  void fillRow(int row, const Larkspan::Node& node);
  QIcon iconOf(const Larkspan::Node& node);

  std::vector<Larkspan::Node> nodes_;  // row i shows nodes_[i]
  // File-type icons by lower-case extension and removed look ('1' or '0'
  // last), and the two folder icons: a page of 1000 rows asks for few.
  QHash<QString, QIcon> icons_;
};
