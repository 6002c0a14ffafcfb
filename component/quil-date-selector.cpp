/*
 * Keeps the chosen date as the data of the combo box's single item. A day picked in the calendar
 * arrives through sigDateSelect in dateSelect, which swaps that item and closes the list; date()
 * reads it back.
 */
#include "component/quil-date-selector.h"

#include "component/quil-calander-view.h"
#include "component/ui-resource-manager.h"
#include "libui/view-helpers.h"

namespace {

constexpr int kViewWidth = 240;
constexpr int kViewHeight = 260;
constexpr int kSelectorHeight = 32;
constexpr int kSelectorStyle = 4;
constexpr char kDateFormat[] = "yyyy-MM-dd";

// Truncates: 32 px at a scale of 1.1 is 35.2 and gives 35.
int Scaled(int px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

}  // namespace

QuilDateSelector::QuilDateSelector(const QString& placeholder, QWidget* parent)
    : QComboBox(parent), view_(new QuilCalanderView(nullptr)), placeholder_(placeholder) {
  // Must precede the filters below: setView puts the view into the pop-up's container, which
  // installs its own, and Qt runs the last installed filter first.
  setView(view_);
  // After the combo box's own filters, so that they never see the release
  // that would pick an entry and close the list.
  view_->installEventFilter(new MouseReleaseFilter(this));
  view_->viewport()->installEventFilter(new MouseReleaseFilter(this));
  addItem(placeholder_, QDate());
  connect(view_, &QuilCalanderView::sigDateSelect, this, &QuilDateSelector::dateSelect);
  view_->setFixedSize(Scaled(kViewWidth), Scaled(kViewHeight));
  setFixedHeight(Scaled(kSelectorHeight));
  UIResourceManager* look = UIResourceManager::getInstance();
  setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kSelectorStyle)));
}

QuilDateSelector::~QuilDateSelector() = default;

QDate QuilDateSelector::date() const { return currentData().toDate(); }

void QuilDateSelector::dateSelect(QDate date) {
  clear();
  if (!date.isValid()) {
    // Adding to an emptied combo box makes the new item current, so date() returns the null date
    // without a setCurrentIndex here.
    addItem(placeholder_, QDate());
    return;
  }
  addItem(date.toString(kDateFormat), date);
  setCurrentIndex(0);
  view_->setCurrentPage(date.year(), date.month());
  update();
  hidePopup();
}

void QuilDateSelector::clearDate() {
  clear();
  addItem(placeholder_, QDate());
  setCurrentIndex(0);
  const QDate today = QDate::currentDate();
  view_->setCurrentPage(today.year(), today.month());
}
