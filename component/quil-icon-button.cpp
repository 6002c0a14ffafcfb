#include "component/quil-icon-button.h"

#include <QEvent>
#include <QPixmap>

#include "component/ui-resource-manager.h"
#include "component/icon-size.h"

namespace {

constexpr int kTransparentToolButtonStyle = 11;

QIcon IconOf(int pixmap_id) { return QIcon(UIResourceManager::getInstance()->getPixmap(pixmap_id)); }

}  // namespace

QuilIconButton::QuilIconButton(int pixmap_id) : QToolButton(nullptr) {
  setIcon(pixmap_id);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  UIResourceManager* look = UIResourceManager::getInstance();
  setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(kTransparentToolButtonStyle, 0)));
  setPopupMode(QToolButton::InstantPopup);
}

void QuilIconButton::setIcon(int pixmap_id) {
  UIResourceManager* look = UIResourceManager::getInstance();
  const QPixmap pixmap = look->getPixmap(pixmap_id);
  const QIcon themed = look->getThemeIcon(pixmap_id);
  themed_ = !themed.isNull();
  const QIcon icon = themed_ ? themed : QIcon(pixmap);
  normalIcon_ = icon;
  pressedIcon_ = icon;
  hoverIcon_ = icon;
  disabledIcon_ = icon;
  iconSize_ = logicalIconSize(pixmap);
  QToolButton::setIcon(normalIcon_);
}

void QuilIconButton::setPressedIcon(int pixmap_id) {
  if (!themed_) pressedIcon_ = IconOf(pixmap_id);
}

void QuilIconButton::setHoverIcon(int pixmap_id) {
  if (!themed_) hoverIcon_ = IconOf(pixmap_id);
}

void QuilIconButton::setDisabledIcon(int pixmap_id) {
  if (!themed_) disabledIcon_ = IconOf(pixmap_id);
}

void QuilIconButton::showIcon(const QIcon& icon) {
  QToolButton::setIcon(icon);
  setIconSize(iconSize_);
}

void QuilIconButton::showByEnabledState() { showIcon(isEnabled() ? normalIcon_ : disabledIcon_); }

void QuilIconButton::mousePressEvent(QMouseEvent* event) {
  if (isEnabled()) showIcon(pressedIcon_);
  QToolButton::mousePressEvent(event);
}

void QuilIconButton::mouseReleaseEvent(QMouseEvent* event) {
  if (isEnabled()) showIcon(normalIcon_);
  QToolButton::mouseReleaseEvent(event);
}

void QuilIconButton::focusInEvent(QFocusEvent* event) {
  showIcon(hoverIcon_);
  QToolButton::focusInEvent(event);
}

void QuilIconButton::focusOutEvent(QFocusEvent* event) {
  showIcon(normalIcon_);
  QToolButton::focusOutEvent(event);
}

void QuilIconButton::enterEvent(QEvent* event) {
  if (isEnabled()) showIcon(hoverIcon_);
  QToolButton::enterEvent(event);
}

void QuilIconButton::leaveEvent(QEvent* event) {
  if (isEnabled() && !hasFocus()) showIcon(normalIcon_);
  QToolButton::leaveEvent(event);
}

void QuilIconButton::showEvent(QShowEvent* event) {
  showByEnabledState();
  QToolButton::showEvent(event);
}

void QuilIconButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) showByEnabledState();
  QToolButton::changeEvent(event);
}
