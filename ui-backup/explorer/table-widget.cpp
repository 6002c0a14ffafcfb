/*
 * Turns each listing that arrives through the hub into table rows, and turns presses on those rows
 * into signals. The shared state is nodes_: a row number is an index into it, so the selection,
 * the menu and the double click resolve rows through nodeAt(), and rows must stay in the answer's
 * order. Selection changes end in slotItemSelectionChanged(), which announces the operations now
 * possible. Entering a folder only emits signals; the rows change when the next answer comes.
 */
#include "ui-backup/explorer/table-widget.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <memory>

#include "component/ui-helpers.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/global-connecter.h"

namespace {

using explorer_look::Text;

constexpr int kFolderPicture = 62;
constexpr int kRemovedFolderPicture = 63;
constexpr int kTableStyle = 19;
constexpr int kScrollBarStyle = 21;
constexpr int kIconSide = 24;  // at 96 DPI
constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
constexpr char kMenuStyle[] =
    "QMenu { background: white; border: 1px solid #C8D2DC; }"
    "QMenu::item { color: #505A64; padding: 5px 20px; }"
    "QMenu::item:selected { background: #0086E5; color: white; }";

}  // namespace

TableWidget::TableWidget(QWidget* parent) : QTableWidget(parent) {
  // The columns must exist before the labels are set, as labels past the column count are dropped.
  setColumnCount(kColumnCount);
  setHorizontalHeaderLabels(
      {Text("col_file_name"), Text("col_file_size"), Text("col_file_type"), Text("col_time")});
  horizontalHeader()->hide();
  verticalHeader()->hide();

  UIResourceManager* look = UIResourceManager::getInstance();
  // Each factor is rounded by itself: a scale of 1.25 and a pixel ratio of 1.5 give 30 * 2 = 60.
  const int side = qRound(kIconSide * look->getScale()) * qRound(look->getDevicePixelRatio());
  setIconSize(QSize(side, side));

  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // In this mode a left press toggles its row and leaves the others alone. mousePressEvent()
  // relies on that: it clears the selection first where only the pressed row shall remain.
  setSelectionMode(QAbstractItemView::MultiSelection);
  setShowGrid(false);
  setContextMenuPolicy(Qt::CustomContextMenu);

  connect(this, &QTableWidget::cellDoubleClicked, this, &TableWidget::slotCellDoubleClicked);
  connect(this, &QTableWidget::customContextMenuRequested, this, &TableWidget::slotShowContextMenu);
  connect(this, &QTableWidget::itemSelectionChanged, this, &TableWidget::slotItemSelectionChanged);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &TableWidget::sigRequestPathChangeFromTable, hub, &GlobalConnecter::sigRequestPathChangeFromTable);
  connect(this, &TableWidget::sigUpdateNodeList, hub, &GlobalConnecter::sigUpdateNodeList);
  connect(hub, &GlobalConnecter::sigResponseFilterChange, this, &TableWidget::slotHandleResponse);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this, &TableWidget::slotHandleResponse);
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &TableWidget::slotHandleResponse);

  setStyleSheet(explorer_look::Style(kTableStyle) + explorer_look::Style(kScrollBarStyle));
}

QString TableWidget::sizeText(uint64_t bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  size_t unit = 0;
  // The second condition stops at the last unit: 2^51 bytes are divided four times and stay "2048
  // TB" instead of indexing past kUnits.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  return QString::number(bytes) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

QString TableWidget::iconExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // For "name." the start equals the length, which substr() accepts and answers with an empty
  // string.
  const std::string extension = dot == std::string::npos ? name : name.substr(dot + 1);
  return QString::fromUtf8(extension.data(), static_cast<int>(extension.size()));
}

void TableWidget::selectedNodes(std::vector<Larkspan::Node>* nodes) const {
  for (int row : selectedRowNumbers()) {
    if (const Larkspan::Node* node = nodeAt(row)) nodes->push_back(*node);
  }
}

QList<int> TableWidget::selectedRowNumbers() const {
  QList<int> rows;
  // One index comes back per fully selected row, so a row's four cells count once.
  for (const QModelIndex& index : selectionModel()->selectedRows(kNameColumn)) rows.append(index.row());
  return rows;
}

