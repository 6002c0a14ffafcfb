#include "ui-backup/wizard/summarize-table.h"

#include <algorithm>

#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"
#include "ui-backup/expanded-header.h"

namespace {

constexpr int kRowHeight = 28;
constexpr int kMarginColumn = 28;
constexpr int kLabelColumn = 156;

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

const char kTableStyle[] =
    "QTableWidget { outline: none; background-color: white; color: #505A64; padding: 0px; margin: 0px;"
    " border: none; border-top: 1px solid #EBF0F5; }\n"
    "QTableWidget::item { border-bottom: 1px solid #EBF0F5; }\n"
    "QTableWidget::item:selected { color: #505A64; background-color: #FFFFFF; }\n";

QTableWidget* MakeTable(int rows, int columns, QWidget* parent) {
  auto* table = new QTableWidget(rows, columns, parent);
  table->setContentsMargins(0, 0, 0, 0);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->verticalScrollBar()->setEnabled(false);
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(Scaled(kRowHeight));
  table->verticalHeader()->setMinimumSectionSize(1);
  table->horizontalHeader()->setMinimumSectionSize(1);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
  table->setColumnWidth(0, Scaled(kMarginColumn));
  table->setStyleSheet(UIResourceManager::getInstance()->scaleStyleSheet(QString::fromLatin1(kTableStyle)));
  return table;
}

ExpandedHeader* MakeHeader(const QString& text, QWidget* parent) {
  auto* header = new ExpandedHeader(parent);
  header->setText(text);
  header->setAccessibleName(text);
  header->setFocusPolicy(Qt::StrongFocus);
  header->setExpanded(true);
  return header;
}

}  // namespace

SummarizeTable::SummarizeTable(QWidget* parent)
    : QWidget(parent),
      destination_header_(MakeHeader(Text("wizard_summary_table_remote_title"), this)),
      destination_table_(MakeTable(3, 3, this)),
      source_header_(MakeHeader(Text("wizard_summary_table_local_title"), this)),
      source_table_(MakeTable(0, 2, this)) {
  QPalette transparent = palette();
  transparent.setColor(QPalette::Window, Qt::transparent);
  setPalette(transparent);

  destination_table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
  destination_table_->setColumnWidth(1, Scaled(kLabelColumn));
  destination_table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  source_table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

  // The labels in the kit's font, bold.
  QFont bold = font();
  bold.setWeight(QFont::Bold);
  const char* labels[] = {"wizard_summary_table_server", "wizard_summary_table_account", "wizard_summary_table_path"};
  for (int row = 0; row < 3; ++row) {
    auto* label = new QTableWidgetItem(Text(labels[row]));
    label->setFont(bold);
    destination_table_->setItem(row, 1, label);
    destination_table_->setItem(row, 2, new QTableWidgetItem());
  }
  fitHeight(destination_table_);
  fitHeight(source_table_);

  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignTop);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(destination_header_);
  layout->addWidget(destination_table_);
  layout->addWidget(source_header_);
  layout->addWidget(source_table_);
  layout->addStretch(1);
  layout->addSpacing(Scaled(8));

  connect(destination_header_, &ExpandedHeader::clicked, this, &SummarizeTable::slotServerBtnClicked);
  connect(source_header_, &ExpandedHeader::clicked, this, &SummarizeTable::slotClientBtnClicked);
  for (QWidget* watched : {static_cast<QWidget*>(destination_header_), static_cast<QWidget*>(destination_table_),
                           static_cast<QWidget*>(source_header_), static_cast<QWidget*>(source_table_)}) {
    watched->installEventFilter(this);
  }
}

void SummarizeTable::setServerInfo(const QString& server, const QString& account, const QString& path) {
  const QString values[] = {server, account, path};
  for (int row = 0; row < 3; ++row) destination_table_->item(row, 2)->setText(values[row]);
}

void SummarizeTable::setBackupSyncPaths(const QList<BackupSyncPath>& paths) {
  source_table_->setRowCount(0);
  for (const BackupSyncPath& source : paths) {
    const int row = source_table_->rowCount();
    source_table_->insertRow(row);
    auto* item = new QTableWidgetItem(source.path);
    if (!source.excluded.isEmpty()) {
      QString tip = Text("wizard_summary_table_except_path");
      for (const QString& excluded : source.excluded) {
        tip += "<br>" + QDir::toNativeSeparators(source.path + excluded).toHtmlEscaped();
      }
      item->setToolTip(tip);
    }
    source_table_->setItem(row, 1, item);
  }
  fitHeight(source_table_);
}

void SummarizeTable::slotServerBtnClicked() {
  destination_shown_ = !destination_shown_;
  destination_header_->setExpanded(destination_shown_);
  destination_table_->setVisible(destination_shown_);
}

void SummarizeTable::slotClientBtnClicked() {
  source_shown_ = !source_shown_;
  source_header_->setExpanded(source_shown_);
  source_table_->setVisible(source_shown_);
}

bool SummarizeTable::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return QWidget::eventFilter(watched, event);
  focusNextPrevChild(key->key() == Qt::Key_Tab);
  for (QTableWidget* table : {destination_table_, source_table_}) {
    if (!table->hasFocus()) continue;
    QTableWidgetItem* current = table->currentItem();
    if (current != nullptr) {
      table->setCurrentItem(nullptr);
      table->setCurrentItem(current);
    } else if (table->rowCount() > 0) {
      table->setCurrentCell(0, std::max(table->currentColumn(), 1));
    }
  }
  return true;
}

void SummarizeTable::fitHeight(QTableWidget* table) {
  table->setFixedHeight(table->rowCount() * Scaled(kRowHeight) + Scaled(2));
}
