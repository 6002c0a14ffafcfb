/*
 * Maps a button type to a style id and applies that sheet, scaled, once in the constructor. The
 * icon is set separately, by picture id, from the same resource manager.
 */
#include "component/quil-button.h"

#include <QIcon>
#include <QPixmap>

#include "component/ui-resource-manager.h"
#include "component/icon-size.h"

int QuilButton::styleIdOfType(int type) {
  switch (type) {
    case kBlue: return 7;
    case kGrey: return 8;
    case kText: return 5;
    case kBareTool: return 11;
    case kBlueFlat: return 12;
    case kWhiteFlat: return 13;
    case kGreyPush: return 10;
    default: return -1;
  }
}

QuilButton::QuilButton(const QString& text, int type) : QPushButton(text) {
  setFlat(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  const int style_id = styleIdOfType(type);
  // An unknown type leaves here with the flat look and fixed size already set, and no style sheet.
  if (style_id < 0) return;
  UIResourceManager* look = UIResourceManager::getInstance();
  // The buttons with margin (7, 8) sit flush right: margin 0.
  setStyleSheet(look->scaleStyleSheet(look->getStyleSheet(style_id, 0)));
}

void QuilButton::setIconById(int pixmap_id) {
  UIResourceManager* look = UIResourceManager::getInstance();
  const QPixmap pixmap = look->getPixmap(pixmap_id);
  // The desktop theme's icon of a standard action where it has one.
  setIcon(look->getIcon(pixmap_id));
  // Measured on the registry's pixmap, even where the icon above is the theme's.
  setIconSize(logicalIconSize(pixmap));
}