// The pointer leads into nodes_ and is valid only until the next answer replaces the vector.
const Larkspan::Node* TableWidget::nodeAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= nodes_.size()) return nullptr;
  return &nodes_[static_cast<size_t>(row)];
}

void TableWidget::slotHandleResponse(ServerResponse resp) {
  // From here until the rows are rebuilt, row numbers and nodes_ may disagree. Clearing the
  // selection runs slotItemSelectionChanged() in between, which finds no selected row and so looks
  // up no node.
  nodes_ = std::move(resp.node_list);
  // An empty selection is announced, so the body's operation buttons go
  // grey before the rows they acted on are gone.
  selectionModel()->clearSelection();
  // The rows are rebuilt without a repaint or a layout pass per cell.
  setUpdatesEnabled(false);
  // Going through zero rows deletes the old items, and is all an empty answer needs.
  setRowCount(0);
  if (!nodes_.empty()) {
    setRowCount(static_cast<int>(nodes_.size()));
    for (size_t i = 0; i < nodes_.size(); ++i) fillRow(static_cast<int>(i), nodes_[i]);
  }
  setUpdatesEnabled(true);
}

void TableWidget::fillRow(int row, const Larkspan::Node& node) {
  const QString name = QString::fromUtf8(node.name.data(), static_cast<int>(node.name.size()));
  auto* name_item = new QTableWidgetItem(iconOf(node), name);
  name_item->setToolTip(plainTextToolTip(name));
  // The id is kept as decimal text and parsed back on a double click, so the full unsigned 64-bit
  // range survives.
  name_item->setData(Qt::UserRole, QString::number(node.node_id));
  setItem(row, kNameColumn, name_item);

  QString size;
  if (node.is_dir) {
    // A removed entry, folder or file, keeps the empty size text.
    if (!node.is_removed) size = QStringLiteral("--");
  } else if (!node.is_removed) {
    size = sizeText(node.file_size);
  }
  setItem(row, kSizeColumn, new QTableWidgetItem(size));
  setItem(row, kTypeColumn, new QTableWidgetItem(Text(node.is_dir ? "type_folder" : "type_file")));
  // A folder the listing gives no time (0) shows none, not 1970's first
  // second.
  QString time_text;
  // Only folders are tested for 0; a file's time is always formatted, in local time.
  if (!node.is_dir || node.mtime != 0) {
    time_text = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(node.mtime)).toString(QString::fromLatin1(kTimeFormat));
  }
  setItem(row, kTimeColumn, new QTableWidgetItem(time_text));
}

QIcon TableWidget::iconOf(const Larkspan::Node& node) {
  QString key;
  if (node.is_dir) {
    // The slash keeps these keys apart from a file named "folder", whose key is "folder0".
    key = node.is_removed ? QStringLiteral("/folder1") : QStringLiteral("/folder0");
  } else {
    // "Report.PDF", when removed, gives "pdf1" and shares its icon with other removed PDF files.
    key = iconExtension(node.name).toLower() + (node.is_removed ? QLatin1Char('1') : QLatin1Char('0'));
  }
  auto found = icons_.constFind(key);
  if (found != icons_.constEnd()) return *found;
  UIResourceManager* look = UIResourceManager::getInstance();
  // The desktop theme's folder and file-type icons where it has them (a
  // file's by the MIME type of its extension), else our own.
  QIcon icon;
  if (node.is_dir) {
    icon = node.is_removed ? QIcon(look->getPixmap(kRemovedFolderPicture)) : look->getIcon(kFolderPicture);
  } else {
    const QPixmap pixmap = look->getFileIcon(QStringLiteral("file.") + iconExtension(node.name), node.is_removed);
    if (!pixmap.isNull()) icon = QIcon(pixmap);
  }
  // An empty icon is stored too, so a type without a picture is looked up only once.
  icons_.insert(key, icon);
  return icon;
}

