#include "component/quil-calander-view.h"

#include <QAction>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include "component/icon-size.h"
#include "component/quil-button.h"
#include "component/ui-resource-manager.h"
#include "lib/log.h"
#include "libui/ui-string-table.h"
#include "libui/view-helpers.h"

namespace {

constexpr char kComponent[] = "ui_component";

constexpr int kPrevMonthPixmap = 39;
constexpr int kNextMonthPixmap = 35;
constexpr int kWeekdayHeaderStyle = 18;
constexpr int kWeekdayTableStyle = 19;
constexpr int kTodayButtonHeight = 24;
constexpr int kWeekdayRowHeight = 30;
// The day table's and the weekday row's columns, not scaled.
constexpr int kSectionWidth = 30;

const char* const kMonthKeys[] = {"month_jan", "month_feb", "month_mar", "month_apr", "month_may", "month_jun",
                                  "month_jul", "month_aug", "month_sep", "month_oct", "month_nov", "month_dec"};
// Sunday first, as the calendar's first day of the week.
const char* const kDayKeys[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

template <typename T>
T* QuilCalanderView::calendarChild(const char* name) const {
  T* child = calendar_->findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) LK_LOG(Logger::L_ERR, kComponent, "calendar: no %s in this Qt\n", name);
  return child;
}

QuilCalanderView::QuilCalanderView(QWidget* parent) : QAbstractItemView(parent), calendar_(new QCalendarWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setSelectionMode(QAbstractItemView::NoSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  calendar_->setFirstDayOfWeek(Qt::Sunday);
  calendar_->setHorizontalHeaderFormat(QCalendarWidget::NoHorizontalHeader);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  QTextCharFormat weekend;
  weekend.setForeground(QBrush(Qt::black, Qt::SolidPattern));
  calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
  calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);

  auto* today = new QuilButton(Text("today"), QuilButton::kGrey);
  today->setFixedHeight(Scaled(kTodayButtonHeight));
  today->setObjectName(QStringLiteral("qt_calendar_today_button"));
  today_button_ = today;
  layout->addWidget(calendar_);
  layout->addWidget(today, 0, Qt::AlignHCenter);

  setAccessibleName(Text("accessible_calendar"));

  prev_month_ = calendarChild<QToolButton>("qt_calendar_prevmonth");
  next_month_ = calendarChild<QToolButton>("qt_calendar_nextmonth");
  month_button_ = calendarChild<QToolButton>("qt_calendar_monthbutton");
  year_button_ = calendarChild<QToolButton>("qt_calendar_yearbutton");
  year_edit_ = calendarChild<QWidget>("qt_calendar_yearedit");
  navigation_bar_ = calendarChild<QWidget>("qt_calendar_navigationbar");
  day_table_ = calendarChild<QTableView>("qt_calendar_calendarview");

  styleNavigationBar();
  for (const char* key : kMonthKeys) month_names_ << Text(key);
  if (month_button_ != nullptr && month_button_->menu() != nullptr) {
    for (QAction* action : month_button_->menu()->actions()) {
      const int month = action->data().toInt();
      if (month >= 1 && month <= 12) action->setText(month_names_.at(month - 1).left(3));
    }
  }
  setMonthButtonText(calendar_->monthShown());
  buildWeekdayRow();
  setFocusChain();

  for (QWidget* watched : {static_cast<QWidget*>(year_button_), year_edit_, day_table_, today_button_}) {
    if (watched != nullptr) watched->installEventFilter(this);
  }

  connect(calendar_, &QCalendarWidget::activated, this, &QuilCalanderView::sigDateSelect);
  connect(calendar_, &QCalendarWidget::clicked, this, &QuilCalanderView::sigDateSelect);
  connect(today, &QPushButton::clicked, this, &QuilCalanderView::selectToday);
  connect(calendar_, &QCalendarWidget::currentPageChanged, this, &QuilCalanderView::pageChanged);
}

QuilCalanderView::~QuilCalanderView() = default;

void QuilCalanderView::styleNavigationBar() {
  for (QToolButton* button : {prev_month_, next_month_, month_button_, year_button_}) {
    if (button != nullptr) button->setFocusPolicy(Qt::StrongFocus);
  }
  UIResourceManager* look = UIResourceManager::getInstance();
  if (prev_month_ != nullptr) {
    prev_month_->setAccessibleName(Text("accessible_calendar_prev_month"));
    prev_month_->setToolTip(Text("accessible_calendar_prev_month"));
    const QPixmap icon = look->getPixmap(kPrevMonthPixmap);
    prev_month_->setIcon(look->getIcon(kPrevMonthPixmap));
    prev_month_->setIconSize(logicalIconSize(icon));
  }
  if (next_month_ != nullptr) {
    next_month_->setAccessibleName(Text("accessible_calendar_next_month"));
    next_month_->setToolTip(Text("accessible_calendar_next_month"));
    const QPixmap icon = look->getPixmap(kNextMonthPixmap);
    next_month_->setIcon(look->getIcon(kNextMonthPixmap));
    next_month_->setIconSize(logicalIconSize(icon));
  }
  if (year_edit_ != nullptr) year_edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  if (navigation_bar_ != nullptr) {
    navigation_bar_->setAutoFillBackground(false);
    navigation_bar_->installEventFilter(new MouseButtonFilter(navigation_bar_));
  }
}

void QuilCalanderView::buildWeekdayRow() {
  UIResourceManager* look = UIResourceManager::getInstance();
  weekday_row_ = new QTableWidget(1, 7, calendar_);
  weekday_row_->setFocusPolicy(Qt::NoFocus);
  weekday_row_->setObjectName(QStringLiteral("qt_calendar_weekdayview"));
  weekday_row_->horizontalHeader()->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kWeekdayHeaderStyle)));
  weekday_row_->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kWeekdayTableStyle)));
  weekday_row_->setFixedHeight(Scaled(kWeekdayRowHeight));
  weekday_row_->horizontalHeader()->hide();
  weekday_row_->verticalHeader()->hide();
  for (int column = 0; column < 7; ++column) {
    auto* item = new QTableWidgetItem(Text(kDayKeys[column]).left(1));
    item->setTextAlignment(Qt::AlignCenter);
    weekday_row_->setItem(0, column, item);
  }
  weekday_row_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  weekday_row_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  weekday_row_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  weekday_row_->setSelectionMode(QAbstractItemView::NoSelection);
  weekday_row_->setFrameShape(QFrame::NoFrame);
  weekday_row_->setShowGrid(false);
  weekday_row_->horizontalHeader()->setDefaultSectionSize(kSectionWidth);
  weekday_row_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  if (auto* table = qobject_cast<QTableView*>(day_table_)) table->horizontalHeader()->setDefaultSectionSize(kSectionWidth);
  if (auto* box = qobject_cast<QBoxLayout*>(calendar_->layout())) {
    box->insertWidget(1, weekday_row_);
  } else {
    LK_LOG(Logger::L_ERR, kComponent, "calendar: its layout is no box; the weekday row stays out\n");
    weekday_row_->hide();
  }
}

