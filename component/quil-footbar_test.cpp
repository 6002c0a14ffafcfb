// The foot bar's layout, measured on the widgets it places: 10 pixels
// (scaled) from each end and between neighbours, the left group in order
// before the stretch, the right group in order against the right end. At
// scale 1.25 in a program tree of its own.
#include "component/quil-footbar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QtTest/QtTest>

#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

// Must cut off fractions exactly as the bar does: at scale 1.25 a gap of 10 is 12, not 12.5 or 13.
int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

// A fixed size makes the expected positions plain arithmetic, independent of font and style. The
// button has no parent until a layout adopts it.
QPushButton* FixedButton(const QString& text, int width) {
  auto* button = new QPushButton(text);
  button->setFixedSize(width, 24);
  return button;
}

}  // namespace

class QuilFootbarTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void emptyBarIsTwoGapsAroundAStretch() {
    KIT_QVERIFY_PROBE("QuilFootbarProbe", "emptyBarIsTwoGapsAroundAStretch", 96);
  }
  void emptyBarIsTwoGapsAroundAStretchAt125() {
    // 120 / 96 gives scale 1.25, which the probe confirms before it measures.
    KIT_QVERIFY_PROBE("QuilFootbarProbe", "emptyBarIsTwoGapsAroundAStretch", 120);
  }
  void widgetsSitInOrderOnBothSides() { KIT_QVERIFY_PROBE("QuilFootbarProbe", "widgetsSitInOrderOnBothSides", 96); }
  void widgetsSitInOrderOnBothSidesAt125() {
    KIT_QVERIFY_PROBE("QuilFootbarProbe", "widgetsSitInOrderOnBothSides", 120);
  }

  void secondSetupChangesNothing() {
    QWidget window;
    auto* bar = new QuilFootbar(&window);
    bar->addLeftWidget(FixedButton("Back", 60));
    bar->setupLayout();
    QLayout* first = bar->layout();
    // Added between the two calls, so a second setup that did any work would show up as an extra
    // item in the count below.
    bar->addRightWidget(FixedButton("Next", 60));
    bar->setupLayout();
    QCOMPARE(bar->layout(), first);
    QCOMPARE(first->count(), 4);  // gap, Back, stretch, gap
  }
};

class QuilFootbarProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void emptyBarIsTwoGapsAroundAStretch() {
    // Without this check a run at the wrong scale could still pass, since Scaled follows whatever
    // scale is in force.
    QCOMPARE(UIResourceManager::getInstance()->getScale(), qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);
    QWidget window;
    auto* bar = new QuilFootbar(&window);
    bar->setupLayout();
    auto* box = qobject_cast<QHBoxLayout*>(bar->layout());
    QVERIFY(box != nullptr);
    QCOMPARE(box->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(box->count(), 3);
    for (int i = 0; i < 3; ++i) QVERIFY(box->itemAt(i)->spacerItem() != nullptr);
    QCOMPARE(box->itemAt(0)->sizeHint().width(), Scaled(10));
    // An empty set of directions means the gap keeps its width; only the item in the middle may
    // grow.
    QCOMPARE(box->itemAt(0)->expandingDirections() & Qt::Horizontal, Qt::Orientations());
    QVERIFY(box->itemAt(1)->expandingDirections() & Qt::Horizontal);
    QCOMPARE(box->stretch(1), 1);
    QCOMPARE(box->itemAt(2)->sizeHint().width(), Scaled(10));
    QCOMPARE(box->itemAt(2)->expandingDirections() & Qt::Horizontal, Qt::Orientations());
  }

  void widgetsSitInOrderOnBothSides() {
    const int gap = Scaled(10);
    QWidget window;
    auto* bar = new QuilFootbar(&window);
    QPushButton* help = FixedButton("Help", 50);
    QPushButton* back = FixedButton("Back", 70);
    QPushButton* cancel = FixedButton("Cancel", 80);
    QPushButton* next = FixedButton("Next", 90);
    bar->addLeftWidget(help);
    bar->addLeftWidget(back);
    bar->addRightWidget(cancel);
    bar->addRightWidget(next);
    bar->setupLayout();
    // The window has no layout, so the bar is sized by hand. At scale 1 this puts Help at x = 10,
    // Back at 70, Cancel at 410 and Next at 500; at 1.25, with gaps of 12, they are at 12, 74, 406
    // and 498.
    bar->setGeometry(0, 0, 600, 40);
    window.resize(600, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QWidget* widget : {help, back, cancel, next}) {
      QCOMPARE(widget->parentWidget(), bar);  // adopted by the bar's layout
      // With a bar 40 high and buttons 24 high, a button covers rows 8 to 31, and both centres
      // come out as 19.
      QCOMPARE(widget->geometry().center().y(), bar->rect().center().y());
    }
    QCOMPARE(help->x(), gap);
    // QRect::right() is the last column inside the button, so the next free one is a pixel further
    // on.
    QCOMPARE(back->x(), help->geometry().right() + 1 + gap);
    QCOMPARE(next->geometry().right() + 1, bar->width() - gap);
    QCOMPARE(cancel->geometry().right() + 1 + gap, next->x());
    QVERIFY(back->geometry().right() + gap < cancel->x());  // the stretch between the groups
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilFootbarTest);
LARKSPAN_QT_WIDGETS_TEST(QuilFootbarProbe);
#include "quil-footbar_test.moc"
