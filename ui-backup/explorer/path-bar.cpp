#include "ui-backup/explorer/path-bar.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalMapper>
#include <QToolButton>

#include "component/ui-helpers.h"
#include "component/ui-resource-manager.h"
#include "gui-data/connection-entry.h"
#include "libui/bh-manager.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kStyleOverflowButton = 25;
constexpr int kStyleArrowButton = 26;
constexpr int kStyleSegmentButton = 27;
constexpr int kPixmapArrow = 54;  // pathbar_arrow.png
// Lengths at 96 DPI.
constexpr int kBarHeight = 30;
constexpr int kOverflowIcon = 25;
constexpr int kOverflowWidth = 28;
constexpr int kOverflowHeight = 27;
// The arrows' columns, in device-independent pixels at every scale.
constexpr int kArrowColumnWidth = 12;

UIResourceManager* Look() { return UIResourceManager::getInstance(); }

using explorer_look::Px;
using explorer_look::Style;

// A button or menu text that shows `name` as it is: "&" marks a mnemonic
// in both, "&&" stands for itself.
QString Literal(const QString& name) {
  QString shown = name;
  return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

PathBar::PathBar(QWidget* parent, BHManager* registry)
    : QTableWidget(parent),
      registry_(registry != nullptr ? registry : &BHManager::getInstance()),
      overflow_button_(new QToolButton(this)),
      segment_mapper_(new QSignalMapper(this)),
      menu_mapper_(new QSignalMapper(this)),
      node_chain_(1) {
  auto* menu = new QMenu(overflow_button_);

  insertRow(0);
  horizontalHeader()->hide();
  // The arrows' columns are narrower than a header's default minimum.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->hide();
  setShowGrid(false);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(Px(kBarHeight));
  setStyleSheet(explorer_look::Scaled(QStringLiteral("border: 1px solid #C8D2DC; padding-left: 5px;")));

  overflow_button_->setMenu(menu);
  // It lists the path's folders scrolled out of view.
  overflow_button_->setToolTip(explorer_look::Text("wizard_summary_table_path"));
  overflow_button_->setAccessibleName(explorer_look::Text("wizard_summary_table_path"));
  overflow_button_->setIcon(QIcon(Look()->programImagesFolder() + QStringLiteral("folder.png")));
  const int icon = static_cast<int>(Px(kOverflowIcon) * Look()->getDevicePixelRatio());
  overflow_button_->setIconSize(QSize(icon, icon));
  overflow_button_->setPopupMode(QToolButton::InstantPopup);
  overflow_button_->setStyleSheet(Style(kStyleOverflowButton));
  overflow_button_->setFixedSize(Px(kOverflowWidth), Px(kOverflowHeight));
  overflow_button_->move(Px(1), Px(2));
  overflow_button_->hide();

  connect(segment_mapper_, &QSignalMapper::mappedInt, this, &PathBar::slotPathBarClicked);
  connect(menu_mapper_, &QSignalMapper::mappedInt, this, &PathBar::slotPathBarClicked);

  GlobalConnecter* hub = GlobalConnecter::getInstance();
  connect(this, &PathBar::sigRequestUnmaskNoSuchDirectory, hub, &GlobalConnecter::sigRequestUnmaskNoSuchDirectory);
  connect(this, &PathBar::sigRequestPathChange, hub, &GlobalConnecter::sigRequestPathChange);
  connect(hub, &GlobalConnecter::sigUpdateNodeList, this, &PathBar::slotUpdateNodeList);
  connect(hub, &GlobalConnecter::sigResponsePathChange, this, &PathBar::slotHandlePathChangeResponse);
  connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this, &PathBar::slotHandlePathChangeResponse);
}

PathBar::~PathBar() = default;

QPushButton* PathBar::segmentButton(int k) const { return buttons_.value(2 * k, nullptr); }

QString PathBar::pathUpTo(int column) const {
  QStringList parts;
  for (int k = 1; k <= column / 2 && k < segment_texts_.size(); ++k) parts << segment_texts_[k];
  return parts.join(QLatin1Char('/'));
}

QString PathBar::lastSegmentText() const {
  return segment_texts_.size() >= 2 ? segment_texts_.last() : QString();
}

QString PathBar::computerName() const {
  QList<ConnectionEntry> entries;
  registry_->getConnectionEntryList(&entries);
  if (entries.isEmpty()) return QString();
  return QString::fromUtf8(entries.front().conn_info.computer_name.c_str_utf8());
}

void PathBar::slotUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table) {
  if (!from_table) {
    node_chain_ = std::move(node_list);
  } else if (!node_list.empty()) {
    node_chain_.push_back(node_list.front());
  }
}

