// The wait behind a sheet: a job on the global pool, the window dimmed and
// deaf while it runs, the result handed back only once the job is done.
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "component/blocking-call.h"
#include "component/quil-mask.h"
#include "component/quil-message-sheet.h"
#include "lib/testing/qt-test-main.h"

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

// A gate a pool job waits at until the GUI thread opens it.
class Gate {
 public:
  void open() { open_.store(true); }
  // False when the ceiling passed first.
  bool wait() const {
    QElapsedTimer timer;
    timer.start();
    while (!open_.load()) {
      if (timer.elapsed() > kCeilingMs) return false;
      QThread::msleep(1);
    }
    return true;
  }

 private:
  std::atomic<bool> open_{false};
};

struct Window {
  Window() {
    widget.resize(640, 480);
    auto* box = new QVBoxLayout(&widget);
    edit = new QLineEdit(&widget);
    box->addWidget(edit);
    widget.show();
    QApplication::setActiveWindow(&widget);
  }
  bool ready() { return QTest::qWaitForWindowExposed(&widget) && QTest::qWaitForWindowActive(&widget); }
  QuilMessageSheet* sheet() const { return widget.findChild<QuilMessageSheet*>(); }

  QWidget widget;
  QLineEdit* edit = nullptr;
};

}  // namespace

class BlockingCallTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The pattern itself: a pool thread ends the wait sheet through a queued
  // quit(), and exec() returns 0.
  void aPoolThreadEndsTheSheetThroughAQueuedQuit() {
    Window window;
    QVERIFY(window.ready());
    QuilMessageSheet sheet(0, "Please wait", &window.widget);
    QuilMask::create(&sheet, &window.widget);
    std::atomic<bool> job_thread_differs{false};
    const Qt::HANDLE gui = QThread::currentThreadId();
    QFuture<void> job = QtConcurrent::run(QThreadPool::globalInstance(), [&sheet, &job_thread_differs, gui] {
      job_thread_differs.store(QThread::currentThreadId() != gui);
      QMetaObject::invokeMethod(&sheet, "quit", Qt::QueuedConnection);
    });
    QCOMPARE(sheet.exec(), 0);
    job.waitForFinished();
    QVERIFY(job_thread_differs.load());
    QVERIFY(!sheet.isVisible());
  }

  // A job that has finished before the sheet's loop starts still ends it.
  void aJobThatFinishesAtOnceStillEndsTheWait() {
    Window window;
    QVERIFY(window.ready());
    for (int round = 0; round < 20; ++round) {
      QCOMPARE(runBlockingCall(&window.widget, "Please wait", [round] { return round * 2; }), round * 2);
    }
    // Also a job done long before: its future is finished when the
    // watcher first sees it.
    std::atomic<int> calls{0};
    runBlockingCall(&window.widget, "Please wait", [&calls] { calls.fetch_add(1); });
    QCOMPARE(calls.load(), 1);
    QTRY_VERIFY(window.widget.findChild<QuilMask*>() == nullptr);
    QVERIFY(window.sheet() == nullptr);
  }

  // While the job runs the window shows the wait sheet over its mask and
  // takes no keys; the GUI thread's timers still run; the result comes
  // back once the job is done, and the window is whole again after.
  void whileTheJobRunsTheWindowWaitsBehindTheSheet() {
    Window window;
    QVERIFY(window.ready());
    window.edit->setFocus();
    Gate gate;
    bool sheet_shown = false;
    bool mask_shown = false;
    bool keys_swallowed = false;
    QTimer::singleShot(0, &window.widget, [&] {
      QuilMessageSheet* sheet = window.sheet();
      QuilMask* mask = window.widget.findChild<QuilMask*>();
      sheet_shown = sheet != nullptr && sheet->isVisible();
      mask_shown = mask != nullptr && mask->isVisible() && mask->geometry() == window.widget.rect();
      QTest::keyClick(window.widget.windowHandle(), Qt::Key_Escape);
      QTest::keyClick(window.widget.windowHandle(), Qt::Key_X);
      keys_swallowed = window.edit->text().isEmpty() && sheet != nullptr && sheet->isVisible();
      gate.open();
    });
    const std::string got = runBlockingCall(&window.widget, "Listing the folders on the server...", [&gate] {
      return gate.wait() ? std::string("listed") : std::string("gate timed out");
    });
    QCOMPARE(got, std::string("listed"));
    QVERIFY(sheet_shown);
    QVERIFY(mask_shown);
    QVERIFY(keys_swallowed);
    QTRY_VERIFY(window.widget.findChild<QuilMask*>() == nullptr);
    QTest::keyClick(window.widget.windowHandle(), Qt::Key_Y);
    QCOMPARE(window.edit->text(), QString("y"));
  }

  // The sheet can end before the job (its window hidden): the call still
  // returns only once the job has finished, with its result.
  void aSheetEndedEarlyStillWaitsForTheJob() {
    Window window;
    QVERIFY(window.ready());
    Gate gate;
    std::atomic<bool> job_done{false};
    QTimer::singleShot(0, &window.widget, [&] {
      window.widget.hide();  // ends the sheet's loop with 0
      QTimer::singleShot(50, &window.widget, [&gate] { gate.open(); });
    });
    const int got = runBlockingCall(&window.widget, "Please wait", [&] {
      const bool opened = gate.wait();
      job_done.store(true);
      return opened ? 7 : -1;
    });
    QVERIFY(job_done.load());
    QCOMPARE(got, 7);
  }

  // Without a parent there is no sheet: the call waits in a local loop.
  void withoutAParentTheCallStillWaits() {
    Gate gate;
    QTimer::singleShot(0, [&gate] { gate.open(); });
    QCOMPARE(runBlockingCall(nullptr, "unused", [&gate] { return gate.wait() ? 5 : -1; }), 5);
  }
};

LARKSPAN_QT_WIDGETS_TEST(BlockingCallTest);

#include "blocking-call_test.moc"
