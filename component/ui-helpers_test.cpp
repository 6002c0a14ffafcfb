// The byte-size text against Python's printf-style '%.3g' (the oracle runs
// the same thresholds in python3), and the focus walkers over small widget
// trees (offscreen), hidden branches and exclusions included.
#include "component/ui-helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QtTest>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"

namespace {

// The sizes as Python writes them: "%.3g" of the count in its unit, "%.6g"
// of bytes, one line per count.
QStringList PythonSizes(const QList<double>& counts) {
  QString program = QStringLiteral(
      "import sys\n"
      "for line in sys.stdin:\n"
      "    x = float(line)\n"
      "    for limit, unit, name in ((1073741824000, 1099511627776, 'TB'), (1048576000, 1073741824, 'GB'),\n"
      "                              (1024000, 1048576, 'MB'), (1000, 1024, 'KB')):\n"
      "        if x >= limit:\n"
      "            print('%.3g %s' % (x / unit, name))\n"
      "            break\n"
      "    else:\n"
      "        print('%.6g Bytes' % x)\n");
  QProcess python;
  python.start("python3", {"-c", program});
  if (!python.waitForStarted()) return {};
  for (double count : counts) python.write(QByteArray::number(count, 'r', 17) + "\n");
  python.closeWriteChannel();
  if (!python.waitForFinished() || python.exitCode() != 0) return {};
  return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class UiHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void byteSizes_data() {
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0 Bytes";
    QTest::newRow("999") << 999.0 << "999 Bytes";
    QTest::newRow("1000 moves to KB") << 1000.0 << "0.977 KB";
    QTest::newRow("1536") << 1536.0 << "1.5 KB";
    QTest::newRow("just under the MB threshold") << 1023999.0 << "1e+03 KB";
    QTest::newRow("1024000 moves to MB") << 1024000.0 << "0.977 MB";
    QTest::newRow("5 GiB") << 5368709120.0 << "5 GB";
    QTest::newRow("2.5 TB") << 2500000000000.0 << "2.27 TB";
    QTest::newRow("negative stays in bytes") << -2048.0 << "-2048 Bytes";
    QTest::newRow("a fraction of a byte") << 0.5 << "0.5 Bytes";
  }
  void byteSizes() {
    QFETCH(double, count);
    QFETCH(QString, text);
    QCOMPARE(formatByteSize(count), text);
  }

  // Around every threshold and across the range, against python3.
  void byteSizesAsPythonWritesThem() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    QList<double> counts = {0, 1, 999, 999.5, 1000, 1023, 1024, 1535, 1536, 10239, 102400, 1023487, 1023488,
                            1023999, 1024000, 1048575, 1048576, 1048575999, 1048576000, 1073741823,
                            1073741824, 1073741823999, 1073741824000, 1099511627776, 1e15, 1e18, 1e21,
                            123456, 1234567, 999999, -1, -1e9, 0.001, 1e-7};
    for (double x = 1; x < 1e16; x *= 1.37) counts << std::floor(x);
    const QStringList want = PythonSizes(counts);
    QCOMPARE(want.size(), counts.size());
    for (int i = 0; i < counts.size(); ++i) {
      QCOMPARE(formatByteSize(counts[i]), want[i]);
    }
  }

  // A tree of the kinds a sheet holds:
  //   root
  //   ├─ label (NoFocus)
  //   ├─ edit (StrongFocus)
  //   ├─ box (hidden) ─ button in box (StrongFocus)
  //   ├─ panel (NoFocus) ─ ok (TabFocus), cancel (StrongFocus), wheel (WheelFocus)
  //   └─ later (ClickFocus)
  void walkers() {
    QWidget root;
    auto* label = new QLabel("text", &root);
    auto* edit = new QLineEdit(&root);
    auto* box = new QWidget(&root);
    auto* in_box = new QPushButton("in box", box);
    auto* panel = new QWidget(&root);
    auto* ok = new QPushButton("OK", panel);
    auto* cancel = new QPushButton("Cancel", panel);
    auto* wheel = new QWidget(panel);
    auto* later = new QWidget(&root);
    root.setFocusPolicy(Qt::NoFocus);
    panel->setFocusPolicy(Qt::NoFocus);
    edit->setFocusPolicy(Qt::StrongFocus);
    in_box->setFocusPolicy(Qt::StrongFocus);
    ok->setFocusPolicy(Qt::TabFocus);
    cancel->setFocusPolicy(Qt::StrongFocus);
    wheel->setFocusPolicy(Qt::WheelFocus);
    later->setFocusPolicy(Qt::ClickFocus);
    root.show();
    box->hide();
    QVERIFY(QTest::qWaitForWindowExposed(&root) || root.isVisible());
    (void)label;

    QCOMPARE(collectVisibleWidgets(&root, {}), (QList<QWidget*>{edit, ok, cancel, wheel, later}));
    // An excluded panel is left out; its children are not.
    QCOMPARE(collectWidgetsByFocusPolicy(&root, WidgetFilter({panel, cancel}, 0)),
             (QList<QWidget*>{&root, label, edit, ok, wheel, later}));
    QCOMPARE(collectWidgetsByFocusPolicy(&root, WidgetFilter()),
             (QList<QWidget*>{&root, label, edit, panel, ok, cancel, wheel, later}));
    QCOMPARE(collectWidgetsByFocusPolicy(&root, WidgetFilter({}, Qt::StrongFocus)),
             (QList<QWidget*>{edit, cancel, wheel}));
    QCOMPARE(collectWidgetsByFocusPolicy(&root, WidgetFilter({}, Qt::WheelFocus)), (QList<QWidget*>{wheel}));
    // A hidden widget gives nothing, whatever its children.
    QVERIFY(collectVisibleWidgets(box, {}).isEmpty());
    QVERIFY(collectWidgetsByFocusPolicy(box, WidgetFilter()).isEmpty());
    QVERIFY(collectVisibleWidgets(nullptr, {}).isEmpty());
    QVERIFY(collectWidgetsByFocusPolicy(nullptr, WidgetFilter()).isEmpty());
    // Shown again, the box's subtree comes back in its creation place.
    box->show();
    QCOMPARE(collectVisibleWidgets(&root, {}), (QList<QWidget*>{edit, in_box, ok, cancel, wheel, later}));

    const QList<QWidget*> all = collectWidgetsByFocusPolicy(&root, WidgetFilter());
    setFocusPolicyForWidgets(Qt::NoFocus, all);
    for (QWidget* w : all) QCOMPARE(w->focusPolicy(), Qt::NoFocus);
    QVERIFY(collectVisibleWidgets(&root, {}).isEmpty());
  }

  void filterFields() {
    WidgetFilter filter;
    QVERIFY(filter.getExcluded().isEmpty());
    QCOMPARE(filter.getMinimumPolicy(), 0);
    QWidget w;
    filter.setExcluded({&w});
    filter.setMinimumPolicy(Qt::TabFocus);
    QCOMPARE(filter.getExcluded(), QList<QWidget*>{&w});
    QCOMPARE(filter.getMinimumPolicy(), static_cast<int>(Qt::TabFocus));
  }
};
LARKSPAN_QT_WIDGETS_TEST(UiHelpersTest);

#include "ui-helpers_test.moc"
