/*
 * Turns mouse, wheel and key input into moves of the horizontal scroll bar and reports them
 * through signals. Press, move and release share last_x_ and dragged_: each move shifts the strip
 * by the pointer's travel since the previous position, and the release uses the flag to tell a
 * drag from a click. Wheel turns set wheeled_, which the repeating timer started in the
 * constructor turns into a signal.
 */
#include "ui-backup/explorer/timeline/graphics-view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "component/ui-resource-manager.h"

namespace {

constexpr int kWheelTickMs = 500;

}  // namespace

GraphicsView::GraphicsView(QGraphicsScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), wheel_timer_(new QTimer(this)) {
  connect(wheel_timer_, &QTimer::timeout, this, &GraphicsView::slotCheckWheelEvent);
  wheel_timer_->start(kWheelTickMs);
}

int GraphicsView::markStep() const { return static_cast<int>(13 * UIResourceManager::getInstance()->getScale()); }

void GraphicsView::scrollBy(int pixels) {
  QScrollBar* bar = horizontalScrollBar();
  // setValue keeps the value within the bar's range, so a step past either end stops there.
  bar->setValue(bar->value() + pixels);
}

void GraphicsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint at = event->localPos().toPoint();
    last_x_ = at.x();
    last_y_ = at.y();
  }
  QGraphicsView::mousePressEvent(event);
}

void GraphicsView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) {
    dragged_ = true;
    const QPoint at = event->localPos().toPoint();
    QScrollBar* bar = horizontalScrollBar();
    // A pointer going from x 100 to 107 with the bar at 500 gives 493: the content moves right
    // with it.
    bar->setValue(last_x_ + bar->value() - at.x());
    last_x_ = at.x();
    last_y_ = at.y();
    Q_EMIT sigCursorMove();
  }
  QGraphicsView::mouseMoveEvent(event);
}

void GraphicsView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragged_) {
    dragged_ = false;
    Q_EMIT sigTimeChange();
  } else {
    Q_EMIT sigMouseClick(event->localPos().toPoint());
  }
  QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Qt gives a turn's delta on the axis of its orientation.
  const bool vertical = delta.y() != 0 || delta.x() == 0;
  const int amount = vertical ? delta.y() : delta.x();
  scrollBy(amount > 0 ? markStep() : -markStep());
  wheeled_ = true;
  // A horizontal turn is kept from the base class, which would scroll the same bar a second time.
  if (vertical) QGraphicsView::wheelEvent(event);
  // The strip took the turn: the default handling's vertical bar, which has
  // nothing to scroll, must not hand it on to the window.
  event->accept();
}

void GraphicsView::slotCheckWheelEvent() {
  if (!wheeled_) return;
  wheeled_ = false;
  Q_EMIT sigTimeChange();
}

void GraphicsView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
    scrollBy(event->key() == Qt::Key_Left ? -markStep() : markStep());
    Q_EMIT sigTimeChange();
    // Returning here keeps the base class from scrolling for the same key as well.
    return;
  }
  QGraphicsView::keyPressEvent(event);
}