void PathBar::slotHandlePathChangeResponse(ServerResponse resp) {
  // The computer's name is one segment whatever it holds; the path's
  // empty parts (leading, trailing or doubled slashes) are none.
  QStringList parts(computerName());
  parts << resp.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);

  visible_width_ = horizontalScrollBar()->pageStep();
  overflow_button_->hide();
  overflow_button_->menu()->clear();
  for (QPushButton* button : buttons_) {
    // A click's own handler may be what brought this answer.
    button->hide();
    button->deleteLater();
  }
  buttons_.clear();
  segment_texts_.clear();
  clear();
  setColumnCount(0);

  const std::vector<TreeStructureLevel>& levels = resp.tree_levels;
  for (int k = 0; k < parts.size(); ++k) {
    auto* segment = new QPushButton(Literal(parts[k]));
    segment->setFlat(true);
    segment->setFixedHeight(Px(kBarHeight));
    segment->setStyleSheet(Style(kStyleSegmentButton));
    // As wide as the name with a blank either side, in the font the
    // segment's style draws it in (already scaled).
    segment->ensurePolished();
    segment->setFixedWidth(segment->fontMetrics().horizontalAdvance(QLatin1Char(' ') + parts[k] + QLatin1Char(' ')));
    if (parts[k].isEmpty()) {
      // The computer's segment of a connection without a computer name.
      segment->setToolTip(explorer_look::Text("treedialog_pc_title"));
      segment->setAccessibleName(explorer_look::Text("treedialog_pc_title"));
    }
    if (k >= 1 && !levels.empty()) {
      // Enabled only when the folder was among its parent's folders at the
      // moment; a tree that stops short of the segment disables it too.
      bool listed = false;
      const size_t level = static_cast<size_t>(k);
      if (level < levels.size()) {
        for (const Larkspan::Node& node : levels[level - 1].node_list) {
          listed = listed || QString::fromUtf8(node.name.c_str()) == levels[level].name;
        }
      }
      segment->setEnabled(listed);
    }
    connect(segment, &QPushButton::clicked, segment_mapper_, qOverload<>(&QSignalMapper::map));
    segment_mapper_->setMapping(segment, 2 * k);
    buttons_.append(segment);
    segment_texts_.append(parts[k]);
    const int column = columnCount();
    insertColumn(column);
    setCellWidget(0, column, segment);
    setColumnWidth(column, segment->width());

    if (k + 1 < parts.size()) {
      auto* arrow = new QPushButton();
      arrow->setFlat(true);
      arrow->setIcon(QIcon(Look()->getPixmap(kPixmapArrow)));
      // The separator leads into the folder after it; a reader says which.
      arrow->setToolTip(plainTextToolTip(parts[k + 1]));
      arrow->setAccessibleName(parts[k + 1]);
      arrow->setFixedHeight(Px(kBarHeight));
      arrow->setStyleSheet(Style(kStyleArrowButton));
      buttons_.append(arrow);
      const int arrow_column = columnCount();
      insertColumn(arrow_column);
      setCellWidget(0, arrow_column, arrow);
    }
  }

  int total_width = 0;
  for (int column = 0; column < columnCount(); ++column) {
    if (column % 2 == 1) setColumnWidth(column, kArrowColumnWidth);
    total_width += columnWidth(column);
  }
  if (visible_width_ < total_width) fillOverflowMenu(total_width);

  // The last segment is always in view.
  updateGeometries();
  horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
}

void PathBar::fillOverflowMenu(int total_width) {
  overflow_button_->show();
  overflow_button_->raise();
  const int hidden_width = total_width - visible_width_;
  int running = 0;
  for (int column = 0; column < columnCount(); ++column) {
    if (column % 2 == 1) {
      running += columnWidth(column);
      continue;
    }
    // A segment that starts where the view starts, or right of it, is in
    // view; so is every one after it.
    if (running >= hidden_width) break;
    const int k = column / 2;
    QAction* entry = overflow_button_->menu()->addAction(Literal(segment_texts_[k]));
    entry->setEnabled(buttons_[column]->isEnabled());
    connect(entry, &QAction::triggered, menu_mapper_, qOverload<>(&QSignalMapper::map));
    menu_mapper_->setMapping(entry, column);
    running += columnWidth(column);
  }
}

void PathBar::slotPathBarClicked(int btnID) {
  const size_t keep = static_cast<size_t>(btnID / 2 + 1);
  if (node_chain_.size() > keep) node_chain_.resize(keep);
  Q_EMIT sigRequestUnmaskNoSuchDirectory();
  const uint64_t node_id = node_chain_.empty() ? 0 : node_chain_.back().node_id;
  Q_EMIT sigRequestPathChange(pathUpTo(btnID), node_id);
}
