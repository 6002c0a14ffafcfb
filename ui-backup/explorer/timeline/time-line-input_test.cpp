// The explorer's timeline as a person meets it, on an Xvfb display of the
// test's own, driven with xdotool: drags, the wheel, the arrow keys, clicks
// on marks, a hovered bar's tool tip and the calendar pop-up, with scripted
// answers on the hub; screenshots of every scale, the pop-up and the bubble
// (KIT_KEEP_SCREENSHOTS=DIR keeps them), at scale 1 and, in a program tree
// of its own, at 1.5.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QToolTip>
#include <QtTest/QtTest>

#include "component/quil-calander-view.h"
#include "component/quil-icon-button.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "ui-backup/explorer/circle-button.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "libui/testing/run-program.h"
#include "ui-backup/explorer/timeline/calendar-btn.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/graphics-view.h"
#include "ui-backup/explorer/timeline/testing/timeline-peers.h"
#include "ui-backup/explorer/timeline/time-line-message.h"
#include "ui-backup/explorer/timeline/time-line-scale.h"
#include "ui-backup/explorer/timeline/time-line.h"

using timeline_testing::Activity;
using timeline_testing::Answer;
using timeline_testing::FixedClock;
using timeline_testing::MarkSeconds;
using timeline_testing::MarkUnderCursor;
using timeline_testing::Requests;
using timeline_testing::SetZone;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only
constexpr qint64 kApril = 1618483559;  // 2021-04-15 10:45:59 UTC

// Runs xdotool on this test's display; false when it fails.
bool Xdo(const QStringList& args) {
  const auto run = libui::testing::RunProgram("xdotool", args);
  return run.code == 0;
}

QString Id(const QWidget& w) { return QString::number(w.winId()); }

// The pointer to (x, y) of the view's viewport, in window coordinates.
QStringList MoveTo(const TimeLine& timeline, QPoint viewport_point) {
  const QPoint at = timeline.view()->viewport()->mapTo(&timeline, viewport_point);
  return {"mousemove", "--window", Id(timeline), QString::number(at.x()), QString::number(at.y())};
}

// The viewport point of scene x `x` on the marks' row.
QPoint OnRow(const TimeLine& timeline, qreal x) {
  return timeline.view()->mapFromScene(QPointF(x, -10));
}

QScrollBar* Bar(const TimeLine& timeline) { return timeline.view()->horizontalScrollBar(); }

// The moment the timeline reads under its cursor (as a drag's release
// computes it).
qint64 UnderCursor(const TimeLine& timeline) {
  const int i = MarkUnderCursor(timeline);
  const GraphicsEventItem* mark = timeline.marks()[static_cast<size_t>(i)];
  const qint64 start = mark->dateTime().toSecsSinceEpoch();
  const qint64 length = i + 1 < static_cast<int>(timeline.marks().size())
                            ? timeline.marks()[static_cast<size_t>(i) + 1]->dateTime().toSecsSinceEpoch() - start
                            : 86400;
  return start + static_cast<qint64>((timeline.cursorX() - mark->x()) * length / timeline.markPitch());
}

// A screenshot of the screen's top-left corner as large as `window` (which
// stands there), or, for a window wider than the screen, of the window as
// it paints itself; the file's path, or "" on failure.
// `area`, when given, is the corner's size instead (for pop-ups below it).
QString Shot(QWidget& window, const QString& name, QSize area = QSize()) {
  const QString file = QDir::tempPath() + "/" + name + ".png";
  const QSize screen = window.screen()->size();
  if (!area.isValid()) area = window.size();
  if (area.width() > screen.width() || area.height() > screen.height()) {
    if (!window.grab().save(file)) return {};
  } else {
    const auto run = libui::testing::RunProgram(
        "import", {"-window", "root", "-crop", QString("%1x%2+0+0").arg(area.width()).arg(area.height()), file});
    if (run.code != 0) return {};
  }
  const QString keep = qEnvironmentVariable("KIT_KEEP_SCREENSHOTS");
  if (!keep.isEmpty()) {
    QDir().mkpath(keep);
    QFile::remove(keep + "/" + name + ".png");
    QFile::copy(file, keep + "/" + name + ".png");
  }
  return file;
}

