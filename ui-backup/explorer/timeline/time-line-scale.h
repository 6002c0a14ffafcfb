// TimeLineScale: the timeline's scale selector, the row of circle markers
// (minute, hour, day, week, month) with the selected scale's name to their
// left, the markers joined by blue lines. A click on a marker selects it,
// unselects the others, shows its name and emits sigChangeScale once;
// setScale selects without a signal.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QWidget>

class CircleButton;
class QLabel;

class TimeLineScale : public QWidget {
  Q_OBJECT

 public:
  // `count` markers (the timeline has 5), scale 2 (day) selected.
  TimeLineScale(int count, QWidget* parent);

  // Selects scale `index` (an index not below the count becomes 0) without
  // emitting anything; with no markers the label shows "Minute" and nothing
  // else happens.
  void setScale(int index);

  // The markers in scale order, and the name label.
  const QList<CircleButton*>& buttons() const { return buttons_; }
  QLabel* nameLabel() const { return name_label_; }

 Q_SIGNALS:
  void sigChangeScale(int scale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private Q_SLOTS:
  void slotBtnClick(int id);

 private:
  QList<CircleButton*> buttons_;  // children
  QLabel* name_label_;            // child
};
