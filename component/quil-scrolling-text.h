// A one-line text that scrolls sideways, without end, when it is wider than
// its box: the text is repeated eleven times (four blanks between copies)
// and the horizontal scroll bar is animated from 0 to its end at `speed`
// pixels per second. A text that fits stands still. GUI thread only.
#pragma once

#include <QScrollArea>
#include <QString>

class QLabel;
class QPropertyAnimation;

class QuilScrollingText : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kDefaultSpeed = 15;  // pixels per second

  explicit QuilScrollingText(QWidget* parent = nullptr);
  QuilScrollingText(const QString& text, QWidget* parent = nullptr);

  // Shows `text`. When its width in the label's font exceeds the widget's
  // width, the long form (eleven copies) is shown and starts scrolling;
  // the widget's width is taken now, so size the widget first.
  void setText(const QString& text);
  // The label's text: the long form while it scrolls.
  QString text() const;
  // Empties the label, stops the scrolling and goes back to the start.
  void clear();
  // Takes a speed above 0 (pixels per second) and returns true; a running
  // scroll restarts at the new speed. Refuses 0 or less: returns false and
  // keeps the speed.
  bool setSpeed(int pixels_per_second);
  int speed() const;

 private:
  // (width of the shown text - widget width) * 1000 / speed, in ms.
  int scrollDurationMs() const;

  QLabel* label_;                 // the scroll area's widget, owned by it
  QPropertyAnimation* animation_;  // child; drives the horizontal scroll bar
  int speed_ = kDefaultSpeed;      // always above 0
};
