// QuilCalanderView: the kit's calendar pop-up, a QCalendarWidget restyled
// (a weekday row of its own, Sunday first; the kit's navigation icons;
// month names from the UI text table; weekends in black; no week numbers)
// with a "Today" button under it, wrapped in an item view so that it can be
// the pop-up list of a combo box (QuilDateSelector). The view has no model
// of its own and shows no items: every item-view operation does nothing.
//
// sigDateSelect carries the day the user activates or clicks, or today's
// date from the Today button. Tab and Backtab on the year button, the year
// edit, the day table and the Today button walk the view's focus chain
// (the view, previous month, next month, month button, year button, year
// edit, day table, Today, back to the view) and are consumed; leaving the
// year edit ends its edit, as a click elsewhere would.
//
// The calendar's inner widgets are reached by the object names Qt 5 gives
// them ("qt_calendar_prevmonth", "qt_calendar_nextmonth",
// "qt_calendar_monthbutton", "qt_calendar_yearbutton",
// "qt_calendar_yearedit", "qt_calendar_navigationbar",
// "qt_calendar_calendarview"); one that is missing is logged at ERROR
// and its look left as Qt made it.
//
// GUI thread only. Log lines go to "ui_component".
#pragma once

#include <QAbstractItemView>
#include <QDate>
#include <QStringList>

class QAction;
class QCalendarWidget;
class QTableWidget;
class QToolButton;

class QuilCalanderView : public QAbstractItemView {
  Q_OBJECT

 public:
  explicit QuilCalanderView(QWidget* parent = nullptr);
  ~QuilCalanderView() override;

  // Shows that page (month 1 to 12) of the calendar.
  void setCurrentPage(int year, int month);

  QCalendarWidget* calendar() const { return calendar_; }
  QTableWidget* weekdayRow() const { return weekday_row_; }
  // The Today button ("qt_calendar_today_button").
  QWidget* todayButton() const { return today_button_; }
  // The twelve full month names, January first.
  const QStringList& monthNames() const { return month_names_; }

  // Item-view operations: nothing to show, so all do nothing.
  QRect visualRect(const QModelIndex& index) const override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;

 Q_SIGNALS:
  void sigDateSelect(QDate date);

 public Q_SLOTS:
  void selectToday();
  void pageChanged(int year, int month);
  void slotMonthTriggered(QAction* action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QModelIndex moveCursor(CursorAction cursor_action, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;

 private:
  // The calendar's child `name`, or null (logged).
  template <typename T>
  T* calendarChild(const char* name) const;
  void styleNavigationBar();
  void buildWeekdayRow();
  void setFocusChain();
  // Moves the focus from `from` along the focus chain; false when no
  // widget there takes it.
  bool moveFocus(QWidget* from, bool next);
  void setMonthButtonText(int month);

  QTableWidget* weekday_row_ = nullptr;  // in the calendar's layout
  QStringList month_names_;
  QCalendarWidget* calendar_;            // child of the view
  QWidget* today_button_ = nullptr;      // adopted by the view's layout

  // The calendar's own widgets (children of the calendar); null when Qt
  // did not name one as expected.
  QToolButton* prev_month_ = nullptr;
  QToolButton* next_month_ = nullptr;
  QToolButton* month_button_ = nullptr;
  QToolButton* year_button_ = nullptr;
  QWidget* year_edit_ = nullptr;
  QWidget* navigation_bar_ = nullptr;
  QWidget* day_table_ = nullptr;
};
