// QuilPagingBar: the page navigator under the explorer's file table. Four
// icon buttons (first page, five pages back, five pages on, last page),
// five page-number buttons whose middle one always shows the current page,
// the count of entries and a refresh button. It moves its QuilPagingModel
// (not owned; the explorer body owns both) and announces each move with
// sigPageChanged(); it never asks the controller itself: the body turns
// the signal into a page request from the model's offset and page size.
//
// Numbers outside 1 to the page count stay on their buttons but are
// disabled, and the kit's white flat look draws them white on white, so
// they are set but not seen. With 0 pages every navigation button is
// disabled and no click can move to page 0.
//
// GUI thread only.
#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QuilButton;
class QuilIconButton;
class QuilPagingModel;

class QuilPagingBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNumberButtons = 5;
  static constexpr int kMiddleButton = 2;  // shows the current page
  static constexpr int kPagesPerJump = 5;  // the previous-5 and next-5 buttons

  // `model` must outlive the bar. Sets the model to page 1 of a total of 0.
  QuilPagingBar(QuilPagingModel* model, QWidget* parent = nullptr);

  // The model's total becomes `total`; the count label and the buttons
  // follow. The current page stays, even beyond the new page count; emits
  // nothing.
  void setTotalCount(int total);
  // Page 1, then sigPageChanged().
  void resetToFirstPage();
  // Makes `page` current and sets the buttons' numbers and states; emits
  // nothing.
  void setPage(int page);

  // The children, for the window's tests and screenshots.
  QuilIconButton* firstPageButton() const { return first_button_; }
  QuilIconButton* previousPagesButton() const { return prev_button_; }
  QuilIconButton* nextPagesButton() const { return next_button_; }
  QuilIconButton* lastPageButton() const { return last_button_; }
  QuilIconButton* refreshButton() const { return refresh_button_; }
  QuilButton* numberButton(int index) const { return number_buttons_.at(static_cast<size_t>(index)); }
  QLabel* countLabel() const { return count_label_; }

 Q_SIGNALS:
  // The user moved to a page (or asked for the shown one again), or
  // resetToFirstPage ran; the receiver reads the model's offset and size.
  void sigPageChanged();

 private Q_SLOTS:
  void first_page();
  void last_page();
  void next_5_page();
  void prev_5_page();
  // `index` is the page-number button (0 to 4) that was clicked.
  void pageClick(int index);
  void refresh();

 private:
  // setPage, then sigPageChanged().
  void moveTo(int page);
  void showCount(int total);

  QuilPagingModel* const model_;  // not owned

  QuilIconButton* first_button_;
  QuilIconButton* prev_button_;
  QuilIconButton* next_button_;
  QuilIconButton* last_button_;
  std::array<QuilButton*, kNumberButtons> number_buttons_{};
  QLabel* count_label_;
  QuilIconButton* refresh_button_;
};
