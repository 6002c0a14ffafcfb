// GraphicsEventItem: one mark of the explorer's timeline, the time step
// that starts at its time. It draws the bar of the changes the server
// counted in that step (growing upward from the item's position), and,
// when the mark is a labelled one, its labels below the position; a bar
// under the pointer turns dark blue and has a tool tip with the count and
// the time.
//
// The item sits at the given rectangle's top-left corner; its bounding
// rectangle is (0, -height, width, height). The labels lie outside it and
// are fixed when the mark is made.
//
// GUI thread only, as its scene.
#pragma once

#include <QDateTime>
#include <QGraphicsObject>
#include <QRectF>
#include <QString>

class GraphicsEventItem : public QGraphicsObject {
  Q_OBJECT

 public:
  // `rect`: position and size (the height is the bar's); `time` the start
  // of the mark's step; `scale` the timeline's scale (0 minute to 4 month);
  // `count` the changes in the step (0: no bar); `major` whether it is
  // labelled.
  GraphicsEventItem(const QRectF& rect, const QDateTime& time, int scale, int count, bool major,
                    QGraphicsItem* parent = nullptr);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // The count becomes `count`, the bar `count` pixels high but at most 51
  // (whatever the scale), and a bar of any changes at least
  // kMinBarHeight times the scale: one or two versions stay visible.
  void setActivityCount(int count);
  static constexpr int kMinBarHeight = 6;  // pixels at scale 1
  // No changes: count 0, bar height 50.
  void resetActivity();

  QDateTime dateTime() const { return time_; }
  int activityCount() const { return count_; }
  qreal barHeight() const { return height_; }
  qreal width() const { return width_; }
  bool isMajor() const { return major_; }

  // The first label line of a labelled mark ("hh:mm", "hh:00", "MM/dd" or
  // the month's abbreviation, by scale).
  QString markLabel() const;
  // Whether a labelled mark has a second line: midnight on the minute and
  // hour scales, 1 January on the day scale, January on the week and month
  // scales.
  bool isBoundary() const;
  // That second line: the date on the minute and hour scales, else the year.
  QString boundaryLabel() const;
  // The tool tip of the bar while hovered (rich text: the count, a line
  // break, the time as "yyyy.MM.dd hh:mm").
  QString activityToolTip() const;

 protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;

 private:
  void setBarHeight(qreal height);

  const qreal width_;
  qreal height_;
  const QDateTime time_;
  const int scale_;
  int count_;
  const bool major_;
  bool hover_ = false;
  const double ui_scale_;  // the registry's scale, for the labels' places
};
