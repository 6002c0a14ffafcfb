/*
 * Keeps one selected flag and draws the marker from it by hand. The button's own click signal
 * leads to the same select() that outside code calls, and each change of the flag asks for a
 * repaint, which paintEvent answers from the flag and the interface scale.
 */
#include "ui-backup/explorer/circle-button.h"

#include <QPainter>
#include <QPen>

#include "component/ui-resource-manager.h"

CircleButton::CircleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  connect(this, &QPushButton::clicked, this, &CircleButton::slotBtnClicked);
}

void CircleButton::select() {
  selected_ = true;
  update();
}

void CircleButton::unselect() {
  selected_ = false;
  update();
}

void CircleButton::slotBtnClicked() { select(); }

void CircleButton::paintEvent(QPaintEvent*) {
  const double scale = UIResourceManager::getInstance()->getScale();
  const auto s = [scale](int length) { return static_cast<int>(length * scale); };
  const QColor blue(0, 135, 230);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.setPen(QPen(blue, 2, Qt::SolidLine));  // 2 pixels at every scale
  if (selected_) {
    painter.setBrush(blue);
    painter.drawEllipse(QRect(s(11), s(10), s(6), s(6)));
    // A filled ring would cover the dot just drawn; both are centred on (14, 13) at scale 1.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRect(s(8), s(7), s(12), s(12)));
  } else {
    painter.drawLine(QPoint(s(13), s(10)), QPoint(s(13), s(16)));
  }
}
