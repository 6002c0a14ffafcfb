/*
 * Collects test classes in a process-wide list while statics initialise, then lets main either
 * print their test functions or run one class. RegisterQtTest fills the list, so it is complete
 * before main reads it. For a run, main sets up the temporary folder first, because Run puts a
 * copy of the QTest log there. Run then builds the application object the class asked for,
 * executes it, and turns a dropped queued call, seen by the message handler or found in that log,
 * into a failure.
 */
#include "lib/testing/qt-test-main.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMetaMethod>
#include <QStringList>
#include <QtTest/QtTest>

#include "lib/openssl-exit.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/xvfb-display.h"

namespace larkspan::testing {
namespace {

// The name is held as a bare pointer, so it must stay valid until the process ends; the
// registration macros pass a string literal.
struct Registered {
  const char* name;
  const QMetaObject* meta;
  QObject* (*make)();
  QtTestApp app;
};

// Filled during static initialisation only, read by main.
std::vector<Registered>& Registry() {
  // Constructed on the first call, so registrations from other source files work in whatever order
  // their statics initialise.
  static std::vector<Registered> registry;
  return registry;
}

// Set by the message handler on any thread, read by main at the end.
std::atomic<bool> dropped_queued_call{false};
QtMessageHandler previous_handler = nullptr;

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("Cannot queue arguments"))) dropped_queued_call.store(true);
  if (previous_handler != nullptr) previous_handler(type, context, text);
}

bool IsTestFunction(const QMetaMethod& method) {
  if (method.methodType() != QMetaMethod::Slot || method.access() != QMetaMethod::Private) return false;
  if (method.parameterCount() != 0) return false;
  const QByteArray name = method.name();
  static const char* const kFixtures[] = {"initTestCase", "initTestCase_data", "cleanupTestCase", "init", "cleanup"};
  for (const char* fixture : kFixtures) {
    if (name == fixture) return false;
  }
  return !name.endsWith("_data");
}

int List() {
  for (const Registered& r : Registry()) {
    if (QByteArray(r.name).endsWith("Probe")) continue;
    // Starting at methodOffset leaves out slots inherited from base classes.
    for (int i = r.meta->methodOffset(); i < r.meta->methodCount(); ++i) {
      const QMetaMethod method = r.meta->method(i);
      if (IsTestFunction(method)) std::printf("%s.%s\n", r.name, method.name().constData());
    }
  }
  return 0;
}

int Run(const Registered& test, int argc, char** argv) {
  // argv[1] names the class; QTest sees the program and what follows it.
  QStringList args;
  args << QString::fromLocal8Bit(argv[0]);
  // For example, "prog Class fn" becomes "prog fn".
  for (int i = 2; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // While QTest runs, its own message handler takes every message and
  // passes none on: a copy of its log, read afterwards, shows the warning.
  const QString log_copy = QString::fromLocal8Bit(std::getenv("TMPDIR")) + "/qtest-log.txt";
  // Naming an output file would silence the console, hence the second output to "-". A caller's
  // own -o replaces both.
  if (!args.contains("-o")) args << "-o" << (log_copy + ",txt") << "-o" << "-,txt";

  // Declared before the application so that it is destroyed after it: the X server must outlive
  // its client.
  XvfbDisplay display;
  std::unique_ptr<QCoreApplication> app;
  int app_argc = 1;
  char* app_argv[] = {argv[0], nullptr};
  if (test.app == QtTestApp::kCore) {
    app = std::make_unique<QCoreApplication>(app_argc, app_argv);
  } else {
    if (test.app == QtTestApp::kWindow) {
      if (!display.Start()) {
        std::fprintf(stderr, "FAIL: cannot start Xvfb for %s\n", test.name);
        return 1;
      }
      // Both variables must be set before QApplication is constructed, which is when Qt picks its
      // platform plugin.
      setenv("DISPLAY", display.display().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    app = std::make_unique<QApplication>(app_argc, app_argv);
  }
  previous_handler = qInstallMessageHandler(WatchMessages);
  int result = 0;
  {
    // The inner block destroys the test object while the application and the message handler are
    // still in place, so warnings from its destructor count too.
    std::unique_ptr<QObject> object(test.make());
    result = QTest::qExec(object.get(), args);
  }
  qInstallMessageHandler(previous_handler);
  QFile log(log_copy);
  if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Cannot queue arguments")) dropped_queued_call.store(true);
  if (dropped_queued_call.load()) {
    std::fprintf(stderr, "FAIL: Qt dropped a queued call (\"Cannot queue arguments\"): register the type\n");
    // A nonzero result from qExec is kept; only a passing run is changed to 1.
    if (result == 0) result = 1;
  }
  return result;
}

}  // namespace

bool RegisterQtTest(const char* name, const QMetaObject* meta, QObject* (*make)(), QtTestApp app) {
  Registry().push_back(Registered{name, meta, make, app});
  return true;
}

}  // namespace larkspan::testing

int main(int argc, char** argv) {
  larkspan::SkipOpenSslCleanupAtExit();
  using larkspan::testing::Registry;
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) return larkspan::testing::List();
  const larkspan::testing::Registered* test = nullptr;
  for (const auto& r : Registry()) {
    if (argc >= 2 && std::strcmp(argv[1], r.name) == 0) test = &r;
  }
  if (test == nullptr) {
    std::fprintf(stderr, "usage: %s --list | %s CLASS [QTest arguments]\n", argv[0], argv[0]);
    return 64;
  }
  // A temporary folder of the run's own, inherited by every program the
  // test starts.
  const auto temp = larkspan::testing::UseOwnTmpDir();
  return larkspan::testing::Run(*test, argc, argv);
}
