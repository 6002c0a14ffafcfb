#include "component/quil-tree-widget.h"

#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include "component/ui-resource-manager.h"
#include "component/file-system-tree-widget-item.h"
#include "component/item-delegate.h"

namespace {

const QColor kSelectedRowColor(0, 134, 229);

int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

// A partly checked folder whose children are not listed yet, but whose
// placeholder child is checked: the whole folder will be taken, so the row
// shows a full check mark of its own.
bool ShowsFullCheckOverPartial(const QTreeWidgetItem* item) {
  if (item->checkState(0) != Qt::PartiallyChecked) return false;
  const auto* folder = dynamic_cast<const FileSystemTreeWidgetItem*>(item);
  if (folder == nullptr || !folder->holdsPlaceholder) return false;
  const QTreeWidgetItem* first = folder->child(0);
  return first != nullptr && first->checkState(0) == Qt::Checked;
}

}  // namespace

QuilTreeWidget::QuilTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void QuilTreeWidget::keyPressEvent(QKeyEvent* event) {
  Q_EMIT sigKeyPressEvent(event);
  QTreeView::keyPressEvent(event);
}

void QuilTreeWidget::focusInEvent(QFocusEvent* /*event*/) {
  if (QTreeWidgetItem* current = currentItem()) {
    // Through another item (none, at a point outside the viewport) and
    // back, so that whoever follows the current item hears of it again.
    setCurrentItem(itemAt(-1, -1));
    setCurrentItem(current);
    return;
  }
  setCurrentItem(itemAt(0, 0));
}

void QuilTreeWidget::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidgetItem* item = itemFromIndex(index);
  if (item != nullptr && selectionModel()->isRowSelected(index.row(), index.parent())) {
    const int inset = Scaled(3);
    painter->save();
    painter->setPen(Qt::white);
    painter->setBrush(kSelectedRowColor);
    painter->drawRect(option.rect.adjusted(inset, 0, -inset, 0));
    painter->restore();
  }

  QStyleOptionViewItem row_option = option;
  if (item != nullptr && !(item->flags() & Qt::ItemIsUserCheckable)) {
    row_option.state &= ~QStyle::State_Enabled;
  }
  // Forgotten first: what the row's own check box leaves is all we read
  // below, never a rectangle of another row or another tree.
  ItemDelegate::forgetLastCheckRect();
  QTreeView::drawRow(painter, row_option, index);

  if (item == nullptr || !ShowsFullCheckOverPartial(item)) return;
  const QRect check = ItemDelegate::lastCheckRect();
  if (check.isNull()) return;
  // The row's rectangle is in viewport coordinates, so is the pointer.
  const bool hovered = visualRect(index).contains(viewport()->mapFromGlobal(QCursor::pos()));
  const QPixmap mark(hovered ? QStringLiteral(":/images/checkbox4_hover.png")
                             : QStringLiteral(":/images/checkbox4_normal.png"));
  painter->save();
  painter->drawPixmap(check, mark);
  painter->restore();
}

void scrollTreeToItem(QTreeWidget* tree, QTreeWidgetItem* item) {
  if (tree == nullptr || item == nullptr) return;
  const int viewport_width = tree->viewport()->width();
  QScrollBar* bar = tree->horizontalScrollBar();
  const int left = tree->visualItemRect(item).left();
  const int margin = static_cast<int>(100 * UIResourceManager::getInstance()->getScale());
  if (left >= 0 && left + margin <= viewport_width) return;
  // C++ division truncates toward zero, as the rule asks.
  bar->setValue(bar->value() + left - viewport_width / 2);
}
