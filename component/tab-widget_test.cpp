// The preference dialog's tab label: its sizes (scaled, the 24 pixels of
// air not), which tab draws the left border, and the colours and weight of
// a selected and an unselected tab, seen in what the tab draws. "verdana"
// is not on this system: widths are measured with the font Qt substitutes.
#include "component/tab-widget.h"

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QtTest/QtTest>

#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/qt-test-main.h"

namespace {

int Scaled(int pixels) { return static_cast<int>(pixels * UIResourceManager::getInstance()->getScale()); }

QLabel* TextLabel(TabWidget& tab) { return tab.findChildren<QLabel*>().value(0); }

// How many pixels of `label`, as drawn, are exactly `color`.
int PixelsOf(QLabel* label, QRgb color) {
  const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
  }
  return count;
}

QRgb PixelAt(QLabel* label, int x) {
  return label->grab().toImage().pixel(x, label->height() / 2) & 0xFFFFFF;
}

constexpr QRgb kBorder = qRgb(0xD7, 0xE1, 0xEB);

}  // namespace

class TabWidgetTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sizesAreScaledButTheAirIsNot() { KIT_QVERIFY_PROBE("TabWidgetProbe", "sizesAreScaledButTheAirIsNot", 96); }
  void sizesAreScaledButTheAirIsNotAt125() {
    KIT_QVERIFY_PROBE("TabWidgetProbe", "sizesAreScaledButTheAirIsNot", 120);
  }

  void onlyTheFirstTabDrawsALeftBorder() {
    QWidget window;
    window.setStyleSheet("background: white;");
    TabWidget first("General", &window, true);
    TabWidget next("Proxy", &window, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* first_label = TextLabel(first);
    QLabel* next_label = TextLabel(next);
    QCOMPARE(PixelAt(first_label, 0), kBorder & 0xFFFFFF);
    QVERIFY(PixelAt(next_label, 0) != (kBorder & 0xFFFFFF));
    QCOMPARE(PixelAt(first_label, first_label->width() - 1), kBorder & 0xFFFFFF);
    QCOMPARE(PixelAt(next_label, next_label->width() - 1), kBorder & 0xFFFFFF);
  }

  void selectedTabIsBoldBlueAndUnselectedGrey() {
    QWidget window;
    window.setStyleSheet("background: white;");
    TabWidget tab("Connection", &window, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* label = TextLabel(tab);
    const QRgb blue = qRgb(0x00, 0x86, 0xE5);
    const QRgb grey = qRgb(0x50, 0x5A, 0x64);
    QVERIFY(PixelsOf(label, grey) > 0);
    QCOMPARE(PixelsOf(label, blue), 0);

    tab.setSelected();
    QCOMPARE(label->font().family(), QString("verdana"));
    QCOMPARE(label->font().weight(), int(QFont::Bold));
    QVERIFY(QFontInfo(label->font()).bold());
    QVERIFY(PixelsOf(label, blue) > 0);
    QCOMPARE(PixelsOf(label, grey), 0);

    tab.setUnselected();
    QCOMPARE(label->font().weight(), int(QFont::Normal));
    QVERIFY(PixelsOf(label, grey) > 0);
    QCOMPARE(PixelsOf(label, blue), 0);

    tab.setTextColor("#C00000");
    QVERIFY(PixelsOf(label, qRgb(0xC0, 0, 0)) > 0);
    QCOMPARE(PixelAt(label, 0), kBorder & 0xFFFFFF);  // still the first tab's style
  }
};

class TabWidgetProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void sizesAreScaledButTheAirIsNot_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short name takes the minimum width") << "A";
    QTest::newRow("long name takes its own width") << "Connection and proxy of this computer";
  }
  void sizesAreScaledButTheAirIsNot() {
    QFETCH(QString, text);
    QCOMPARE(UIResourceManager::getInstance()->getScale(), qEnvironmentVariableIntValue("QT_FONT_DPI") / 96.0);
    QWidget window;
    // The width is taken before the tab's style applies: in the font the
    // label has then, whatever family Qt put in its place.
    const int text_width = QFontMetrics(QApplication::font("QLabel")).horizontalAdvance(text);
    TabWidget tab(text, &window, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QLabel* label = TextLabel(tab);
    QCOMPARE(tab.height(), Scaled(40));
    QCOMPARE(label->height(), Scaled(28));
    QCOMPARE(label->minimumWidth(), label->maximumWidth());
    const int air = label->width() - qMax(Scaled(76), text_width);
    // 24 pixels, not scaled; a label's own margins may add a pixel or two.
    QVERIFY2(air >= 24 && air <= 26, qPrintable(QString("air %1").arg(air)));
    QCOMPARE(label->alignment(), Qt::AlignCenter);
  }
};

LARKSPAN_QT_WIDGETS_TEST(TabWidgetTest);
LARKSPAN_QT_WIDGETS_TEST(TabWidgetProbe);
#include "tab-widget_test.moc"
