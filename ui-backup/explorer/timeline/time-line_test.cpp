// The explorer's timeline with scripted answers on the hub, offscreen at
// scale 1: its marks, labels, requests and bars on every scale against a
// Python zoneinfo oracle under fixed zones and clocks (the days the clocks
// change in Europe/Berlin among them), the same for the system clock under
// faketime, the ends of the row, answers that do not fit, and the scale,
// scroll and Now buttons.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest/QtTest>

#include <climits>
#include <memory>

#include "component/testing/kit-test-env.h"
#include "lib/log.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/circle-button.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/graphics-view.h"
#include "ui-backup/explorer/timeline/testing/timeline-peers.h"
#include "ui-backup/explorer/timeline/time-line-message.h"
#include "ui-backup/explorer/timeline/time-line-scale.h"
#include "ui-backup/explorer/timeline/time-line.h"
#include "ui-backup/explorer/timeline/time-marks.h"
#include "component/quil-icon-button.h"

using timeline_testing::Activity;
using timeline_testing::Answer;
using timeline_testing::AskOracle;
using timeline_testing::FixedClock;
using timeline_testing::MarkSeconds;
using timeline_testing::MarkUnderCursor;
using timeline_testing::OracleAnswer;
using timeline_testing::Requests;
using timeline_testing::SetZone;

namespace {

constexpr int kSteps[] = {60, 3600, 86400, 604800, 2592000};

// 2021-03-28 01:30:17 UTC: 03:30 in Berlin, just after the clocks went
// forward; 2021-04-15 10:45:59 UTC; 2021-10-31 01:30:42 UTC: 02:30 CET in
// Berlin, the second pass of the hour the clocks repeat.
constexpr qint64 kSpringChange = 1616895017;
constexpr qint64 kApril = 1618483559;
constexpr qint64 kAutumnChange = 1635643842;

// The wall-clock reading of the epoch in this zone, as UTC seconds: what
// the explorer's controller adds to both ends of its histogram requests,
// so the stand-in NAS's entries start that far into each step.
qint64 EpochZoneOffset() {
  const QDateTime here = QDateTime::fromSecsSinceEpoch(0, Qt::LocalTime);
  return QDateTime(here.date(), here.time(), Qt::UTC).toSecsSinceEpoch();
}

QString Bubble(const TimeLine& timeline) { return timeline.bubble()->text(); }

QString BubbleText(qint64 seconds) {
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).toString("yyyy.MM.dd hh:mm");
}

QString Stamp(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate); }

// The first index where two lists of moments differ, for the message.
QString FirstDifference(const QVector<qint64>& got, const QVector<qint64>& want) {
  for (int i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) return QString("mark %1: %2, oracle %3").arg(i).arg(Stamp(got[i]), Stamp(want[i]));
  }
  return QString("%1 marks, oracle %2").arg(got.size()).arg(want.size());
}

// Shows `timeline` and waits until it is laid out.
bool Show(TimeLine* timeline) {
  timeline->resize(timeline->sizeHint().expandedTo(QSize(1200, 190)));
  timeline->show();
  return QTest::qWaitForWindowExposed(timeline);
}

void SelectScale(TimeLine* timeline, int scale) {
  QTest::mouseClick(timeline->scaleSelector()->buttons()[scale], Qt::LeftButton);
}

QScrollBar* Bar(const TimeLine& timeline) { return timeline.view()->horizontalScrollBar(); }

// The log of this process, read back (the file logger writes UTF-16).
QString ReadLog(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray raw = f.readAll();
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
}

}  // namespace

class TimeLineTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { SetZone("UTC"); }
  void cleanup() { SetZone("UTC"); }

  // Every scale under each zone and clock: the 139 marks, the 71st, their
  // labels, the cursor in the selected moment's mark, sigInit's window and
  // the scale change's first and last mark; then a stand-in's answer of one
  // change per step, as an update and as a calendar date's rebuild: each
  // mark holds the entries that fall into its span.
  void everyScaleMatchesTheZoneOracle_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("now");
    QTest::newRow("UTC, 2021-03-28") << QByteArray("UTC") << kSpringChange;
    QTest::newRow("UTC, 2021-04-15") << QByteArray("UTC") << kApril;
    QTest::newRow("UTC, 2021-10-31") << QByteArray("UTC") << kAutumnChange;
    QTest::newRow("Berlin, 2021-03-28 after the clocks went forward") << QByteArray("Europe/Berlin") << kSpringChange;
    QTest::newRow("Berlin, 2021-04-15") << QByteArray("Europe/Berlin") << kApril;
    QTest::newRow("Berlin, 2021-10-31 in the repeated hour") << QByteArray("Europe/Berlin") << kAutumnChange;
  }
  void everyScaleMatchesTheZoneOracle() {
    QFETCH(QByteArray, zone);
    QFETCH(qint64, now);
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    SetZone(zone);
    const qint64 offset = EpochZoneOffset();
    // The calendar date: ten days before today, local.
    const QString day = QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime).date().addDays(-10).toString(Qt::ISODate);
    QJsonArray queries;
    for (int scale = 0; scale < 5; ++scale) {
      queries.append(QJsonObject{{"scale", scale}, {"selected", now}, {"answer_offset", offset}});
      queries.append(QJsonObject{{"scale", scale}, {"day", day}, {"answer_offset", offset}, {"window", "selected"}});
    }
    std::vector<OracleAnswer> oracle;
    LARKSPAN_QREQUIRE_PEER(AskOracle(zone, queries, &oracle), "python3 with zoneinfo and the zone database");

    TimeLine timeline(nullptr, FixedClock(now));
    QVERIFY(Show(&timeline));
    Requests requests;
    timeline.resetToNow();
    QCOMPARE(requests.Kinds(), QStringList({"init"}));
    QVERIFY(requests.list[0].reset_path);
    for (int scale = 0; scale < 5; ++scale) {
      const QString at = QString("scale %1").arg(scale);
      const OracleAnswer& o = oracle[2 * scale];
      // Back to the present (the last row's calendar date moved it).
      timeline.resetToNow();
      requests.Clear();
      SelectScale(&timeline, scale);
      QCOMPARE(timeline.scale(), scale);
      QVERIFY2(requests.Kinds() == QStringList({"scale"}), qPrintable(at + ": " + requests.Kinds().join(' ')));
      QCOMPARE(static_cast<qint64>(requests.list[0].from), o.marks.front());
      QCOMPARE(static_cast<qint64>(requests.list[0].to), o.marks.back());
      QCOMPARE(requests.list[0].interval, static_cast<quint32>(kSteps[scale]));
      requests.Clear();
      QTest::mouseClick(timeline.nowButton(), Qt::LeftButton);
      QCOMPARE(requests.Kinds(), QStringList({"init"}));
      QVERIFY2(!requests.list[0].reset_path, qPrintable(at));
      QCOMPARE(static_cast<qint64>(requests.list[0].from), o.init_from);
      QCOMPARE(static_cast<qint64>(requests.list[0].to), o.init_to);
      QCOMPARE(requests.list[0].interval, static_cast<quint32>(kSteps[scale]));

      const QVector<qint64> marks = MarkSeconds(timeline);
      QVERIFY2(marks == o.marks, qPrintable(at + ": " + FirstDifference(marks, o.marks)));
      QCOMPARE(marks[70], o.rounded);
      QCOMPARE(MarkUnderCursor(timeline), 70);
      QCOMPARE(Bubble(timeline), BubbleText(now));
      for (int i = 0; i < marks.size(); ++i) {
        const GraphicsEventItem* mark = timeline.marks()[static_cast<size_t>(i)];
        QVERIFY2(mark->isMajor() == o.major[i], qPrintable(at + QString(" mark %1").arg(i)));
        if (!mark->isMajor()) continue;
        QCOMPARE(mark->markLabel(), o.label[i]);
        QCOMPARE(mark->isBoundary() ? mark->boundaryLabel() : QString(), o.boundary[i]);
      }

      // The answer to the Now button's request, as an update.
      Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer(Activity(o.entries)));
      for (int i = 0; i < marks.size(); ++i) {
        QVERIFY2(timeline.marks()[static_cast<size_t>(i)]->activityCount() == o.counts[i],
                 qPrintable(at + QString(" mark %1 (%2): %3, oracle %4")
                                     .arg(i)
                                     .arg(Stamp(marks[i]))
                                     .arg(timeline.marks()[static_cast<size_t>(i)]->activityCount())
                                     .arg(o.counts[i])));
      }

      // A calendar date's answer rebuilds around the date.
      const OracleAnswer& c = oracle[2 * scale + 1];
      const QDateTime date = QDateTime::fromSecsSinceEpoch(c.selected, Qt::LocalTime);
      Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
          Answer(Activity(c.entries), /*from_calendar=*/true, date));
      QCOMPARE(timeline.selectedTime(), date);
      const QVector<qint64> rebuilt = MarkSeconds(timeline);
      QVERIFY2(rebuilt == c.marks, qPrintable(at + " calendar: " + FirstDifference(rebuilt, c.marks)));
      QCOMPARE(MarkUnderCursor(timeline), 70);
      QCOMPARE(Bubble(timeline), BubbleText(c.selected));
      for (int i = 0; i < rebuilt.size(); ++i) {
        const GraphicsEventItem* mark = timeline.marks()[static_cast<size_t>(i)];
        QVERIFY2(mark->activityCount() == c.counts[i],
                 qPrintable(at + QString(" calendar mark %1 (%2): %3, oracle %4")
                                     .arg(i)
                                     .arg(Stamp(rebuilt[i]))
                                     .arg(mark->activityCount())
                                     .arg(c.counts[i])));
        // A mark with entries is its count + 1 high at scale 1, and at least
        // the visible minimum; one without is full height.
        QCOMPARE(mark->barHeight(), c.counts[i] > 0 ? qreal(std::max(c.counts[i] + 1, GraphicsEventItem::kMinBarHeight))
                                                    : qreal(51));
      }
    }
  }

  // The same through the system clock, the program run again under
  // faketime in the zone.
  void theSystemClockUnderFaketimeGivesTheSameMarks() {
#if defined(LARKSPAN_SANITIZED)
    QSKIP("libfaketime cannot start beside the address sanitizer's runtime; the fixed clocks above cover the marks");
#endif
    LARKSPAN_QREQUIRE_PROGRAM("faketime");
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    std::vector<OracleAnswer> oracle;
    QJsonArray queries;
    for (int scale = 0; scale < 5; ++scale) queries.append(QJsonObject{{"scale", scale}, {"selected", kAutumnChange}});
    LARKSPAN_QREQUIRE_PEER(AskOracle("Europe/Berlin", queries, &oracle), "python3 with zoneinfo");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "Europe/Berlin");
    // Qt's timers keep the real monotonic clock; only the time of day is
    // faked.
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    probe.setProcessEnvironment(env);
    probe.start("faketime", {"2021-10-31 01:30:42 UTC", QCoreApplication::applicationFilePath(),
                             "TimeLineSystemClockProbe"});
    QVERIFY(probe.waitForFinished(timeline_testing::kCeilingMs));
    const QByteArray out = probe.readAllStandardOutput();
    QVERIFY2(probe.exitCode() == 0, (out + probe.readAllStandardError()).constData());
    QStringList lines;
    for (const QByteArray& line : out.split('\n')) {
      if (line.startsWith("marks ")) lines << QString::fromLatin1(line.mid(6));
    }
    QCOMPARE(lines.size(), 5);
    for (int scale = 0; scale < 5; ++scale) {
      QStringList want;
      for (qint64 m : oracle[static_cast<size_t>(scale)].marks) want << QString::number(m);
      want << QString::number(oracle[static_cast<size_t>(scale)].init_from)
           << QString::number(oracle[static_cast<size_t>(scale)].init_to);
      QCOMPARE(lines[scale], want.join(' '));
    }
  }

  // Entries out of order, two in one mark, outside every mark, with a
  // negative count: each that fits lands in its mark, the rest are logged
  // at INFO and stop nothing.
  void entriesThatFitNoMarkAreSkippedAndLogged() {
    larkspan::testing::TempDir dir("timeline-log");
    const QString log = QString::fromStdString(dir.path()) + "/ui.log";
    {
      QFile levels(QString::fromStdString(dir.path()) + "/levels.conf");
      QVERIFY(levels.open(QIODevice::WriteOnly));
      levels.write("default_component = 6\n");
    }
    QCOMPARE(Logger::Initialize(Logger::FILE_LOGGER, ustring(log.toStdString()),
                                ustring(dir.path() + "/levels.conf")),
             0);
    const qint64 now = kApril;
    TimeLine timeline(nullptr, FixedClock(now));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    const QVector<qint64> marks = MarkSeconds(timeline);
    std::vector<Larkspan::NodeActivity> list;
    auto add = [&list](qint64 seconds, int count) {
      Larkspan::NodeActivity a;
      a.timestamp = static_cast<int32_t>(seconds);
      a.activity_count = count;
      list.push_back(a);
    };
    add(marks[100] + 7, 4);
    add(marks[3] + 86399, 2);  // the last second of its mark
    add(marks[0] - 1, 9);      // before the first mark
    add(marks[3], 5);          // a second entry in one mark
    add(marks[138] + 86400, 8);  // after the last mark
    add(marks[50], -3);        // no count of changes
    add(marks[60], 6);
    add(marks[120], INT_MAX);  // two counts beyond what a mark can add up
    add(marks[120] + 60, INT_MAX);
    for (bool calendar : {false, true}) {
      const QString at = calendar ? "calendar" : "update";
      Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
          Answer(list, calendar, QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime)));
      QCOMPARE(MarkSeconds(timeline), marks);
      QVector<int> counts;
      for (const GraphicsEventItem* mark : timeline.marks()) counts << mark->activityCount();
      QVector<int> want(139, 0);
      want[100] = 4;
      want[3] = 7;
      want[60] = 6;
      want[120] = INT_MAX;
      QVERIFY2(counts == want, qPrintable(at));
    }
    Logger::Destroy();
    const QString text = ReadLog(log);
    for (qint64 outside : {marks[0] - 1, marks[138] + 86400}) {
      const QString line =
          "Cannot find datetime " + QDateTime::fromSecsSinceEpoch(outside, Qt::LocalTime).toString("yyyy-MM-dd hh:mm:ss");
      QCOMPARE(text.count(line), 2);  // once per answer
      QVERIFY(text.contains(QRegularExpression("\\[INFO\\] [^\\n]*" + QRegularExpression::escape(line))));
    }
  }

  // The strip ends at the present: no mark later than now is drawn, at
  // any scale and after the row grew to the right; a mark is drawn once
  // its time has come.
  void theStripEndsAtNow_data() {
    QTest::addColumn<int>("scale");
    for (int scale = 0; scale <= 4; ++scale) QTest::newRow(qPrintable(QString("scale %1").arg(scale))) << scale;
  }
  void theStripEndsAtNow() {
    QFETCH(int, scale);
    qint64 now = kApril;
    TimeLine timeline(nullptr, [&now] { return QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime); });
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    QVERIFY(QMetaObject::invokeMethod(&timeline, "slotTimeLineScaleChanged", Q_ARG(int, scale)));
    QScrollBar* bar = timeline.view()->horizontalScrollBar();
    bar->setValue(bar->maximum());  // the row grows to the right
    const auto check = [&] {
      int drawn = 0;
      for (const GraphicsEventItem* mark : timeline.marks()) {
        const bool future = mark->dateTime().toSecsSinceEpoch() > now;
        if (mark->isVisible() == future) {
          return QString("%1 is %2 at %3").arg(mark->dateTime().toString(Qt::ISODate),
                                               mark->isVisible() ? "drawn" : "undrawn",
                                               QDateTime::fromSecsSinceEpoch(now).toString(Qt::ISODate));
        }
        drawn += mark->isVisible() ? 1 : 0;
      }
      return drawn > 0 ? QString() : QString("nothing drawn");
    };
    QCOMPARE(check(), QString());
    // A mark later: its time comes, and the next refresh draws it.
    int first_future = -1;
    for (size_t i = 0; i < timeline.marks().size(); ++i) {
      if (!timeline.marks()[i]->isVisible()) {
        first_future = static_cast<int>(i);
        break;
      }
    }
    QVERIFY(first_future > 0);
    now = timeline.marks()[static_cast<size_t>(first_future)]->dateTime().toSecsSinceEpoch();
    QVERIFY(QMetaObject::invokeMethod(&timeline, "slotRefresh"));
    QCOMPARE(check(), QString());
    QVERIFY(timeline.marks()[static_cast<size_t>(first_future)]->isVisible());
  }

  // The line and the bubble show one moment: placed for a moment, the
  // line read back where it stands (as a drag's first step or a click on
  // it reads it) gives that moment, not the first second of its pixel,
  // which on the hour scale lies minutes earlier.
  void theLineAndTheBubbleShowOneMoment_data() {
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("minute");
    QTest::newRow("hour scale, 10:25") << 1 << 25;
    QTest::newRow("hour scale, 10:59") << 1 << 59;
    QTest::newRow("day scale, 10:25") << 2 << 25;
    QTest::newRow("minute scale, 10:25") << 0 << 25;
  }
  void theLineAndTheBubbleShowOneMoment() {
    QFETCH(int, scale);
    QFETCH(int, minute);
    const qint64 now = QDateTime(QDate(2021, 4, 15), QTime(10, minute, 40), Qt::LocalTime).toSecsSinceEpoch();
    TimeLine timeline(nullptr, FixedClock(now));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    QVERIFY(QMetaObject::invokeMethod(&timeline, "slotTimeLineScaleChanged", Q_ARG(int, scale)));
    const QString shown = QDateTime::fromSecsSinceEpoch(now, Qt::LocalTime).toString("yyyy.MM.dd hh:mm");
    QCOMPARE(Bubble(timeline), shown);
    Q_EMIT timeline.view()->sigCursorMove();
    QCOMPARE(Bubble(timeline), shown);
    QSignalSpy asked(&timeline, qOverload<QDateTime>(&TimeLine::sigRequestDateTimeChange));
    QVERIFY(QMetaObject::invokeMethod(&timeline, "slotCurrentTimeChange"));
    QCOMPARE(Bubble(timeline), shown);
    QVERIFY(!asked.isEmpty());
    QCOMPARE(asked.last().at(0).toDateTime().toSecsSinceEpoch(), now);
  }

  // Every mark with changes has a bar a person sees, whether the answer
  // came as an update or with a calendar date's rebuild; more changes
  // never make a lower bar, and a mark without any has none.
  void everyBarOfChangesIsVisible_data() {
    QTest::addColumn<bool>("calendar");
    QTest::newRow("an update") << false;
    QTest::newRow("a calendar date's rebuild") << true;
  }
  void everyBarOfChangesIsVisible() {
    QFETCH(bool, calendar);
    TimeLine timeline(nullptr, FixedClock(kApril));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    const QVector<qint64> marks = MarkSeconds(timeline);
    const int kCounts[] = {1, 2, 3, 5, 6, 7, 20, 50, 51, 400};
    std::vector<Larkspan::NodeActivity> list;
    for (size_t i = 0; i < std::size(kCounts); ++i) {
      const auto more = Activity({marks[static_cast<int>(10 + i)]}, kCounts[i]);
      list.insert(list.end(), more.begin(), more.end());
    }
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
        Answer(list, calendar, QDateTime::fromSecsSinceEpoch(kApril, Qt::LocalTime)));
    qreal last = 0;
    for (size_t i = 0; i < std::size(kCounts); ++i) {
      const GraphicsEventItem* mark = timeline.marks()[10 + i];
      QCOMPARE(mark->activityCount(), kCounts[i]);
      QVERIFY2(mark->barHeight() >= GraphicsEventItem::kMinBarHeight,
               qPrintable(QString("%1 changes: %2 px").arg(kCounts[i]).arg(mark->barHeight())));
      QVERIFY(mark->barHeight() >= last);
      last = mark->barHeight();
    }
    QCOMPARE(timeline.marks()[30]->activityCount(), 0);
  }

  // An update replaces every bar: marks it does not name go empty.
  void anUpdateReplacesEveryBar() {
    TimeLine timeline(nullptr, FixedClock(kApril));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    const QVector<qint64> marks = MarkSeconds(timeline);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(
        Answer(Activity({marks[10], marks[20], marks[30]}, 3)));
    QCOMPARE(timeline.marks()[20]->activityCount(), 3);
    QCOMPARE(timeline.marks()[20]->barHeight(), qreal(GraphicsEventItem::kMinBarHeight));
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer(Activity({marks[30]}, 70)));
    QCOMPARE(timeline.marks()[10]->activityCount(), 0);
    QCOMPARE(timeline.marks()[10]->barHeight(), qreal(50));
    QCOMPARE(timeline.marks()[20]->activityCount(), 0);
    QCOMPARE(timeline.marks()[30]->activityCount(), 70);
    QCOMPARE(timeline.marks()[30]->barHeight(), qreal(51));
  }

  // A calendar answer without a valid time rebuilds around the moment
  // already selected; one in the future is built around the future.
  void aCalendarAnswerWithoutATimeKeepsTheSelectedMoment() {
    TimeLine timeline(nullptr, FixedClock(kApril));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    QTest::mouseClick(timeline.scrollLeftButton(), Qt::LeftButton);
    const QDateTime selected = timeline.selectedTime();
    QVERIFY(selected.toSecsSinceEpoch() < kApril - 3600);
    const QVector<qint64> before = MarkSeconds(timeline);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer({}, true, QDateTime()));
    QCOMPARE(timeline.selectedTime(), selected);
    // Rebuilt around yesterday: one day earlier than the first build.
    QCOMPARE(MarkSeconds(timeline).mid(1), before.mid(0, 138));
    QCOMPARE(MarkUnderCursor(timeline), 70);
    QCOMPARE(Bubble(timeline), BubbleText(selected.toSecsSinceEpoch()));
  }

  // Scrolling to the left end adds 30 earlier marks and asks once for the
  // whole row, from the new first mark; the right end adds 30 later ones,
  // but none while the selected moment lies in the future.
  void theEndsOfTheRowGrow() {
    const qint64 now = kApril;
    TimeLine timeline(nullptr, FixedClock(now));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    const QVector<qint64> before = MarkSeconds(timeline);
    Requests requests;
    Bar(timeline)->setValue(Bar(timeline)->minimum());
    QCOMPARE(timeline.marks().size(), size_t{169});
    const QVector<qint64> after = MarkSeconds(timeline);
    QCOMPARE(after.mid(30), before);
    for (int i = 0; i < 30; ++i) {
      QCOMPARE(after[i], timeline::addMarks(QDateTime::fromSecsSinceEpoch(before[0]), timeline::kDay, i - 30)
                             .toSecsSinceEpoch());
      QCOMPARE(timeline.marks()[static_cast<size_t>(i)]->x(), qreal((i - 30) * timeline.markPitch()));
    }
    QCOMPARE(requests.Kinds(), QStringList({"window"}));
    QCOMPARE(static_cast<qint64>(requests.list[0].from), after.front());
    QCOMPARE(static_cast<qint64>(requests.list[0].to), after.back());
    QCOMPARE(requests.list[0].interval, 86400u);
    QCOMPARE(requests.list[0].time, timeline.selectedTime());
    // The strip did not jump: the scroll value is where it was.
    QCOMPARE(Bar(timeline)->value(), 0);

    requests.Clear();
    Bar(timeline)->setValue(Bar(timeline)->maximum());
    QCOMPARE(timeline.marks().size(), size_t{199});
    QCOMPARE(requests.Kinds(), QStringList({"window"}));
    QCOMPARE(static_cast<qint64>(requests.list[0].to), MarkSeconds(timeline).back());

    // Rebuilt around a moment two days ahead: the right end stays.
    const QDateTime ahead = QDateTime::fromSecsSinceEpoch(now + 2 * 86400, Qt::LocalTime);
    Q_EMIT GlobalConnecter::getInstance()->sigResponseDateTimeChangeForTimeLine(Answer({}, true, ahead));
    QCOMPARE(timeline.selectedTime(), ahead);
    requests.Clear();
    Bar(timeline)->setValue(Bar(timeline)->maximum());
    QCOMPARE(timeline.marks().size(), size_t{139});
    QVERIFY(requests.list.empty());
  }

  // The scroll buttons move the strip by one mark and ask for the moment
  // under the cursor; past the present the cursor snaps back to now.
  void scrollButtonsMoveOneMarkAndSnapBackToNow() {
    const qint64 now = kApril;
    TimeLine timeline(nullptr, FixedClock(now));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    const QVector<qint64> marks = MarkSeconds(timeline);
    // The cursor stands as many whole pixels into the 71st mark as now is
    // into its day; each pixel is a 13th of a day.
    const int pixels = static_cast<int>(13 * (now - marks[70]) / 86400);
    QCOMPARE(timeline.cursorX(), timeline.marks()[70]->x() + pixels);
    Requests requests;
    const int value = Bar(timeline)->value();
    QTest::mouseClick(timeline.scrollLeftButton(), Qt::LeftButton);
    QCOMPARE(Bar(timeline)->value(), value - timeline.markPitch());
    QCOMPARE(requests.Kinds(), QStringList({"moment"}));
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch(), marks[69] + pixels * 86400 / 13);
    QCOMPARE(MarkUnderCursor(timeline), 69);
    QCOMPARE(Bubble(timeline), BubbleText(marks[69] + pixels * 86400 / 13));
    requests.Clear();
    QTest::mouseClick(timeline.scrollRightButton(), Qt::LeftButton);
    QTest::mouseClick(timeline.scrollRightButton(), Qt::LeftButton);
    QCOMPARE(requests.Kinds(), QStringList({"moment", "moment"}));
    QCOMPARE(requests.list[0].time.toSecsSinceEpoch(), marks[70] + pixels * 86400 / 13);
    // A mark past now: back to now exactly, the strip where it started.
    QCOMPARE(requests.list[1].time.toSecsSinceEpoch(), now);
    QCOMPARE(timeline.selectedTime().toSecsSinceEpoch(), now);
    QCOMPARE(Bar(timeline)->value(), value);
    QCOMPARE(Bubble(timeline), BubbleText(now));
  }

  // The explorer may reset the strip while its window is hidden: the
  // build is the one a shown strip gets.
  void aBuildBeforeTheFirstShowIsTheSame() {
    TimeLine hidden(nullptr, FixedClock(kApril));
    hidden.resetToNow();
    TimeLine shown(nullptr, FixedClock(kApril));
    QVERIFY(Show(&shown));
    shown.resetToNow();
    QCOMPARE(MarkUnderCursor(hidden), 70);
    QCOMPARE(hidden.cursorX(), shown.cursorX());
    QCOMPARE(Bar(hidden)->value(), Bar(shown)->value());
    QCOMPARE(Bar(hidden)->maximum(), Bar(shown)->maximum());
  }

  // Choosing the scale already selected rebuilds all the same and asks
  // again; the selector shows the scale and Now keeps it.
  void theSameScaleAgainRebuildsAndAsksAgain() {
    TimeLine timeline(nullptr, FixedClock(kApril));
    QVERIFY(Show(&timeline));
    timeline.resetToNow();
    Requests requests;
    SelectScale(&timeline, 3);
    SelectScale(&timeline, 3);
    QCOMPARE(requests.Kinds(), QStringList({"scale", "scale"}));
    QCOMPARE(requests.list[0].interval, 604800u);
    QCOMPARE(requests.list[1].from, requests.list[0].from);
    QVERIFY(timeline.scaleSelector()->buttons()[3]->isSelected());
    QCOMPARE(timeline.scaleSelector()->nameLabel()->text(), UiStringTable::get(15));
    requests.Clear();
    QTest::mouseClick(timeline.nowButton(), Qt::LeftButton);
    QCOMPARE(timeline.scale(), 3);
    QCOMPARE(requests.list.at(0).interval, 604800u);
    // The explorer's reset goes back to days.
    timeline.resetToNow();
    QCOMPARE(timeline.scale(), 2);
    QVERIFY(timeline.scaleSelector()->buttons()[2]->isSelected());
    QVERIFY(!timeline.scaleSelector()->buttons()[3]->isSelected());
  }
};

// Run by TimeLineTest under faketime: prints each scale's marks and
// sigInit's window as the system clock gives them.
class TimeLineSystemClockProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void printMarks() {
    TimeLine timeline(nullptr);
    QVERIFY(Show(&timeline));
    Requests requests;
    for (int scale = 0; scale < 5; ++scale) {
      SelectScale(&timeline, scale);
      requests.Clear();
      QTest::mouseClick(timeline.nowButton(), Qt::LeftButton);
      QCOMPARE(requests.Kinds(), QStringList({"init"}));
      QStringList line;
      for (qint64 m : MarkSeconds(timeline)) line << QString::number(m);
      line << QString::number(requests.list[0].from) << QString::number(requests.list[0].to);
      std::printf("marks %s\n", qPrintable(line.join(' ')));
    }
  }
};

LARKSPAN_QT_WIDGETS_TEST(TimeLineTest);
LARKSPAN_QT_WIDGETS_TEST(TimeLineSystemClockProbe);
#include "time-line_test.moc"
