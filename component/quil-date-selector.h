// QuilDateSelector: the kit's date field, a combo box whose pop-up list is
// a QuilCalanderView. It always holds exactly one entry: the placeholder
// text with a null date as its data, or the chosen date shown as
// "yyyy-MM-dd" with that QDate as its data.
//
// Choosing a day in the calendar (activate or click) or pressing Today
// sets the date, turns the calendar to its month and closes the pop-up; a
// mouse release elsewhere inside the pop-up neither picks an entry nor
// closes it. After construction and clearDate the calendar shows the
// current month.
//
// GUI thread only.
#pragma once

#include <QComboBox>
#include <QDate>
#include <QString>

class QuilCalanderView;

class QuilDateSelector : public QComboBox {
  Q_OBJECT

 public:
  explicit QuilDateSelector(const QString& placeholder, QWidget* parent = nullptr);
  ~QuilDateSelector() override;

  // The chosen date; null while the placeholder shows.
  QDate date() const;
  // The placeholder entry again; the calendar on the current month.
  void clearDate();

  QuilCalanderView* calendarView() const { return view_; }

 public Q_SLOTS:
  // A valid date becomes the entry and closes the pop-up; an invalid one
  // puts the placeholder back and leaves the calendar and the pop-up.
  void dateSelect(QDate date);

 private:
  QuilCalanderView* view_;  // the combo box's view, owned by it
  const QString placeholder_;
};
