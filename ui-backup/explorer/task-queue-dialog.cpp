/*
 * Shows queued restores and downloads as table rows and moves each row from waiting through
 * running to ended as reports come in from the hub. Reports carry a task id, and the row is looked
 * up by the id stored in its name item, because row numbers shift whenever a row is inserted or
 * removed. Ending a row overwrites that id, so late reports find nothing to change. A restore's
 * outcome is parked by id until its end report merges it into the row, so the outcome has to
 * arrive first. Cancelling ends the row at once and then passes the request back to the hub.
 */
#include "ui-backup/explorer/task-queue-dialog.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalMapper>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/ui-helpers.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libui/ui-string-table.h"
#include "libui/view-helpers.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/explorer/progress-bar.h"
#include "ui-backup/global-connecter.h"

namespace {

// UI texts.
constexpr int kTextPreparing = 16;     // main_queue_preparing
constexpr int kTextDownload = 53;      // op_download
constexpr int kTextCancel = 64;        // btn_cancel
constexpr int kTextAppName = 100;      // app_name
constexpr int kTextFailed = 108;       // msg_fail
constexpr int kTextProgress = 132;     // main_queue_column_progress
constexpr int kTextDateTime = 193;     // op_date_time
constexpr int kTextCompleted = 235;    // msg_download_done
constexpr int kTextName = 236;         // col_file_name
constexpr int kTextRestore = 271;      // op_restore
constexpr int kTextOperation = 289;    // op_operation
constexpr int kTextClear = 305;        // op_clean
constexpr int kTextProtocol = 51;      // err_proto
constexpr int kTextNetwork = 75;       // err_network
constexpr int kTextDiskFull = 157;     // err_diskfull
constexpr int kTextNoSuchFolder = 148;  // msg_no_such_directory
constexpr int kTextFilesRestored = 312;   // restore_files_restored
constexpr int kTextFileRestored = 313;    // restore_file_restored
constexpr int kTextConflictCopies = 314;  // restore_conflict_copies
constexpr int kTextConflictCopy = 315;    // restore_conflict_copy
constexpr int kTextOpenFolder = 316;      // btn_open_folder
constexpr int kTextNoPermission = 317;    // err_local_no_permission
constexpr int kTextFilesUnchanged = 318;  // restore_files_unchanged
constexpr int kTextFileUnchanged = 319;   // restore_file_unchanged

constexpr int kStyleHeader = 18;
constexpr int kStyleTable = 19;
constexpr int kStyleScrollBar = 21;
constexpr int kPixmapCancel = 26;  // bt_del.png

// The enumerators are column indexes, and kColumns sizes the width array and bounds the loops. A
// new column needs its value placed before kColumns, a width and a header label.
enum Column { kName = 0, kProgress = 1, kDateTime = 2, kOperation = 3, kColumns = 4 };
// Lengths at 96 DPI.
constexpr int kColumnWidths[kColumns] = {200, 220, 170, 150};
constexpr int kHeaderHeight = 30;
constexpr int kTableHeight = 400;
constexpr int kButtonGap = 5;
// Equals the sum of the column widths: 200 + 220 + 170 + 150 = 740.
constexpr int kDialogWidth = 740;
// Header, table and gap take 30 + 400 + 5 = 435 of this, which leaves 65 for the button and the
// layout's margins.
constexpr int kDialogHeight = 500;

// Stored in place of the task id once a row has ended. The row lookups reject negative ids, so it
// can never match a report.
constexpr int kEnded = -1;
// On the name item of a restore row cancelled while it ran: its task id,
// until its outcome has come.
constexpr int kCancelledTaskRole = Qt::UserRole + 1;
constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

using explorer_look::Px;
using explorer_look::Style;

// Empty parts are skipped, so a trailing slash does no harm: "/a/b/" gives "b", while "/" and ""
// give an empty string.
QString LastComponent(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

QString LastComponent(const ustring& path) { return LastComponent(QString::fromUtf8(path.c_str_utf8())); }

// "%1 file ..." for one, "%1 files ..." for any other count.
QString Counted(int count, int singular, int plural) {
  return UiStringTable::get(count == 1 ? singular : plural).arg(count);
}

// progress x 100 / total, truncated; 0 for a total of 0. A report past its
// total shows a full bar rather than a bar Qt would leave where it was.
int Percent(uint64_t progress, uint64_t total) {
  if (total == 0) return 0;
  // The product is formed in double because progress * 100 could overflow 64 bits for very large
  // totals. 1999 of 2000 gives 99.95, which is cut to 99.
  const double percent = static_cast<double>(progress) * 100.0 / static_cast<double>(total);
  return static_cast<int>(std::min(percent, 100.0));
}

}  // namespace

TaskQueueDialog::TaskQueueDialog(QWidget* parent)
    : QDialog(parent),
      cancel_mapper_(new QSignalMapper(this)),
      table_(new QTableWidget(this)),
      header_(new QHeaderView(Qt::Horizontal, this)),
      clear_button_(new QuilButton(UiStringTable::get(kTextClear), QuilButton::kGrey)) {
  table_->setColumnCount(kColumns);
  table_->setHorizontalHeaderLabels({UiStringTable::get(kTextName), UiStringTable::get(kTextProgress),
                                     UiStringTable::get(kTextDateTime), UiStringTable::get(kTextOperation)});
  // The header items exist only because the labels were set just before; without them
  // horizontalHeaderItem would return null here.
  for (int column = 0; column < kColumns; ++column) {
    table_->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setShowGrid(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setWordWrap(false);
  table_->setItemDelegate(new CustomDelegate(table_));
  // The table's own header is hidden but still in force: its section sizes set the column widths.
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();

  // The header above the table is a view of its own over the table's
  // model, so it stays put while the rows scroll.
  header_->setModel(table_->model());
  header_->setSectionResizeMode(QHeaderView::Fixed);
  // Both headers get the same widths so that the visible titles line up with the cells below them.
  for (int column = 0; column < kColumns; ++column) {
    header_->resizeSection(column, Px(kColumnWidths[column]));
    table_->horizontalHeader()->resizeSection(column, Px(kColumnWidths[column]));
    if (column != kOperation) table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
  }
  // The last column takes whatever width is left, so it gives way when the vertical scroll bar
  // appears.
  table_->horizontalHeader()->setSectionResizeMode(kOperation, QHeaderView::Stretch);
  header_->setStyleSheet(Style(kStyleHeader));
  header_->setFixedHeight(Px(kHeaderHeight));

  table_->setStyleSheet(Style(kStyleTable));
  table_->verticalScrollBar()->setStyleSheet(Style(kStyleScrollBar));
  table_->setFixedHeight(Px(kTableHeight));

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(table_);
  layout->addSpacing(Px(kButtonGap));
  layout->addWidget(clear_button_);

  setWindowTitle(UiStringTable::get(kTextAppName));
  setFixedSize(Px(kDialogWidth), Px(kDialogHeight));
  setStyleSheet(QStringLiteral("background: white;"));

  connect(cancel_mapper_, &QSignalMapper::mappedInt, this, &TaskQueueDialog::slotHandleCancelTask);
  connect(clear_button_, &QPushButton::clicked, this, &TaskQueueDialog::slotClearBtnClicked);
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  // Signal to signal: a cancel goes straight on to the hub, with no slot in between.
  connect(this, &TaskQueueDialog::sigCancelTask, hub, &GlobalConnecter::sigDownloadAbort);
  connect(hub, &GlobalConnecter::sigStartWaitingTask, this, &TaskQueueDialog::slotHandleStartWaitingTask);
  connect(hub, &GlobalConnecter::sigAddNewTask, this, &TaskQueueDialog::slotHandleNewTask);
  connect(hub, &GlobalConnecter::sigUpdateProgress, this, &TaskQueueDialog::slotHandleUpdateProgress);
  connect(hub, &GlobalConnecter::sigTaskDone, this, &TaskQueueDialog::slotHandleTaskDone);
  connect(hub, &GlobalConnecter::sigRestoreOutcome, this, &TaskQueueDialog::slotHandleRestoreOutcome);
}

TaskQueueDialog::~TaskQueueDialog() = default;

QPushButton* TaskQueueDialog::clearButton() const { return clear_button_; }

int TaskQueueDialog::rowOfTask(int task_id) const {
  // Ended rows hold -1: no report, whatever its id, reaches them.
  if (task_id < 0) return -1;
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QTableWidgetItem* name = table_->item(row, kName);
    if (name != nullptr && name->data(Qt::UserRole).toInt() == task_id) return row;
  }
  return -1;
}

// A bar in the progress cell is what marks a row as running. Waiting and ended rows have none and
// give null, which the progress and cancel handlers rely on.
ProgressBar* TaskQueueDialog::progressBarOfRow(int row) const {
  return qobject_cast<ProgressBar*>(table_->cellWidget(row, kProgress));
}

void TaskQueueDialog::slotHandleNewTask(int task_id, VersionData version_data, bool waiting, int task_type) {
  table_->insertRow(0);
  // All four items are created up front because later steps use item() without a null check.
  for (int column = 0; column < kColumns; ++column) table_->setItem(0, column, new QTableWidgetItem());
  const QString name = LastComponent(version_data.path);
  QTableWidgetItem* name_item = table_->item(0, kName);
  name_item->setText(name);
  name_item->setToolTip(plainTextToolTip(name));
  name_item->setData(Qt::UserRole, task_id);
  // The type is kept on the row because the end report carries only an id and a code; endRow reads
  // it to choose the operation's name.
  table_->item(0, kOperation)->setData(Qt::UserRole, task_type);

  auto* cancel = new QuilIconButton(kPixmapCancel);
  cancel->setToolTip(UiStringTable::get(kTextCancel));
  cancel->setAccessibleName(UiStringTable::get(kTextCancel));
  connect(cancel, &QAbstractButton::clicked, cancel_mapper_, qOverload<>(&QSignalMapper::map));
  // The button is mapped to the task id, not to the row, so it still cancels the right task after
  // newer rows have pushed this one down.
  cancel_mapper_->setMapping(cancel, task_id);
  table_->setCellWidget(0, kOperation, cancel);

  if (waiting) {
    table_->item(0, kProgress)->setText(UiStringTable::get(kTextPreparing));
    table_->item(0, kOperation)->setText(QString());
  } else {
    auto* bar = new ProgressBar();
    bar->setValue(0);
    table_->setCellWidget(0, kProgress, bar);
  }
  table_->item(0, kDateTime)->setText(QString());
}

// A fake start skips the running state and ends the row as a success with code 0. Otherwise the
// waiting text gives way to an empty bar, and from then on progress reports take effect.
void TaskQueueDialog::slotHandleStartWaitingTask(int task_id, bool is_fake_task) {
  if (is_fake_task) {
    // Identical already: done at once.
    slotHandleTaskDone(task_id, 0);
    return;
  }
  const int row = rowOfTask(task_id);
  if (row < 0) return;
  auto* bar = new ProgressBar();
  bar->setValue(0);
  table_->setCellWidget(row, kProgress, bar);
  table_->item(row, kProgress)->setText(QString());
}

void TaskQueueDialog::slotHandleUpdateProgress(int task_id, uint64_t progress, uint64_t total) {
  const int row = rowOfTask(task_id);
  if (row < 0) return;
  ProgressBar* bar = progressBarOfRow(row);
  if (bar == nullptr) return;  // still waiting
  bar->setValue(Percent(progress, total));
}

QString TaskQueueDialog::reasonText(int return_code) {
  switch (return_code) {
    case ERR_LOCAL_DISKFULL: return UiStringTable::get(kTextDiskFull);
    case ERR_TIMEOUT: return UiStringTable::get(kTextNetwork);
    case ERR_PROTO: return UiStringTable::get(kTextProtocol);
    case ERR_NOENT: return UiStringTable::get(kTextNoSuchFolder);
    case ERR_PERMISS: return UiStringTable::get(kTextNoPermission);
    default: return QString();
  }
}

// Any value from 0 up counts as completed. An empty reason leaves the bare failure text, so no
// dangling colon is shown.
QString TaskQueueDialog::outcomeText(int return_code) {
  if (return_code >= 0) return UiStringTable::get(kTextCompleted);
  const QString reason = reasonText(return_code);
  if (reason.isEmpty()) return UiStringTable::get(kTextFailed);
  return UiStringTable::get(kTextFailed) + QStringLiteral(": ") + reason;
}

// Builds a head and then the counts. Cancelled wins over any code. For a folder with code 0, 3
// files restored, 1 conflict copy and 2 unchanged, the result is the completed text, ": ", and the
// three counts in that order, separated by commas.
QString TaskQueueDialog::restoreOutcomeText(int return_code, const RestoreOutcome& outcome) {
  QString head;
  if (outcome.cancelled) {
    head = UiStringTable::get(kTextCancel);
  } else if (return_code >= 0 || outcome.failed_path.isEmpty() || !outcome.is_folder) {
    // One file's row names the file already.
    head = return_code >= 0 ? outcomeText(return_code)
                            : outcomeText(outcome.failed_code != 0 ? outcome.failed_code : return_code);
  } else {
    // Which file of the folder failed, and why when the code says.
    head = UiStringTable::get(kTextFailed) + QStringLiteral(": ") + LastComponent(outcome.failed_path);
    // The failed file's own code is preferred; 0 means it has none, and the code of the whole task
    // is used instead.
    const QString reason = reasonText(outcome.failed_code != 0 ? outcome.failed_code : return_code);
    if (!reason.isEmpty()) head += QStringLiteral(": ") + reason;
  }
  QStringList counts;
  // A zero count of restored files appears only when a folder succeeded with nothing unchanged
  // either, so that the row still says something. With 0 restored and 5 unchanged, only the
  // unchanged count is shown; a failed or cancelled folder with 0 restored leaves this count out.
  if (outcome.is_folder &&
      (outcome.restored_files > 0 || (return_code >= 0 && outcome.unchanged_files == 0 && !outcome.cancelled))) {
    counts << Counted(outcome.restored_files, kTextFileRestored, kTextFilesRestored);
  }
  if (outcome.conflict_copies > 0) counts << Counted(outcome.conflict_copies, kTextConflictCopy, kTextConflictCopies);
  if (outcome.is_folder && outcome.unchanged_files > 0) {
    counts << Counted(outcome.unchanged_files, kTextFileUnchanged, kTextFilesUnchanged);
  }
  if (counts.isEmpty()) return head;
  return head + QStringLiteral(": ") + counts.join(QStringLiteral(", "));
}

int TaskQueueDialog::rowOfCancelledTask(int task_id) const {
  if (task_id < 0) return -1;
  for (int row = 0; row < table_->rowCount(); ++row) {
    const QTableWidgetItem* name = table_->item(row, kName);
    const QVariant cancelled = name != nullptr ? name->data(kCancelledTaskRole) : QVariant();
    // The validity test matters because an unset value converts to 0, so task id 0 would otherwise
    // match rows that carry no mark.
    if (cancelled.isValid() && cancelled.toInt() == task_id) return row;
  }
  return -1;
}

// Finds the button by its object name, which must stay the same as the one set in
// addOpenFolderButton. A pending row's cell holds the cancel button instead.
QPushButton* TaskQueueDialog::openFolderButton(int row) const {
  QWidget* cell = table_->cellWidget(row, kOperation);
  return cell != nullptr ? cell->findChild<QPushButton*>(QStringLiteral("open_folder")) : nullptr;
}

// Handles two cases: a pending row has its outcome stored until slotHandleTaskDone collects it,
// while a row already ended by a cancel is updated directly. For any other id the outcome is
// dropped.
void TaskQueueDialog::slotHandleRestoreOutcome(int task_id, RestoreOutcome outcome) {
  if (rowOfTask(task_id) >= 0) {
    outcomes_.insert(task_id, outcome);
    return;
  }
  // A restore cancelled while it ran: its row says how far it got.
  const int row = rowOfCancelledTask(task_id);
  if (row < 0) return;
  // The mark is removed first, so a second outcome for the same task no longer finds this row.
  table_->item(row, kName)->setData(kCancelledTaskRole, QVariant());
  // When the outcome is flagged as cancelled the code has no influence: the head is the cancel
  // text, and the zero count is ruled out as well.
  const QString text = restoreOutcomeText(-1, outcome);
  table_->item(row, kProgress)->setText(text);
  table_->item(row, kProgress)->setToolTip(plainTextToolTip(text));
  addOpenFolderButton(row, outcome.folder);
}

// Call this after endRow, which removes the widget in the operation cell and would take the button
// with it. An empty folder adds no button and leaves the plain operation text.
void TaskQueueDialog::addOpenFolderButton(int row, const QString& folder) {
  if (folder.isEmpty()) return;
  // Over the cell's "Restore", which shows through the bare container.
  auto* cell = new QWidget();
  auto* layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, Px(kButtonGap), 0);
  // The stretch pushes the button to the right edge, which keeps the text at the left of the cell
  // readable.
  layout->addStretch(1);
  auto* open = new QPushButton(UiStringTable::get(kTextOpenFolder), cell);
  open->setObjectName(QStringLiteral("open_folder"));
  open->setFlat(true);
  open->setCursor(Qt::PointingHandCursor);
  open->setFocusPolicy(Qt::NoFocus);
  open->setStyleSheet(QStringLiteral("QPushButton { color: #0086E6; border: none; background: transparent; }"
                                     "QPushButton:hover { text-decoration: underline; }"));
  open->setToolTip(plainTextToolTip(folder));
  layout->addWidget(open);
  // The folder is captured by value because the click comes long after this call has returned.
  connect(open, &QPushButton::clicked, this,
          [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
  table_->setCellWidget(row, kOperation, cell);
}

void TaskQueueDialog::slotHandleTaskDone(int task_id, int return_code) {
  const int row = rowOfTask(task_id);
  const auto outcome = outcomes_.find(task_id);
  if (row < 0) {
    // The row may have been cancelled after its outcome was stored. Dropping the entry here keeps
    // it from lingering in the map.
    if (outcome != outcomes_.end()) outcomes_.erase(outcome);
    return;
  }
  // This is the moment the dialog handles the report, in local time.
  const QString time_text = QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat));
  if (outcome == outcomes_.end()) {
    endRow(row, outcomeText(return_code), time_text);
    return;
  }
  // Copied before the erase, which invalidates the iterator; both calls below still need the data.
  const RestoreOutcome o = outcome.value();
  outcomes_.erase(outcome);
  endRow(row, restoreOutcomeText(return_code, o), time_text);
  addOpenFolderButton(row, o.folder);
}

void TaskQueueDialog::slotHandleCancelTask(int task_id) {
  const int row = rowOfTask(task_id);
  if (row < 0) return;
  // A restore under way reports how far it got once it has stopped.
  const bool running_restore =
      table_->item(row, kOperation)->data(Qt::UserRole).toInt() != 0 && progressBarOfRow(row) != nullptr;
  // Whether a restore was running had to be worked out before this call, since endRow removes the
  // bar that the test looks for.
  endRow(row, UiStringTable::get(kTextCancel), QStringLiteral("--"));
  // A restore cancelled while waiting has no bar and gets no mark, so an outcome for it changes
  // nothing.
  if (running_restore) table_->item(row, kName)->setData(kCancelledTaskRole, task_id);
  // Sent last, when the row has already ended, so whatever the queue reports in reply cannot
  // overwrite the cancel text through the pending lookup.
  Q_EMIT sigCancelTask(task_id);
}

// The common exit for completed, failed and cancelled rows. The row must exist, as its items are
// used unchecked.
void TaskQueueDialog::endRow(int row, const QString& outcome, const QString& time_text) {
  // The cancel button may be the sender of this very call: the table
  // deletes replaced cell widgets later, not now.
  table_->removeCellWidget(row, kProgress);
  table_->removeCellWidget(row, kOperation);
  table_->item(row, kProgress)->setText(outcome);
  // A reason may not fit the column.
  table_->item(row, kProgress)->setToolTip(plainTextToolTip(outcome));
  table_->item(row, kDateTime)->setText(time_text);
  const int task_type = table_->item(row, kOperation)->data(Qt::UserRole).toInt();
  table_->item(row, kOperation)->setText(UiStringTable::get(task_type != 0 ? kTextRestore : kTextDownload));
  // From here on rowOfTask no longer finds the row, and Clear may remove it.
  table_->item(row, kName)->setData(Qt::UserRole, kEnded);
}

void TaskQueueDialog::slotClearBtnClicked() {
  // Goes from the bottom up because a removal shifts the rows below it. Going down with rows 1 and
  // 2 ended, removing 1 would turn 2 into 1 and the loop would skip it.
  for (int row = table_->rowCount() - 1; row >= 0; --row) {
    if (table_->item(row, kName)->data(Qt::UserRole).toInt() == kEnded) table_->removeRow(row);
  }
}

// Pending rows go too, but no cancel is sent for them. Their later reports find no row and are
// ignored.
void TaskQueueDialog::clearAllTasks() {
  for (int row = table_->rowCount() - 1; row >= 0; --row) table_->removeRow(row);
  // Stored outcomes belong to rows that are now gone, so they are dropped with them.
  outcomes_.clear();
}
