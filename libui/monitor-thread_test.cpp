// The monitor thread's controls on a monitor whose pass is a test's own: it
// counts passes and, when asked, holds a pass until the abort flag is set,
// as a server call handed that flag does. And the connection object's
// ownership of its share monitor.
#include "libui/monitor-thread.h"

#include <QPointer>
#include <QtTest/QtTest>

#include <atomic>

#include "libui/connection-obj.h"
#include "libui/share-monitor.h"
#include "lib/testing/qt-test-main.h"

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

// A connection to a loopback port where nothing listens: a share
// monitor's listing fails at once.
ConnectionEntry Unreachable() {
  ConnectionEntry e;
  e.conn_info.server_ip = ustring("127.0.0.1");
  e.conn_info.server_name = ustring("127.0.0.1");
  e.conn_info.server_port = 1;
  return e;
}

class CountingMonitor : public MonitorThread {
 public:
  CountingMonitor() : MonitorThread(nullptr) {}
  ~CountingMonitor() override {
    (void)stopMonitor();
    waitForEnd();
  }

  std::atomic<int> passes{0};
  std::atomic<bool> in_pass{false};
  // While set, a pass waits for the abort flag, like a held request.
  std::atomic<bool> hold_passes{false};
  std::atomic<int> aborted_passes{0};

 private:
  void monitorOnce() override {
    in_pass.store(true);
    passes.fetch_add(1);
    while (hold_passes.load() && !isAborted()) QThread::msleep(5);
    if (isAborted()) aborted_passes.fetch_add(1);
    in_pass.store(false);
  }
};

}  // namespace

class MonitorThreadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void startRunsAPassAtOnceThenOneEachPeriod() {
    CountingMonitor m;
    m.setFreq(1);
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.passes.load() >= 1, kCeilingMs);
    QTRY_VERIFY_WITH_TIMEOUT(m.passes.load() >= 3, kCeilingMs);
    // A second start of a running monitor changes nothing.
    m.startMonitor();
    QVERIFY(m.isRunning());
    QVERIFY(m.stopMonitor());
    m.waitForEnd();
    QVERIFY(!m.isRunning());
    QVERIFY(!m.stopMonitor());
  }

  // freq 300: only a stop ends the sleep before the ceiling.
  void stopDuringTheSleepEndsTheThread() {
    CountingMonitor m;
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    QVERIFY(m.stopMonitor());
    QVERIFY(m.wait(kCeilingMs));
    QCOMPARE(m.passes.load(), 1);
    QVERIFY(!m.isSleeping());
  }

  void stopDuringAPassAbortsItAndEndsWithoutSleeping() {
    CountingMonitor m;
    m.hold_passes.store(true);
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.in_pass.load(), kCeilingMs);
    QVERIFY(m.stopMonitor());
    QVERIFY(m.wait(kCeilingMs));
    QCOMPARE(m.aborted_passes.load(), 1);
    QCOMPARE(m.passes.load(), 1);
    // A new start clears the flag: the next pass is not aborted.
    m.hold_passes.store(false);
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    QCOMPARE(m.aborted_passes.load(), 1);
  }

  void wakeupEndsTheSleepEarly() {
    CountingMonitor m;
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    m.wakeup();
    QTRY_VERIFY_WITH_TIMEOUT(m.passes.load() == 2, kCeilingMs);
    m.forceStart();  // a sleeping monitor: as wakeup
    QTRY_VERIFY_WITH_TIMEOUT(m.passes.load() == 3, kCeilingMs);
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    QVERIFY(m.isRunning());
  }

  void forceStartOfAStoppedMonitorRunsOnePassAndEnds() {
    CountingMonitor m;
    m.forceStart();
    QVERIFY(m.wait(kCeilingMs));
    QCOMPARE(m.passes.load(), 1);
    // Then a plain start runs on as usual.
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    QVERIFY(m.isRunning());
  }

  void forceStartDuringAPassChangesNothing() {
    CountingMonitor m;
    m.hold_passes.store(true);
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.in_pass.load(), kCeilingMs);
    m.forceStart();
    m.wakeup();
    m.hold_passes.store(false);
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    QCOMPARE(m.passes.load(), 1);
  }

  // A freq change during the sleep takes effect in it.
  void shorterPeriodTakesEffectDuringTheSleep() {
    CountingMonitor m;
    m.startMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(m.isSleeping(), kCeilingMs);
    m.setFreq(1);
    QTRY_VERIFY_WITH_TIMEOUT(m.passes.load() >= 2, kCeilingMs);
  }

  // The connection object owns its share monitor: deleting the object with
  // the monitor running (sleeping between passes) stops and waits for it.
  void deletingAConnectionObjectStopsItsMonitor() {
    auto obj = std::make_unique<ConnectionObj>(Unreachable(), 0);
    // Counted here, on the test's thread (a queued call), not on the
    // monitor's.
    int passes = 0;
    QObject here;
    connect(obj->shareMonitor(), &ShareMonitorThread::sigListViewDone, &here, [&passes] { ++passes; });
    QCOMPARE(obj->shareMonitor()->freq(), 60);
    QCOMPARE(obj->shareMonitor()->name(), QString("ShareMonitor"));
    obj->startShareMonitor();
    obj->startShareMonitor();
    QTRY_VERIFY_WITH_TIMEOUT(obj->shareMonitor()->isSleeping(), kCeilingMs);
    QTRY_COMPARE_WITH_TIMEOUT(passes, 1, kCeilingMs);
    QPointer<ShareMonitorThread> monitor = obj->shareMonitor();
    obj.reset();
    QVERIFY(monitor.isNull());
  }

  void stoppingAConnectionObjectsStoppedMonitorReturnsAtOnce() {
    ConnectionObj obj(Unreachable(), 0);
    obj.stopShareMonitor();
    obj.wakeupShareMonitor();
    QVERIFY(!obj.shareMonitor()->isRunning());
    obj.forceStartShareMonitor();
    QVERIFY(obj.shareMonitor()->wait(kCeilingMs));
    obj.stopShareMonitor();
  }
};

LARKSPAN_QT_TEST(MonitorThreadTest);
#include "monitor-thread_test.moc"
