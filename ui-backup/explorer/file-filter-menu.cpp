/*
 * Holds the filter twice, as the widgets of a form and as the record status_, and sends only the
 * record. Searching copies the form into the record, opening the menu copies the record back, and
 * a keyword from outside goes into both. A change of the range or size box runs a slot that
 * rewrites the fields beside it, so code that fills the form must set the boxes before those
 * fields. Requests leave through the hub, connected once in the constructor.
 */
#include "ui-backup/explorer/file-filter-menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

#include "component/quil-button.h"
#include "component/quil-combo-box.h"
#include "component/quil-date-selector.h"
#include "libui/ui-string-table.h"
#include "libui/view-helpers.h"
#include "ui-backup/explorer/explorer-look.h"
#include "ui-backup/global-connecter.h"

namespace {

// UI texts.
constexpr int kTextLastWeek = 27;      // filter_last_week
constexpr int kTextGreater = 31;       // size_greater
constexpr int kTextLastMonth = 61;     // filter_last_month
constexpr int kTextDateRange = 71;     // filter_date_range
constexpr int kTextKeyword = 87;       // filter_keyword
constexpr int kTextEqual = 97;         // size_equal
constexpr int kTextFile = 135;         // type_file
constexpr int kTextType = 147;         // col_file_type
constexpr int kTextCustomize = 158;    // filter_customize
constexpr int kTextFrom = 165;         // filter_from
constexpr int kTextSearch = 197;       // filter_search
constexpr int kTextFolder = 205;       // type_folder
constexpr int kTextYesterday = 222;    // filter_yesterday
constexpr int kTextTo = 233;           // filter_to
constexpr int kTextToday = 257;        // today
constexpr int kTextSize = 262;         // size_title
constexpr int kTextReset = 263;        // filter_reset
constexpr int kTextAny = 269;          // type_any
constexpr int kTextLess = 295;         // size_less

constexpr int kStyleMenu = 29;
// Lengths at 96 DPI.
constexpr int kFieldHeight = 28;
constexpr int kMenuWidth = 370;
constexpr int kMenuHeight = 340;

using explorer_look::Px;
using explorer_look::Style;

QString Text(int index) { return UiStringTable::get(index); }

// Selects by item data, so callers do not depend on the order of the items. Data that no item
// carries leaves the choice as it is, where passing on the -1 of findData would leave the box with
// none. Selecting the current item emits no change signal, so the slots below do not run then.
void SelectData(QuilComboBox* box, int data) {
  const int index = box->findData(data);
  if (index >= 0) box->setCurrentIndex(index);
}

// Each pair is a text index and the item's data, which is what the filter stores. Qt makes the
// first item added to an empty box current, so the boxes made here start at data 0.
QuilComboBox* NewBox(const std::initializer_list<std::pair<int, int>>& items) {
  auto* box = new QuilComboBox();
  for (const auto& [text, data] : items) box->addItem(Text(text), data);
  box->setFixedHeight(Px(kFieldHeight));
  return box;
}

}  // namespace

