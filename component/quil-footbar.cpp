/*
 * Gathers widgets in two lists and turns them into one horizontal row when setupLayout is called.
 */
#include "component/quil-footbar.h"

#include <QHBoxLayout>

#include "component/ui-resource-manager.h"

namespace {

int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

}  // namespace

QuilFootbar::QuilFootbar(QWidget* parent) : QWidget(parent) { setContentsMargins(0, 0, 0, 0); }

void QuilFootbar::addLeftWidget(QWidget* widget) { leftWidgets_.append(widget); }

void QuilFootbar::addRightWidget(QWidget* widget) { rightWidgets_.append(widget); }

void QuilFootbar::setupLayout() {
  // The layout doubles as the mark that setup is done; a second run would add the widgets again.
  if (layout_ != nullptr) return;
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(Scaled(10));
  layout_->setAlignment(Qt::AlignLeft);
  // Box layouts add no spacing beside a spacer item, so the end gap stays 10 and does not double.
  layout_->addSpacing(Scaled(10));
  for (QWidget* widget : leftWidgets_) layout_->addWidget(widget, 0, Qt::AlignVCenter);
  layout_->addStretch(1);
  for (QWidget* widget : rightWidgets_) layout_->addWidget(widget, 0, Qt::AlignVCenter);
  layout_->addSpacing(Scaled(10));
}
