// The restore explorer's window and body (offscreen, scale 1) against a
// scripted controller on a thread of its own that answers on the hub after
// 100 or 900 ms, as the real one does: one waiting sheet over any number
// of requests, the cross-fade of a change of time with answers inside and
// after the fade-out, a second change during it, errors and the time-out
// of an unanswered request, answers nobody asked for, the dialogs'
// places, closing; the body's history, sort keys, paging requests, the
// operations by selection and the download's save dialog (Qt's own, its
// overwrite question answered). The look with the staged pictures is a
// probe run from a program tree of its own on an X display.
#include "ui-backup/explorer/restore-explorer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QtTest/QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "component/quil-button.h"
#include "component/quil-icon-button.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "component/testing/button-texts.h"
#include "component/testing/kit-test-env.h"
#include "component/ui-resource-manager.h"
#include "lib/testing/find-program.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "libui/bh-manager.h"
#include "ui-backup/explorer/explorer.h"
#include "ui-backup/explorer/file-filter-bar.h"
#include "ui-backup/explorer/file-filter-menu.h"
#include "ui-backup/explorer/quil-paging-bar.h"
#include "ui-backup/explorer/quil-paging-model.h"
#include "ui-backup/explorer/table-widget.h"
#include "ui-backup/explorer/task-queue-dialog.h"
#include "ui-backup/explorer/testing/explorer-views.h"
#include "ui-backup/explorer/testing/modal-answerer.h"
#include "ui-backup/explorer/testing/scripted-controller.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/testing/qt-helpers.h"
#include "ui-backup/wizard/testing/sheet-answerer.h"

using explorer_testing::MakeNode;
using explorer_testing::ModalAnswerer;
using explorer_testing::ScriptedController;
using explorer_testing::ScriptedControllerThread;
using ui_testing::Text;
using wizard_testing::SheetAnswerer;

namespace {

constexpr int kCeilingMs = 30000;  // guards against a hang only

ServerResponse Listing(const QString& path, std::vector<Larkspan::Node> nodes, int total = -1) {
  ServerResponse r;
  r.path = path;
  r.total_count = total < 0 ? static_cast<int>(nodes.size()) : total;
  r.node_list = std::move(nodes);
  return r;
}

// What the window showed, in order, as a user would have seen it: the
// waiting sheet over its mask, each counted answer with the count and the
// sheet after it, the fade's ends, the header's repaint.
class WaitObserver : public QObject {
 public:
  explicit WaitObserver(RestoreExplorer* window) : window_(window) {
    window->loadingSheet()->installEventFilter(this);
    window->explorer()->header()->installEventFilter(this);
    connect(window->stack(), &QStackedWidget::currentChanged, this,
            [this](int page) { Record(QString("page %1").arg(page)); });
    auto* effect = window->findChild<QGraphicsOpacityEffect*>();
    connect(effect, &QGraphicsOpacityEffect::opacityChanged, this, [this](qreal opacity) {
      if (opacity == 0.0) Record("faded out");
      if (opacity == 1.0) Record("faded in");
    });
    GlobalConnecter* hub = GlobalConnecter::getInstance();
    const auto answer = [this](const char* kind) {
      return [this, kind] {
        ++answers;
        Record(QString("%1 %2 %3")
                   .arg(kind)
                   .arg(window_->pendingRequests())
                   .arg(window_->loadingSheet()->isVisible() ? "shown" : "hidden"));
      };
    };
    // Connected after the window's own: each runs once the window counted.
    connect(hub, &GlobalConnecter::sigResponsePathChange, this, answer("path"));
    connect(hub, &GlobalConnecter::sigResponseFilterChange, this, answer("filter"));
    connect(hub, &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this, answer("explorer"));
    connect(hub, &GlobalConnecter::sigResponseBrowseVersionRequest, this, answer("versions"));
  }

  QStringList events;
  int answers = 0;
  // Called with each event as it is recorded (a test's next step).
  std::function<void(const QString&)> on_event;

  // True when the first answer of `kind` came before the fade-out's end: a
  // GUI thread held up for longer than the fade lets the two change places.
  bool answeredBeforeFadeOut(const QString& kind) const {
    const int answer = indexOf(kind);
    const int faded = indexOf("faded out");
    return answer >= 0 && (faded < 0 || answer < faded);
  }

  // The index of the first event that starts with `prefix`, or -1.
  int indexOf(const QString& prefix) const {
    for (int i = 0; i < events.size(); ++i) {
      if (events[i].startsWith(prefix)) return i;
    }
    return -1;
  }

 private:
  void Record(const QString& event) {
    events << event;
    if (on_event) on_event(event);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_->loadingSheet()) {
      if (event->type() == QEvent::Show) {
        auto* mask = qobject_cast<QuilMask*>(window_->loadingSheet()->parentWidget());
        const bool opaque = mask != nullptr && mask->colour().alpha() == 255;
        Record(opaque ? "sheet opaque" : "sheet translucent");
      } else if (event->type() == QEvent::Hide) {
        Record("sheet hidden");
      }
    } else if (event->type() == QEvent::Hide && window_->explorer()->header()->isHidden()) {
      // Hidden itself (the repaint after a fade), not with its page.
      Record("header hidden");
    }
    return QObject::eventFilter(watched, event);
  }

  RestoreExplorer* const window_;
};

QLineEdit* FileNameEdit(QWidget* dialog) { return dialog->findChild<QLineEdit*>("fileNameEdit"); }

// Clicks the button of `box` whose role is `role`.
void ClickRole(QWidget* box, QMessageBox::StandardButton which) {
  if (auto* message = qobject_cast<QMessageBox*>(box)) {
    if (QAbstractButton* button = message->button(which)) button->click();
  }
}

// Clicks `widget` at its centre.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

