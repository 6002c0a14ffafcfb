// The timeline and the version dialog, alone and in the restore explorer
// window, against the real explorer controller on its thread, the real
// operation queue and the stand-in NAS over TLS, under Europe/Berlin:
// versions made on the days and in the hours around both changes of the
// clocks in 2021 show as bars in the marks that hold them (the zone oracle
// counts them), in the answer to the timeline's first request, after a
// calendar date and on the hour and day scales; and a version downloaded
// through the window's version dialog is byte for byte the stand-in's
// (`cmp`). Offscreen at scale 1, with Qt's own save dialog.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "component/testing/kit-test-env.h"
#include "gui-data/system-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "libui/testing/run-program.h"
#include "libui/ui-pause-cache.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/circle-button.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/controller.h"
#include "ui-backup/explorer/protocol/operation-manager.h"
#include "ui-backup/explorer/protocol/testing/nas-stand-in.h"
#include "ui-backup/explorer/restore-explorer.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/window-walk.h"
#include "ui-backup/explorer/timeline/calendar-btn.h"
#include "ui-backup/explorer/timeline/graphics-event-item.h"
#include "ui-backup/explorer/timeline/testing/timeline-peers.h"
#include "ui-backup/explorer/timeline/time-line-scale.h"
#include "ui-backup/explorer/timeline/time-line.h"
#include "ui-backup/explorer/version-dialog.h"
#include "ui-backup/global-connecter.h"

using explorer_testing::NasStandIn;
using explorer_testing::Q;
using explorer_testing::WriteAll;
using larkspan::testing::TempDir;
using timeline_testing::AskOracle;
using timeline_testing::FixedClock;
using timeline_testing::MarkSeconds;
using timeline_testing::OracleAnswer;
using timeline_testing::SetZone;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only
constexpr uint64_t kConnId = 1;
constexpr uint64_t kSessionId = 21;

// A moment of Berlin's local time, as seconds since 1970.
qint64 Berlin(int year, int month, int day, int hour, int minute) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime).toSecsSinceEpoch();
}

// Runs `action` from the event loop, as a person's input would: the window
// counts the request and waits for its answer inside the emitting slot.
void Later(const std::function<void()>& action) { QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection); }

QVector<int> Counts(const TimeLine& timeline) {
  QVector<int> counts;
  for (const GraphicsEventItem* mark : timeline.marks()) counts << mark->activityCount();
  return counts;
}

QString Differences(const TimeLine& timeline, const QVector<int>& want) {
  QStringList out;
  const QVector<int> got = Counts(timeline);
  for (int i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      out << QString("%1 (%2): %3, want %4")
                 .arg(i)
                 .arg(timeline.marks()[static_cast<size_t>(i)]->dateTime().toString(Qt::ISODate))
                 .arg(got[i])
                 .arg(want[i]);
    }
  }
  return out.join("; ");
}

}  // namespace

// The stand-in NAS with the versions a test puts on it, the registry
// holding its connection and one task, the controller on its thread; all
// in Europe/Berlin.
class ExplorerStandIn {
 public:
  bool Start() {
    SetZone("Europe/Berlin");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    qRegisterMetaType<uint64_t>("uint64_t");
    UiStringTable::init();
    if (SystemDB::initialize(ustring((Q(db_dir_.path()) + "/sys.sqlite").toStdString())) != 0) return false;
    // Each version counts as stored at its own time, as if it had reached
    // the NAS then: the listing at a moment and the bars agree on it.
    if (SystemDB::setBackupRemotePath(ustring("home")) != 0 || !nas_.Start({"stored_at_file_time=1"})) return false;
    entry_ = nas_.Entry();
    if (entry_.conn_info.session.empty()) return false;
    entry_.conn_info.conn_id = kConnId;
    view_ = NasStandIn::HomeView(entry_);
    return view_ != 0;
  }
  // After the versions are on the stand-in.
  void StartController() {
    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    registry_->addConnection(entry_);
    registry_->stopShareMonitor(kConnId);
    SessionInfo s;
    s.id = kSessionId;
    s.conn_id = kConnId;
    s.view_id = view_;
    registry_->addSession(s);
    controller_ = std::make_unique<ControllerThreadManager>(registry_.get());
    controller_->start();
  }
  void Stop() {
    if (controller_) controller_->slotQuit();
    controller_.reset();
    SystemDB::deinitialize();
    SetZone("UTC");
  }