void QuilCalanderView::setFocusChain() {
  QList<QWidget*> chain{this};
  for (QWidget* w : {static_cast<QWidget*>(prev_month_), static_cast<QWidget*>(next_month_),
                     static_cast<QWidget*>(month_button_), static_cast<QWidget*>(year_button_), year_edit_,
                     day_table_, today_button_}) {
    if (w != nullptr) chain << w;
  }
  for (int i = 0; i + 1 < chain.size(); ++i) QWidget::setTabOrder(chain.at(i), chain.at(i + 1));
}

bool QuilCalanderView::moveFocus(QWidget* from, bool next) {
  // Leaving the year edit ends the edit first, as a click elsewhere does
  // (the spin box's focus-out finishes it): the calendar then shows its
  // year button again and gives the day table back the focus policy it
  // takes away while the year is edited.
  if (year_edit_ != nullptr && from == year_edit_ && year_edit_->isVisible()) year_edit_->clearFocus();
  QWidget* target = nullptr;
  QWidget* w = from;
  // The chain is a ring; a bounded walk in case it is not.
  for (int steps = 0; steps < 256; ++steps) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w == nullptr || w == from) break;
    if (!isAncestorOf(w) && w != this) continue;
    const bool takes_tab = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->focusProxy() == nullptr &&
                           w->isEnabled();
    if (takes_tab && (w->isVisibleTo(this) || w == this)) {
      target = w;
      break;
    }
  }
  if (target == nullptr) return false;
  target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool QuilCalanderView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab) return false;
  auto* from = qobject_cast<QWidget*>(watched);
  if (from != nullptr) (void)moveFocus(from, key == Qt::Key_Tab);
  if (auto* table = qobject_cast<QTableView*>(day_table_); table != nullptr && table->hasFocus()) {
    const QModelIndex current = table->currentIndex();
    if (current.isValid()) {
      // Set anew, so that the current day is drawn with the focus.
      table->setCurrentIndex(QModelIndex());
      table->setCurrentIndex(current);
    }
  }
  return true;
}

void QuilCalanderView::setMonthButtonText(int month) {
  if (month_button_ != nullptr && month >= 1 && month <= 12) month_button_->setText(month_names_.at(month - 1));
}

void QuilCalanderView::selectToday() { Q_EMIT sigDateSelect(QDate::currentDate()); }

void QuilCalanderView::pageChanged(int /*year*/, int month) { setMonthButtonText(month); }

void QuilCalanderView::slotMonthTriggered(QAction* action) {
  if (action != nullptr) setMonthButtonText(action->data().toInt());
}

void QuilCalanderView::setCurrentPage(int year, int month) { calendar_->setCurrentPage(year, month); }

QRect QuilCalanderView::visualRect(const QModelIndex& /*index*/) const { return QRect(); }

void QuilCalanderView::scrollTo(const QModelIndex& /*index*/, ScrollHint /*hint*/) {}

QModelIndex QuilCalanderView::indexAt(const QPoint& /*point*/) const { return QModelIndex(); }

QModelIndex QuilCalanderView::moveCursor(CursorAction /*cursor_action*/, Qt::KeyboardModifiers /*modifiers*/) {
  return QModelIndex();
}

int QuilCalanderView::horizontalOffset() const { return 0; }

int QuilCalanderView::verticalOffset() const { return 0; }

bool QuilCalanderView::isIndexHidden(const QModelIndex& /*index*/) const { return true; }

void QuilCalanderView::setSelection(const QRect& /*rect*/, QItemSelectionModel::SelectionFlags /*command*/) {}

QRegion QuilCalanderView::visualRegionForSelection(const QItemSelection& /*selection*/) const { return QRegion(); }