// A shown timeline at the top-left corner of the screen, reset to now.
struct Strip {
  explicit Strip(qint64 now) : timeline(nullptr, FixedClock(now)) {
    timeline.move(0, 0);
    timeline.resize(timeline.view()->width(), timeline.height());
  }
  bool Show() {
    timeline.show();
    if (!QTest::qWaitForWindowExposed(&timeline)) return false;
    // Tool tips and keys go to the active window only.
    timeline.activateWindow();
    if (!QTest::qWaitForWindowActive(&timeline)) return false;
    timeline.resetToNow();
    QApplication::processEvents();
    return true;
  }
  TimeLine timeline;
};

}  // namespace

class TimeLineInputTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { SetZone("UTC"); }
  void init() { LARKSPAN_QREQUIRE_PROGRAM("xdotool"); }

  // A drag moves the strip with the pointer, updates the bubble and sends
  // one request, at the release, for the moment then under the cursor.
  void aDragSendsOneRequestAtTheRelease() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    Requests requests;
    const int value = Bar(t)->value();
    const QPoint start = OnRow(t, t.cursorX());
    QStringList args = MoveTo(t, start) + QStringList{"mousedown", "1"};
    for (int step = 1; step <= 6; ++step) {
      args += MoveTo(t, start + QPoint(step * 7, 0));
      args += QStringList{"sleep", "0.02"};
    }
    args += QStringList{"mouseup", "1"};
    QVERIFY(Xdo(args));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.list.empty(), kCeilingMs);
    QCOMPARE(Bar(t)->value(), value - 42);
    // A tick of the wheel timer passes: still the one request.
    QTest::qWait(600);
    QCOMPARE(requests.Kinds(), QStringList({"moment"}));
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch(), UnderCursor(t));
    QCOMPARE(t.selectedTime().toSecsSinceEpoch(), UnderCursor(t));
    QCOMPARE(t.bubble()->text(), requests.list[0].time.toString("yyyy.MM.dd hh:mm"));
    QVERIFY(requests.list[0].time.toSecsSinceEpoch() < kApril - 3 * 86400);
  }

  // Past the present the cursor snaps back to now at the release, and now
  // is what is asked for.
  void draggingPastNowSnapsBack() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    Requests requests;
    const int value = Bar(t)->value();
    const QPoint start = OnRow(t, t.cursorX());
    QVERIFY(Xdo(MoveTo(t, start) + QStringList{"mousedown", "1"} + MoveTo(t, start - QPoint(30, 0)) +
                QStringList{"sleep", "0.05"} + MoveTo(t, start - QPoint(65, 0)) + QStringList{"mouseup", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.list.empty(), kCeilingMs);
    QCOMPARE(requests.Kinds(), QStringList({"moment"}));
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch(), kApril);
    QCOMPARE(Bar(t)->value(), value);
    QCOMPARE(MarkUnderCursor(t), 70);
  }

  // Six turns of the wheel in a fifth of a second move six marks and are
  // asked for at most once per 500 ms tick.
  void theWheelIsAskedForAtMostOncePerTick() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    const int value = Bar(t)->value();
    std::vector<qint64> at_ms;
    QElapsedTimer clock;
    clock.start();
    Requests requests;
    connect(GlobalConnecter::getInstance(), qOverload<QDateTime>(&GlobalConnecter::sigRequestDateTimeChange),
            &requests, [&] { at_ms.push_back(clock.elapsed()); });
    QVERIFY(Xdo(MoveTo(t, OnRow(t, t.cursorX())) + QStringList{"click", "--repeat", "6", "--delay", "30", "5"}));
    QTRY_COMPARE_WITH_TIMEOUT(Bar(t)->value(), value - 6 * t.markPitch(), kCeilingMs);
    QTRY_VERIFY_WITH_TIMEOUT(!requests.list.empty(), kCeilingMs);
    QTest::qWait(1100);  // two more ticks: nothing is left to send
    QVERIFY2(requests.list.size() <= 2, qPrintable(requests.Kinds().join(' ')));
    for (size_t i = 1; i < at_ms.size(); ++i) QVERIFY(at_ms[i] - at_ms[i - 1] >= 400);
    QCOMPARE(requests.list.back().time.toSecsSinceEpoch(), UnderCursor(t));
    QCOMPARE(MarkUnderCursor(t), 64);
  }

  // Left and Right move one mark each and each sends one request at once.
  void theArrowKeysSendOneRequestEach() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    t.activateWindow();
    t.view()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(t.view()->hasFocus(), kCeilingMs);
    Requests requests;
    QVERIFY(Xdo({"key", "--window", Id(t), "--delay", "50", "Left", "Left", "Right"}));
    QTRY_COMPARE_WITH_TIMEOUT(requests.list.size(), size_t{3}, kCeilingMs);
    QCOMPARE(requests.Kinds(), QStringList({"moment", "moment", "moment"}));
    QCOMPARE(MarkUnderCursor(t), 69);
    QCOMPARE(requests.list[1].time.toSecsSinceEpoch() + 86400, requests.list[0].time.toSecsSinceEpoch());
    QCOMPARE(requests.list[2].time, requests.list[0].time);
  }

  // A click on a mark after now does nothing; a click on an earlier mark
  // brings the clicked point under the cursor and asks for it.
  void clicksOnMarks() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    Requests requests;
    const int value = Bar(t)->value();
    const qreal future = t.marks()[73]->x() + 4;
    QVERIFY(Xdo(MoveTo(t, OnRow(t, future)) + QStringList{"click", "1"}));
    QTest::qWait(300);
    QVERIFY(requests.list.empty());
    QCOMPARE(Bar(t)->value(), value);

    const qreal past = t.marks()[60]->x() + 6;
    QVERIFY(Xdo(MoveTo(t, OnRow(t, past)) + QStringList{"click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.list.empty(), kCeilingMs);
    QCOMPARE(requests.Kinds(), QStringList({"moment"}));
    QCOMPARE(t.cursorX(), past);
    QCOMPARE(MarkUnderCursor(t), 60);
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch(), MarkSeconds(t)[60] + 6 * 86400 / 13);
  }

  // The pointer over a bar of 3 changes turns it dark blue and shows a tool
  // tip of the count and the mark's time, white on dark grey.
  void aHoveredBarShowsItsChangesAndTime() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    const QVector<qint64> marks = MarkSeconds(t);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer(Activity({marks[65]}, 3)));
    GraphicsEventItem* mark = t.marks()[65];
    QVERIFY(mark->toolTip().isEmpty());
    const QPoint bar = t.view()->mapFromScene(QPointF(mark->x() + 5, -2));
    QVERIFY(Xdo(MoveTo(t, bar + QPoint(0, -40)) + QStringList{"sleep", "0.1"} + MoveTo(t, bar)));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kCeilingMs);
    const QString want =
        "<div style=\"line-height: 18px\"><font color=\"#ffffff\">3 changes<br/>" +
        QDateTime::fromSecsSinceEpoch(marks[65], Qt::LocalTime).toString("yyyy.MM.dd hh:mm") + "</font></div>";
    QCOMPARE(QToolTip::text(), want);
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(58, 61, 64));
    const QImage view = t.view()->viewport()->grab().toImage();
    QCOMPARE(view.pixelColor(bar + QPoint(0, -1)), QColor(0, 135, 230));
    // Its neighbour of no changes draws nothing.
    QCOMPARE(view.pixelColor(t.view()->mapFromScene(QPointF(t.marks()[66]->x() + 5, -20))), QColor(230, 245, 255));
    QVERIFY(!Shot(t, "timeline-tooltip", QSize(1180, 300)).isEmpty());
  }

  // The calendar: a day after today is ignored and the pop-up stays; today
  // sends today at 00:00 local and closes it.
  void theCalendarSendsOnlyDaysUpToToday() {
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    CalendarBtn* button = t.calendarButton();
    Requests requests;
    const QPoint centre = button->mapTo(&t, button->rect().center());
    bool tomorrow_kept_open = false;
    QString shot;
    // The menu runs inside the press: the test acts from the pop-up's own
    // loop, once it shows.
    bool acted = false;
    connect(button->calendarMenu(), &QMenu::aboutToShow, this, [&] {
      if (acted) return;
      acted = true;
      QTimer::singleShot(0, this, [&] {
        QMenu* menu = button->calendarMenu();
        QCalendarWidget* calendar = button->calendarView()->calendar();
        auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
        if (days == nullptr) {
          menu->hide();
          return;
        }
        calendar->setSelectedDate(QDate::currentDate().addDays(1));
        QTest::keyClick(days, Qt::Key_Return);
        QApplication::processEvents();
        tomorrow_kept_open = menu->isVisible() && requests.list.empty();
        calendar->setSelectedDate(QDate::currentDate());
        QApplication::processEvents();
        shot = Shot(t, "timeline-calendar", QSize(700, 480));
        QTest::keyClick(days, Qt::Key_Return);
      });
    });
    QVERIFY(Xdo({"mousemove", "--window", Id(t), QString::number(centre.x()), QString::number(centre.y()), "click",
                 "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!requests.list.empty(), kCeilingMs);
    QVERIFY(tomorrow_kept_open);
    QVERIFY(!shot.isEmpty());
    QCOMPARE(requests.Kinds(), QStringList({"date"}));
    QCOMPARE(requests.list[0].time, QDateTime(QDate::currentDate(), QTime(0, 0), Qt::LocalTime));
    QTRY_VERIFY_WITH_TIMEOUT(!button->calendarMenu()->isVisible(), kCeilingMs);
  }

  // Screenshots of each scale and of the calendar's pop-up, for the eye:
  // from a program tree of the probe's own at scale 1, where the buttons
  // have their pictures.
  void screenshotsOfEveryScale() { KIT_QVERIFY_PROBE("TimeLineScaledProbe", "everyScaleAndTheCalendar", 96); }
  void atScaleOneAndAHalf() { KIT_QVERIFY_PROBE("TimeLineScaledProbe", "oneMarkIsOneStep", 144); }
};

// Run by TimeLineInputTest from a program tree of its own: at 144 DPI
// (scale 1.5) marks stand every trunc(13 x 1.5) = 19 pixels, one mark's
// move is one step, a count of 70 is 51 pixels high; screenshots of the
// strip at scale 1 and 1.5.
class TimeLineScaledProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Run by TimeLineInputTest at 96 DPI: a screenshot of each scale with a
  // few bars, then of the calendar's pop-up once it is on the screen.
  void everyScaleAndTheCalendar() {
    LARKSPAN_QREQUIRE_PROGRAM("import");
    SetZone("UTC");
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    for (int scale = 0; scale < 5; ++scale) {
      QTest::mouseClick(t.scaleSelector()->buttons()[scale], Qt::LeftButton);
      const QVector<qint64> marks = MarkSeconds(t);
      std::vector<Larkspan::NodeActivity> list;
      for (int i = 40; i < 70; i += 3) {
        Larkspan::NodeActivity a;
        a.timestamp = static_cast<int32_t>(marks[i]);
        a.activity_count = (i * 7) % 60 + 1;
        list.push_back(a);
      }
      Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer(list));
      QApplication::processEvents();
      QVERIFY(!Shot(t, QString("timeline-scale-%1").arg(scale)).isEmpty());
    }
    CalendarBtn* button = t.calendarButton();
    QString shot;
    connect(button->calendarMenu(), &QMenu::aboutToShow, this, [&] {
      QTimer::singleShot(0, this, [&] {
        QMenu* menu = button->calendarMenu();
        if (QTest::qWaitForWindowExposed(menu)) {
          QTest::qWait(100);
          shot = Shot(t, "timeline-calendar", QSize(700, 480));
        }
        menu->hide();
      });
    });
    const QPoint centre = button->mapTo(&t, button->rect().center());
    QVERIFY(Xdo({"mousemove", "--window", Id(t), QString::number(centre.x()), QString::number(centre.y()), "click",
                 "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(!shot.isEmpty(), kCeilingMs);
  }

  void oneMarkIsOneStep() {
    SetZone("UTC");
    QCOMPARE(UIResourceManager::getInstance()->getScale(), 1.5);
    Strip strip(kApril);
    QVERIFY(strip.Show());
    TimeLine& t = strip.timeline;
    QCOMPARE(t.markPitch(), 19);
    QCOMPARE(t.height(), 285);
    QCOMPARE(t.view()->width(), 1770);
    QCOMPARE(MarkUnderCursor(t), 70);
    for (size_t i = 0; i < t.marks().size(); ++i) QCOMPARE(t.marks()[i]->x(), qreal(19 * static_cast<int>(i)));
    Requests requests;
    QTest::mouseClick(t.scrollLeftButton(), Qt::LeftButton);
    QTest::mouseClick(t.scrollLeftButton(), Qt::LeftButton);
    QCOMPARE(requests.list.size(), size_t{2});
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch() - requests.list[1].time.toSecsSinceEpoch(), 86400);
    QCOMPARE(MarkUnderCursor(t), 68);
    // The left end: 30 marks 19 pixels apart, no gap at the old first one.
    Bar(t)->setValue(Bar(t)->minimum());
    QCOMPARE(t.marks().size(), size_t{169});
    QCOMPARE(t.marks()[29]->x() + 19, t.marks()[30]->x());
    Bar(t)->setValue(Bar(t)->maximum());
    QCOMPARE(t.marks().size(), size_t{199});
    QCOMPARE(t.marks()[169]->x(), t.marks()[168]->x() + 19);

    const QVector<qint64> marks = MarkSeconds(t);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
        Answer(Activity({marks[90]}, 70)));
    QCOMPARE(t.marks()[90]->barHeight(), qreal(51));
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
        Answer(Activity({marks[90], marks[92]}, 7), true, QDateTime::fromSecsSinceEpoch(kApril, Qt::LocalTime)));
    t.resetToNow();
    std::vector<Larkspan::NodeActivity> list;
    const QVector<qint64> rebuilt = MarkSeconds(t);
    for (int i = 40; i < 70; i += 4) {
      Larkspan::NodeActivity a;
      a.timestamp = static_cast<int32_t>(rebuilt[i]);
      a.activity_count = i - 30;
      list.push_back(a);
    }
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer(list));
    QApplication::processEvents();
    QVERIFY(!Shot(t, "timeline-scale-1.5").isEmpty());

    // The calendar button shows its hover picture again under the pointer
    // once its pop-up has closed.
    CalendarBtn* button = t.calendarButton();
    const QImage normal = UIResourceManager::getInstance()->getPixmap(32).toImage();
    const QImage hover = UIResourceManager::getInstance()->getPixmap(33).toImage();
    QVERIFY(!hover.isNull() && hover != normal);
    const auto shown = [button] { return button->icon().pixmap(button->iconSize()).toImage(); };
    bool closed_once = false;
    connect(button->calendarMenu(), &QMenu::aboutToShow, this, [&] {
      if (closed_once) return;
      closed_once = true;
      QTimer::singleShot(0, this, [&] { button->calendarMenu()->hide(); });
    });
    const QPoint centre = button->mapTo(&t, button->rect().center());
    QVERIFY(Xdo({"mousemove", "--window", Id(t), QString::number(centre.x()), QString::number(centre.y()), "click",
                 "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(closed_once && !button->calendarMenu()->isVisible(), kCeilingMs);
    // Away and back: the hover picture.
    QVERIFY(Xdo({"mousemove", "--window", Id(t), "600", "150", "sleep", "0.1", "mousemove", "--window", Id(t),
                 QString::number(centre.x()), QString::number(centre.y())}));
    QTRY_VERIFY_WITH_TIMEOUT(shown() == hover.convertToFormat(shown().format()), kCeilingMs);
  }
};

LARKSPAN_QT_WINDOW_TEST(TimeLineInputTest);
LARKSPAN_QT_WINDOW_TEST(TimeLineScaledProbe);
#include "time-line-input_test.moc"
