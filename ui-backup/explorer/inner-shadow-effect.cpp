#include "ui-backup/explorer/inner-shadow-effect.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QTransform>

#include "component/ui-resource-manager.h"

InnerShadowEffect::InnerShadowEffect(QObject* parent) : QGraphicsEffect(parent) {}

void InnerShadowEffect::draw(QPainter* painter) {
  // In device coordinates, drawn under the identity transform: the pixmap
  // and its offset are then both where the source stands on the device
  // (a pixmap in logical coordinates would carry the item's coordinates
  // there, which scrolling moves off the band).
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  if (pixmap.isNull()) return;
  const double scale = UIResourceManager::getInstance()->getScale();
  const auto s = [scale](int length) { return static_cast<int>(length * scale); };
  // The pixmap's own size in device pixels; the insets are scaled.
  const int width = static_cast<int>(pixmap.width() / pixmap.devicePixelRatio());
  const int height = static_cast<int>(pixmap.height() / pixmap.devicePixelRatio());

  const QTransform world = painter->worldTransform();
  painter->save();
  painter->setWorldTransform(QTransform());
  painter->drawPixmap(offset, pixmap);
  painter->setBrush(Qt::NoBrush);
  QColor frame(217, 222, 227, 150);
  painter->setPen(QPen(frame, s(2)));
  painter->drawRect(QRect(offset + QPoint(s(1), s(1)), QSize(width - s(4), height - s(4))));
  frame.setAlpha(50);
  painter->setPen(QPen(frame, s(2)));
  painter->drawRect(QRect(offset + QPoint(s(3), s(3)), QSize(width - s(8), height - s(8))));
  painter->restore();
  painter->setWorldTransform(world);
}
