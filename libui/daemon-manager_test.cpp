// The engine manager with the real engine from the staged program tree and
// the real listener: start, "link" with the stored identity, the polls,
// the shutdown sequence as the engine logs it, an engine that hangs, one
// killed, and engines that cannot be configured, started or heard from.
#include "libui/daemon-manager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include <csignal>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "client/testing/engine-harness.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"
#include "lib/utility-lock.h"
#include "libui/ShAPI-win.h"
#include "libui/daemon-status-monitor.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"
#include "libui/testing/daemon-manager-peers.h"
#include "libui/testing/listener-peers.h"
#include "libui/worker-info-mgr.h"

using larkspan::testing::EngineHarness;
using larkspan::testing::ListeningAddresses;
using larkspan::testing::ManagedEngine;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;

namespace {

constexpr int kCeilingMs = 20000;  // guards against a hang only

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Leaves something in every cache that quitDaemon clears.
void FillCaches() {
  WorkerInfoMap workers;
  WorkerInfo info;
  info.session_id = 7;
  info.file_name = "/a";
  workers.emplace(WorkerKey(7, "/a"), info);
  WorkerInfoManager::getInstance().update(workers);
  FileNotifyEntry error;
  error.session_id = 7;
  error.path = "/b";
  FileNotificationCaches::getErrorFileList().append(error);
  SystemStatusCache::getInstance().setStatus(4);
}

bool CachesAreClear() {
  return WorkerInfoManager::getInstance().count() == 0 && FileNotificationCaches::getErrorFileList().size() == 0 &&
         SystemStatusCache::getInstance().getStatus() == 0;
}

bool ProcessGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

class DaemonManagerTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() { DaemonLink::setTimeout(20); }

  // The engine runs on the file the manager wrote, links with the stored
  // identity and is polled once a second on loopback.
  void startsLinksAndPollsTheEngine() {
    LARKSPAN_QREQUIRE_PROGRAM("ss");
    TempDir dir("mgr-start");
    ManagedEngine engine(dir.path());
    QElapsedTimer since_start;
    since_start.start();
    QVERIFY2(engine.Start(), engine.Diagnostics().c_str());
    QCOMPARE(engine.relay().crash_count(), 0);

    // Its pid file and log lie where client.conf says.
    const pid_t pid = engine.EnginePid();
    QVERIFY(pid > 0);
    QVERIFY(QFileInfo(QString::fromStdString(engine.base() + "/log/daemon.log")).isFile());
    const std::string log = engine.EngineLog();
    QVERIFY2(log.find(">>> {\"action\": \"link\", \"device_uuid\": \"" + engine.uuid() + "\"}") != std::string::npos,
             log.c_str());
    // Its command port is the announced one, on loopback only.
    QCOMPARE(ListeningAddresses(engine.manager_port()), QStringList{"127.0.0.1"});

    // Polls follow, one a second: never more than the seconds since the
    // start allow (the first comes right after "link").
    // The engine logs each request it receives once with this prefix.
    const std::string kPoll = "recieve msg >>> {\"action\": \"get_status\"}";
    QTRY_VERIFY_WITH_TIMEOUT(Count(engine.EngineLog(), kPoll) >= 3, kCeilingMs);
    const size_t polls = Count(engine.EngineLog(), kPoll);
    QVERIFY2(polls <= size_t(since_start.elapsed() / 1000 + 1), std::to_string(polls).c_str());
    QVERIFY(engine.Quit());
    QCOMPARE(engine.manager().lastDaemonExitCode(), 0);
  }

  // A second start while the engine runs starts nothing and waits for no
  // announcement: the polls go on past the announcement wait, no crash.
  void aSecondStartLeavesTheRunningEngineAlone() {
    TempDir dir("mgr-restart");
    DaemonManager::Timeouts timeouts;
    timeouts.announce_ms = 1000;
    ManagedEngine engine(dir.path(), timeouts);
    QVERIFY2(engine.Start(), engine.Diagnostics().c_str());
    const pid_t pid = engine.EnginePid();
    const std::string kPoll = "recieve msg >>> {\"action\": \"get_status\"}";
    const size_t polls = Count(engine.EngineLog(), kPoll);
    engine.StartAgain();
    // Three more polls: at least two seconds, twice the announcement wait.
    QTRY_VERIFY_WITH_TIMEOUT(Count(engine.EngineLog(), kPoll) >= polls + 3, kCeilingMs);
    QCOMPARE(engine.relay().crash_count(), 0);
    QCOMPARE(engine.EnginePid(), pid);
    QCOMPARE(Count(engine.EngineLog(), "recieve msg >>> {\"action\": \"link\""), size_t{1});
    QVERIFY(engine.Quit());
  }

