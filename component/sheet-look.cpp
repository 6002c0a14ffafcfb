#include "component/sheet-look.h"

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

QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

QList<QWidget*> VisibleDescendants(QWidget* sheet) {
  return collectWidgetsByFocusPolicy(sheet, WidgetFilter({sheet}, 0));
}

}  // namespace sheet_look
