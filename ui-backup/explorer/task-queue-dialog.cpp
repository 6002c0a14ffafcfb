#include "ui-backup/explorer/task-queue-dialog.h"

#include <QDateTime>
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

constexpr int kStyleHeader = 18;
constexpr int kStyleTable = 19;
constexpr int kStyleScrollBar = 21;
constexpr int kPixmapCancel = 26;  // bt_del.png

enum Column { kName = 0, kProgress = 1, kDateTime = 2, kOperation = 3, kColumns = 4 };
// Lengths at 96 DPI.
constexpr int kColumnWidths[kColumns] = {200, 220, 170, 150};
constexpr int kHeaderHeight = 30;
constexpr int kTableHeight = 400;
constexpr int kButtonGap = 5;
constexpr int kDialogWidth = 740;
constexpr int kDialogHeight = 500;

constexpr int kEnded = -1;
constexpr char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

using explorer_look::Px;
using explorer_look::Style;

QString LastComponent(const ustring& path) {
  const QStringList parts = QString::fromUtf8(path.c_str_utf8()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  return parts.isEmpty() ? QString() : parts.last();
}

// progress x 100 / total, truncated; 0 for a total of 0. A report past its
// total shows a full bar rather than a bar Qt would leave where it was.
int Percent(uint64_t progress, uint64_t total) {
  if (total == 0) return 0;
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
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();

  // The header above the table is a view of its own over the table's
  // model, so it stays put while the rows scroll.
  header_->setModel(table_->model());
  header_->setSectionResizeMode(QHeaderView::Fixed);
  for (int column = 0; column < kColumns; ++column) {
    header_->resizeSection(column, Px(kColumnWidths[column]));
    table_->horizontalHeader()->resizeSection(column, Px(kColumnWidths[column]));
    if (column != kOperation) table_->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
  }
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
  connect(this, &TaskQueueDialog::sigCancelTask, hub, &GlobalConnecter::sigDownloadAbort);
  connect(hub, &GlobalConnecter::sigStartWaitingTask, this, &TaskQueueDialog::slotHandleStartWaitingTask);
  connect(hub, &GlobalConnecter::sigAddNewTask, this, &TaskQueueDialog::slotHandleNewTask);
  connect(hub, &GlobalConnecter::sigUpdateProgress, this, &TaskQueueDialog::slotHandleUpdateProgress);
  connect(hub, &GlobalConnecter::sigTaskDone, this, &TaskQueueDialog::slotHandleTaskDone);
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

ProgressBar* TaskQueueDialog::progressBarOfRow(int row) const {
  return qobject_cast<ProgressBar*>(table_->cellWidget(row, kProgress));
}

void TaskQueueDialog::slotHandleNewTask(int task_id, VersionData version_data, bool waiting, int task_type) {
  table_->insertRow(0);
  for (int column = 0; column < kColumns; ++column) table_->setItem(0, column, new QTableWidgetItem());
  const QString name = LastComponent(version_data.path);
  QTableWidgetItem* name_item = table_->item(0, kName);
  name_item->setText(name);
  name_item->setToolTip(plainTextToolTip(name));
  name_item->setData(Qt::UserRole, task_id);
  table_->item(0, kOperation)->setData(Qt::UserRole, task_type);

  auto* cancel = new QuilIconButton(kPixmapCancel);
  cancel->setToolTip(UiStringTable::get(kTextCancel));
  cancel->setAccessibleName(UiStringTable::get(kTextCancel));
  connect(cancel, &QAbstractButton::clicked, cancel_mapper_, qOverload<>(&QSignalMapper::map));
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

void TaskQueueDialog::slotHandleStartWaitingTask(int task_id, bool is_fake_task) {
  if (is_fake_task) {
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

QString TaskQueueDialog::outcomeText(int return_code) {
  if (return_code >= 0) return UiStringTable::get(kTextCompleted);
  int reason = -1;
  switch (return_code) {
    case ERR_LOCAL_DISKFULL: reason = kTextDiskFull; break;
    case ERR_TIMEOUT: reason = kTextNetwork; break;
    case ERR_PROTO: reason = kTextProtocol; break;
    default: return UiStringTable::get(kTextFailed);
  }
  return UiStringTable::get(kTextFailed) + QStringLiteral(": ") + UiStringTable::get(reason);
}

void TaskQueueDialog::slotHandleTaskDone(int task_id, int return_code) {
  const int row = rowOfTask(task_id);
  if (row < 0) return;
  endRow(row, outcomeText(return_code), QDateTime::currentDateTime().toString(QLatin1String(kTimeFormat)));
}

void TaskQueueDialog::slotHandleCancelTask(int task_id) {
  const int row = rowOfTask(task_id);
  if (row < 0) return;
  endRow(row, UiStringTable::get(kTextCancel), QStringLiteral("--"));
  Q_EMIT sigCancelTask(task_id);
}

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
  table_->item(row, kName)->setData(Qt::UserRole, kEnded);
}

void TaskQueueDialog::slotClearBtnClicked() {
  for (int row = table_->rowCount() - 1; row >= 0; --row) {
    if (table_->item(row, kName)->data(Qt::UserRole).toInt() == kEnded) table_->removeRow(row);
  }
}

void TaskQueueDialog::clearAllTasks() {
  for (int row = table_->rowCount() - 1; row >= 0; --row) table_->removeRow(row);
}