FileFilterMenu::FileFilterMenu(QWidget* parent)
    : QMenu(parent),
      keyword_label_(new QLabel(Text(kTextKeyword))),
      keyword_edit_(new QLineEdit()),
      type_label_(new QLabel(Text(kTextType))),
      type_box_(NewBox({{kTextAny, 0}, {kTextFile, 1}, {kTextFolder, 2}})),
      date_label_(new QLabel(Text(kTextDateRange))),
      date_range_box_(NewBox({{kTextCustomize, kCustomize},
                              {kTextToday, kToday},
                              {kTextYesterday, kYesterday},
                              {kTextLastWeek, kLastWeek},
                              {kTextLastMonth, kLastMonth}})),
      from_selector_(new QuilDateSelector(Text(kTextFrom))),
      to_selector_(new QuilDateSelector(Text(kTextTo))),
      size_label_(new QLabel(Text(kTextSize))),
      size_box_(NewBox({{kTextAny, 0}, {kTextGreater, 1}, {kTextLess, 2}, {kTextEqual, 3}})),
      size_edit_(new QLineEdit()),
      search_button_(new QuilButton(Text(kTextSearch), QuilButton::kBlue)),
      reset_button_(new QuilButton(Text(kTextReset), QuilButton::kGrey)) {
  // The names are lookup keys: the tests find these widgets with findChild, so a renamed one is no
  // longer found.
  keyword_edit_->setObjectName(QStringLiteral("keyword_edit"));
  type_box_->setObjectName(QStringLiteral("type_box"));
  date_range_box_->setObjectName(QStringLiteral("date_range_box"));
  from_selector_->setObjectName(QStringLiteral("from_selector"));
  to_selector_->setObjectName(QStringLiteral("to_selector"));
  size_box_->setObjectName(QStringLiteral("size_box"));
  size_edit_->setObjectName(QStringLiteral("size_edit"));
  search_button_->setObjectName(QStringLiteral("search_button"));
  reset_button_->setObjectName(QStringLiteral("reset_button"));

  const QString field_style = explorer_look::Scaled(lineEditStyle());
  for (QLineEdit* edit : {keyword_edit_, size_edit_}) {
    edit->setFixedHeight(Px(kFieldHeight));
    edit->setStyleSheet(field_style);
  }
  // Set by hand because changeFileLimit does not run during construction: it is connected further
  // down, and the closing clearStatus selects the item that is already current.
  size_edit_->setEnabled(false);

  // The layout makes the widgets children of the menu, including those in the nested rows once
  // addLayout is called, so the menu deletes them.
  auto* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignVCenter);
  layout->addStretch();
  layout->addWidget(keyword_label_);
  layout->addWidget(keyword_edit_);
  layout->addStretch();
  layout->addWidget(type_label_);
  layout->addWidget(type_box_);
  layout->addStretch();
  layout->addWidget(size_label_);
  auto* size_row = new QHBoxLayout();
  size_row->addWidget(size_box_);
  size_row->addWidget(size_edit_);
  layout->addLayout(size_row);
  layout->addStretch();
  layout->addWidget(date_label_);
  layout->addWidget(date_range_box_);
  auto* date_row = new QHBoxLayout();
  date_row->addWidget(from_selector_, 1);
  date_row->addWidget(to_selector_, 1);
  layout->addLayout(date_row);
  layout->addStretch();
  auto* button_row = new QHBoxLayout();
  button_row->addWidget(search_button_);
  button_row->addWidget(reset_button_);
  layout->addLayout(button_row);
  layout->addStretch();

  setStyleSheet(Style(kStyleMenu));
  setFixedSize(Px(kMenuWidth), Px(kMenuHeight));
  // A release on the panel would close the menu.
  installEventFilter(new MouseReleaseFilter(this));

  connect(search_button_, &QPushButton::clicked, this, &FileFilterMenu::applyStatus);
  connect(reset_button_, &QPushButton::clicked, this, &FileFilterMenu::clearStatus);
  connect(keyword_edit_, &QLineEdit::returnPressed, this, &FileFilterMenu::applyStatus);
  // The signal is overloaded in Qt 5, so the int form must be named. The slot drops the index and
  // reads the item data instead.
  connect(date_range_box_, qOverload<int>(&QComboBox::currentIndexChanged), this, &FileFilterMenu::changeDateRange);
  connect(size_box_, qOverload<int>(&QComboBox::currentIndexChanged), this, &FileFilterMenu::changeFileLimit);
  connect(this, &FileFilterMenu::sigRequestFilterChange, GlobalConnecter::getInstance(),
          &GlobalConnecter::sigRequestFilterChange);

  clearStatus();
}

FileFilterMenu::~FileFilterMenu() = default;

// The lengths are for 96 DPI, so callers pass the text through Scaled. The order of the rules
// matters: the states weigh the same and the last match wins, so a focused field under the pointer
// keeps its focus border.
QString FileFilterMenu::lineEditStyle() {
  return QStringLiteral(
      "QLineEdit { font-size: 12px; border: 1px solid #C8D2DC; color: #505A64; background: #FFFFFF; }\n"
      "QLineEdit:hover { border: 1px solid #B4BEC8; color: #505A64; background: #FFFFFF; }\n"
      "QLineEdit:focus { border: 1px solid #0086E6; color: #505A64; background: #FFFFFF; }\n"
      "QLineEdit:disabled { border: 1px solid #C8D2DC; color: #96A0AA; background: #F6F8FA; }\n");
}

