// The row-ruling delegate and the mouse filters on an Xvfb display of the
// test's own: the rows as the X server shows them (ImageMagick's `import`
// of the window) and as the widget grabs itself, and mouse events sent
// through the filters.
#include "libui/view-helpers.h"

#include <QEvent>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>
#include <QtTest/QtTest>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/testing/run-program.h"

using larkspan::testing::TempDir;
using libui::testing::Q;
using libui::testing::RunProgram;

namespace {

constexpr QRgb kRule = qRgb(211, 211, 211);

// The number of the row's bottom-line pixels (a stretch in the middle,
// clear of any text) that are not the rule's colour.
int OffRulePixels(const QImage& image, const QRect& row, QPoint offset) {
  int off = 0;
  const int y = row.bottom() + offset.y();
  for (int x = row.left() + row.width() / 2; x < row.right() - 2; ++x) {
    if ((image.pixel(x + offset.x(), y) & 0xFFFFFF) != (kRule & 0xFFFFFF)) ++off;
  }
  return off;
}

// Counts the mouse events that reach it.
class MouseCounter : public QWidget {
 public:
  int presses = 0;
  int releases = 0;
  int double_clicks = 0;
  int keys = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
  void mouseDoubleClickEvent(QMouseEvent*) override { ++double_clicks; }
  void keyPressEvent(QKeyEvent*) override { ++keys; }
};

}  // namespace

class ViewHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void everyRowEndsInALightGreyRule() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    QListWidget list;
    list.setItemDelegate(new CustomDelegate(&list));
    list.setStyleSheet("QListWidget { background: white; }");
    for (int i = 0; i < 5; ++i) list.addItem(QString("version %1").arg(i + 1));
    list.resize(320, 240);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();

    TempDir dir("view-helpers");
    const QString shot = Q(dir.path("list.png"));
    const auto run = RunProgram("import", {"-window", QString::number(list.winId()), shot});
    QVERIFY2(run.code == 0, run.out.constData());
    const QImage on_screen(shot);
    QVERIFY(!on_screen.isNull());
    const QImage grabbed = list.viewport()->grab().toImage();
    const QPoint viewport_at = list.viewport()->mapTo(&list, QPoint(0, 0));
    for (int i = 0; i < list.count(); ++i) {
      const QRect row = list.visualItemRect(list.item(i));
      QVERIFY(row.isValid());
      QCOMPARE(OffRulePixels(on_screen, row, viewport_at), 0);
      QCOMPARE(OffRulePixels(grabbed, row, QPoint(0, 0)), 0);
      // The line is one pixel high: the row above it is not the rule.
      QVERIFY((on_screen.pixel(viewport_at.x() + row.right() - 4, viewport_at.y() + row.bottom() - 1) & 0xFFFFFF) !=
              (kRule & 0xFFFFFF));
    }
  }

  void releaseFilterSwallowsOnlyTheRelease() {
    MouseCounter target;
    MouseReleaseFilter filter;
    target.installEventFilter(&filter);
    target.resize(100, 100);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(&target, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::keyClick(&target, Qt::Key_A);
    QCOMPARE(target.presses, 2);
    QCOMPARE(target.releases, 0);
    QCOMPARE(target.keys, 1);
  }

  void buttonFilterSwallowsPressReleaseAndDoubleClick() {
    MouseCounter target;
    MouseButtonFilter filter;
    target.installEventFilter(&filter);
    target.resize(100, 100);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseDClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::keyClick(&target, Qt::Key_A);
    QCOMPARE(target.presses, 0);
    QCOMPARE(target.releases, 0);
    QCOMPARE(target.double_clicks, 0);
    QCOMPARE(target.keys, 1);
    // Without the filter the same clicks arrive.
    target.removeEventFilter(&filter);
    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QCOMPARE(target.presses, 1);
    QCOMPARE(target.releases, 1);
  }
};

LARKSPAN_QT_WINDOW_TEST(ViewHelpersTest);
#include "view-helpers_test.moc"
