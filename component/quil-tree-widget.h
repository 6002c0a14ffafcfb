// The folder tree of the folder tree dialog, the server folder tree and the
// wizard's backup chooser: a QTreeWidget that reports key presses, makes a
// row current when it gains focus, draws the selected row as a blue bar and
// rows that cannot be checked as disabled, and marks a partly checked
// folder whose children are not listed yet (FileSystemTreeWidgetItem's
// holdsPlaceholder) with a full check mark when its placeholder is checked.
// Also scrollTreeToItem, which those trees use to bring an item into view
// sideways. GUI thread only.
#pragma once

#include <QTreeWidget>

class QKeyEvent;

class QuilTreeWidget : public QTreeWidget {
  Q_OBJECT

 public:
  explicit QuilTreeWidget(QWidget* parent = nullptr);

 Q_SIGNALS:
  // Every key press, before the tree handles it. Valid only during the
  // emission.
  void sigKeyPressEvent(QKeyEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Does not run the base's handling. With a current item, sets it afresh
  // (through no item) so that currentItemChanged and the selection signals
  // fire again; without one, makes the topmost visible row current.
  void focusInEvent(QFocusEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Scrolls `tree` sideways so that `item` can be seen: when the item's left
// edge lies left of the viewport, or less than 100 pixels (scaled) from its
// right edge, the item's left edge is put at the middle of the viewport.
// Otherwise, and for a null tree or item, nothing happens.
void scrollTreeToItem(QTreeWidget* tree, QTreeWidgetItem* item);
