/*
 * Turns clicks into page moves on a QuilPagingModel. The constructor builds the row and connects
 * the buttons to slots; the slots work out a target page, which moveTo raises to at least 1, shows
 * through setPage and then announces. A new total takes the same setPage path without the signal,
 * so a receiver that answers sigPageChanged by setting the total starts no loop. Page and total
 * live in the model, but pageClick takes its target from a button's text, so texts and model must
 * change together.
 */
#include "ui-backup/explorer/quil-paging-bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/explorer/quil-paging-model.h"

namespace {

using explorer_look::Px;
using explorer_look::Scaled;
using explorer_look::Text;

// Pictures of the resource registry.
constexpr int kNextPicture = 35;
constexpr int kNextDisabledPicture = 36;
constexpr int kNextHoverPicture = 37;
constexpr int kNextPressedPicture = 38;
constexpr int kPrevPicture = 39;
constexpr int kPrevDisabledPicture = 40;
constexpr int kPrevHoverPicture = 41;
constexpr int kPrevPressedPicture = 42;
constexpr int kFirstPicture = 46;
constexpr int kFirstDisabledPicture = 47;
constexpr int kFirstPressedPicture = 48;
constexpr int kFirstHoverPicture = 49;
constexpr int kLastPicture = 50;
constexpr int kLastDisabledPicture = 51;
constexpr int kLastPressedPicture = 52;
constexpr int kLastHoverPicture = 53;
constexpr int kRefreshPicture = 59;
constexpr int kRefreshHoverPicture = 60;
constexpr int kRefreshPressedPicture = 61;

// Lengths at 96 DPI.
constexpr int kBarHeight = 28;
constexpr int kMargin = 1;
constexpr int kOuterSpacing = 50;
constexpr int kNumberSpacing = 4;
constexpr int kNumberSide = 28;

constexpr char kCountFrame[] = "<div style='line-height: 16px;'>%1</div>";
constexpr char kCountStyle[] = "QLabel { color: #0086E5; }";

// The order is normal, disabled, pressed, hover. All four are plain ints, so a swapped pair still
// compiles and shows only as a wrong picture.
QuilIconButton* NavigationButton(int normal, int disabled, int pressed, int hover) {
  auto* button = new QuilIconButton(normal);
  button->setDisabledIcon(disabled);
  button->setPressedIcon(pressed);
  button->setHoverIcon(hover);
  return button;
}

}  // namespace

QuilPagingBar::QuilPagingBar(QuilPagingModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  setFixedHeight(Px(kBarHeight));

  first_button_ = NavigationButton(kFirstPicture, kFirstDisabledPicture, kFirstPressedPicture, kFirstHoverPicture);
  first_button_->setToolTip(Text("first_page"));
  prev_button_ = NavigationButton(kPrevPicture, kPrevDisabledPicture, kPrevPressedPicture, kPrevHoverPicture);
  prev_button_->setToolTip(Text("prev_x_pages").arg(kPagesPerJump));
  next_button_ = NavigationButton(kNextPicture, kNextDisabledPicture, kNextPressedPicture, kNextHoverPicture);
  next_button_->setToolTip(Text("next_x_pages").arg(kPagesPerJump));
  last_button_ = NavigationButton(kLastPicture, kLastDisabledPicture, kLastPressedPicture, kLastHoverPicture);
  last_button_->setToolTip(Text("last_page"));
  refresh_button_ = new QuilIconButton(kRefreshPicture);
  refresh_button_->setPressedIcon(kRefreshPressedPicture);
  refresh_button_->setHoverIcon(kRefreshHoverPicture);
  refresh_button_->setAccessibleName(Text("accessible_sync_log_refresh_button"));
  refresh_button_->setToolTip(Text("accessible_sync_log_refresh_button"));
  // Runs after the tooltips are set, since it copies them; the refresh button got its name above.
  for (QuilIconButton* button : {first_button_, prev_button_, next_button_, last_button_}) {
    button->setAccessibleName(button->toolTip());
  }

  // The buttons are made without a parent; being placed in this widget's layout makes them its
  // children, which it then deletes.
  auto* row = new QHBoxLayout(this);
  const int margin = Px(kMargin);
  row->setContentsMargins(margin, margin, margin, margin);
  row->addSpacing(Px(kOuterSpacing));
  row->addWidget(first_button_, 0, Qt::AlignLeft);
  row->addWidget(prev_button_, 0, Qt::AlignLeft);
  row->addStretch();
  auto* numbers = new QHBoxLayout();
  numbers->setSpacing(Px(kNumberSpacing));
  for (int k = 0; k < kNumberButtons; ++k) {
    // The middle button is the filled one; the others are white flat, which
    // draws a disabled number white on white.
    auto* button = new QuilButton(QString(), k == kMiddleButton ? QuilButton::kBlueFlat : QuilButton::kWhiteFlat);
    button->setFixedHeight(Px(kNumberSide));
    button->setMinimumWidth(Px(kNumberSide));
    number_buttons_[static_cast<size_t>(k)] = button;
    numbers->addWidget(button, 0, Qt::AlignCenter);
  }
  // The constructor never calls setPage, so the starting number is written by hand to match the
  // page 1 set in the model below.
  number_buttons_[kMiddleButton]->setText(QStringLiteral("1"));
  row->addLayout(numbers);
  row->addStretch();
  row->addWidget(next_button_, 0, Qt::AlignRight);
  row->addWidget(last_button_, 0, Qt::AlignRight);
  row->addSpacing(Px(kOuterSpacing));

  count_label_ = new QLabel();
  count_label_->setStyleSheet(Scaled(QString::fromLatin1(kCountStyle)));
  count_label_->setFocusPolicy(Qt::StrongFocus);
  // Needs count_label_ to exist already, as it writes straight to it.
  showCount(0);
  auto* count_row = new QHBoxLayout();
  count_row->addWidget(count_label_);
  count_row->addWidget(refresh_button_);
  row->addLayout(count_row);
  row->setAlignment(count_row, Qt::AlignRight);

  connect(first_button_, &QuilIconButton::clicked, this, &QuilPagingBar::first_page);
  connect(last_button_, &QuilIconButton::clicked, this, &QuilPagingBar::last_page);
  connect(next_button_, &QuilIconButton::clicked, this, &QuilPagingBar::next_5_page);
  connect(prev_button_, &QuilIconButton::clicked, this, &QuilPagingBar::prev_5_page);
  connect(refresh_button_, &QuilIconButton::clicked, this, &QuilPagingBar::refresh);
  for (int k = 0; k < kNumberButtons; ++k) {
    // k is captured by value, so each button keeps its own index after the loop ends.
    connect(number_buttons_[static_cast<size_t>(k)], &QuilButton::clicked, this, [this, k] { pageClick(k); });
  }

  model_->setCurrentPage(1);
  model_->setTotalCount(0);
}

