#include "component/sheet-look.h"

#include <QIcon>
#include <QWidget>

#include "component/ui-helpers.h"
#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace sheet_look {

double Scale() { return UIResourceManager::getInstance()->getScale(); }

int Scaled(double px) { return static_cast<int>(px * Scale()); }

QString ScaledStyle(const QString& style) { return UIResourceManager::getInstance()->scaleStyleSheet(style); }

QString ButtonStyle(int id, double margin) {
  const UIResourceManager* look = UIResourceManager::getInstance();
  return look->scaleStyleSheet(look->getStyleSheet(id, margin));
}

QPixmap Picture(int id) { return UIResourceManager::getInstance()->getPixmap(id); }

QPixmap MessagePictureOf(MessagePicture kind) {
  const UIResourceManager* look = UIResourceManager::getInstance();
  QPixmap ours;
  const char* name = nullptr;
  switch (kind) {
    case MessagePicture::kInformation: ours = look->getPixmap(30); name = "dialog-information"; break;
    case MessagePicture::kQuestion: ours = look->getPixmap(31); name = "dialog-question"; break;
    case MessagePicture::kWarning: ours = look->getPicture(kWarningPictureFile); name = "dialog-warning"; break;
    case MessagePicture::kError: ours = look->getPicture(kErrorPictureFile); name = "dialog-error"; break;
  }
  const QIcon themed = UIResourceManager::themeIcon(QString::fromLatin1(name));
  if (themed.isNull() || ours.isNull()) return ours;
  QPixmap pixmap = themed.pixmap(ours.size());
  if (pixmap.size() != ours.size()) {
    pixmap = pixmap.scaled(ours.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  pixmap.setDevicePixelRatio(ours.devicePixelRatio());
  return pixmap;
}

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

QList<QWidget*> VisibleDescendants(QWidget* sheet) {
  return collectWidgetsByFocusPolicy(sheet, WidgetFilter({sheet}, 0));
}

}  // namespace sheet_look
