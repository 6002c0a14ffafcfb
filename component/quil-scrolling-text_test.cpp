// The scrolling text: a text that fits stands still; a wider one is shown
// eleven times, four blanks apart, and scrolls for (long width - widget
// width) * 1000 / speed ms; a speed of 0 or below is refused. Widths are
// those of the font Qt gives the label here, never fixed pixel counts.
#include "component/quil-scrolling-text.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QtTest/QtTest>
#include <limits>

#include "component/testing/kit-test-env.h"
#include "lib/testing/qt-test-main.h"

namespace {

// The longest run of "x" at most `width` pixels wide, or (at_least) the
// shortest one at least that wide, in `font`.
QString TextOfWidth(const QFont& font, int width, bool at_least) {
  const QFontMetrics metrics(font);
  // From an estimate, then a character at a time.
  QString text(qMax(0, width / qMax(1, metrics.horizontalAdvance("x")) - 1), 'x');
  while (!text.isEmpty() && metrics.horizontalAdvance(text) > width) text.chop(1);
  while (metrics.horizontalAdvance(text + "x") <= width) text += "x";
  if (at_least && metrics.horizontalAdvance(text) < width) text += "x";
  return text;
}

QString Repeated(const QString& text) {
  QStringList copies;
  for (int i = 0; i < 11; ++i) copies << text;
  return copies.join("    ");
}

QFont LabelFont(const QuilScrollingText& scrolling) { return scrolling.widget()->font(); }

QPropertyAnimation* Animation(QuilScrollingText& scrolling) { return scrolling.findChild<QPropertyAnimation*>(); }

bool Scrolls(QuilScrollingText& scrolling) { return Animation(scrolling)->state() == QAbstractAnimation::Running; }

}  // namespace

class QuilScrollingTextTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void textThatFitsStandsStill() {
    QuilScrollingText scrolling;
    scrolling.resize(100, 30);
    const QString text = TextOfWidth(LabelFont(scrolling), 90, false);
    QVERIFY(QFontMetrics(LabelFont(scrolling)).horizontalAdvance(text) <= 90);
    scrolling.setText(text);
    scrolling.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scrolling));
    QCOMPARE(scrolling.text(), text);
    QVERIFY(!Scrolls(scrolling));
    QTest::qWait(100);
    QCOMPARE(scrolling.horizontalScrollBar()->value(), 0);
  }

  void widerTextRepeatsAndScrolls() {
    QuilScrollingText scrolling;
    scrolling.resize(100, 30);
    const QString text = TextOfWidth(LabelFont(scrolling), 150, true);
    scrolling.setText(text);
    QCOMPARE(scrolling.text(), Repeated(text));
    QVERIFY(Scrolls(scrolling));
    const int long_width = QFontMetrics(LabelFont(scrolling)).horizontalAdvance(Repeated(text));
    QCOMPARE(Animation(scrolling)->duration(), (long_width - 100) * 1000 / QuilScrollingText::kDefaultSpeed);
    QCOMPARE(Animation(scrolling)->loopCount(), -1);
    scrolling.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scrolling));
    QTRY_VERIFY_WITH_TIMEOUT(scrolling.horizontalScrollBar()->value() > 0, 10000);

    // A text that fits stops it.
    scrolling.setText("x");
    QCOMPARE(scrolling.text(), QString("x"));
    QVERIFY(!Scrolls(scrolling));
  }

  void speedAboveZeroIsTakenAndRestartsTheScroll() {
    QuilScrollingText scrolling;
    scrolling.resize(100, 30);
    scrolling.setText(TextOfWidth(LabelFont(scrolling), 150, true));
    const int long_width = QFontMetrics(LabelFont(scrolling)).horizontalAdvance(scrolling.text());
    QVERIFY(scrolling.setSpeed(40));
    QCOMPARE(scrolling.speed(), 40);
    QVERIFY(Scrolls(scrolling));
    QCOMPARE(Animation(scrolling)->duration(), (long_width - 100) * 1000 / 40);
  }

  void speedOfZeroOrBelowIsRefused_data() {
    QTest::addColumn<int>("speed");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -15;
    QTest::newRow("most negative") << std::numeric_limits<int>::min();
  }
  void speedOfZeroOrBelowIsRefused() {
    QFETCH(int, speed);
    QuilScrollingText scrolling;
    scrolling.resize(100, 30);
    scrolling.setText(TextOfWidth(LabelFont(scrolling), 150, true));
    const int duration = Animation(scrolling)->duration();
    QVERIFY(!scrolling.setSpeed(speed));
    QCOMPARE(scrolling.speed(), QuilScrollingText::kDefaultSpeed);
    QCOMPARE(Animation(scrolling)->duration(), duration);
    QVERIFY(Scrolls(scrolling));
    // A later text still scrolls at the kept speed.
    scrolling.setText(TextOfWidth(LabelFont(scrolling), 200, true));
    QVERIFY(Scrolls(scrolling));
  }

  void veryLongTextAtLowSpeedKeepsAPositiveDuration() {
    // Eleven copies of about 300,000 pixels at 1 pixel a second: more ms
    // than an int holds. In a large font, so the text stays short.
    QuilScrollingText scrolling;
    QFont large = scrolling.font();
    large.setPixelSize(1000);
    scrolling.setFont(large);
    scrolling.resize(100, 30);
    QVERIFY(scrolling.setSpeed(1));
    const QString text = TextOfWidth(LabelFont(scrolling), 300000, true);
    scrolling.setText(text);
    QVERIFY(Scrolls(scrolling));
    QCOMPARE(Animation(scrolling)->duration(), std::numeric_limits<int>::max());
  }

  void clearStopsAndGoesBackToTheStart() {
    QuilScrollingText scrolling("", nullptr);
    scrolling.resize(100, 30);
    scrolling.setText(TextOfWidth(LabelFont(scrolling), 150, true));
    scrolling.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scrolling));
    QTRY_VERIFY_WITH_TIMEOUT(scrolling.horizontalScrollBar()->value() > 0, 10000);
    scrolling.clear();
    QCOMPARE(scrolling.text(), QString());
    QVERIFY(!Scrolls(scrolling));
    QCOMPARE(scrolling.horizontalScrollBar()->value(), 0);
    QCOMPARE(scrolling.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  }
};

LARKSPAN_QT_WIDGETS_TEST(QuilScrollingTextTest);
#include "quil-scrolling-text_test.moc"