// Clicks row `row` of the table (its name cell).
void ClickRow(TableWidget* table, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QRect cell = table->visualItemRect(table->item(row, TableWidget::kNameColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// The folders the cases enter, in the folder tree before they start (the
// tree answers a listing of a folder it does not hold with an error).
const QStringList kSeededFolders = {"A/B/C", "A/D", "Docs", "X", "Users/ann"};

// The window made as the shell makes it, with the scripted controller
// made first (its connections to the hub come before the window's).
struct WindowFixture {
  explicit WindowFixture(int delay_ms) : controller(delay_ms), window(std::make_unique<RestoreExplorer>()) {
    window->move(40, 30);
    window->showNormal();
    window->resetView();
    explorer_testing::SeedTree(kSeededFolders);
    observer = std::make_unique<WaitObserver>(window.get());
    answerer = std::make_unique<SheetAnswerer>(window.get());
  }
  ScriptedControllerThread controller;
  std::unique_ptr<RestoreExplorer> window;
  std::unique_ptr<WaitObserver> observer;
  std::unique_ptr<SheetAnswerer> answerer;
};

// Emits from the event loop (the first counted request runs the waiting
// sheet's loop inside the emitting slot, so the test never emits from its
// own frame): a posted call, delivered in order with the controller's
// queued answers.
void Later(const std::function<void()>& action) {
  QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
}

GlobalConnecter* Hub() { return GlobalConnecter::getInstance(); }

}  // namespace

class RestoreExplorerWaitTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    explorer_testing::RegisterExplorerTypes();
    // A hang shows as the time-out's error, not as a test that never ends.
    RestoreExplorer::setWaitTimeoutMs(kCeilingMs);
  }

  // Two requests in a row (a path change, then a sort before its answer)
  // show one sheet; it goes with the second answer, not the first.
  void twoRequestsShowOneSheetUntilTheSecondAnswer() {
    WindowFixture f(900);
    f.observer->on_event = [](const QString& e) {
      if (e == "sheet translucent") Later([] { Q_EMIT Hub()->sigRequestSortTable("name", "asc"); });
    };
    Later([] { Q_EMIT Hub()->sigRequestPathChange("Docs", 7); });
    QTRY_COMPARE_WITH_TIMEOUT(f.observer->answers, 2, kCeilingMs);
    QCOMPARE(f.observer->events.join(" | "),
             QStringList({"sheet translucent", "path 1 shown", "sheet hidden", "filter 0 hidden"}).join(" | "));
    QCOMPARE(f.window->pendingRequests(), 0);
    QVERIFY(f.answerer->answered.isEmpty());
  }

  // A change of time fades the listing out over 500 ms. Answered within
  // the fade-out it shows no sheet and fades the new listing in at once;
  // answered later, an opaque mask with the sheet waits for the answer,
  // then the listing fades in and the header repaints.
  void aChangeOfTimeFadesAroundItsAnswer_data() {
    QTest::addColumn<int>("delay_ms");
    QTest::newRow("answered within the fade-out") << 100;
    QTest::newRow("answered after the fade-out") << 900;
  }
  void aChangeOfTimeFadesAroundItsAnswer() {
    QFETCH(int, delay_ms);
    WindowFixture f(delay_ms);
    Later([] { Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime()); });
    WaitForTheFadeIn(f);
    if (QTest::currentTestFailed()) return;
    const QStringList within = {"page 1", "explorer 0 hidden", "faded out", "page 0", "faded in"};
    const QStringList after = {"page 1", "faded out",         "sheet opaque", "sheet hidden",
                               "page 0", "explorer 0 hidden", "faded in",     "header hidden"};
    // Which of the two came first is the machine's; each has one right
    // sequence. The 100 ms answer lands after the 500 ms fade-out only on a
    // GUI thread held up for the difference.
    const bool answered_first = f.observer->answeredBeforeFadeOut("explorer");
    if (delay_ms == 100 && !answered_first) qWarning("the answer came after the fade-out's end");
    QCOMPARE(f.observer->events.join(" | "), (answered_first ? within : after).join(" | "));
  }

  // A second change of time, during the first one's fade-out or under its
  // opaque mask, is one more request: the mask stays until both answers,
  // then the listing fades in once.
  void aSecondChangeEndsTheWaitAfterBothAnswers_data() {
    QTest::addColumn<QString>("after");  // the event the second change follows
    QTest::newRow("during the fade-out") << "page 1";
    QTest::newRow("under the opaque mask") << "sheet opaque";
  }
  void aSecondChangeEndsTheWaitAfterBothAnswers() {
    QFETCH(QString, after);
    WindowFixture f(900);
    bool sent = false;
    // Shared with the posted call, which may run after the case ended.
    auto answers_before_second = std::make_shared<int>(-1);
    f.observer->on_event = [&](const QString& e) {
      if (e != after || sent) return;
      sent = true;
      Later([observer = QPointer<WaitObserver>(f.observer.get()), answers_before_second] {
        if (observer) *answers_before_second = observer->answers;
        Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime().addDays(-1));
      });
    };
    Later([] { Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime()); });
    WaitForTheFadeIn(f);
    if (QTest::currentTestFailed()) return;
    if (f.observer->answeredBeforeFadeOut("explorer")) {
      QWARN("the first answer came before the fade-out's end");
      return;
    }
    // The second change leaves 400 ms before the first answer; a GUI
    // thread held up for longer sends it after that answer, as a request
    // of its own.
    if (*answers_before_second > 0) {
      QWARN("the second change was sent after the first answer");
      return;
    }
    QCOMPARE(f.observer->events.join(" | "),
             QStringList({"page 1", "faded out", "sheet opaque", "explorer 1 shown", "sheet hidden", "page 0",
                          "explorer 0 hidden", "faded in", "header hidden"})
                 .join(" | "));
  }

  // The first change answered within its fade-out, then a second change
  // before the fade-out ends: the first answer no longer ends the fade, the
  // opaque mask waits for the second.
  void anAnswerBeforeASecondChangeNoLongerEndsTheFade() {
    WindowFixture f(100);
    QMetaObject::Connection second;
    second = connect(Hub(), &GlobalConnecter::sigResponseDateTimeChangeForExplorer, this, [&] {
      disconnect(second);
      f.controller.script([](ScriptedController* c) { c->setDelayMs(900); });
      Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime().addDays(-2));
    });
    Later([] { Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime()); });
    WaitForTheFadeIn(f);
    if (QTest::currentTestFailed()) return;
    if (!f.observer->answeredBeforeFadeOut("explorer")) {
      QWARN("the first answer came after the fade-out's end");
      return;
    }
    QCOMPARE(f.observer->events.join(" | "),
             QStringList({"page 1", "explorer 0 hidden", "faded out", "sheet opaque", "sheet hidden", "page 0",
                          "explorer 0 hidden", "faded in", "header hidden"})
                 .join(" | "));
  }

  // Escape during a fade-out hides the window at once: no sheet is put on
  // the hidden window when the fade would have ended, and shown again the
  // window starts without a wait or a fade.
  void closingDuringAFadeOutLeavesNoSheet() {
    WindowFixture f(900);
    Later([] { Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime()); });
    QTRY_COMPARE_WITH_TIMEOUT(f.window->stack()->currentIndex(), 1, kCeilingMs);
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QVERIFY(!f.window->isVisible());
    QTest::qWait(RestoreExplorer::kFadeMs + 200);
    QVERIFY(!f.window->loadingSheet()->isInExec());
    // Shown again: the timeline's sigInit waits for its answers, which come
    // after the late answer to the change of time.
    QSignalSpy timeline_answers(Hub(), &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    f.window->showNormal();
    f.window->resetView();
    QCOMPARE(f.window->stack()->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(timeline_answers.size(), 1, kCeilingMs);
    QCOMPARE(f.window->pendingRequests(), 0);
    QVERIFY2(f.observer->events.contains("explorer 0 hidden"), qPrintable(f.observer->events.join(" | ")));
    f.observer->events.clear();
    Later([] { Q_EMIT Hub()->sigRequestPagingChange(0, 1000); });
    QTRY_COMPARE_WITH_TIMEOUT(f.observer->events.join(" | "),
                              QStringList({"sheet translucent", "sheet hidden", "filter 0 hidden"}).join(" | "),
                              kCeilingMs);
  }

  // An error while the sheet waits: the sheet goes, the message shows in a
  // one-button sheet, the window hides and the control center comes back.
  // Shown again, the window counts from 0.
  void anErrorWhileWaitingClosesTheWindow() {
    WindowFixture f(100);
    f.controller.script([](ScriptedController* c) {
      c->setMode(ScriptedController::Mode::kError);
      c->setErrorText(Text("err_network"));
    });
    QSignalSpy launch(Hub(), &GlobalConnecter::sigLaunchControlCenterDialog);
    f.answerer->add(SheetAnswerer::kOk);
    Later([] { Q_EMIT Hub()->sigRequestPathChange("Docs", 7); });
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), kCeilingMs);
    QCOMPARE(f.observer->events.join(" | "), QStringList({"sheet translucent", "sheet hidden"}).join(" | "));
    QCOMPARE(f.answerer->answered.size(), 1);
    QVERIFY2(f.answerer->answered[0].contains(Text("err_network")), qPrintable(f.answerer->answered[0]));
    QCOMPARE(launch.size(), 1);
    QCOMPARE(f.window->pendingRequests(), 0);

    // Again, as the shell shows it: a request waits and ends as ever (the
    // timeline's sigInit first).
    f.controller.script([](ScriptedController* c) { c->setMode(ScriptedController::Mode::kAnswer); });
    QSignalSpy timeline_answers(Hub(), &GlobalConnecter::sigResponseDateTimeChangeForTimeLine);
    f.window->showNormal();
    f.window->resetView();
    QTRY_COMPARE_WITH_TIMEOUT(timeline_answers.size(), 1, kCeilingMs);
    QCOMPARE(f.window->pendingRequests(), 0);
    f.observer->events.clear();
    Later([] { Q_EMIT Hub()->sigRequestPagingChange(0, 1000); });
    QTRY_COMPARE_WITH_TIMEOUT(f.observer->events.join(" | "),
                              QStringList({"sheet translucent", "sheet hidden", "filter 0 hidden"}).join(" | "), kCeilingMs);
  }

  // A request that is never answered ends through the time-out, on the
  // error road with the network text.
  void anUnansweredRequestEndsThroughTheTimeOut() {
    WindowFixture f(100);
    f.controller.script([](ScriptedController* c) { c->setMode(ScriptedController::Mode::kSilent); });
    RestoreExplorer::setWaitTimeoutMs(300);
    f.answerer->add(SheetAnswerer::kOk);
    QSignalSpy launch(Hub(), &GlobalConnecter::sigLaunchControlCenterDialog);
    Later([] { Q_EMIT Hub()->sigRequestFilterChange(FilterStatus()); });
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->isVisible(), kCeilingMs);
    RestoreExplorer::setWaitTimeoutMs(kCeilingMs);
    QCOMPARE(f.answerer->answered.size(), 1);
    QVERIFY(f.answerer->answered[0].contains(Text("err_network")));
    QCOMPARE(launch.size(), 1);
    QCOMPARE(f.window->pendingRequests(), 0);
  }

  // Answers that no counted request asked for (a late one after an error,
  // a stray one) leave the count at 0; the next request waits as ever.
  void answersWithoutARequestKeepTheCountAtZero() {
    WindowFixture f(100);
    Q_EMIT Hub()->sigResponseFilterChange(Listing("", {}));
    Q_EMIT Hub()->sigResponsePathChange(Listing("Docs", {}));
    QCOMPARE(f.window->pendingRequests(), 0);
    QCOMPARE(f.observer->events.join(" | "), QStringList({"filter 0 hidden", "path 0 hidden"}).join(" | "));
    f.observer->events.clear();
    Later([] { Q_EMIT Hub()->sigRequestShowRemovedNode(true); });
    QTRY_COMPARE_WITH_TIMEOUT(f.observer->events.join(" | "),
                              QStringList({"sheet translucent", "sheet hidden", "filter 0 hidden"}).join(" | "), kCeilingMs);
  }

  // An error that comes while the window is hidden (a restore's failure
  // after the user closed it) shows nothing and waits for nothing.
  void anErrorWhileHiddenIsOnlyLogged() {
    WindowFixture f(100);
    f.window->hide();
    QSignalSpy launch(Hub(), &GlobalConnecter::sigLaunchControlCenterDialog);
    Q_EMIT Hub()->sigRaiseError(-1, "late");
    QCOMPARE(launch.size(), 0);
    QCOMPARE(f.window->findChildren<QuilMessageSheet*>("error_sheet").size(), 0);
    QVERIFY(!f.window->isVisible());
  }

  // The version list shows its dialog, window-modal, centred across and
  // its own height down; the wait ends with it.
  void theVersionListShowsItsDialog() {
    WindowFixture f(100);
    Later([] { Q_EMIT Hub()->sigRequestBrowseVersion({MakeNode("story.txt", false, 5, false, 9)}); });
    QTRY_VERIFY_WITH_TIMEOUT(f.window->versionDialog() != nullptr && f.window->versionDialog()->isVisible(),
                             kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.window->pendingRequests(), 0, kCeilingMs);
    QDialog* dialog = f.window->versionDialog();
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QCOMPARE(dialog->pos(), QPoint(f.window->x() + f.window->width() / 2 - dialog->width() / 2,
                                   f.window->y() + dialog->height() / 2));
    QCOMPARE(dialog->size(), QSize(600, 400));
    QVERIFY(!f.window->loadingSheet()->isVisible());
    dialog->hide();
  }

  // The task queue opens centred on the window; asked again while it
  // shows, it stays where the user put it. A restore brings it up.
  void theTaskQueueOpensCentredAndStays() {
    WindowFixture f(100);
    QDialog* queue = f.window->taskQueueDialog();
    QVERIFY(!queue->isVisible());
    Q_EMIT Hub()->sigShowTaskQueue();
    QVERIFY(queue->isVisible());
    QCOMPARE(queue->size(), QSize(740, 500));
    QCOMPARE(queue->pos(), QPoint(f.window->x() + f.window->width() / 2 - queue->width() / 2,
                                  f.window->y() + f.window->height() / 2 - queue->height() / 2));
    queue->move(5, 6);
    Q_EMIT Hub()->sigShowTaskQueue();
    QCOMPARE(queue->pos(), QPoint(5, 6));
    queue->hide();

    Q_EMIT Hub()->sigResponsePathChange(Listing("Docs", {MakeNode("a.txt", false, 1, false, 3)}));
    ClickRow(f.window->explorer()->table(), 0);
    QSignalSpy restore(Hub(), qOverload<std::vector<Larkspan::Node>>(&GlobalConnecter::sigRequestRestore));
    Click(f.window->explorer()->restoreButton());
    QCOMPARE(restore.size(), 1);
    QVERIFY(queue->isVisible());
    queue->hide();
  }

  // Every button of the window, its version dialog and its task queue
  // that shows only an icon (or a drawn dot) has a tool tip and an
  // accessible name: the toolbar, the search box, the timeline's
  // calendar, now, scroll and scale buttons, the paging bar, a version's
  // download and a queued task's cancel.
  void everyButtonWithoutWordsHasAToolTipAndAName() {
    WindowFixture f(100);
    QCOMPARE(kit_testing::ButtonsWithoutTexts(f.window.get()).join("\n"), QString());
    Later([] { Q_EMIT Hub()->sigRequestBrowseVersion({MakeNode("story.txt", false, 5, false, 9)}); });
    QTRY_VERIFY_WITH_TIMEOUT(f.window->versionDialog() != nullptr && f.window->versionDialog()->isVisible(),
                             kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.window->pendingRequests(), 0, kCeilingMs);
    QVERIFY(!f.window->versionDialog()->findChildren<QAbstractButton*>().isEmpty());
    QCOMPARE(kit_testing::ButtonsWithoutTexts(f.window->versionDialog()).join("\n"), QString());
    f.window->versionDialog()->hide();
    VersionData version;
    version.path = "/Docs/story.txt";
    Q_EMIT Hub()->sigAddNewTask(41, version, true, 0);
    QVERIFY(!f.window->taskQueueDialog()->findChildren<QAbstractButton*>().isEmpty());
    QCOMPARE(kit_testing::ButtonsWithoutTexts(f.window->taskQueueDialog()).join("\n"), QString());
  }

  // Escape and the close button hide the window, bring the control center
  // back and forget the history; the window is kept.
  void closingHidesTheWindow_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("the close button") << false;
  }
  void closingHidesTheWindow() {
    QFETCH(bool, escape);
    WindowFixture f(100);
    Q_EMIT Hub()->sigResponsePathChange(Listing("A", {}));
    Q_EMIT Hub()->sigResponsePathChange(Listing("A/B", {}));
    QCOMPARE(f.window->explorer()->historyIndex(), 1);
    QSignalSpy launch(Hub(), &GlobalConnecter::sigLaunchControlCenterDialog);
    if (escape) {
      QTest::keyClick(f.window.get(), Qt::Key_Escape);
    } else {
      QVERIFY(f.window->close());
    }
    QVERIFY(!f.window->isVisible());
    QCOMPARE(launch.size(), 1);
    QCOMPARE(f.window->explorer()->historyIndex(), -1);
    QVERIFY(!f.window->explorer()->backButton()->isEnabled());
  }

 private:
  // Waits until the listing has faded in with nothing left to wait for.
  static void WaitForTheFadeIn(const WindowFixture& f) {
    QTRY_VERIFY2_WITH_TIMEOUT(f.observer->events.contains("faded in") && f.window->pendingRequests() == 0,
                              qPrintable(f.observer->events.join(" | ")), kCeilingMs);
    QCOMPARE(f.window->stack()->currentIndex(), 0);
    QVERIFY(!f.window->loadingSheet()->isVisible());
  }
};

class ExplorerBodyTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }

  void init() {
    body_ = std::make_unique<Explorer>();
    body_->resize(1160, 500);
    body_->show();
    QVERIFY(QTest::qWaitForWindowExposed(body_.get()));
    explorer_testing::SeedTree(kSeededFolders);
  }
  void cleanup() { body_.reset(); }

  // The history through a sequence of answers and clicks: three folders
  // entered, Back twice, a new folder cuts the rest; an answer for the
  // folder already current adds nothing; a change of time forgets it all.
  void theHistoryFollowsTheFolders() {
    QSignalSpy requests(Hub(), &GlobalConnecter::sigRequestPathChange);
    Q_EMIT Hub()->sigRequestDateTimeChange(QDateTime::currentDateTime());
    for (const char* path : {"A", "A/B", "A/B/C"}) Q_EMIT Hub()->sigResponsePathChange(Listing(path, {}));
    QCOMPARE(body_->historyPaths(), QStringList({"A", "A/B", "A/B/C"}));
    QVERIFY(body_->backButton()->isEnabled());
    QVERIFY(!body_->nextButton()->isEnabled());

    Click(body_->backButton());
    Q_EMIT Hub()->sigResponsePathChange(Listing("A/B", {}));  // the answer to Back
    Click(body_->backButton());
    Q_EMIT Hub()->sigResponsePathChange(Listing("A", {}));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0][0].toString(), QString("A/B"));
    QCOMPARE(requests[1][0].toString(), QString("A"));
    QCOMPARE(body_->historyIndex(), 0);
    QVERIFY(!body_->backButton()->isEnabled());
    QVERIFY(body_->nextButton()->isEnabled());
    QCOMPARE(body_->historyPaths().size(), 3);

    Click(body_->nextButton());
    QCOMPARE(requests.last()[0].toString(), QString("A/B"));
    Q_EMIT Hub()->sigResponsePathChange(Listing("A/B", {}));
    QVERIFY(body_->backButton()->isEnabled());
    QVERIFY(body_->nextButton()->isEnabled());
    Click(body_->backButton());
    Q_EMIT Hub()->sigResponsePathChange(Listing("A", {}));

    Q_EMIT Hub()->sigResponsePathChange(Listing("A/D", {}));
    QCOMPARE(body_->historyPaths(), QStringList({"A", "A/D"}));
    QVERIFY(body_->backButton()->isEnabled());
    QVERIFY(!body_->nextButton()->isEnabled());
    QCOMPARE(requests.size(), 4);
  }

  // Every change of the moment, a date from a calendar and the window's
  // closing forget the history and disable both buttons.
  void changesOfTimeForgetTheHistory_data() {
    QTest::addColumn<QString>("signal");
    QTest::newRow("a moment on the timeline") << "moment";
    QTest::newRow("a new time scale") << "scale";
    QTest::newRow("a calendar date") << "date";
    QTest::newRow("the window closed") << "closed";
  }
  void changesOfTimeForgetTheHistory() {
    QFETCH(QString, signal);
    for (const char* path : {"A", "A/B"}) Q_EMIT Hub()->sigResponsePathChange(Listing(path, {}));
    Click(body_->backButton());
    QVERIFY(body_->nextButton()->isEnabled());
    const QDateTime now = QDateTime::currentDateTime();
    if (signal == "moment") Q_EMIT Hub()->sigRequestDateTimeChange(now);
    if (signal == "scale") Q_EMIT Hub()->sigRequestTimeScaleChange(now, 0, 100, 10);
    if (signal == "date") Q_EMIT Hub()->sigDateSelect(now);
    if (signal == "closed") Q_EMIT Hub()->sigLaunchControlCenterDialog();
    QCOMPARE(body_->historyIndex(), -1);
    QVERIFY(!body_->backButton()->isEnabled());
    QVERIFY(!body_->nextButton()->isEnabled());
    // The first folder afterwards cannot be left with Back.
    Q_EMIT Hub()->sigResponsePathChange(Listing("X", {}));
    QVERIFY(!body_->backButton()->isEnabled());
  }

  // The header's sections as sort keys and directions; the indicator shows
  // until the controller resets it.
  void headerSectionsSendSortKeys_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("direction");
    QTest::newRow("name ascending") << 0 << int(Qt::AscendingOrder) << "name" << "asc";
    QTest::newRow("size ascending") << 1 << int(Qt::AscendingOrder) << "v_file_size" << "asc";
    QTest::newRow("size descending") << 1 << int(Qt::DescendingOrder) << "v_file_size" << "desc";
    QTest::newRow("type") << 2 << int(Qt::AscendingOrder) << "file_type" << "asc";
    QTest::newRow("modified") << 3 << int(Qt::DescendingOrder) << "mtime" << "desc";
    QTest::newRow("an unknown column sorts by name") << 5 << int(Qt::AscendingOrder) << "name" << "asc";
  }
  void headerSectionsSendSortKeys() {
    QFETCH(int, section);
    QFETCH(int, order);
    QFETCH(QString, key);
    QFETCH(QString, direction);
    QSignalSpy sort(Hub(), &GlobalConnecter::sigRequestSortTable);
    Q_EMIT body_->header()->sortIndicatorChanged(section, Qt::SortOrder(order));
    QCOMPARE(sort.size(), 1);
    QCOMPARE(sort[0][0].toString(), key);
    QCOMPARE(sort[0][1].toString(), direction);
    QVERIFY(body_->header()->isSortIndicatorShown());
    Q_EMIT Hub()->sigResponseResetTableSortIndicator();
    QVERIFY(!body_->header()->isSortIndicatorShown());
  }

  // Clicks on the header itself: the size column first ascending, then
  // descending.
  void clicksOnTheHeaderFlipTheDirection() {
    QSignalSpy sort(Hub(), &GlobalConnecter::sigRequestSortTable);
    QHeaderView* header = body_->header();
    const QPoint size_section(header->sectionViewportPosition(1) + 20, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, size_section);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, size_section);
    QCOMPARE(sort.size(), 2);
    QCOMPARE(sort[0][0].toString() + " " + sort[0][1].toString(), QString("v_file_size asc"));
    QCOMPARE(sort[1][0].toString() + " " + sort[1][1].toString(), QString("v_file_size desc"));
  }

  // Pages of 1000: a path or time answer resets the bar to page 1 without
  // a request; page 3 asks from 2000; a filter answer keeps the page.
  void pagesAreAskedByOffsetAndSize() {
    QSignalSpy paging(Hub(), &GlobalConnecter::sigRequestPagingChange);
    QuilPagingBar* bar = body_->pagingBar();
    Q_EMIT Hub()->sigResponsePathChange(Listing("Docs", {}, 10000));
    QCOMPARE(body_->pagingModel()->currentPage(), 1);
    QCOMPARE(body_->pagingModel()->pageCount(), 10);
    QCOMPARE(paging.size(), 0);
    Click(bar->numberButton(4));  // shows 3
    QCOMPARE(paging.size(), 1);
    QCOMPARE(paging[0][0].toInt(), 2000);
    QCOMPARE(paging[0][1].toInt(), 1000);
    Q_EMIT Hub()->sigResponseFilterChange(Listing("Docs", {}, 2500));
    QCOMPARE(body_->pagingModel()->currentPage(), 3);
    Q_EMIT Hub()->sigResponseDateTimeChangeForExplorer(Listing("Docs", {}, 2500));
    QCOMPARE(body_->pagingModel()->currentPage(), 1);
    QCOMPARE(paging.size(), 1);
  }

  // Restore and Browse send the selection; with nothing selected (Ctrl on
  // a right click keeps an empty selection) the menu's entries send
  // nothing, since no answer would end the window's wait.
  void operationsSendTheSelectionOnly() {
    Q_EMIT Hub()->sigResponsePathChange(Listing(
        "Docs", {MakeNode("a.txt", false, 1, false, 3), MakeNode("b.txt", false, 2, false, 4),
                 MakeNode("sub", true, 0, false, 5)}));
    QSignalSpy restore(Hub(), qOverload<std::vector<Larkspan::Node>>(&GlobalConnecter::sigRequestRestore));
    QSignalSpy browse(Hub(), &GlobalConnecter::sigRequestBrowseVersion);
    QSignalSpy queue(Hub(), &GlobalConnecter::sigShowTaskQueue);
    Q_EMIT body_->table()->sigRequestRestore();
    Q_EMIT body_->table()->sigRequestBrowseVersion();
    Q_EMIT body_->table()->sigRequestDownload();
    QCOMPARE(restore.size() + browse.size() + queue.size(), 0);

    ClickRow(body_->table(), 1);
    QVERIFY(body_->browseVersionButton()->isEnabled());
    Click(body_->browseVersionButton());
    QCOMPARE(browse.size(), 1);
    QCOMPARE(browse[0][0].value<std::vector<Larkspan::Node>>().at(0).name, std::string("b.txt"));
    ClickRow(body_->table(), 2, Qt::ControlModifier);
    QVERIFY(body_->restoreButton()->isEnabled());
    QVERIFY(!body_->browseVersionButton()->isEnabled());
    QVERIFY(!body_->downloadButton()->isEnabled());
    Click(body_->restoreButton());
    QCOMPARE(restore.size(), 1);
    std::vector<std::string> names;
    for (const Larkspan::Node& n : restore[0][0].value<std::vector<Larkspan::Node>>()) names.push_back(n.name);
    QCOMPARE(names, std::vector<std::string>({"b.txt", "sub"}));
    QCOMPARE(queue.size(), 1);
  }

  // The toggle's tool tip and icon follow it; each toggle asks for the
  // listing with or without removed files.
  void showRemovedFilesToggles() {
    QSignalSpy removed(Hub(), &GlobalConnecter::sigRequestShowRemovedNode);
    Click(body_->showRemovedButton());
    QCOMPARE(body_->showRemovedButton()->toolTip(), Text("tooltip_hide_removed"));
    Click(body_->showRemovedButton());
    QCOMPARE(body_->showRemovedButton()->toolTip(), Text("tooltip_show_removed"));
    QCOMPARE(removed.size(), 2);
    QCOMPARE(removed[0][0].toBool(), true);
    QCOMPARE(removed[1][0].toBool(), false);
  }

  // The sheet for a folder the tree cannot find, raised and lowered
  // through the hub over the table.
  void theNoSuchDirectorySheetFollowsTheHub() {
    Q_EMIT Hub()->sigRequestNoSuchDirectoryMask("<b>gone</b>");
    QVERIFY(body_->noSuchDirectorySheet()->isVisible());
    QVERIFY(body_->table()->isAncestorOf(body_->noSuchDirectorySheet()));
    Q_EMIT Hub()->sigRequestUnmaskNoSuchDirectory();
    QVERIFY(!body_->noSuchDirectorySheet()->isVisible());
  }

  // The proposal from the first selected name and the path bar's last
  // segment; a name that is no plain component is not proposed.
  void theDownloadProposal_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("segment");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("a pdf in Docs") << "report.pdf" << "Docs" << "Docs/report.pdf" << "*.pdf" << "pdf";
    QTest::newRow("no dot: all files") << "README" << "Docs" << "Docs/README" << "All Files (*)" << "";
    QTest::newRow("two dots: the last part") << "archive.tar.gz" << "Docs" << "Docs/archive.tar.gz" << "*.gz"
                                             << "gz";
    QTest::newRow("a leading dot is no suffix") << ".profile" << "home" << "home/.profile" << "All Files (*)" << "";
    QTest::newRow("at the root, the name alone") << "report.pdf" << "" << "report.pdf" << "*.pdf" << "pdf";
    QTest::newRow("a parent step is not proposed") << "../x" << "Docs" << "" << "All Files (*)" << "";
    QTest::newRow("a slash is not proposed") << "a/b.pdf" << "Docs" << "" << "All Files (*)" << "";
    QTest::newRow("the parent folder is not proposed") << ".." << "Docs" << "" << "All Files (*)" << "";
    QTest::newRow("an empty name is not proposed") << "" << "Docs" << "" << "All Files (*)" << "";
    QTest::newRow("a folder named .. is left out") << "x.txt" << ".." << "x.txt" << "*.txt" << "txt";
    QTest::newRow("markup is a name like any") << "<i>x.txt" << "Docs" << "Docs/<i>x.txt" << "*.txt" << "txt";
  }
  void theDownloadProposal() {
    QFETCH(QString, name);
    QFETCH(QString, segment);
    QFETCH(QString, file);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    const Explorer::DownloadProposal p = Explorer::proposeDownload(name.toStdString(), segment);
    QCOMPARE(p.file, file);
    QCOMPARE(p.filter, filter);
    QCOMPARE(p.suffix, suffix);
  }

  // The download's save dialog (Qt's own): it opens with the proposal, the
  // typed name gets the default suffix, a cancel sends nothing, and an
  // existing file is replaced only when the overwrite question says yes.
  void theSaveDialogChoosesTheLocation() {
    larkspan::testing::TempDir folder("explorer-download");
    const QString dir = QString::fromStdString(folder.path());
    Explorer::setNativeFileDialogs(false);
    Q_EMIT Hub()->sigResponsePathChange(Listing("Docs", {MakeNode("report.pdf", false, 10, false, 3)}));
    ClickRow(body_->table(), 0);
    QVERIFY(body_->downloadButton()->isEnabled());
    QSignalSpy download(Hub(), &GlobalConnecter::sigRequestDownload);
    QSignalSpy queue(Hub(), &GlobalConnecter::sigShowTaskQueue);

    QStringList seen;
    ModalAnswerer modal;
    modal.add([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog != nullptr);
      seen << dialog->windowTitle() << dialog->nameFilters().join(";") << dialog->defaultSuffix()
           << (FileNameEdit(dialog) != nullptr ? FileNameEdit(dialog)->text() : "?")
           << QString::number(dialog->acceptMode() == QFileDialog::AcceptSave);
      dialog->reject();
    });
    Click(body_->downloadButton());
    QCOMPARE(seen, QStringList({Text("app_name"), "*.pdf", "pdf", "report.pdf", "1"}));
    QCOMPARE(download.size(), 0);

    // A new name: the suffix is added.
    modal.add([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      FileNameEdit(dialog)->setText(dir + "/saved");
      static_cast<QDialog*>(dialog)->accept();
    });
    Click(body_->downloadButton());
    QTRY_COMPARE_WITH_TIMEOUT(download.size(), 1, kCeilingMs);
    QCOMPARE(download[0][0].toString(), dir + "/saved.pdf");
    QCOMPARE(download[0][1].value<std::vector<Larkspan::Node>>().at(0).node_id, uint64_t{3});
    QCOMPARE(queue.size(), 1);

    // An existing file: "No" keeps the dialog, which is then cancelled;
    // "Yes" replaces it.
    QFile old(dir + "/old.pdf");
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    for (const bool replace : {false, true}) {
      modal.add([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        FileNameEdit(dialog)->setText(dir + "/old.pdf");
        QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
      });
      modal.add([&, replace](QWidget* box) {
        seen << "question";
        ClickRole(box, replace ? QMessageBox::Yes : QMessageBox::No);
        if (!replace) {
          QTimer::singleShot(50, [] {
            if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) d->reject();
          });
        }
      });
      Click(body_->downloadButton());
      QTRY_COMPARE_WITH_TIMEOUT(modal.pending(), 0, kCeilingMs);
    }
    QCOMPARE(seen.count("question"), 2);
    QCOMPARE(download.size(), 2);
    QCOMPARE(download[1][0].toString(), dir + "/old.pdf");
    Explorer::setNativeFileDialogs(true);
  }

 private:
  std::unique_ptr<Explorer> body_;
};

