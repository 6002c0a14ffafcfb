// The main of every Qt test program (larkspan_add_qt_test): a registry of
// the folder's test classes, and the rules every Qt test runs under.
//
//   <program> --list               one "Class.function" line per test
//                                  function (what CTest's entries are made of)
//   <program> Class [QTest args]   runs that class (all functions, or those
//                                  named) with QTest::qExec
//
// Each run gets a temporary folder of its own as $TMPDIR, as the GoogleTest
// programs do (lib/testing/test-main.cpp). A class registered with
// LARKSPAN_QT_TEST runs under a QCoreApplication; LARKSPAN_QT_WIDGETS_TEST
// under a QApplication on the offscreen platform; LARKSPAN_QT_WINDOW_TEST
// under a QApplication on an Xvfb display of the run's own
// (lib/testing/xvfb-display.h). A queued call that Qt drops because an
// argument type is not registered ("Cannot queue arguments", only a warning
// in Qt) fails the run. A class whose name ends in "Probe" is left out of
// the list: another test of the program runs it and judges its result.
//
// Registration happens during static initialisation, before main; nothing
// here is called afterwards by the tests.
#pragma once

#include <QObject>

namespace larkspan::testing {

enum class QtTestApp {
  kCore,     // QCoreApplication
  kWidgets,  // QApplication, offscreen
  kWindow,   // QApplication on an Xvfb display of its own
};

// Adds a class to the program; true (for the static that calls it).
bool RegisterQtTest(const char* name, const QMetaObject* meta, QObject* (*make)(), QtTestApp app);

}  // namespace larkspan::testing

#define LARKSPAN_QT_TEST_AS(Class, app)                                                         \
  [[maybe_unused]] static const bool larkspan_qt_test_registered_##Class =                     \
      ::larkspan::testing::RegisterQtTest(#Class, &Class::staticMetaObject,                    \
                                          []() -> QObject* { return new Class; }, app)
#define LARKSPAN_QT_TEST(Class) LARKSPAN_QT_TEST_AS(Class, ::larkspan::testing::QtTestApp::kCore)
#define LARKSPAN_QT_WIDGETS_TEST(Class) LARKSPAN_QT_TEST_AS(Class, ::larkspan::testing::QtTestApp::kWidgets)
#define LARKSPAN_QT_WINDOW_TEST(Class) LARKSPAN_QT_TEST_AS(Class, ::larkspan::testing::QtTestApp::kWindow)
