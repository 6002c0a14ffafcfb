#include "component/icon-size.h"

#include <QPixmap>

#include "component/ui-resource-manager.h"

QSize logicalIconSize(const QPixmap& pixmap) {
  // The registry's ratio, not the pixmap's own: a picture from elsewhere is
  // sized as if it were the registry's.
  const double ratio = UIResourceManager::getInstance()->getDevicePixelRatio();
  return QSize(qRound(pixmap.width() / ratio), qRound(pixmap.height() / ratio));
}
