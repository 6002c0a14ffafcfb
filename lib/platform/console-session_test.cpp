// The session hook against a stand-in login manager on a private bus of
// the test's own (dbus-daemon), given to the hook as the system bus: only
// "Active" turning true reports a reconnection; without a bus the hook
// watches nothing and its trigger still reports.
#include "lib/platform/console-session.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest/QtTest>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::TempDir;

class ConsoleSessionTest : public QObject {
  Q_OBJECT

 private:
  static bool readLine(QProcess* p, const QByteArray& want) {
    while (!p->canReadLine()) {
      if (!p->waitForReadyRead(30000)) return false;
    }
    return p->readLine().trimmed() == want;
  }

 private Q_SLOTS:
  void reportsOnlyTheSessionTurningActive() {
    LARKSPAN_QREQUIRE_PROGRAM("dbus-daemon");
    TempDir dir("console-session");
    const QString address = "unix:path=" + QString::fromStdString(dir.path("bus"));
    QProcess bus;
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + address, "--print-address=1"});
    QVERIFY(bus.waitForStarted(30000));
    // The daemon prints its address (with a guid) once it listens.
    while (!bus.canReadLine()) QVERIFY(bus.waitForReadyRead(30000));
    QVERIFY(bus.readLine().startsWith(address.toUtf8()));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());

    QProcess login;
    login.start(QString(LARKSPAN_LOGIN_MANAGER_STANDIN), QStringList{});
    QVERIFY(login.waitForStarted(30000));
    QVERIFY2(readLine(&login, "ready"), login.readAllStandardError().constData());

    platform::ConsoleSessionWatch watch;
    QSignalSpy watching(&watch, &platform::ConsoleSessionWatch::watching);
    QSignalSpy connected(&watch, &platform::ConsoleSessionWatch::consoleConnected);
    QVERIFY(watching.wait(30000));
    QVERIFY(watch.isWatching());

    // Each line is sent before "sent" comes back; a signal that should not
    // come is checked after a later one that must, on the same connection.
    login.write("active false\n");
    QVERIFY(readLine(&login, "sent"));
    login.write("active true\n");
    QVERIFY(readLine(&login, "sent"));
    QVERIFY(connected.wait(30000));
    QCOMPARE(connected.size(), 1);
    login.write("active false\nactive true\n");
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, 30000);

    watch.trigger();
    QCOMPARE(connected.size(), 3);
    login.closeWriteChannel();
    QVERIFY(login.waitForFinished(30000));
    bus.terminate();
    QVERIFY(bus.waitForFinished(30000));
  }

  void withoutABusOnlyTheTriggerReports() {
    TempDir dir("console-session");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QByteArray::fromStdString(dir.path("no-bus")));
    platform::ConsoleSessionWatch watch;
    QSignalSpy connected(&watch, &platform::ConsoleSessionWatch::consoleConnected);
    QCoreApplication::processEvents();
    QVERIFY(!watch.isWatching());
    watch.trigger();
    QCOMPARE(connected.size(), 1);
  }
};

LARKSPAN_QT_TEST(ConsoleSessionTest);

#include "console-session_test.moc"
