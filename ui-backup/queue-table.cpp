/*
 * Shows current transfers and recent file events as rows of one table, under a second one-row
 * table that serves as its header. Each updateActivities call empties the rows, then adds
 * transfers before events, because the event step reads what the transfer step left: the row count
 * for the cap and shownPaths_ for paths to skip. Both steps fill their cells through fillRow.
 * Lengths and style sheets are scaled when the widget is built, not on later updates. An event
 * filter turns Tab and Backtab into focus moves instead of cell moves.
 */
#include "ui-backup/queue-table.h"

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "component/ui-helpers.h"
#include "component/ui-resource-manager.h"
#include "gui-data/session-info.h"
#include "libui/bh-manager.h"
#include "libui/ui-string-table.h"

namespace {

// The overall status while transfers show (SystemStatusCache).
constexpr int kStatusBackingUp = 4;
constexpr int kStateCompleted = 0;
constexpr int kStateWaiting = 1;

// Lengths at 96 DPI.
constexpr int kPathColumnWidth = 300;
constexpr int kStatusColumnWidth = 120;
constexpr int kRowHeight = 28;
constexpr int kHeaderHeight = 30;
constexpr int kFrameMargin = 1;
// The registry's thin scroll bar.
constexpr int kThinScrollBarStyle = 21;

constexpr char kTransferColour[] = "#0086E5";
constexpr char kCompletedColour[] = "#1CA600";
constexpr char kLockedColour[] = "#FA4B4B";

QString UiText(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

// The cast drops the fraction: 30 at a scale of 1.25 is 37.5 and gives 37.
int Px(int length) { return static_cast<int>(length * UIResourceManager::getInstance()->getScale()); }
QString Scaled(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

// What the header and the rows share: no scrolling sideways, no headers,
// selection, editing or grid, the column widths and the row height.
void SetUpTable(QTableWidget* table) {
  table->setContentsMargins(0, 0, 0, 0);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->horizontalScrollBar()->setEnabled(false);
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* columns = table->horizontalHeader();
  // The first two columns keep their width and the third takes what is left, so the columns of
  // both tables start at the same places.
  columns->setSectionResizeMode(0, QHeaderView::Fixed);
  columns->setSectionResizeMode(1, QHeaderView::Fixed);
  columns->setSectionResizeMode(2, QHeaderView::Stretch);
  table->setColumnWidth(0, Px(kPathColumnWidth));
  table->setColumnWidth(1, Px(kStatusColumnWidth));
  table->verticalHeader()->setDefaultSectionSize(Px(kRowHeight));
  table->setShowGrid(false);
}

}  // namespace

QueueTable::QueueTable(QWidget* parent, StatusSources sources)
    : QWidget(parent),
      sources_(std::move(sources)),
      layout_(new QVBoxLayout(this)),
      headerTable_(new QTableWidget(1, 3, this)),
      table_(new QTableWidget(0, 3, this)) {
  SetUpTable(headerTable_);
  headerTable_->setFocusPolicy(Qt::NoFocus);
  headerTable_->setStyleSheet(
      Scaled(QStringLiteral("QTableWidget { \n\tbackground-color: #8FB3CC; \n\tcolor: #FFFFFF; \n\tpadding: 0px; "
                            "\n\tmargin: 0px; \n\tborder: none; \n} \n")));
  headerTable_->setItem(0, 0, new QTableWidgetItem(UiText("main_queue_column_file")));
  headerTable_->setItem(0, 1, new QTableWidgetItem(UiText("main_queue_column_status")));
  headerTable_->setItem(0, 2, new QTableWidgetItem(UiText("main_queue_column_progress")));
  headerTable_->setFixedHeight(Px(kHeaderHeight));

  SetUpTable(table_);
  // A long path keeps its end, where the file's name is.
  table_->setTextElideMode(Qt::ElideLeft);
  table_->setWordWrap(false);
  // The view would use Tab to step between cells; the filter sees the key first.
  table_->installEventFilter(this);
  table_->setStyleSheet(Scaled(
      QStringLiteral("QTableWidget { \n\toutline: none; \n\tbackground-color: white; \n\tcolor: #505A64; \n\tpadding: "
                     "0px; \n\tmargin: 0px; \n\tborder: none; \n} \nQTableWidget::item { \n\tborder-bottom: 1px solid "
                     "#EBF0F5; \n} \n")));
  table_->verticalScrollBar()->setStyleSheet(
      Scaled(UIResourceManager::getInstance()->getStyleSheet(kThinScrollBarStyle)));

  // Leaves room around the tables for the border set below, which they would otherwise cover.
  const int margin = Px(kFrameMargin);
  layout_->setContentsMargins(margin, margin, margin, margin);
  layout_->setSpacing(0);
  layout_->addWidget(headerTable_);
  layout_->addWidget(table_);

  setObjectName(QStringLiteral("QUEUETABLEWIDGET"));
  // A plain QWidget draws its style sheet's border only with a styled
  // background.
  setAttribute(Qt::WA_StyledBackground, true);
  // The id selector keeps the border off the child widgets, which a bare QWidget rule would also
  // match.
  setStyleSheet(Scaled(QStringLiteral("QWidget#QUEUETABLEWIDGET { border: 1px solid #8FB3CC; }")));
  installEventFilter(this);
}

QueueTable::~QueueTable() = default;

void QueueTable::updateActivities(const QVector<FileEventItem>& events) {
  shownPaths_.clear();
  // One repaint for the whole rebuild rather than one per row.
  table_->setUpdatesEnabled(false);
  // Also deletes the items of the old rows, which the table owns.
  table_->setRowCount(0);
  addTransferRows();
  addEventRows(events);
  table_->setUpdatesEnabled(true);
  table_->update();
}

QString QueueTable::progressText(uint64_t total_bytes, double percent) {
  // Only an exact zero is empty: 0.004 gives "0.00% of ..." and a NaN gives "nan% of ...".
  if (percent == 0.0) return QString();
  return QString::number(percent, 'f', 2) + QStringLiteral("% of ") + formatByteSize(static_cast<double>(total_bytes));
}

void QueueTable::addTransferRows() {
  const WorkerInfoMap transfers = sources_.transfers();
  // On this return shownPaths_ is still empty, so an event for a file in transfer does get a row.
  if (sources_.status->getStatus() != kStatusBackingUp || transfers.empty()) return;
  // Each row goes in at the top while the map is walked from its end, so
  // the rows read in ascending key order.
  for (auto it = transfers.rbegin(); it != transfers.rend(); ++it) {
    const auto& [key, info] = *it;
    SessionInfo task;
    // A task the registry does not know leaves its folder empty: the row
    // shows the relative path alone.
    (void)sources_.registry->getSessionInfo(key.first, &task);
    // Joined without a separator, so key.second has to bring its own: "/home/u/three" and "/a.txt"
    // give "/home/u/three/a.txt". addEventRows compares this text exactly with item.path, so a
    // difference in separators or case would list the file twice.
    const QString path =
        QDir::toNativeSeparators(QString::fromUtf8((task.sync_folder.str() + key.second).c_str()));
    shownPaths_.append(path);
    table_->insertRow(0);
    // A NaN compares unequal to 0.0: it counts as under way.
    const bool started = !(info.progress == 0.0);
    fillRow(0, path, UiText(started ? "main_queue_uploading" : "main_queue_preparing"), kTransferColour,
            progressText(info.total_bytes, info.progress));
  }
}

void QueueTable::addEventRows(const QVector<FileEventItem>& events) {
  for (const FileEventItem& item : events) {
    // Checked before each item, so 48 transfers leave room for two and 50 or more for none. A
    // locked item past the cap is left out too, although it would go on top.
    if (table_->rowCount() >= kMaxRows) return;
    if (shownPaths_.lastIndexOf(item.path) >= 0) continue;
    const bool locked = item.state != kStateCompleted && item.state != kStateWaiting;
    // With transfer T in place, locked A, locked B and waiting W give A T, then B A T, then B A T
    // W.
    const int row = locked ? 0 : table_->rowCount();
    shownPaths_.append(item.path);
    table_->insertRow(row);
    if (item.state == kStateWaiting) {
      fillRow(row, item.path, UiText("main_queue_waiting"), nullptr, QStringLiteral("--"));
    } else if (item.state == kStateCompleted) {
      fillRow(row, item.path, UiText("main_queue_completed"), kCompletedColour, QStringLiteral("--"));
    } else {
      fillRow(row, item.path, UiText("main_queue_locking"), kLockedColour, QStringLiteral("--"));
    }
  }
}

void QueueTable::fillRow(int row, const QString& path, const QString& status, const char* colour,
                         const QString& progress) {
  auto* path_item = new QTableWidgetItem(path);
  // The cell may cut off the path's start, so the tip carries all of it, with a name that reads as
  // markup shown literally.
  path_item->setToolTip(plainTextToolTip(path));
  table_->setItem(row, 0, path_item);
  auto* status_item = new QTableWidgetItem(status);
  // A null colour leaves the role unset, and the text keeps the table's own colour.
  if (colour != nullptr) status_item->setData(Qt::ForegroundRole, QBrush(QColor(QString::fromLatin1(colour))));
  table_->setItem(row, 1, status_item);
  table_->setItem(row, 2, new QTableWidgetItem(progress));
}

bool QueueTable::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this && watched != table_) return false;
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
  // Moves on from whichever widget of the window has the focus: out of the table, or from the
  // frame into it.
  focusNextPrevChild(key == Qt::Key_Tab);
  if (table_->hasFocus()) {
    if (QTableWidgetItem* current = table_->currentItem()) {
      // Set anew, so that the view scrolls to it and draws its focus.
      table_->setCurrentItem(nullptr);
      table_->setCurrentItem(current);
    } else {
      table_->setCurrentCell(0, table_->currentColumn());
    }
  }
  // The key is consumed even when the focus did not move, so the view never steps from cell to
  // cell.
  return true;
}
