/*
 * Gives Qt the interfaces through which assistive tools see the program's own windows. Qt calls
 * the factory with an object and a class name, and the factory picks the application, wizard,
 * settings or plain interface. The two window interfaces share one template, whose child queries
 * all go through visibleChildren, so counts, indexes and hit tests follow the same order. No list
 * is kept between calls, so an index holds only until a child is shown, hidden, added or removed.
 */
#include "ui-backup/accessibility.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QRect>
#include <QSet>
#include <QWidget>

#include "ui-backup/settings/general-setting.h"
#include "ui-backup/wizard/wizard.h"

namespace {

// Answered with a plain widget interface without a role.
const QSet<QString>& PlainWidgetClasses() {
  static const QSet<QString> kNames{
      "PreferencePage", "QuilFootbar",  "BackupChooser",  "QuilFolderChooser", "PageMaskPanel",
      "ConnectionSettingPage", "ConnectionSettingWidget", "FinishPage", "PageMask", "QuilMask",
      "QuilMessageSheet", "QuilTreeDialog", "QuilIconMenu", "QuilInputSheet", "SummarizeTable",
      "ExpandedHeader", "QWidget", "QScrollArea"};
  return kNames;
}

}  // namespace

AccessibleSingleApplication::~AccessibleSingleApplication() = default;

QString AccessibleSingleApplication::text(QAccessible::Text) const { return QString(); }

// Null for every type, so callers find no text, value or action interface here.
void* AccessibleSingleApplication::interface_cast(QAccessible::InterfaceType) { return nullptr; }

template <typename Window>
QList<QWidget*> AccessibleVisibleChildren<Window>::visibleChildren() const {
  QList<QWidget*> list;
  auto* window = qobject_cast<Window*>(widget());
  if (window == nullptr) return list;
  for (QObject* child : window->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // Prepending reverses the order: children A, B, C with B hidden give C, A. Later siblings are
    // drawn on top, so a search from the front meets the uppermost first.
    if (w != nullptr && w->isVisible()) list.prepend(w);
  }
  return list;
}

template <typename Window>
int AccessibleVisibleChildren<Window>::childCount() const {
  return visibleChildren().size();
}

template <typename Window>
QAccessibleInterface* AccessibleVisibleChildren<Window>::child(int index) const {
  const QList<QWidget*> list = visibleChildren();
  // An index from an earlier call may be out of range by now, as the list is rebuilt each time.
  if (index < 0 || index >= list.size()) return nullptr;
  return QAccessible::queryAccessibleInterface(list.at(index));
}

template <typename Window>
int AccessibleVisibleChildren<Window>::indexOfChild(const QAccessibleInterface* child) const {
  if (child == nullptr || child->object() == nullptr) return -1;
  auto* w = qobject_cast<QWidget*>(child->object());
  if (w == nullptr) return -1;
  // Gives -1 for a hidden child or a deeper descendant, as neither is in the list.
  return visibleChildren().indexOf(w);
}

template <typename Window>
QAccessibleInterface* AccessibleVisibleChildren<Window>::childAt(int x, int y) const {
  if (!widget()->isVisible()) return nullptr;
  const QList<QWidget*> list = visibleChildren();
  for (int i = 0; i < list.size(); ++i) {
    const QWidget* w = list.at(i);
    // The size is paired with the global origin because x and y are screen coordinates. A 100 by
    // 50 child at (0, 0) holds (99, 49) but not (100, 50).
    if (QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(x, y)) {
      return QAccessible::queryAccessibleInterface(list.at(i));
    }
  }
  return nullptr;
}

// The template's members are defined in this file, so each window class used with it needs a line
// here to link.
template class AccessibleVisibleChildren<Wizard>;
template class AccessibleVisibleChildren<GeneralSetting>;

AccessibleWizard::~AccessibleWizard() = default;
AccessibleSetting::~AccessibleSetting() = default;

QAccessibleInterface* accessibleFactory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  // Must precede the widget check, which the application object would fail.
  if (object == QCoreApplication::instance()) return new AccessibleSingleApplication();
  if (!object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (class_name == QLatin1String("Wizard")) return new AccessibleWizard(widget);
  if (class_name == QLatin1String("GeneralSetting")) return new AccessibleSetting(widget);
  if (PlainWidgetClasses().contains(class_name)) return new QAccessibleWidget(widget, QAccessible::NoRole, QString());
  // Null lets Qt try its other factories and then the base class's name, so an unlisted QWidget
  // subclass can still end at the QWidget entry.
  return nullptr;
}

void installAccessibleFactory() {
  QAccessible::installFactory(accessibleFactory);
  if (QCoreApplication::instance() == nullptr || !QAccessible::isActive()) return;
  QAccessibleInterface* app = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
  // If the query above already made the quiet interface, the cast succeeds and nothing is dropped.
  if (app != nullptr && dynamic_cast<AccessibleSingleApplication*>(app) == nullptr) {
    // The bridge finds the application by its object on every question
    // (the root path), never by a kept pointer.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(app));
  }
}