  // quitDaemon: the four commands in order, the engine's own exit, and
  // every cache cleared.
  void quitSendsTheShutdownCommandsInOrder() {
    TempDir dir("mgr-quit");
    ManagedEngine engine(dir.path());
    QVERIFY2(engine.Start(), engine.Diagnostics().c_str());
    const pid_t pid = engine.EnginePid();
    FillCaches();
    QVERIFY(engine.Quit());

    const std::string log = engine.EngineLog();
    size_t at = log.find(">>> {\"action\": \"link\"");
    for (const char* action : {"pause", "remove_session", "unlink_connection", "stop"}) {
      const size_t next = log.find(">>> {\"action\": \"" + std::string(action) + "\", \"connection_id\": 0}", at);
      QVERIFY2(next != std::string::npos && next > at, (std::string(action) + " missing or out of order\n" + log).c_str());
      at = next;
    }
    QCOMPARE(engine.manager().lastDaemonExitCode(), 0);
    QVERIFY(ProcessGone(pid));
    QVERIFY(!QFile::exists(QString::fromStdString(engine.base() + "/daemon.pid")));
    QVERIFY(CachesAreClear());
    QCOMPARE(engine.manager().daemonPort(), 0);
    QCOMPARE(engine.relay().crash_count(), 0);
  }

  // An engine that answers nothing is killed once the shortened time-outs
  // have passed; the caches are cleared all the same.
  void aStoppedEngineIsKilledAfterTheTimeouts() {
    TempDir dir("mgr-sigstop");
    DaemonManager::Timeouts timeouts;
    timeouts.finish_ms = 1000;
    ManagedEngine engine(dir.path(), timeouts);
    QVERIFY2(engine.Start(), engine.Diagnostics().c_str());
    const pid_t pid = engine.EnginePid();
    DaemonLink::setTimeout(1);
    QCOMPARE(kill(pid, SIGSTOP), 0);
    // A poll that gets no answer: its empty reply clears the transfers,
    // and an engine that still runs is no crash.
    // The ceiling only guards against a hang: under the sanitizer on a loaded
    // machine the unanswered polls have taken just over 20 s.
    FillCaches();
    QTRY_COMPARE_WITH_TIMEOUT(WorkerInfoManager::getInstance().count(), 0, 3 * kCeilingMs);
    QCOMPARE(engine.relay().crash_count(), 0);
    FillCaches();
    QVERIFY(engine.Quit());
    QCOMPARE(engine.relay().crash_count(), 0);
    QVERIFY(engine.manager().lastDaemonExitCode() < 0);
    QVERIFY(ProcessGone(pid));
    QVERIFY(CachesAreClear());
  }

  // An engine that never announced its port cannot be sent "stop": it is
  // asked by SIGTERM and ends by itself, not killed after the time-out.
  void anEngineThatNeverAnnouncedIsStoppedBySignal() {
    TempDir dir("mgr-unannounced");
    DaemonManager::Timeouts timeouts;
    timeouts.announce_ms = 1500;
    timeouts.finish_ms = 60000;
    const std::string app = dir.path("app");
    QVERIFY(QDir().mkpath(QString::fromStdString(app + "/bin")));
    const std::string stub = app + "/bin/larkspan-daemon";
    // The sleep is ended with it: a child left behind would hold the test's
    // output open.
    WriteFileBytes(stub, "#!/bin/sh\nsleep 300 &\ntrap 'kill $!; exit 0' TERM\nwait\n");
    QCOMPARE(chmod(stub.c_str(), 0755), 0);
    ManagedEngine engine(dir.path(), timeouts, QString::fromStdString(app));
    QVERIFY(!engine.Start());
    QTRY_COMPARE_WITH_TIMEOUT(engine.relay().crash_count(), 1, kCeilingMs);
    QVERIFY(engine.Quit());
    QCOMPARE(engine.manager().lastDaemonExitCode(), 0);
  }