void TableWidget::slotItemSelectionChanged() {
  // Restore needs just some selection, removed entries included; the other two need exactly one
  // file, and download one that is not removed.
  const bool restore = selectionModel()->hasSelection();
  bool browse_version = false;
  bool download = false;
  const QList<int> rows = selectedRowNumbers();
  if (rows.size() == 1) {
    const Larkspan::Node* node = nodeAt(rows.front());
    if (node != nullptr && !node->is_dir) {
      browse_version = true;
      download = !node->is_removed;
    }
  }
  Q_EMIT sigEnableOperationBtn(restore, browse_version, download);
}

void TableWidget::slotCellDoubleClicked(int row, int) {
  const QList<int> rows = selectedRowNumbers();
  if (rows.size() != 1) return;
  const Larkspan::Node* selected = nodeAt(rows.front());
  if (selected == nullptr || !selected->is_dir) return;
  // Copied so that the signal below does not depend on nodes_ staying unchanged.
  const Larkspan::Node folder = *selected;
  const QTableWidgetItem* cell = item(row, kNameColumn);
  if (cell == nullptr) return;
  const uint64_t node_id = cell->data(Qt::UserRole).toString().toULongLong();
  const QString name = cell->text();
  selectionModel()->clearSelection();
  Q_EMIT sigUpdateNodeList({folder}, true);
  Q_EMIT sigRequestPathChangeFromTable(name, node_id);
}

void TableWidget::slotShowContextMenu(QPoint pos) {
  // The position is in viewport coordinates, hence the mapping through viewport() when the menu
  // opens.
  if (itemAt(pos) == nullptr) return;
  bool one_file = false;
  bool removed = false;
  const QList<int> rows = selectedRowNumbers();
  if (rows.size() == 1) {
    const Larkspan::Node* node = nodeAt(rows.front());
    one_file = node != nullptr && !node->is_dir;
    removed = node != nullptr && node->is_removed;
  }
  // exec() returns once the menu has closed, so it can be freed here rather than pile up as a
  // child of the table.
  auto menu = std::make_unique<QMenu>(this);
  menu->setStyleSheet(explorer_look::Scaled(QString::fromLatin1(kMenuStyle)));
  if (one_file) {
    menu->addAction(Text("op_version_browse"), this, &TableWidget::sigRequestBrowseVersion);
    // Same rule as in slotItemSelectionChanged(); change both together, or menu and buttons will
    // disagree.
    if (!removed) menu->addAction(Text("op_download"), this, &TableWidget::sigRequestDownload);
  }
  menu->addAction(Text("op_restore"), this, &TableWidget::sigRequestRestore);
  menu->exec(viewport()->mapToGlobal(pos));
}

void TableWidget::mousePressEvent(QMouseEvent* event) {
  const Qt::KeyboardModifiers modifiers = QApplication::keyboardModifiers();
  const int pressed_row = rowAt(qRound(event->localPos().y()));
  if (event->button() == Qt::LeftButton) {
    // Read before any clearing, which would lose the anchor for Shift.
    const QList<int> rows = selectedRowNumbers();
    // The match is exact: Shift and Ctrl together fit neither test and act as a plain press.
    if (modifiers == Qt::ShiftModifier) {
      clearSelection();
      if (!rows.isEmpty()) {
        const int anchor = rows.back();
        // Below the last row the pressed row is -1, which itself selects
        // nothing: the rows from the first one to the anchor are chosen.
        const int first = std::max(std::min(anchor, pressed_row), 0);
        // With anchor 4, pressing row 2 selects 2 to 4, and pressing below the last row (-1)
        // selects 0 to 4.
        const int last = std::max(anchor, pressed_row);
        selectionModel()->select(QItemSelection(model()->index(first, 0), model()->index(last, kColumnCount - 1)),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The base class would toggle the pressed row and so deselect it again.
        return;
      }
    } else if (modifiers != Qt::ControlModifier) {
      clearSelection();
    }
  } else if (event->button() == Qt::RightButton) {
    // With either key held the selection stays, so the menu can act on several rows.
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
      clearSelection();
      if (pressed_row >= 0) {
        // The base class selects nothing on a right press in this mode, so the row is selected
        // here, before the menu reads the selection.
        selectionModel()->select(model()->index(pressed_row, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
    }
  }
  QTableWidget::mousePressEvent(event);
}