// The model gets the total first because setPage reads the page count from it.
void QuilPagingBar::setTotalCount(int total) {
  model_->setTotalCount(total);
  showCount(total);
  setPage(model_->currentPage());
}

void QuilPagingBar::resetToFirstPage() { moveTo(1); }

void QuilPagingBar::setPage(int page) {
  const int pages = model_->pageCount();
  for (int k = 0; k < kNumberButtons; ++k) {
    // Centres the numbers on the page: page 4 gives 2 to 6, page 1 gives -1 to 3, with -1 and 0
    // disabled.
    const int number = page - kMiddleButton + k;
    QuilButton* button = number_buttons_[static_cast<size_t>(k)];
    button->setText(QString::number(number));
    button->setEnabled(number >= 1 && number <= pages);
  }
  next_button_->setEnabled(page < pages);
  last_button_->setEnabled(page < pages);
  // Tested against 1 alone, so a page left beyond a shrunken count can still go back: on page 7 of
  // 3 the numbers 5 to 9 are all disabled, but this button leads to 1 and the previous one to 2.
  first_button_->setEnabled(page != 1);
  prev_button_->setEnabled(page != 1);
  model_->setCurrentPage(page);
}

void QuilPagingBar::first_page() { moveTo(1); }

// With no pages this asks for page 0, which moveTo raises to 1.
void QuilPagingBar::last_page() { moveTo(model_->pageCount()); }

void QuilPagingBar::next_5_page() {
  // Stops at the last page: of 10 pages, 3 leads to 8 and 8 leads to 10.
  moveTo(std::min(model_->currentPage() + kPagesPerJump, model_->pageCount()));
}

void QuilPagingBar::prev_5_page() { moveTo(std::max(model_->currentPage() - kPagesPerJump, 1)); }

void QuilPagingBar::pageClick(int index) {
  if (index < 0 || index >= kNumberButtons) return;
  // The text holds the number setPage last wrote; an empty text converts to 0 and ends as page 1.
  moveTo(number_buttons_[static_cast<size_t>(index)]->text().toInt());
}

// Calls the slot directly, so it works even while the middle button is disabled, as with a total
// of 0, and emits the signal though the page stays the same.
void QuilPagingBar::refresh() { pageClick(kMiddleButton); }

void QuilPagingBar::moveTo(int page) {
  // No road leads below page 1 (with no pages every button is disabled,
  // but a click can still be queued before the disable lands).
  setPage(std::max(page, 1));
  // Emitted last, so a receiver reading the model's offset already gets the new page: page 3 at
  // 1000 entries each gives 2000.
  Q_EMIT sigPageChanged();
}

void QuilPagingBar::showCount(int total) {
  // Zero and negative totals share the text without a number; exactly 1 has its own singular text.
  const QString text = total < 1    ? Text("history_no_data")
                       : total == 1 ? Text("history_item").arg(total)
                                    : Text("history_items").arg(total);
  count_label_->setText(Scaled(QString::fromLatin1(kCountFrame).arg(text)));
}
