// Test helper: the Qt Test form of unprivileged.h, for test functions about
// permission bits (unreadable folders). As root the running test function
// runs again, alone, in a child of the same test program started through
// setpriv without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH: the child keeps
// root's uid (so every folder of the tree stays its own wherever the tree
// is cloned) but meets the bits as any user does, and its result is the
// test's. Elsewhere, and in that child, the body runs as it stands. Use
// inside a test function of the test class (it names the class by its
// meta-object).
//
//   void unreadableFolderShowsNoChildren() {
//     LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE();
//     ...  // the body
//   }
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtTest/QtTest>
#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/unprivileged-env.h"

namespace larkspan::testing {

// Runs the running test function of `test_class` in the child described
// above; true when it passed there. `*output` gets what the child printed.
inline bool RunRunningQtTestWithoutFileAccessOverride(const std::string& test_class, QByteArray* output) {
  const std::string function = QTest::currentTestFunction() != nullptr ? QTest::currentTestFunction() : "";
  const std::string command = platform::testing::WithoutFileAccessOverride() + "env " + kWithoutOverrideChildEnv +
                              "=1 /proc/" + std::to_string(getpid()) + "/exe " + test_class + " " + function;
  platform::testing::ChildProcess child;
  if (!child.Start(command)) return false;
  const std::string out = child.ReadAll();
  *output = QByteArray::fromStdString(out);
  const std::string passed = "PASS   : " + test_class + "::" + function + "()";
  return child.Wait() == 0 && out.find(passed) != std::string::npos && out.find("FAIL!") == std::string::npos &&
         out.find("SKIP   : ") == std::string::npos;
}

}  // namespace larkspan::testing

#define LARKSPAN_QRUN_WITHOUT_FILE_ACCESS_OVERRIDE()                                             \
  do {                                                                                           \
    if (!::larkspan::testing::MeetsPermissionBits()) {                                           \
      LARKSPAN_QREQUIRE_PROGRAM("setpriv");                                                      \
      QByteArray larkspan_child_output;                                                          \
      const bool larkspan_child_passed =                                                         \
          ::larkspan::testing::RunRunningQtTestWithoutFileAccessOverride(metaObject()->className(), \
                                                                         &larkspan_child_output);  \
      QVERIFY2(larkspan_child_passed, larkspan_child_output.constData());                        \
      return;                                                                                    \
    }                                                                                            \
  } while (0)