  // `bytes` as a new version of `remote`, made now.
  bool Upload(const QString& remote, const QByteArray& bytes) {
    TempDir local("timeline-upload");
    const QString file = Q(local.path()) + "/f";
    return WriteAll(file, bytes) && nas_.Client(view_, {"upload", file, remote});
  }
  // One file per moment below `remote`, each a version made at its moment,
  // in one run of the stand-in's client.
  bool UploadAt(const QString& remote, const QVector<qint64>& moments) {
    TempDir local("timeline-upload");
    for (int i = 0; i < moments.size(); ++i) {
      const QString file = Q(local.path()) + QString("/v%1.txt").arg(i, 3, 10, QChar('0'));
      if (!WriteAll(file, QByteArray("version ") + QByteArray::number(i))) return false;
      const timespec times[2] = {{static_cast<time_t>(moments[i]), 0}, {static_cast<time_t>(moments[i]), 0}};
      if (::utimensat(AT_FDCWD, file.toUtf8().constData(), times, 0) != 0) return false;
    }
    return nas_.Client(view_, {"--mtime", "local", "upload", Q(local.path()), remote});
  }

  TempDir db_dir_{"timeline-e2e-db"};
  NasStandIn nas_;
  ConnectionEntry entry_;
  uint64_t view_ = 0;
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
  std::unique_ptr<ControllerThreadManager> controller_;
};

class TimelineEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(stand_in_.Start());
    // A version a day at noon around each change of the clocks, and four
    // more on 28 March around the hour that does not exist there (02:00 to
    // 03:00); none in the hour after a midnight, which the stand-in counts
    // into the day before when the controller's zone offset moves its
    // steps an hour off midnight.
    for (int day = 20; day <= 31; ++day) moments_ << Berlin(2021, 3, day, 12, 0);
    for (int day = 1; day <= 4; ++day) moments_ << Berlin(2021, 4, day, 12, 0);
    for (int day = 24; day <= 31; ++day) moments_ << Berlin(2021, 10, day, 12, 0);
    for (int day = 1; day <= 6; ++day) moments_ << Berlin(2021, 11, day, 12, 0);
    moments_ << Berlin(2021, 3, 28, 1, 30) << Berlin(2021, 3, 28, 3, 30) << Berlin(2021, 3, 28, 4, 30)
             << Berlin(2021, 3, 28, 22, 30);
    // The repeated hour of 31 October, both passes.
    moments_ << 1635640200 /* 02:30 CEST */ << 1635643800 /* 02:30 CET */;
    QVERIFY(stand_in_.UploadAt("/D/Users/me/diary", moments_));
    stand_in_.StartController();
  }
  void cleanupTestCase() { stand_in_.Stop(); }
  // The answer to the timeline's first request, around 10 November 2021:
  // the days across the autumn's change each hold their versions.
  void barsOfTheFirstRequest() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    QSignalSpy answers(GlobalConnecter::getInstance(), &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    const qint64 now = Berlin(2021, 11, 10, 9, 15);
    std::vector<OracleAnswer> oracle;
    LARKSPAN_QREQUIRE_PEER(
        AskOracle("Europe/Berlin", {QJsonObject{{"scale", 2}, {"selected", now}, {"entries", Entries()}}}, &oracle),
        "python3 with zoneinfo");
    TimeLine timeline(nullptr, FixedClock(now));
    timeline.show();
    QVERIFY(QTest::qWaitForWindowExposed(&timeline));
    timeline.resetToNow();
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kCeilingMs);
    QCOMPARE(MarkSeconds(timeline), oracle[0].marks);
    QVERIFY2(Counts(timeline) == oracle[0].counts, qPrintable(Differences(timeline, oracle[0].counts)));
    // 31 October, 25 hours long, holds its noon and both passes of 02:30.
    const int long_day = static_cast<int>(oracle[0].marks.indexOf(Berlin(2021, 10, 31, 0, 0)));
    QVERIFY(long_day > 0);
    QCOMPARE(Counts(timeline)[long_day], 3);
  }

  // The explorer window's own timeline: a calendar date on each day the
  // clocks change rebuilds the days around it, then the hour scale and the
  // day scale again are answered as updates; every mark holds the versions
  // made in its span.
  void theWindowsTimelineAcrossTheChanges() {
    LARKSPAN_QREQUIRE_PROGRAM("python3");
    const QJsonArray entries = Entries();
    QJsonArray queries;
    for (const char* day : {"2021-03-28", "2021-10-31"}) {
      queries.append(QJsonObject{{"scale", 2}, {"day", day}, {"entries", entries}});
      queries.append(QJsonObject{{"scale", 1}, {"day", day}, {"entries", entries}});
    }
    std::vector<OracleAnswer> oracle;
    LARKSPAN_QREQUIRE_PEER(AskOracle("Europe/Berlin", queries, &oracle), "python3 with zoneinfo");
    // Both passes of 02:00 on 31 October are marks of their own, a version
    // each; 28 March has no 02:00.
    const OracleAnswer& autumn_hours = oracle[3];
    const int first_pass = static_cast<int>(autumn_hours.marks.indexOf(1635638400));   // 02:00 CEST
    const int second_pass = static_cast<int>(autumn_hours.marks.indexOf(1635642000));  // 02:00 CET
    QVERIFY(first_pass > 0 && second_pass == first_pass + 1);
    QCOMPARE(autumn_hours.counts[first_pass], 1);
    QCOMPARE(autumn_hours.counts[second_pass], 1);
    QCOMPARE(oracle[1].marks.indexOf(Berlin(2021, 3, 28, 3, 0)), oracle[1].marks.indexOf(Berlin(2021, 3, 28, 1, 0)) + 1);

    RestoreExplorer window;
    window.move(0, 0);
    QSignalSpy answers(GlobalConnecter::getInstance(), &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resetView();
    QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, kCeilingMs);
    TimeLine* timeline = window.timeLine();
    const auto check = [&](const OracleAnswer& o, const QString& at) {
      QVERIFY2(MarkSeconds(*timeline) == o.marks, qPrintable(at));
      QVERIFY2(Counts(*timeline) == o.counts, qPrintable(at + ": " + Differences(*timeline, o.counts)));
      QVERIFY2(std::accumulate(o.counts.begin(), o.counts.end(), 0) >= 4, qPrintable(at));
    };
    for (int d = 0; d < 2; ++d) {
      const QDate day = QDate::fromString(queries[2 * d].toObject()["day"].toString(), Qt::ISODate);
      const int before = answers.count();
      Later([timeline, day] { timeline->calendarButton()->slotDateSelect(day); });
      QTRY_COMPARE_WITH_TIMEOUT(answers.count(), before + 1, kCeilingMs);
      QVERIFY(answers.last()[0].value<ServerResponse>().from_calendar);
      check(oracle[static_cast<size_t>(2 * d)], day.toString(Qt::ISODate) + " days, rebuilt");
      Later([timeline] { timeline->scaleSelector()->buttons()[1]->click(); });
      QTRY_COMPARE_WITH_TIMEOUT(answers.count(), before + 2, kCeilingMs);
      QVERIFY(!answers.last()[0].value<ServerResponse>().from_calendar);
      check(oracle[static_cast<size_t>(2 * d + 1)], day.toString(Qt::ISODate) + " hours");
      Later([timeline] { timeline->scaleSelector()->buttons()[2]->click(); });
      QTRY_COMPARE_WITH_TIMEOUT(answers.count(), before + 3, kCeilingMs);
      check(oracle[static_cast<size_t>(2 * d)], day.toString(Qt::ISODate) + " days, updated");
    }
    QTRY_COMPARE_WITH_TIMEOUT(window.pendingRequests(), 0, kCeilingMs);
  }

 private:
  QJsonArray Entries() const {
    QJsonArray entries;
    for (qint64 m : moments_) entries.append(m);
    return entries;
  }

  ExplorerStandIn stand_in_;
  QVector<qint64> moments_;
};

class VersionDownloadEndToEndTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(stand_in_.Start());
    QVERIFY(stand_in_.Upload("/D/Users/me/report.tar.gz", first_));
    QVERIFY(stand_in_.Upload("/D/Users/me/report.tar.gz", second_));
    QVERIFY(stand_in_.nas_.Client(stand_in_.view_, {"rm", "/D/Users/me/report.tar.gz"}));
    QVERIFY(stand_in_.Upload("/D/Users/me/report.tar.gz", third_));
    me_ = NasStandIn::Find(stand_in_.entry_, stand_in_.view_, "/D/Users", "me");
    QVERIFY(me_.node_id != 0);
    stand_in_.StartController();
  }
  void cleanupTestCase() { stand_in_.Stop(); }

  // Four versions of a file, the third its removal: the dialog shows
  // three, and the second row's download is that version's bytes.
  void aVersionDownloadedThroughTheDialogIsTheStandInsBytes() {
    LARKSPAN_QREQUIRE_PROGRAM("cmp");
    const Larkspan::Node report = NasStandIn::Find(stand_in_.entry_, stand_in_.view_, "/D/Users/me", "report.tar.gz");
    QVERIFY(report.node_id != 0);

    TempDir work("timeline-download");
    const QString receive = Q(work.path()) + "/tmp";
    const QString saved = Q(work.path()) + "/saved";
    QVERIFY(QDir().mkpath(receive) && QDir().mkpath(saved));
    OperationManager queue(stand_in_.registry_.get());
    queue.setReceiveFolder(receive);
    queue.start();

    // The explorer window as the shell shows it, in the versions' folder.
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    QSignalSpy timeline_answers(hub, &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    QSignalSpy lists(hub, &GlobalConnecter::sigResponseBrowseVersionRequest);
    QSignalSpy done(hub, &GlobalConnecter::sigTaskDone);
    QSignalSpy shown(hub, &GlobalConnecter::sigShowTaskQueue);
    RestoreExplorer window;
    window.move(0, 0);
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resetView();
    QTRY_COMPARE_WITH_TIMEOUT(timeline_answers.count(), 1, kCeilingMs);
    // The versions' folder, reached through the folder tree.
    explorer_testing::WalkTree(&window, "D/Users/me", kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(window.pendingRequests(), 0, kCeilingMs);
    Later([report] { Q_EMIT GlobalConnecter::getInstance()->sigRequestBrowseVersion({report}); });
    QTRY_VERIFY_WITH_TIMEOUT(window.versionDialog() != nullptr && window.versionDialog()->isVisible(), kCeilingMs);
    QCOMPARE(lists.count(), 1);
    const VersionDataList list = lists[0][0].value<VersionDataList>();
    QCOMPARE(list.version_list.size(), 4);
    QVERIFY(list.version_list[2].is_remove);
    auto* dialog_ptr = qobject_cast<VersionDialog*>(window.versionDialog());
    QVERIFY(dialog_ptr != nullptr);
    VersionDialog& dialog = *dialog_ptr;
    QCOMPARE(dialog.table()->rowCount(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(window.pendingRequests(), 0, kCeilingMs);

    QTimer::singleShot(0, &dialog, [&] {
      QFileDialog* save = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((save = [] {
                                 for (QWidget* w : QApplication::topLevelWidgets()) {
                                   if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) return d;
                                 }
                                 return static_cast<QFileDialog*>(nullptr);
                               }()) != nullptr,
                               kCeilingMs);
      QLineEdit* name = save->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name != nullptr);
      name->setText(saved + "/second.tar.gz");
      QTest::keyClick(name, Qt::Key_Return);
    });
    qobject_cast<QPushButton*>(dialog.table()->cellWidget(1, 4))->click();
    QCOMPARE(shown.count(), 1);
    QVERIFY(window.taskQueueDialog()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kCeilingMs);
    QCOMPARE(done[0][1].toInt(), 0);
    QVERIFY(WriteAll(Q(work.path()) + "/expected", second_));
    const auto run = libui::testing::RunProgram("cmp", {Q(work.path()) + "/expected", saved + "/second.tar.gz"});
    QVERIFY2(run.code == 0, run.out.constData());

    dialog.hide();
    window.taskQueueDialog()->hide();
    Q_EMIT hub->sigAbortAllOperationTask();
    queue.wait();
  }

 private:
  ExplorerStandIn stand_in_;
  Larkspan::Node me_;
  const QByteArray first_ = QByteArray(3000, 'a');
  const QByteArray second_ = QByteArray("second version, ") + QByteArray(50000, 'b');
  const QByteArray third_ = QByteArray("third, after the removal");
};

LARKSPAN_QT_WIDGETS_TEST(TimelineEndToEndTest);
LARKSPAN_QT_WIDGETS_TEST(VersionDownloadEndToEndTest);
#include "timeline-e2e_test.moc"
