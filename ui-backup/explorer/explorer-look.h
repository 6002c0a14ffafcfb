// What the explorer's views take from the kit's registries, in the forms
// they use them: a UI text by its key, a length designed at 96 DPI at the
// UI's scale (truncated toward zero), a style sheet with its lengths
// scaled, and a registry style by id, scaled. GUI thread only (the
// registry is the GUI's).
#pragma once

#include <QString>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace explorer_look {

inline QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

inline int Px(int length) { return static_cast<int>(length * UIResourceManager::getInstance()->getScale()); }

inline QString Scaled(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

inline QString Style(int id) { return Scaled(UIResourceManager::getInstance()->getStyleSheet(id)); }

}  // namespace explorer_look
