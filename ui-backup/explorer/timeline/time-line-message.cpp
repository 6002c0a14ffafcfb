/*
 * Paints in layers from back to front: a blue strip, the translucent shadow, the blue box with its
 * tip, then the text. The wording is read from the label's own text() at each paint, so setText is
 * enough to change what is shown.
 */
#include "ui-backup/explorer/timeline/time-line-message.h"

#include <QFont>
#include <QPainter>
#include <QPolygonF>

#include "component/ui-resource-manager.h"

TimeLineMessage::TimeLineMessage(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TimeLineMessage::paintEvent(QPaintEvent*) {
  const double scale = UIResourceManager::getInstance()->getScale();
  const auto s = [scale](double length) { return static_cast<int>(length * scale); };
  const QColor blue(0, 134, 229);
  const QColor shadow(0, 0, 0, 63);
  QPainter painter(this);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);

  // The square top corners.
  painter.setPen(blue);
  // Shorter than the box (20 against 28 at scale 1), so it squares off the top corners and leaves
  // the bottom ones round.
  painter.setBrush(blue);
  painter.drawRect(QRect(0, 0, s(140), s(20)));

  // The radii are unscaled pixels; the triangle's corners are not
  // truncated.
  painter.setPen(shadow);
  painter.setBrush(shadow);
  painter.drawRoundedRect(QRect(1, 1, s(138), s(28)), 8, 10);
  painter.drawPolygon(QPolygonF({QPointF(61 * scale, 29 * scale), QPointF(79 * scale, 29 * scale),
                                 QPointF(70 * scale, 38 * scale)}));

  painter.setPen(blue);
  painter.setBrush(blue);
  painter.drawRoundedRect(QRect(0, 0, s(140), s(28)), 8, 10);
  painter.drawPolygon(QPolygonF({QPointF(61 * scale, 28 * scale), QPointF(79 * scale, 28 * scale),
                                 QPointF(70 * scale, 37 * scale)}));

  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setWeight(75);
  font.setPixelSize(s(11));
  painter.setFont(font);
  // The point is the text's baseline, not its top; long text is neither wrapped nor shortened.
  painter.drawText(QPoint(s(14), s(18)), text());
  painter.restore();
}
