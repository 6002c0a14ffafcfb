#include "component/quil-icon-menu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalMapper>

#include "component/ui-resource-manager.h"
#include "component/quil-icon-button.h"

namespace {

constexpr int kPopupMenuStyle = 15;

}  // namespace

QuilIconMenu::QuilIconMenu(int pixmap_id, QWidget* parent)
    : QWidget(parent), button_(new QuilIconButton(pixmap_id)), menu_(new QMenu), mapper_(new QSignalMapper(this)) {
  UIResourceManager* look = UIResourceManager::getInstance();
  button_->setStyleSheet(button_->styleSheet() +
                         QStringLiteral("QToolButton::menu-indicator { image: url(\"none.png\"); }"));
  menu_->setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kPopupMenuStyle, 0)));
  button_->setMenu(menu_.get());
  connect(mapper_, &QSignalMapper::mappedString, this, &QuilIconMenu::sigActionTriggered);

  auto* box = new QHBoxLayout(this);
  box->setSpacing(0);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(button_);
}

QuilIconMenu::~QuilIconMenu() {
  // The button is deleted after the menu (it is a child, the menu a
  // member); it must not keep the menu meanwhile.
  button_->setMenu(nullptr);
}

void QuilIconMenu::addAction(const QString& key, const QString& text) {
  QAction* action = menu_->addAction(text);
  connect(action, &QAction::triggered, mapper_, qOverload<>(&QSignalMapper::map));
  mapper_->setMapping(action, key);
}
