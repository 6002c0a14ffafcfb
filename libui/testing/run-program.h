// Runs a program for a Qt test and keeps what it wrote.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace libui::testing {

constexpr int kCeilingMs = 20000;  // guards against a hang only

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

struct Run {
  int code = -1;    // the exit code; -1 when it did not start, crashed or hung
  QByteArray out;   // standard output, then standard error
};

inline Run RunProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess p;
  p.start(program, arguments);
  Run r;
  if (!p.waitForStarted(kCeilingMs)) return r;
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(kCeilingMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = p.readAllStandardOutput() + p.readAllStandardError();
  return r;
}

}  // namespace libui::testing
