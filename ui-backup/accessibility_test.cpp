// The accessibility factory in process, as Qt asks it (the factory
// installed, interfaces asked for through QAccessible), and called
// directly for the cases Qt's own factory would answer first: the quiet
// application object; the wizard's and the settings window's visible
// children, in reverse order, afresh on each call; hit tests; the plain
// widget list; names compared exactly.
#include "ui-backup/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest/QtTest>

#include <memory>

#include "component/testing/button-texts.h"
#include "gui-data/system-db.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/settings/general-setting.h"
#include "ui-backup/wizard/wizard.h"

using larkspan::testing::TempDir;

namespace {

// An interface made by the factory outside Qt's cache, handed to Qt to
// delete (its destructor is Qt's own).
struct ReleaseInterface {
  void operator()(QAccessibleInterface* iface) const {
    if (iface != nullptr) QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(iface));
  }
};
using OwnedInterface = std::unique_ptr<QAccessibleInterface, ReleaseInterface>;

// A named plain widget child of `parent`.
QWidget* Child(QWidget* parent, const char* name, const QRect& geometry) {
  auto* w = new QLabel(QString::fromLatin1(name), parent);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

// A controller's options with its folders in `dir` and its system
// database made and open; an empty base folder when that failed.
ClientManager::Options FoldersIn(const TempDir& dir) {
  ClientManager::Options options;
  options.folders.base = QString::fromStdString(dir.path());
  options.folders.data = options.folders.base + "/data";
  options.folders.app = options.folders.base + "/Larkspan.app";
  if (!QDir().mkpath(options.folders.data + "/db") ||
      SystemDB::initialize(ustring((options.folders.data + "/db/sys.sqlite").toStdString())) != 0) {
    options.folders.base.clear();
  }
  return options;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { QAccessible::installFactory(accessibleFactory); }

  // Whatever class name Qt passes for it, the application object is
  // quiet: no name, no description, no interface of another kind.
  void theApplicationHasNoTexts() {
    for (const char* name : {"QApplication", "QtSingleApplication", "QObject", "Anything"}) {
      OwnedInterface iface(accessibleFactory(name, qApp));
      QVERIFY(dynamic_cast<AccessibleSingleApplication*>(iface.get()) != nullptr);
    }
    qApp->setApplicationName("larkspan-ui");
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    QVERIFY(dynamic_cast<AccessibleSingleApplication*>(app) != nullptr);
    for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                QAccessible::Accelerator}) {
      QCOMPARE(app->text(t), QString());
    }
    QCOMPARE(app->interface_cast(QAccessible::TextInterface), nullptr);
    QCOMPARE(app->interface_cast(QAccessible::ValueInterface), nullptr);
    QCOMPARE(app->role(), QAccessible::Application);
  }

  // A visible settings window with children first, second and third,
  // made in that order, the second hidden: two children, the third at 0,
  // the first at 1. (The window's own children are hidden first.)
  void aVisibleWindowListsItsVisibleChildrenInReverse() {
    GeneralSetting window(0);
    window.resize(400, 300);
    for (QWidget* own : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) own->hide();
    QWidget* first = Child(&window, "first", QRect(0, 100, 100, 50));
    QWidget* second = Child(&window, "second", QRect(100, 100, 100, 50));
    QWidget* third = Child(&window, "third", QRect(50, 120, 100, 50));  // overlaps the first
    second->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(dynamic_cast<AccessibleSetting*>(iface) != nullptr);
    QCOMPARE(iface->role(), QAccessible::Client);
    QCOMPARE(iface->childCount(), 2);
    QCOMPARE(iface->child(0)->object(), third);
    QCOMPARE(iface->child(1)->object(), first);
    QCOMPARE(iface->child(2), nullptr);
    QCOMPARE(iface->child(-1), nullptr);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(third)), 0);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(first)), 1);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(second)), -1);
    QCOMPARE(iface->indexOfChild(nullptr), -1);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(qApp)), -1);

    // Hit tests in screen coordinates, edges included; where the two
    // overlap the later child wins.
    const QPoint first_top_left = first->mapToGlobal(QPoint(0, 0));
    QCOMPARE(iface->childAt(first_top_left.x(), first_top_left.y())->object(), first);
    const QPoint overlap = first->mapToGlobal(QPoint(60, 30));
    QCOMPARE(iface->childAt(overlap.x(), overlap.y())->object(), third);
    const QPoint third_corner = third->mapToGlobal(QPoint(99, 49));
    QCOMPARE(iface->childAt(third_corner.x(), third_corner.y())->object(), third);
    const QPoint hidden_only = second->mapToGlobal(QPoint(90, 5));
    QCOMPARE(iface->childAt(hidden_only.x(), hidden_only.y()), nullptr);

    // Afresh on every call.
    second->show();
    QCOMPARE(iface->childCount(), 3);
    QCOMPARE(iface->child(0)->object(), third);
    QCOMPARE(iface->child(1)->object(), second);
    QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(second)), 1);
    window.hide();
    QCOMPARE(iface->childCount(), 0);
    QCOMPARE(iface->childAt(first_top_left.x(), first_top_left.y()), nullptr);
  }

  // The real wizard as the controller shows it: hidden, nothing; shown,
  // its visible children; a wrapper around a widget of another class has
  // none.
  void theWizardShowsOnlyWhatIsVisible() {
    TempDir dir("accessibility");
    const ClientManager::Options options = FoldersIn(dir);
    QVERIFY(!options.folders.base.isEmpty());
    {
      ClientManager manager(options);
      manager.showWizard();
      Wizard* wizard = manager.wizard();
      QVERIFY(wizard != nullptr);
      QVERIFY(QTest::qWaitForWindowExposed(wizard));
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(wizard);
      QVERIFY(dynamic_cast<AccessibleWizard*>(iface) != nullptr);
      QVERIFY(iface->childCount() > 0);
      for (int i = 0; i < iface->childCount(); ++i) {
        auto* w = qobject_cast<QWidget*>(iface->child(i)->object());
        QVERIFY(w != nullptr && w->isVisible() && w->parentWidget() == wizard);
      }
      const QPoint centre = wizard->mapToGlobal(wizard->rect().center());
      QVERIFY(iface->childAt(centre.x(), centre.y()) != nullptr);

      // With its own children hidden and first, second and third added,
      // the second hidden: the third at 0, the first at 1.
      for (QWidget* own : wizard->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) own->hide();
      QCOMPARE(iface->childCount(), 0);
      QWidget* first = Child(wizard, "first", QRect(0, 0, 50, 50));
      QWidget* second = Child(wizard, "second", QRect(60, 0, 50, 50));
      QWidget* third = Child(wizard, "third", QRect(120, 0, 50, 50));
      for (QWidget* w : {first, second, third}) w->show();
      second->hide();
      QCOMPARE(iface->childCount(), 2);
      QCOMPARE(iface->child(0)->object(), third);
      QCOMPARE(iface->child(1)->object(), first);
      QCOMPARE(iface->indexOfChild(QAccessible::queryAccessibleInterface(second)), -1);
      const QPoint in_first = first->mapToGlobal(QPoint(10, 10));
      QCOMPARE(iface->childAt(in_first.x(), in_first.y())->object(), first);
      wizard->hide();
      QCOMPARE(iface->childCount(), 0);
      QCOMPARE(iface->child(0), nullptr);
      QCOMPARE(iface->childAt(centre.x(), centre.y()), nullptr);

      // The wizard's wrapper over a settings window: the cast fails.
      GeneralSetting other(0);
      Child(&other, "first", QRect(0, 0, 10, 10));
      other.show();
      AccessibleWizard mismatched(&other);
      QCOMPARE(mismatched.childCount(), 0);
      QCOMPARE(mismatched.child(0), nullptr);
    }
    SystemDB::deinitialize();
  }

  // What a screen reader and a pointer learn of the buttons that show no
  // words: every one of the wizard's pages (the welcome page's help and
  // language buttons, the connection page's, the folder chooser's) and of
  // the settings window's pages has a tool tip and an accessible name.
  void everyButtonWithoutWordsHasAToolTipAndAName() {
    TempDir dir("accessibility");
    const ClientManager::Options options = FoldersIn(dir);
    QVERIFY(!options.folders.base.isEmpty());
    {
      ClientManager manager(options);
      manager.showWizard();
      Wizard* wizard = manager.wizard();
      QVERIFY(wizard != nullptr);
      QVERIFY(QTest::qWaitForWindowExposed(wizard));
      // The pages behind the welcome page come once it was drawn.
      QTRY_VERIFY(wizard->findChildren<QAbstractButton*>().size() > 5);
      QCOMPARE(kit_testing::ButtonsWithoutTexts(wizard).join("\n"), QString());
      wizard->hide();
      GeneralSetting settings(0);
      settings.show();
      QVERIFY(QTest::qWaitForWindowExposed(&settings));
      QCOMPARE(kit_testing::ButtonsWithoutTexts(&settings).join("\n"), QString());
    }
    SystemDB::deinitialize();
  }

  // The factory's answers by class name, exactly as given.
  void theFactoryAnswersByExactClassName_data() {
    QTest::addColumn<QString>("class_name");
    QTest::addColumn<bool>("plain");  // a role-less plain interface, else none
    for (const char* name : {"PreferencePage", "QuilFootbar", "BackupChooser", "QuilFolderChooser", "PageMaskPanel",
                             "ConnectionSettingPage", "ConnectionSettingWidget", "FinishPage", "PageMask", "QuilMask",
                             "QuilMessageSheet", "QuilTreeDialog", "QuilIconMenu", "QuilInputSheet", "SummarizeTable",
                             "ExpandedHeader", "QWidget", "QScrollArea"}) {
      QTest::newRow(name) << name << true;
    }
    QTest::newRow("letter case counts") << "qwidget" << false;
    QTest::newRow("a push button is Qt's") << "QPushButton" << false;
    QTest::newRow("an unknown class") << "WelcomePage" << false;
  }
  void theFactoryAnswersByExactClassName() {
    QFETCH(QString, class_name);
    QFETCH(bool, plain);
    QWidget widget;
    widget.setAccessibleName("a name");
    OwnedInterface iface(accessibleFactory(class_name, &widget));
    QCOMPARE(iface != nullptr, plain);
    if (!plain) return;
    QCOMPARE(iface->role(), QAccessible::NoRole);
    QCOMPARE(iface->object(), &widget);
  }

  // Objects that are no widget get nothing, whatever they are called;
  // nor does no object.
  void nonWidgetsGetNothing() {
    QObject object;
    for (const char* name : {"QWidget", "Wizard", "GeneralSetting", "QScrollArea"}) {
      QCOMPARE(accessibleFactory(name, &object), nullptr);
    }
    QCOMPARE(accessibleFactory("QWidget", nullptr), nullptr);
  }

  // A push button keeps what Qt's own factory gives it.
  void aPushButtonKeepsQtsInterface() {
    QPushButton button("Press");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&button);
    QVERIFY(iface != nullptr);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QString("Press"));
  }
};

LARKSPAN_QT_WIDGETS_TEST(AccessibilityTest);

#include "accessibility_test.moc"
