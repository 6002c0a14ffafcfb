// TimeLineMessage: the blue bubble above the timeline's cursor that shows
// the selected date-time; its tip points down at the cursor. A label whose
// own painting replaces QLabel's: a rounded blue box with a soft shadow
// and the text in white bold. The timeline sets the text and the fixed
// size (140 x 37 at scale 1).
//
// GUI thread only.
#pragma once

#include <QLabel>
#include <QString>

class TimeLineMessage : public QLabel {
  Q_OBJECT

 public:
  TimeLineMessage(const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
