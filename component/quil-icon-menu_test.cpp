// The icon menu as the welcome page uses it: pressing the button opens the
// menu, choosing an entry emits its key (also when two entries share one),
// and the menu and mapper, made without a parent widget, die with it.
#include "component/quil-icon-menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalMapper>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>

#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

// Presses the button, which opens the menu and waits in it, and clicks the
// entry at `index` once the menu is up. False when no menu came up.
bool Choose(QuilIconMenu* icon_menu, int index) {
  bool chosen = false;
  QTimer::singleShot(0, icon_menu, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (popup == nullptr) return;
    QAction* entry = popup->actions().value(index);
    if (entry == nullptr) {
      popup->close();
      return;
    }
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(entry).center());
    chosen = true;
  });
  QTest::mousePress(icon_menu->button(), Qt::LeftButton);
  QTest::mouseRelease(icon_menu->button(), Qt::LeftButton);
  return chosen;
}

}  // namespace

class QuilIconMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void choosingAnEntryEmitsItsKey() {
    QWidget window;
    auto* icon_menu = new QuilIconMenu(13, &window);
    icon_menu->addAction("def", "System default");
    icon_menu->addAction("enu", "English");
    icon_menu->addAction("enu", "English (again)");
    icon_menu->addAction("fre", "Français");
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy keys(icon_menu, &QuilIconMenu::sigActionTriggered);

    for (int index : {0, 1, 2, 3}) QVERIFY2(Choose(icon_menu, index), qPrintable(QString("entry %1").arg(index)));
    QCOMPARE(keys.count(), 4);
    QStringList got;
    for (const QList<QVariant>& emitted : keys) got << emitted.at(0).toString();
    QCOMPARE(got, (QStringList{"def", "enu", "enu", "fre"}));
  }

  void entriesShowTheirTextWithoutShortcut() {
    QWidget window;
    QuilIconMenu icon_menu(13, &window);
    icon_menu.addAction("def", "System default");
    QMenu* menu = icon_menu.button()->menu();
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().at(0)->text(), QString("System default"));
    QVERIFY(menu->actions().at(0)->shortcut().isEmpty());
    QCOMPARE(icon_menu.button()->popupMode(), QToolButton::InstantPopup);
    QVERIFY(icon_menu.button()->styleSheet().contains("QToolButton::menu-indicator { image: url(\"none.png\"); }"));
    UIResourceManager* look = UIResourceManager::getInstance();
    QCOMPARE(menu->styleSheet(), look->scaleStyleSheet(look->getStyleSheet(15, 0)));
  }

  void menuAndMapperDieWithTheIconMenu() {
    QPointer<QMenu> menu;
    QPointer<QSignalMapper> mapper;
    QPointer<QuilIconButton> button;
    {
      QWidget window;
      auto* icon_menu = new QuilIconMenu(13, &window);
      icon_menu->addAction("def", "System default");
      menu = icon_menu->button()->menu();
      mapper = icon_menu->findChild<QSignalMapper*>();
      button = icon_menu->button();
      QVERIFY(menu != nullptr && mapper != nullptr);
      QCOMPARE(menu->parent(), nullptr);  // takes no style from the window
      QCOMPARE(button->parentWidget(), icon_menu);
    }
    QVERIFY(menu.isNull());
    QVERIFY(mapper.isNull());
    QVERIFY(button.isNull());
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilIconMenuTest);
#include "quil-icon-menu_test.moc"
