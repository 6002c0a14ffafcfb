// Test helpers of the kit's widget tests (component/*_test.cpp).
//
// The widgets take their scale and pictures from the process's one
// resource registry, which reads the screen's logical DPI once and the
// pictures from the program tree around the running program. So:
//  - every test program of this folder fixes the logical DPI at 96 (scale
//    1.0) before its QApplication exists, through Qt's QT_FONT_DPI, unless
//    the environment already names one (the offscreen platform reports 100
//    DPI of its own);
//  - RunInstalledProbe runs one function of a probe class of this same
//    program from a program tree of its own (a hard link of the program in
//    Larkspan.app/bin, the staged pictures, a data folder for the scaled
//    copies), at a chosen DPI and device-pixel ratio, and gives back what
//    the run printed and its exit code.
// Used by the test's main thread only.
#pragma once

#include <unistd.h>

#include <QByteArray>
#include <QProcess>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QStringList>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "lib/testing/temp-dir.h"

#ifndef LARKSPAN_STAGE_DIR
#error "kit-test-env.h needs the staged program tree (LARKSPAN_STAGE_DIR)"
#endif

namespace component::testing {

// Before main, so before any QApplication: 96 DPI unless the parent chose.
inline const bool kDpiFixed = [] {
  setenv("QT_FONT_DPI", "96", /*overwrite=*/0);
  return true;
}();

struct ProbeRun {
  int code = -1;   // the exit code; -1 when it did not start, crashed or hung
  QByteArray out;  // standard output, then standard error
};

// How a probe is started beyond its program tree: a program and arguments
// it runs under (such as nsenter into a test's network namespace), and
// environment variables to set or (with an empty value) to remove.
struct ProbeLaunch {
  QStringList prefix;
  QList<QPair<QString, QString>> environment;
};

// What each thread of the process `pid` is doing, as gdb prints it, for
// the report of a probe that did not end; "" where gdb cannot be run.
inline QByteArray ThreadStacksOf(qint64 pid) {
  QProcess gdb;
  gdb.setProcessChannelMode(QProcess::MergedChannels);
  gdb.start("gdb", {"-p", QString::number(pid), "-batch", "-nx", "-ex", "thread apply all bt 40"});
  if (!gdb.waitForStarted(5000)) return {};
  if (!gdb.waitForFinished(60000)) {
    gdb.kill();
    gdb.waitForFinished();
  }
  return gdb.readAll();
}

// Runs `probe_class` `function` as above. `dpi` gives the scale (120 is
// 1.25), `pixel_ratio` the device-pixel ratio (Qt's QT_SCALE_FACTOR).
inline ProbeRun RunInstalledProbe(const char* probe_class, const char* function, int dpi, int pixel_ratio = 1,
                                  const ProbeLaunch& launch = ProbeLaunch()) {
  namespace fs = std::filesystem;
  larkspan::testing::TempDir base("kit-install");
  const fs::path bin = fs::path(base.path()) / "Larkspan.app" / "bin";
  std::error_code ec;
  fs::create_directories(bin, ec);
  fs::create_directories(fs::path(base.path()) / "data", ec);
  fs::create_symlink(fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app" / "images",
                     fs::path(base.path()) / "Larkspan.app" / "images", ec);
  // A hard link, not a symbolic one: the program finds its folder from
  // /proc/self/exe, which a symbolic link would lead back to build/tests.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const fs::path program = bin / self.filename();
  fs::create_hard_link(self, program, ec);
  if (ec) fs::copy_file(self, program, ec);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_FONT_DPI", QString::number(dpi));
  env.insert("QT_SCALE_FACTOR", QString::number(pixel_ratio));
  for (const auto& [name, value] : launch.environment) {
    if (value.isEmpty()) {
      env.remove(name);
    } else {
      env.insert(name, value);
    }
  }
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  QStringList arguments = launch.prefix;
  arguments << QString::fromStdString(program.string()) << probe_class << function;
  process.start(arguments.takeFirst(), arguments);
  ProbeRun run;
  constexpr int kCeilingMs = 60000;  // guards against a hang only
  if (!process.waitForStarted(kCeilingMs)) return run;
  if (!process.waitForFinished(kCeilingMs)) {
    const QByteArray stacks = ThreadStacksOf(process.processId());
    process.kill();
    process.waitForFinished();
    run.out = process.readAll() + "\nThe probe did not end within " + QByteArray::number(kCeilingMs / 1000) +
              " s; its threads:\n" + stacks;
    return run;
  }
  run.out = process.readAll();
  run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

// The lines of a probe's output that tell why it failed (QTest's FAIL!
// lines and what follows them), or all of it when it has none.
inline QByteArray FailureLines(const QByteArray& out) {
  QByteArray lines;
  bool in_failure = false;
  for (const QByteArray& line : out.split('\n')) {
    if (line.startsWith("FAIL!") || line.startsWith("QFATAL")) in_failure = true;
    else if (!line.startsWith("   ")) in_failure = false;
    if (in_failure) lines += line + '\n';
  }
  return lines.isEmpty() ? out : lines;
}

}  // namespace component::testing

// Runs the probe function and fails the running test with the probe's
// failure lines when it fails.
#define KIT_QVERIFY_PROBE(probe_class, function, dpi, ...)                                    \
  do {                                                                                        \
    const auto kit_run =                                                                      \
        ::component::testing::RunInstalledProbe(probe_class, function, dpi, ##__VA_ARGS__);   \
    QVERIFY2(kit_run.code == 0, ::component::testing::FailureLines(kit_run.out).constData()); \
  } while (0)
