#include "libui/view-helpers.h"

#include <QColor>
#include <QEvent>
#include <QPainter>
#include <QPen>

CustomDelegate::CustomDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void CustomDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setPen(QColor(211, 211, 211, 255));
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->restore();
  QStyledItemDelegate::paint(painter, option, index);
}

MouseReleaseFilter::MouseReleaseFilter(QObject* parent) : QObject(parent) {}

bool MouseReleaseFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) return true;
  return QObject::eventFilter(watched, event);
}

MouseButtonFilter::MouseButtonFilter(QObject* parent) : QObject(parent) {}

bool MouseButtonFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}
