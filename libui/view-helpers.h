// Small view classes the restore explorer and the date selector share: an
// item delegate that rules each row off with a light grey line, and two
// event filters that swallow mouse buttons. The only Widgets code of the
// engine link's folder, in a target of its own (larkspan::view_helpers),
// so the rest links no Widgets. GUI thread only, as every widget.
#pragma once

#include <QObject>
#include <QStyledItemDelegate>

class QEvent;
class QPainter;

// Paints the item as QStyledItemDelegate does, over a one-pixel line of RGB
// (211, 211, 211) along the bottom edge of the item's rectangle.
class CustomDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit CustomDelegate(QObject* parent = nullptr);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Swallows every mouse-button release (QEvent::MouseButtonRelease); other
// events go on to the watched object.
class MouseReleaseFilter : public QObject {
  Q_OBJECT

 public:
  explicit MouseReleaseFilter(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Swallows mouse-button presses, releases and double clicks; other events
// go on to the watched object.
class MouseButtonFilter : public QObject {
  Q_OBJECT

 public:
  explicit MouseButtonFilter(QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
