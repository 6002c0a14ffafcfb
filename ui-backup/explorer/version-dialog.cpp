/*
 * Shows the versions of one item in a table, a row for each version not marked removed, and asks
 * the hub to download the one whose button is pressed. The constructor builds the empty table and
 * wires the request signal; setVersionDataList then keeps the data and fills the rows. Each button
 * carries an index into that kept list, which slotVersionDownload uses after the user has chosen a
 * target in a save dialog. The dialog transfers nothing itself: it only emits the request.
 */
#include "ui-backup/explorer/version-dialog.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>

#include "component/ui-resource-manager.h"
#include "lib/file/path-confinement.h"
#include "libui/ui-string-table.h"
#include "libui/view-helpers.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kTextAppName = 100;      // app_name
constexpr int kTextCreated = 137;      // col_create_time
constexpr int kTextModified = 283;     // col_time
constexpr int kTextComputer = 225;     // treedialog_pc_title
constexpr int kTextDownload = 53;      // op_download
constexpr int kDownloadImage = 29;     // bt_download.png
constexpr int kHeaderStyle = 18;
constexpr int kTableStyle = 19;
constexpr int kPressedButtonStyle = 20;
// The labels, the width table and the row filling all rely on this order: four text columns, then
// the button in column 4.
constexpr int kColumns = 5;
const char kTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Widening to 64 bits before the call keeps values above 2147483647 positive. Zero is not special:
// it shows as the epoch in local time.
QString LocalTime(uint32_t seconds) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::LocalTime).toString(kTimeFormat);
}

}  // namespace

VersionDialog::VersionDialog(QWidget* parent) : QDialog(parent), table_(new QTableWidget(0, kColumns, this)) {
  setupTable();
  const double scale = UIResourceManager::getInstance()->getScale();
  setWindowTitle(UiStringTable::get(kTextAppName));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  setWindowModality(Qt::ApplicationModal);
  setFixedSize(static_cast<int>(600 * scale), static_cast<int>(400 * scale));

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  // One emission drives both hub signals in the order connected, so the download request goes out
  // before the task queue is asked to show.
  connect(this, &VersionDialog::sigRequestDownloadVersion, hub, &GlobalConnecter::sigRequestDownloadVersion);
  connect(this, &VersionDialog::sigRequestDownloadVersion, hub, &GlobalConnecter::sigShowTaskQueue);
}

void VersionDialog::setupTable() {
  UIResourceManager* look = UIResourceManager::getInstance();
  const double scale = look->getScale();
  const auto s = [scale](int length) { return static_cast<int>(length * scale); };
  table_->setHorizontalHeaderLabels({"#", UiStringTable::get(kTextCreated), UiStringTable::get(kTextModified),
                                     UiStringTable::get(kTextComputer), QString()});
  table_->verticalHeader()->hide();
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* header = table_->horizontalHeader();
  header->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kHeaderStyle)));
  header->setFixedHeight(s(30));
  header->setDefaultAlignment(Qt::AlignCenter);
  table_->verticalHeader()->setDefaultSectionSize(s(30));
  // A width of 0 marks the column that takes what is left: at scale 1 the fixed ones use
  // 50+150+150+70 = 420 of 600, leaving at most 180 for the computer name.
  const struct {
    QHeaderView::ResizeMode mode;
    int width;
  } kColumnLook[kColumns] = {{QHeaderView::Fixed, 50},
                             {QHeaderView::Fixed, 150},
                             {QHeaderView::Fixed, 150},
                             {QHeaderView::Stretch, 0},
                             {QHeaderView::Fixed, 70}};
  for (int c = 0; c < kColumns; ++c) {
    header->setSectionResizeMode(c, kColumnLook[c].mode);
    if (kColumnLook[c].width > 0) table_->setColumnWidth(c, s(kColumnLook[c].width));
  }
  table_->setGeometry(0, 0, s(600), s(400));
  table_->setFixedSize(s(600), s(400));
  table_->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kTableStyle)));
  table_->setShowGrid(false);
  table_->setItemDelegate(new CustomDelegate(table_));
}

void VersionDialog::setVersionDataList(const VersionDataList& version_data) {
  version_data_ = version_data;
  // Dropping to zero rows first deletes the old items and buttons, whose captured indexes belong
  // to the previous list.
  table_->setRowCount(0);
  table_->setRowCount(version_data_.version_list.size());
  UIResourceManager* look = UIResourceManager::getInstance();
  const QString button_style = look->scaleStyleSheet(look->getStyleSheet(kPressedButtonStyle));
  const QIcon download_icon = look->getIcon(kDownloadImage);
  int row = 0;
  for (int i = 0; i < version_data_.version_list.size(); ++i) {
    const VersionData& v = version_data_.version_list[i];
    if (v.is_remove) {
      // Rows are filled from the top, so the spare one is always last. With three versions and the
      // second removed, two rows remain: the third version lands in row 1, is numbered 2, and its
      // button still passes index 2.
      table_->removeRow(table_->rowCount() - 1);
      continue;
    }
    const QString texts[4] = {QString("%1").arg(row + 1), LocalTime(v.ctime), LocalTime(v.mtime),
                              QString::fromUtf8(v.computer_name.c_str_utf8())};
    for (int c = 0; c < 4; ++c) {
      QTableWidgetItem* item = table_->item(row, c);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table_->setItem(row, c, item);
      }
      item->setText(texts[c]);
      item->setTextAlignment(Qt::AlignCenter);
    }
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(download_icon);
    button->setToolTip(UiStringTable::get(kTextDownload));
    button->setAccessibleName(UiStringTable::get(kTextDownload));
    button->setStyleSheet(button_style);
    // The version's place in the list, not the row.
    connect(button, &QPushButton::clicked, this, [this, i] { slotVersionDownload(i); });
    table_->setCellWidget(row, 4, button);
    ++row;
  }
}

// Empty parts are skipped, so a leading or trailing dot alone gives no suffix: "a.tar.gz" yields
// "gz", while ".profile" and "name." yield the empty text.
QString VersionDialog::suffixOf(const QString& name) {
  const QStringList parts = name.split('.', Qt::SkipEmptyParts);
  return parts.size() >= 2 ? parts.last() : QString();
}

QString VersionDialog::filterOf(const QString& name) {
  const QString suffix = suffixOf(name);
  return suffix.isEmpty() ? QString("All Files (*)") : "*." + suffix;
}

// A name that fails the component check is left out, so the save dialog starts at the location
// without a suggested file name.
QString VersionDialog::startPath(const QString& location, const QString& name) {
  const QByteArray bytes = name.toUtf8();
  if (!IsPlainComponentName(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))) return location;
  return location + "/" + name;
}

void VersionDialog::slotVersionDownload(int idx) {
  // The index must fit the list held now; anything else is ignored.
  if (idx < 0 || idx >= version_data_.version_list.size()) return;
  const QString& name = version_data_.name;
  QFileDialog dialog(nullptr, UiStringTable::get(kTextAppName), startPath(version_data_.location, name),
                     filterOf(name));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffixOf(name));
  // Cancelling, or a selection without a path, ends here with no signal, so the task queue is not
  // shown either.
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  const QString location = chosen.value(0);
  if (location.isEmpty()) return;
  Q_EMIT sigRequestDownloadVersion(location, version_data_.version_list[idx], version_data_.node_id);
}
