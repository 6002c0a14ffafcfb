// Test helper: the missing-peer rule for Qt Test. A test that needs a real
// peer program (Xvfb, ss, setpriv, socat, ...) skips when it is missing on
// a developer's machine and fails under CI (CI=true), where scripts/setup
// must have installed it. Use inside a test function (QSKIP and QFAIL
// return from it).
#pragma once

#include <QByteArray>
#include <QtTest/QtTest>

#include "lib/testing/find-program.h"

// Skips the running test function when `program` is missing; fails it
// under CI.
#define LARKSPAN_QREQUIRE_PROGRAM(program)                                                          \
  do {                                                                                              \
    if (!::larkspan::testing::ProgramOnPath(program)) {                                             \
      const QByteArray larkspan_why = QByteArray(program) + " is not on the PATH";                  \
      if (::larkspan::testing::InCI()) QFAIL((larkspan_why + " (scripts/setup installs it)").constData()); \
      QSKIP(larkspan_why.constData());                                                              \
    }                                                                                               \
  } while (0)

// Skips (or under CI fails) the running test function with `why` when
// `condition` does not hold, for peers that are more than a program.
#define LARKSPAN_QREQUIRE_PEER(condition, why)                   \
  do {                                                           \
    if (!(condition)) {                                          \
      if (::larkspan::testing::InCI()) QFAIL(why);               \
      QSKIP(why);                                                \
    }                                                            \
  } while (0)
