// Test helper: the buttons of a window that show no words of their own
// (an icon, or a drawn mark) must tell what they do with a tool tip and
// an accessible name, for a pointer and for a screen reader alike.
// Header only; GUI thread.
#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace kit_testing {

// Every button below `root` (hidden ones too) whose text is empty and
// which lacks a tool tip or an accessible name, as "class 'object name'
// (tool tip, name) in <parent's class>". Qt's own buttons, a tab bar's
// scroll arrows and a table's corner, are left out: Qt names them itself.
inline QStringList ButtonsWithoutTexts(const QWidget* root) {
  QStringList missing;
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (!button->text().isEmpty()) continue;
    if (qobject_cast<QTabBar*>(button->parentWidget()) != nullptr) continue;
    if (button->inherits("QTableCornerButton")) continue;
    if (!button->toolTip().isEmpty() && !button->accessibleName().isEmpty()) continue;
    // The nearest ancestor whose class is more than a plain widget.
    const QWidget* parent = button->parentWidget();
    while (parent != nullptr && qstrcmp(parent->metaObject()->className(), "QWidget") == 0) {
      parent = parent->parentWidget();
    }
    missing << QStringLiteral("%1 '%2' (%3, %4) in %5")
                   .arg(QString::fromLatin1(button->metaObject()->className()), button->objectName(),
                        button->toolTip(), button->accessibleName(),
                        parent != nullptr ? QString::fromLatin1(parent->metaObject()->className()) : QString());
  }
  return missing;
}

}  // namespace kit_testing
