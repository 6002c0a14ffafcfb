// CalendarBtn: the timeline's calendar button. A press opens a month
// calendar under it (QuilCalanderView in a menu); a day up to today closes
// the calendar and is sent to the whole explorer as that day's local start
// through the hub's sigDateSelect, whose answer rebuilds the timeline
// around it. A day after today is ignored and the calendar stays open.
//
// Its pictures follow the pointer as QuilIconButton's do; a press shows the
// pressed picture, and the closing calendar puts the normal and hover
// pictures back. No keyboard focus.
//
// GUI thread only.
#pragma once

#include <QDate>
#include <QDateTime>

#include "component/quil-icon-button.h"

class QMenu;
class QuilCalanderView;

class CalendarBtn : public QuilIconButton {
  Q_OBJECT

 public:
  // `image`: the registry's picture of the normal look (the timeline's is
  // 32); its hover picture is 33 and its pressed one 34.
  CalendarBtn(int image, QWidget* parent);

  // Shows the pictures at the normal picture's logical size.
  void applyIconSize();

  QMenu* calendarMenu() const { return menu_; }
  QuilCalanderView* calendarView() const { return view_; }

 Q_SIGNALS:
  void sigDateSelect(QDateTime datetime);

 public Q_SLOTS:
  void slotDateSelect(QDate date);
  void slotMenuClose();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  const int image_;
  QMenu* menu_;              // child
  QuilCalanderView* view_;   // owned by the menu's action
};