// Takes the day as a parameter, so the result does not depend on the clock. Both outputs must be
// valid pointers for the four named ranges.
bool FileFilterMenu::rangeDates(int range, const QDate& today, QDate* first, QDate* last) {
  switch (range) {
    case kToday:
      *first = *last = today;
      return true;
    case kYesterday:
      *first = *last = today.addDays(-1);
      return true;
    // Wednesday 2021-03-10 has weekday 3: 10 days back is Sunday 2021-02-28 and 4 days back is
    // Saturday 2021-03-06. On Sunday 2021-03-14 weekday is 0, which gives 2021-03-07 to
    // 2021-03-13.
    case kLastWeek: {
      // QDate counts Monday 1 to Sunday 7; weeks here begin on Sunday (0).
      const int weekday = today.dayOfWeek() % 7;
      *first = today.addDays(-(weekday + 7));
      *last = today.addDays(-(weekday + 1));
      return true;
    }
    case kLastMonth: {
      // Working from the first of the month avoids unequal month lengths: 2020-03-31 gives
      // 2020-03-01, hence 2020-02-01 to 2020-02-29.
      const QDate this_month(today.year(), today.month(), 1);
      *first = this_month.addMonths(-1);
      *last = this_month.addDays(-1);
      return true;
    }
    default:
      return false;
  }
}

// The other fields go out as last stored, so form edits not yet searched stay out of the request.
// Setting the field's text does not emit returnPressed, so applyStatus does not send a second one.
void FileFilterMenu::setKeyword(const QString& keyword) {
  status_.keyword = keyword;
  keyword_edit_->setText(keyword);
  Q_EMIT sigRequestFilterChange(status_);
}

void FileFilterMenu::applyStatus() {
  // For a named range these are the dates changeDateRange put into the selectors; they are not
  // computed again here.
  status_.first_date = from_selector_->date();
  status_.second_date = to_selector_->date();
  status_.date_range = date_range_box_->currentData().toInt();
  status_.keyword = keyword_edit_->text();
  status_.file_type = type_box_->currentData().toInt();
  status_.size_mode = size_box_->currentData().toInt();
  bool ok = false;
  const qulonglong size = size_edit_->text().toULongLong(&ok, 10);
  // Text that does not parse whole as a decimal number of 64 bits counts as 0, such as "12abc",
  // "-5" or an empty field.
  status_.size = ok ? size : 0;
  Q_EMIT sigRequestFilterChange(status_);
  activateWindow();
}

// Leaves the record alone. The dates are cleared directly because the range box may already be on
// Customize, and then its slot does not run. The size field needs no line here: leaving a
// comparison runs changeFileLimit, and on Any the field is already empty.
void FileFilterMenu::clearData() {
  from_selector_->clearDate();
  to_selector_->clearDate();
  keyword_edit_->clear();
  SelectData(type_box_, 0);
  SelectData(date_range_box_, kCustomize);
  SelectData(size_box_, 0);
}

// The form must be cleared first, since the box values are read back from it, each then 0.
void FileFilterMenu::clearStatus() {
  clearData();
  status_.first_date = QDate();
  status_.second_date = QDate();
  status_.keyword.clear();
  status_.file_type = type_box_->currentData().toInt();
  status_.date_range = date_range_box_->currentData().toInt();
  status_.size_mode = size_box_->currentData().toInt();
}

void FileFilterMenu::changeDateRange() {
  const int range = date_range_box_->currentData().toInt();
  if (range == kCustomize) {
    from_selector_->clearDate();
    to_selector_->clearDate();
    return;
  }
  QDate first;
  QDate last;
  // An unknown choice leaves the selectors untouched.
  if (!rangeDates(range, QDate::currentDate(), &first, &last)) return;
  from_selector_->dateSelect(first);
  to_selector_->dateSelect(last);
}

// Runs on a change between two comparisons too, so going from Greater to Less also drops the
// number.
void FileFilterMenu::changeFileLimit() {
  size_edit_->clear();
  size_edit_->setEnabled(size_box_->currentData().toInt() != 0);
}

void FileFilterMenu::showEvent(QShowEvent* event) {
  // The boxes first: a box whose choice changes empties the fields it
  // governs (a date range its dates, a size comparison its number), which
  // would otherwise wipe what is put back just before.
  SelectData(date_range_box_, status_.date_range);
  SelectData(type_box_, status_.file_type);
  SelectData(size_box_, status_.size_mode);
  from_selector_->dateSelect(status_.first_date);
  to_selector_->dateSelect(status_.second_date);
  // The record can hold a size while the mode is Any, as after a Reset, and that size is not
  // shown. A comparison stored with unreadable text shows 0.
  if (status_.size_mode != 0) size_edit_->setText(QString::number(status_.size));
  keyword_edit_->setText(status_.keyword);
  QMenu::showEvent(event);
  activateWindow();
}