// Run from a program tree of its own (the staged pictures): the window
// with a listing, the waiting sheet and the icons the table takes.
class RestoreExplorerShotProbe : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() { explorer_testing::RegisterExplorerTypes(); }

  void listingAndWaitingSheet() {
    // The computer the tree and the path bar are named after.
    ConnectionEntry entry;
    entry.conn_info.conn_id = 1;
    entry.conn_info.server_ip = ustring("127.0.0.1");
    entry.conn_info.server_port = 1;
    entry.conn_info.computer_name = ustring("PC-1");
    BHManager::getInstance().addConnection(entry);
    BHManager::getInstance().stopShareMonitor(1);
    RestoreExplorer window;
    window.move(0, 0);
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    explorer_testing::SeedTree(kSeededFolders);
    std::vector<Larkspan::Node> nodes = {
        MakeNode("Documents", true, 0, false, 11),      MakeNode("Old photos", true, 0, true, 12),
        MakeNode("archive.tar.gz", false, 5u << 20, false, 13), MakeNode("README", false, 1023, false, 14),
        MakeNode("name.", false, 1024, false, 15),      MakeNode("report.pdf", false, 1048575, false, 16),
        MakeNode("<b>x</b>.txt", false, 7, false, 17),  MakeNode("gone.docx", false, 99, true, 18),
    };
    Q_EMIT Hub()->sigResponsePathChange(Listing("Users/ann", nodes, 2345));
    TableWidget* table = window.explorer()->table();
    QCOMPARE(table->rowCount(), 8);
    // The icons are the registry's: folders by picture, files by extension.
    UIResourceManager* look = UIResourceManager::getInstance();
    const auto image_of = [&](int row) {
      return table->item(row, 0)->icon().pixmap(table->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto same = [](const QImage& a, const QPixmap& b) {
      return !a.isNull() && a == b.toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QVERIFY(same(image_of(0), look->getPixmap(62)));
    QVERIFY(same(image_of(1), look->getPixmap(63)));
    QVERIFY(same(image_of(2), look->getFileTypeIcon("gz", false)));
    QVERIFY(same(image_of(3), look->getFileTypeIcon("README", false)));
    QVERIFY(same(image_of(4), look->getFileTypeIcon("", false)));
    QVERIFY(same(image_of(7), look->getFileTypeIcon("docx", true)));
    QVERIFY(!same(image_of(2), look->getFileTypeIcon("txt", false)));
    QTest::qWait(100);
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    // One set of pictures per DPI the look test runs at.
    const QString dpi = QString::number(qRound(look->getScale() * 96));
    Save(window.grab(), shots, "restore-explorer-listing-" + dpi);
    // The filter menu as the search button opens it, below the button.
    FileFilterMenu* menu = window.explorer()->filterMenu();
    QVERIFY(menu != nullptr);
    QWidget* search = window.explorer()->filterBar();
    menu->popup(search->mapToGlobal(QPoint(0, search->height())));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kCeilingMs);
    QTest::qWait(100);
    Save(menu->grab(), shots, "restore-explorer-filter-menu-" + dpi);
    menu->hide();

    // The waiting sheet over a request nobody answers yet.
    bool shot = false;
    QTimer::singleShot(0, [] { Q_EMIT Hub()->sigRequestPagingChange(1000, 1000); });
    QTimer::singleShot(400, [&] {
      shot = window.loadingSheet()->isVisible();
      Save(window.grab(), shots, "restore-explorer-waiting-" + dpi);
      Q_EMIT Hub()->sigResponseFilterChange(Listing("Users/ann", nodes, 2345));
    });
    QTRY_VERIFY_WITH_TIMEOUT(shot, kCeilingMs);
    QCOMPARE(window.pendingRequests(), 0);
  }

  // The download's save dialog, Qt's own, opens at the screen's scale:
  // 720 x 480 at 96 DPI (it kept a 96-DPI size beside its scaled texts).
  void theSaveDialogTakesTheScale() {
    Explorer::setNativeFileDialogs(false);
    ConnectionEntry entry;
    entry.conn_info.conn_id = 1;
    entry.conn_info.server_ip = ustring("127.0.0.1");
    entry.conn_info.server_port = 1;
    entry.conn_info.computer_name = ustring("PC-1");
    BHManager::getInstance().addConnection(entry);
    BHManager::getInstance().stopShareMonitor(1);
    RestoreExplorer window;
    window.move(0, 0);
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    explorer_testing::SeedTree(kSeededFolders);
    Q_EMIT Hub()->sigResponsePathChange(Listing("Users/ann", {MakeNode("report.pdf", false, 10, false, 3)}, 1));
    QCOMPARE(window.explorer()->table()->rowCount(), 1);
    ClickRow(window.explorer()->table(), 0);
    QVERIFY(window.explorer()->downloadButton()->isEnabled());
    const double scale = UIResourceManager::getInstance()->getScale();
    const QString dpi = QString::number(qRound(scale * 96));
    const QString shots = QString(LARKSPAN_BINARY_DIR) + "/test-screenshots";
    QVERIFY(QDir().mkpath(shots));
    QSize seen;
    ModalAnswerer modal;
    modal.add([&](QWidget* dialog) {
      QVERIFY(qobject_cast<QFileDialog*>(dialog) != nullptr);
      QTest::qWait(100);
      seen = dialog->size();
      Save(dialog->grab(), shots, "restore-explorer-save-dialog-" + dpi);
      static_cast<QDialog*>(dialog)->reject();
    });
    Click(window.explorer()->downloadButton());
    QTRY_COMPARE_WITH_TIMEOUT(modal.pending(), 0, kCeilingMs);
    QCOMPARE(seen, QSize(static_cast<int>(720 * scale), static_cast<int>(480 * scale)));
    Explorer::setNativeFileDialogs(true);
  }

 private:
  static void Save(const QPixmap& picture, const QString& folder, const QString& name) {
    QVERIFY(picture.save(folder + "/" + name + ".png"));
    const QByteArray keep = qgetenv("KIT_KEEP_SCREENSHOTS");
    if (!keep.isEmpty()) {
      QDir().mkpath(QString::fromLocal8Bit(keep));
      picture.save(QString::fromLocal8Bit(keep) + "/" + name + ".png");
    }
  }
};

class RestoreExplorerLookTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The window at 96, 120 and 192 DPI with the staged pictures, in
  // screenshots.
  void theWindowWithAListingAndItsWaitingSheet_data() {
    QTest::addColumn<int>("dpi");
    QTest::newRow("96 DPI") << 96;
    QTest::newRow("120 DPI") << 120;
    QTest::newRow("192 DPI") << 192;
  }
  void theWindowWithAListingAndItsWaitingSheet() {
    QFETCH(int, dpi);
    KIT_QVERIFY_PROBE("RestoreExplorerShotProbe", "listingAndWaitingSheet", dpi);
  }
  void theSaveDialogAtEachScale_data() { theWindowWithAListingAndItsWaitingSheet_data(); }
  void theSaveDialogAtEachScale() {
    QFETCH(int, dpi);
    KIT_QVERIFY_PROBE("RestoreExplorerShotProbe", "theSaveDialogTakesTheScale", dpi);
  }
};

LARKSPAN_QT_WIDGETS_TEST(RestoreExplorerWaitTest);
LARKSPAN_QT_WIDGETS_TEST(ExplorerBodyTest);
LARKSPAN_QT_WINDOW_TEST(RestoreExplorerShotProbe);
LARKSPAN_QT_TEST(RestoreExplorerLookTest);
#include "restore-explorer_test.moc"
