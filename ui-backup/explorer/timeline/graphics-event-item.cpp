/*
 * Paints one step of the timeline strip as a bar with optional text, and derives the bar's height
 * from a count. A new count goes through setActivityCount, which sets the height, clears the tool
 * tip and asks for a repaint; paint then picks the colour from the count and the hover flag, and
 * writes the tool tip while hovered. The hover handlers set and clear that flag. Time, scale and
 * the labelled state are fixed at construction, so the label methods depend on nothing that
 * changes later.
 */
#include "ui-backup/explorer/timeline/graphics-event-item.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace {

constexpr int kTextActivity = 120;  // tooltip_activity: "%1 changes"
constexpr int kMaxBarHeight = 51;   // pixels, not scaled
constexpr int kEmptyBarHeight = 50;

// Used as they stand in every language.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The rectangle's size is kept, and its corner becomes the item's position. The time is turned
// into local time once, so the labels and the midnight test read the local clock.
GraphicsEventItem::GraphicsEventItem(const QRectF& rect, const QDateTime& time, int scale, int count, bool major,
                                     QGraphicsItem* parent)
    : QGraphicsObject(parent),
      width_(rect.width()),
      height_(rect.height()),
      time_(time.toLocalTime()),
      scale_(scale),
      count_(count),
      major_(major),
      ui_scale_(UIResourceManager::getInstance()->getScale()) {
  setPos(rect.topLeft());
  setAcceptHoverEvents(true);
}

QRectF GraphicsEventItem::boundingRect() const { return QRectF(0, -height_, width_, height_); }

void GraphicsEventItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  // The bar is drawn with a pen of its own colour, so the incoming pen is kept for the labels,
  // which would otherwise come out blue or, with no changes, invisible.
  const QPen entry_pen = painter->pen();
  QColor color(0, 0, 0, 0);
  if (count_ != 0) {
    if (hover_) {
      color = QColor(0, 135, 230);
      setToolTip(activityToolTip());
    } else {
      color = QColor(184, 223, 250);
    }
  }
  painter->setPen(color);
  painter->setBrush(color);
  // Two pixels short of the width: a gap between neighbouring bars.
  painter->drawRect(QRect(0, -static_cast<int>(height_), static_cast<int>(width_ - 2), static_cast<int>(height_)));
  if (!major_) return;
  painter->setPen(entry_pen);
  const auto s = [this](double length) { return static_cast<int>(length * ui_scale_); };
  painter->drawText(QRect(0, s(10), static_cast<int>(width_ + s(30)), s(15)), Qt::AlignLeft, markLabel());
  if (isBoundary()) {
    painter->drawText(QRect(0, s(25), static_cast<int>(width_ + s(60)), s(15)), Qt::AlignLeft, boundaryLabel());
  }
}

void GraphicsEventItem::setBarHeight(qreal height) {
  // Must come before the change: boundingRect reads height_, and the scene has to learn of the old
  // area first to keep its index and repainting right.
  prepareGeometryChange();
  height_ = height;
}

void GraphicsEventItem::setActivityCount(int count) {
  count_ = count;
  const qreal height = count < kMaxBarHeight ? count : kMaxBarHeight;
  // At scale 1.5 the floor is 9 pixels: a count of 2 gives 9, 30 gives 30, 70 gives 51, and 0
  // gives 0 because the floor is skipped.
  setBarHeight(count > 0 ? std::max(height, static_cast<qreal>(static_cast<int>(kMinBarHeight * ui_scale_))) : height);
  // Set again at the next hovered paint, with this count.
  setToolTip(QString());
  update();
}

void GraphicsEventItem::resetActivity() {
  count_ = 0;
  setBarHeight(kEmptyBarHeight);
  setToolTip(QString());
  update();
}

QString GraphicsEventItem::markLabel() const {
  switch (scale_) {
    case 0: return time_.toString("hh:mm");
    case 1: return time_.toString("hh:00");
    case 2: return time_.toString("MM/dd");
    case 3:
    case 4: return QString::fromLatin1(kMonths[time_.date().month() - 1]);
    default: return time_.toString("M/d hh:mm:ss");
  }
}

bool GraphicsEventItem::isBoundary() const {
  const QTime clock = time_.time();
  const QDate date = time_.date();
  switch (scale_) {
    case 2: return date.month() == 1 && date.day() == 1;
    case 3:
    case 4: return date.month() == 1;
    default: return clock.hour() == 0 && clock.minute() == 0;
  }
}

QString GraphicsEventItem::boundaryLabel() const {
  return scale_ == 0 || scale_ == 1 ? time_.toString("yyyy-MM-dd") : time_.toString("yyyy");
}

QString GraphicsEventItem::activityToolTip() const {
  // Each arg call fills the lowest marker left, so the table's text must hold %1 for the count;
  // the time then lands in %2.
  return QString("<div style=\"line-height: 18px\"><font color=\"#ffffff\">" + UiStringTable::get(kTextActivity) +
                 "<br/>%2</font></div>")
      .arg(count_)
      .arg(time_.toString("yyyy.MM.dd hh:mm"));
}

void GraphicsEventItem::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
  if (count_ != 0) {
    hover_ = true;
    update();
  }
  QGraphicsObject::hoverEnterEvent(event);
}

void GraphicsEventItem::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
  // Cleared even without changes: a count that came while the pointer was
  // over the mark must not show as hovered after the pointer left.
  hover_ = false;
  if (count_ != 0) update();
  QGraphicsObject::hoverLeaveEvent(event);
}
