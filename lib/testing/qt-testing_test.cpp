#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest/QtTest>

#include <csignal>
#include <string>

#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/xvfb-display.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

QString TestProgram(const char* name) { return QStringLiteral(LARKSPAN_BINARY_DIR "/tests/") + name; }

constexpr int kHung = -1;        // still running at the ceiling
constexpr int kCrashed = -1000;  // ended by a signal (the leak checker aborts)

// Runs `program` with `args` and `env` to its end (a ceiling against a
// hang only); its exit code, kCrashed or kHung.
int RunToEnd(const QString& program, const QStringList& args, const QProcessEnvironment& env,
             QByteArray* output = nullptr) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return kHung;
  }
  if (output != nullptr) *output = process.readAll();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : kCrashed;
}

}  // namespace

// The sanitizer pass's suppression file lets Qt's own leaks at exit pass
// (offscreen platform, Xvfb with D-Bus) and still catches one of ours.
class QtSanitizerSuppressionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void windowProgramPassesUnlessItLeaksItself_data() {
    QTest::addColumn<bool>("on_xvfb");
    QTest::addColumn<bool>("own_leak");
    QTest::newRow("offscreen, Qt's leaks only") << false << false;
    QTest::newRow("Xvfb, Qt's and D-Bus's leaks only") << true << false;
    QTest::newRow("offscreen, a leak of our own") << false << true;
    QTest::newRow("Xvfb, a leak of our own") << true << true;
  }
  void windowProgramPassesUnlessItLeaksItself() {
    QFETCH(bool, on_xvfb);
    QFETCH(bool, own_leak);
    if (own_leak && !kLeakChecked) QSKIP("no leak checker in this build (the sanitizer pass has one)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1");
    env.insert("LSAN_OPTIONS", "suppressions=" LARKSPAN_SOURCE_DIR "/scripts/lsan-system-libraries.supp:print_suppressions=0");
    larkspan::testing::XvfbDisplay display;
    if (on_xvfb) {
      LARKSPAN_QREQUIRE_PROGRAM("Xvfb");
      QVERIFY(display.Start());
      env.insert("DISPLAY", QString::fromStdString(display.display()));
      env.insert("QT_QPA_PLATFORM", "xcb");
      // As in the sanitizer pass (scripts/test): no GLX driver, which
      // would be unloaded with its blocks before the leak check.
      env.insert("QT_XCB_GL_INTEGRATION", "none");
    } else {
      env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    QByteArray output;
    const int code = RunToEnd(TestProgram("qt_label_probe"), own_leak ? QStringList{"--leak"} : QStringList{}, env,
                              &output);
    if (own_leak) {
      QVERIFY2(code != 0 && code != kHung, output.constData());
      QVERIFY2(output.contains("qt_label_probe.cpp"), output.constData());
    } else {
      QVERIFY2(code == 0, output.constData());
    }
  }
};
LARKSPAN_QT_TEST(QtSanitizerSuppressionTest);

// Each test's display is its own, and goes when the test does.
class XvfbDisplayTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void twoDisplaysRunSideBySideAndEndWithTheirOwner() {
    LARKSPAN_QREQUIRE_PROGRAM("Xvfb");
    LARKSPAN_QREQUIRE_PROGRAM("xwininfo");
    int first_pid = -1;
    {
      larkspan::testing::XvfbDisplay first;
      larkspan::testing::XvfbDisplay second;
      QVERIFY(first.Start());
      QVERIFY(second.Start());
      QVERIFY(first.display() != second.display());
      first_pid = first.pid();
      for (const larkspan::testing::XvfbDisplay* d : {&first, &second}) {
        QByteArray output;
        const int code = RunToEnd("xwininfo", {"-root", "-display", QString::fromStdString(d->display())},
                                  QProcessEnvironment::systemEnvironment(), &output);
        QVERIFY2(code == 0, output.constData());
        QVERIFY2(output.contains("Width: 1280"), output.constData());
      }
    }
    // Reaped by the destructor: no process of that id is left.
    QVERIFY(kill(first_pid, 0) != 0);
  }
};
LARKSPAN_QT_TEST(XvfbDisplayTest);

// Emits a type Qt does not know across threads: Qt drops the call with a
// warning only, which the test main turns into a failed run.
struct UnregisteredPayload {
  int value = 0;
};
class QueueSender : public QObject {
  Q_OBJECT
 Q_SIGNALS:
  void sent(UnregisteredPayload payload);
};
class DroppedQueuedCallProbe : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void emitUnregisteredType() {
    QueueSender sender;
    QObject receiver;
    QThread thread;
    receiver.moveToThread(&thread);
    connect(&sender, &QueueSender::sent, &receiver, [](UnregisteredPayload) {}, Qt::QueuedConnection);
    thread.start();
    Q_EMIT sender.sent(UnregisteredPayload{});
    thread.quit();
    thread.wait();
  }
};
LARKSPAN_QT_TEST(DroppedQueuedCallProbe);

// Needs a peer no machine has.
class MissingPeerProbe : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void needsAMissingProgram() { LARKSPAN_QREQUIRE_PROGRAM("larkspan-no-such-peer"); }
};
LARKSPAN_QT_TEST(MissingPeerProbe);

class QtTestMainTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void missingPeerSkipsButFailsUnderCI_data() {
    QTest::addColumn<bool>("in_ci");
    QTest::newRow("a developer's machine: skipped") << false;
    QTest::newRow("CI=true: failed") << true;
  }
  void missingPeerSkipsButFailsUnderCI() {
    QFETCH(bool, in_ci);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (in_ci) {
      env.insert("CI", "true");
    } else {
      env.remove("CI");
    }
    QByteArray output;
    const int code = RunToEnd(TestProgram("lib_testing_qt_tests"), {"MissingPeerProbe"}, env, &output);
    if (in_ci) {
      QVERIFY2(code != 0 && code != kHung, output.constData());
      QVERIFY2(output.contains("FAIL!"), output.constData());
    } else {
      QVERIFY2(code == 0, output.constData());
      QVERIFY2(output.contains("SKIP"), output.constData());
    }
  }

  void droppedQueuedCallFailsTheRun() {
    QByteArray output;
    const int code = RunToEnd(TestProgram("lib_testing_qt_tests"), {"DroppedQueuedCallProbe"},
                              QProcessEnvironment::systemEnvironment(), &output);
    QVERIFY2(code != 0 && code != kHung, output.constData());
    QVERIFY2(output.contains("Cannot queue arguments"), output.constData());
  }
  void probesAreNotListed() {
    QByteArray output;
    QCOMPARE(RunToEnd(TestProgram("lib_testing_qt_tests"), {"--list"}, QProcessEnvironment::systemEnvironment(),
                      &output),
             0);
    QVERIFY2(output.contains("QtTestMainTest.droppedQueuedCallFailsTheRun\n"), output.constData());
    QVERIFY2(!output.contains("Probe"), output.constData());
  }
};
LARKSPAN_QT_TEST(QtTestMainTest);

#include "qt-testing_test.moc"