  void aKilledEngineIsReportedAsACrash() {
    TempDir dir("mgr-kill");
    ManagedEngine engine(dir.path());
    QVERIFY2(engine.Start(), engine.Diagnostics().c_str());
    QCOMPARE(kill(engine.EnginePid(), SIGKILL), 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine.relay().crash_count(), 1, kCeilingMs);
    QVERIFY(engine.Quit());
    QCOMPARE(engine.relay().crash_count(), 1);
  }

  // Each way an engine can fail to come up ends in the crash signal, and
  // the windows stay blocked.
  void anEngineThatDoesNotComeUpIsACrash_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("no engine program") << "missing program";
    QTest::newRow("a folder in place of client.conf") << "config folder";
    QTest::newRow("an engine that never announces") << "silent";
    QTest::newRow("an engine that ends before it announces") << "exits";
    QTest::newRow("an engine that announces port 0") << "port 0";
  }
  void anEngineThatDoesNotComeUpIsACrash() {
    QFETCH(QString, fault);
    TempDir dir("mgr-fault");
    DaemonManager::Timeouts timeouts;
    timeouts.announce_ms = 1500;
    timeouts.finish_ms = 1000;
    // A program tree of the test's own, with a stand-in for the engine.
    const std::string app = dir.path("app");
    QVERIFY(QDir().mkpath(QString::fromStdString(app + "/bin")));
    const std::string stub = app + "/bin/larkspan-daemon";
    if (fault == "silent") WriteFileBytes(stub, "#!/bin/sh\nexec sleep 300\n");
    // The second argument is the GUI's port.
    if (fault == "port 0") {
      WriteFileBytes(stub, "#!/bin/sh\n'" + EngineHarness::Program("engine-ctl") +
                               "' \"$2\" '{\"daemon_port\":0}'\nexec sleep 300\n");
    }
    if (fault == "exits" || fault == "config folder") WriteFileBytes(stub, "#!/bin/sh\ntouch \"$0.ran\"\nexit 3\n");
    if (fault != "missing program") QCOMPARE(chmod(stub.c_str(), 0755), 0);
    ManagedEngine engine(dir.path(), timeouts, QString::fromStdString(app));
    if (fault == "config folder") QVERIFY(QDir().mkpath(QString::fromStdString(engine.base() + "/data/config/client.conf/x")));

    QVERIFY(!engine.Start());
    QTRY_COMPARE_WITH_TIMEOUT(engine.relay().crash_count(), 1, kCeilingMs);
    QCOMPARE(engine.relay().unblock_count(), 0);
    // An engine is never started on a file that could not be written.
    if (fault == "config folder") QVERIFY(!QFile::exists(QString::fromStdString(stub + ".ran")));
    QVERIFY(engine.Quit());
    QCOMPARE(engine.relay().crash_count(), 1);
  }
};
LARKSPAN_QT_TEST(DaemonManagerTest);

class DaemonStatusMonitorTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each poll that finds no engine is reported twice: as a failure, and
  // with its (empty) reply.
  void reportsAFailedPollWithItsEmptyReply() {
    QCOMPARE(DaemonLink::setDaemonPort(0), 0);
    DaemonStatusMonitor monitor(/*interval_ms=*/50);
    int failures = 0;
    QList<PObject> replies;
    QObject receiver;
    connect(&monitor, &DaemonStatusMonitor::sigCheckDaemonAlive_StartToDaemonManager, &receiver,
            [&] { ++failures; }, Qt::QueuedConnection);
    connect(&monitor, &DaemonStatusMonitor::sigProcessDeamonStatusChange_StartToDaemonManager, &receiver,
            [&](PObject reply) { replies.append(reply); }, Qt::QueuedConnection);
    monitor.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(replies.size() >= 2 && failures >= 2, kCeilingMs);
    monitor.stop();
    QVERIFY(monitor.wait(kCeilingMs));
    QVERIFY(replies.front().isNull());
  }

  // A stop that comes before the new thread has taken its first step is
  // not lost: the loop ends (the manager quits right after a link).
  void aStopRightAfterTheStartEndsTheLoop() {
    QCOMPARE(DaemonLink::setDaemonPort(0), 0);
    DaemonStatusMonitor monitor;
    for (int round = 0; round < 20; ++round) {
      monitor.startPolling();
      monitor.stop();
      QVERIFY2(monitor.wait(kCeilingMs), std::to_string(round).c_str());
      QCOMPARE(monitor.state(), int(DaemonStatusMonitor::kStop));
    }
  }
};
LARKSPAN_QT_TEST(DaemonStatusMonitorTest);

#include "daemon-manager_test.moc"
