// The look helpers the settings pages share: a text of the UI string table
// by its key, a 96-DPI length at the resource registry's scale (truncated),
// a style sheet scaled, and one of the kit's style sheets scaled. GUI
// thread only (the registry is made on it).
#pragma once

#include <QString>

#include "component/ui-resource-manager.h"
#include "libui/ui-string-table.h"

namespace settings_look {

inline QString Text(const char* key) { return UiStringTable::get(UiStringTable::indexOf(QString::fromLatin1(key))); }

inline int Scaled(double px) { return static_cast<int>(px * UIResourceManager::getInstance()->getScale()); }

inline QString ScaledSheet(const QString& sheet) { return UIResourceManager::getInstance()->scaleStyleSheet(sheet); }

inline QString KitStyle(int id) { return ScaledSheet(UIResourceManager::getInstance()->getStyleSheet(id)); }

// The pages' labels: 12 px, #505A64.
inline QString LabelStyle() { return ScaledSheet(QStringLiteral("QLabel { color: #505A64; font-size: 12px; }")); }

}  // namespace settings_look
