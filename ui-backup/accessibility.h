// The accessibility interfaces larkspan-ui gives assistive tools (screen
// readers, through Qt's AT-SPI bridge on Linux) for its own objects:
//  - the application object: AccessibleSingleApplication, with no texts;
//  - the setup wizard (Wizard) and the settings window (GeneralSetting):
//    AccessibleWizard and AccessibleSetting, role Client, whose children
//    are the window's visible child widgets only, computed afresh on every
//    call, in reverse order of QObject::children();
//  - the program's panels, pages, sheets and masks named in the factory's
//    list, and plain QWidget and QScrollArea objects: a QAccessibleWidget
//    without a role.
// Every other class is left to Qt's own factories.
//
// The start-up installs accessibleFactory once (installAccessibleFactory). Qt owns every interface it returns. Qt
// calls the factory and the interfaces on the GUI thread only.
#pragma once

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QList>
#include <QString>

class QObject;
class QWidget;

// The application object's interface: every text empty, no interface of
// another type; the rest as QAccessibleApplication.
class AccessibleSingleApplication : public QAccessibleApplication {
 public:
  AccessibleSingleApplication() = default;
  ~AccessibleSingleApplication() override;
  QString text(QAccessible::Text type) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;
};

// A window whose children are its visible child widgets. `Window` is the
// class the wrapped widget must be (a meta-object cast); when it is not,
// there are no children.
template <typename Window>
class AccessibleVisibleChildren : public QAccessibleWidget {
 public:
  explicit AccessibleVisibleChildren(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Client) {}
  ~AccessibleVisibleChildren() override = default;
  // In screen coordinates; null while the window is hidden. The first
  // child in the list whose rectangle holds the point (edges included).
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface* child) const override;

 private:
  QList<QWidget*> visibleChildren() const;
};

class Wizard;
class GeneralSetting;

class AccessibleWizard : public AccessibleVisibleChildren<Wizard> {
 public:
  explicit AccessibleWizard(QWidget* widget) : AccessibleVisibleChildren<Wizard>(widget) {}
  ~AccessibleWizard() override;
};

class AccessibleSetting : public AccessibleVisibleChildren<GeneralSetting> {
 public:
  explicit AccessibleSetting(QWidget* widget) : AccessibleVisibleChildren<GeneralSetting>(widget) {}
  ~AccessibleSetting() override;
};

// Installs accessibleFactory (once per process). Qt keeps the interface
// it made for an object for the object's life, so when an assistive tool
// was attached before this (Qt's bridge then asks for the application
// object at once), the application's interface Qt made by itself is
// dropped, and the next question gets the quiet one.
void installAccessibleFactory();

// The factory for QAccessible::installFactory: for `object` asked for
// under its class name `class_name` (Qt asks for each class of its chain,
// most derived first), a new interface, or null. Names are compared
// exactly.
QAccessibleInterface* accessibleFactory(const QString& class_name, QObject* object);
