// FileFilterMenu: the restore explorer's filter panel, a drop-down under
// the search line's button: keyword, type (file or folder), size compared
// with a number, and a range of modification dates (picked, or Today,
// Yesterday, Last Week, Last Month from the local date; weeks run Sunday to
// Saturday).
//
// The menu owns the stored filter. Search (or Enter in its keyword field)
// copies the form into it and sends it; the search line's Enter replaces
// only its keyword and sends it; Reset clears the form and the stored
// filter, but for its size, and sends nothing. Each time the menu opens the
// form shows the stored filter again, so edits made without Search are
// dropped. A request carries a copy of the record (the hub's
// sigRequestFilterChange(FilterStatus)): the controller's thread reads its
// own copy while the menu goes on editing the original.
//
// Clicks on the panel do not close it. GUI thread only.
#pragma once

#include <QDate>
#include <QMenu>
#include <QString>

#include "ui-backup/explorer/explorer-types.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QuilComboBox;
class QuilDateSelector;

class FileFilterMenu : public QMenu {
  Q_OBJECT

 public:
  // Date-range choices (the range box's item data).
  enum DateRange { kCustomize = 0, kToday = 1, kYesterday = 2, kLastWeek = 3, kLastMonth = 4 };

  // Made without a parent by the explorer body. Relays
  // sigRequestFilterChange into the hub; the form starts cleared.
  explicit FileFilterMenu(QWidget* parent = nullptr);
  ~FileFilterMenu() override;

  // The stored filter.
  const FilterStatus& status() const { return status_; }

  // Stores `keyword`, shows it in the keyword field and sends the stored
  // filter.
  void setKeyword(const QString& keyword);

  // The first and last day of a date-range choice on `today`: Today and
  // Yesterday one day each, Last Week the Sunday-to-Saturday week before
  // today's, Last Month the calendar month before today's. False for
  // Customize and any other value (outputs unchanged).
  static bool rangeDates(int range, const QDate& today, QDate* first, QDate* last);

  // The look of the panel's text fields and of the search line.
  static QString lineEditStyle();

 Q_SIGNALS:
  void sigRequestFilterChange(FilterStatus filter);

 public Q_SLOTS:
  // Search: the form into the stored filter, which is sent.
  void applyStatus();
  // Reset: a cleared form and stored filter (its size kept); nothing sent.
  void clearStatus();
  // The dates of the range box's choice; Customize clears them.
  void changeDateRange();
  // The size field emptied, and enabled unless the size box says Any.
  void changeFileLimit();
  // The form cleared: no dates, no keyword, every box on Any or Customize.
  void clearData();

 protected:
  // The stored filter back into the form.
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* keyword_label_;
  QLineEdit* keyword_edit_;
  QLabel* type_label_;
  QuilComboBox* type_box_;
  QLabel* date_label_;
  QuilComboBox* date_range_box_;
  QuilDateSelector* from_selector_;
  QuilDateSelector* to_selector_;
  QLabel* size_label_;
  QuilComboBox* size_box_;
  QLineEdit* size_edit_;
  QPushButton* search_button_;
  QPushButton* reset_button_;
  FilterStatus status_;
};
