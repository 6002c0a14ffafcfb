/*
 * Builds a tool button whose drop-down menu holds a month calendar, and passes the chosen day on.
 * A left press swaps in the pressed picture before the base class opens the menu. A chosen day
 * goes from the calendar view to slotDateSelect, which emits sigDateSelect; the constructor chains
 * that signal to the hub's signal of the same name. Hiding the menu, after a choice or otherwise,
 * runs slotMenuClose, which restores the pictures.
 */
#include "ui-backup/explorer/timeline/calendar-btn.h"

#include <QMenu>
#include <QMouseEvent>
#include <QWidgetAction>

#include "component/icon-size.h"
#include "component/quil-calander-view.h"
#include "component/ui-resource-manager.h"
#include "ui-backup/explorer/timeline/time-marks.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kHoverImage = 33;    // timeline_calendar_hover.png
constexpr int kPressedImage = 34;  // timeline_calendar.png
constexpr int kToolButtonStyle = 23;
constexpr int kCalendarStyle = 24;

}  // namespace

CalendarBtn::CalendarBtn(int image, QWidget* parent) : QuilIconButton(image), image_(image), menu_(nullptr) {
  setParent(parent);
  UIResourceManager* look = UIResourceManager::getInstance();
  const double scale = look->getScale();
  setSizePolicy(QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed, QSizePolicy::DefaultType));
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setPopupMode(QToolButton::InstantPopup);

  menu_ = new QMenu(this);
  view_ = new QuilCalanderView;
  // The size is cut to whole pixels: 240 by 260 at scale 1, 360 by 390 at 1.5.
  view_->setFixedSize(static_cast<int>(240 * scale), static_cast<int>(260 * scale));
  // Qt's own object name for the calendar's navigation bar. The bar gets a separate sheet, and the
  // step is skipped when no child has that name.
  if (QWidget* bar = view_->findChild<QWidget*>("qt_calendar_navigationbar")) {
    bar->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kCalendarStyle)));
  }
  view_->setStyleSheet(look->scaleStyleSheet("border: none;"));
  menu_->setStyleSheet(look->scaleStyleSheet("border: 1px solid gray; background: white;"));
  setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kToolButtonStyle)));
  auto* action = new QWidgetAction(menu_);
  action->setDefaultWidget(view_);
  menu_->addAction(action);
  setMenu(menu_);
  setHoverIcon(kHoverImage);
  setPressedIcon(kPressedImage);

  connect(view_, &QuilCalanderView::sigDateSelect, this, &CalendarBtn::slotDateSelect);
  connect(menu_, &QMenu::aboutToHide, this, &CalendarBtn::slotMenuClose);
  connect(this, &CalendarBtn::sigDateSelect, GlobalConnecter::getInstance(), &GlobalConnecter::sigDateSelect);
}

void CalendarBtn::applyIconSize() {
  setIconSize(logicalIconSize(UIResourceManager::getInstance()->getPixmap(image_)));
}

void CalendarBtn::slotDateSelect(QDate date) {
  if (!date.isValid() || date > QDate::currentDate()) return;
  Q_EMIT sigDateSelect(timeline::startOfLocalDay(date));
  // Hiding sets off aboutToHide and so slotMenuClose; the pictures need no reset here.
  menu_->hide();
}

void CalendarBtn::slotMenuClose() {
  setIcon(image_);
  setHoverIcon(kHoverImage);
}

void CalendarBtn::mousePressEvent(QMouseEvent* event) {
  // All four pictures pressed before the menu opens (it opens inside the
  // press and closes before it returns).
  if (isEnabled() && event->button() == Qt::LeftButton) setIcon(kPressedImage);
  QuilIconButton::mousePressEvent(event);
}
