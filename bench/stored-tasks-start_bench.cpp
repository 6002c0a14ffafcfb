// Engine start to every task "uptodate" with 50 stored tasks: a server
// and 50 tasks (each a folder of one small file, into a folder of its own
// on the stand-in NAS) stored with ui-link add-server and add-task, then
// ui-link run from its start to the 50th task's "uptodate" line
// (start_to_all_uptodate_ms), and to its first (first_uptodate_ms).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <set>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/temp-dir.h"

namespace {

constexpr int kTasks = 50;
// Ten minutes, applied to each wait separately and not to the benchmark as a whole.
constexpr int kCeilingMs = 600000;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Starts a child process and blocks until it ends. A failure to start, a crash, a timeout and a
// nonzero exit code all give false.
bool Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
         const QByteArray& input = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, arguments);
  if (!p.waitForStarted(kCeilingMs)) return false;
  p.write(input);
  // Closing the channel gives the child end-of-file, so one that reads its standard input to the
  // end does not wait forever.
  p.closeWriteChannel();
  return p.waitForFinished(kCeilingMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_StartToAllUptodate(benchmark::State& state) {
  for (auto _ : state) {
    larkspan::testing::TempDir dir("stored-tasks-bench");
    larkspan::testing::EngineE2E nas(dir.path("nas-side"));
    if (!nas.StartNas()) return state.SkipWithError("no stand-in");
    const QString home = Q(dir.path("home"));
    const QString ca = home + "/.config/LarkspanBackup/certificates/CA";
    QDir().mkpath(ca);
    QFile::copy(Q(nas.nas_data() + "/cert.pem"), ca + "/standin.pem");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("LARKSPAN_PASSWORD", Q(nas.password()));
    const QString ui_link = Q(larkspan::testing::EngineHarness::Program("ui-link"));
    const QString nas_client = Q(larkspan::testing::EngineHarness::Program("nas-client"));
    const QString base = Q(dir.path("base"));
    const QString port = QString::number(nas.nas_port());
    if (!Run(ui_link, {"add-server", "--base", base, "--host", "127.0.0.1", "--port", port, "--user", "demo"}, env)) {
      return state.SkipWithError("add-server failed");
    }
    for (int i = 0; i < kTasks; ++i) {
      const QString name = "t" + QString::number(i);
      const QString folder = Q(dir.path("local/")) + name;
      QDir().mkpath(folder);
      QFile file(folder + "/note.txt");
      file.open(QIODevice::WriteOnly);
      file.write("a note");
      file.close();
      if (!Run(nas_client, {"--host", "127.0.0.1", "--port", port, "--user", "demo", "--ca",
                            Q(nas.nas_data() + "/cert.pem"), "mkdir", "/" + name},
               env) ||
          !Run(ui_link, {"add-task", "--base", base, "--connection", "1", "--folder", folder, "--remote", "/" + name},
               env)) {
        return state.SkipWithError("add-task failed");
      }
    }
    QProcess run;
    run.setProcessEnvironment(env);
    QElapsedTimer clock;
    // Started before the process, so launching ui-link is part of the measured time.
    clock.start();
    run.start(ui_link, {"run", "--base", base, "--app", QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app")});
    std::set<std::string> done;
    double first_ms = 0;
    QByteArray pending;
    while (static_cast<int>(done.size()) < kTasks && clock.elapsed() < kCeilingMs &&
           run.state() != QProcess::NotRunning) {
      // The short wait lets the loop check the ceiling and the process state again when no output
      // arrives.
      run.waitForReadyRead(100);
      pending += run.readAllStandardOutput();
      int end;
      // One read can hold several lines or end inside one; the unfinished rest stays in pending
      // for the next read.
      while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (!line.contains("\"session_status\"") || !line.contains("\"uptodate\"")) continue;
        const int at = line.indexOf("\"session_id\":");
        if (at < 0) continue;
        // Keeps the text from the key up to the next comma, so "session_id":7, is stored without
        // its comma. The set counts a task once, however many such lines it prints.
        done.insert(line.mid(at, line.indexOf(',', at) - at).toStdString());
        if (done.size() == 1) first_ms = static_cast<double>(clock.elapsed());
      }
    }
    // Read before the process is stopped, so its shutdown is not counted.
    const double all_ms = static_cast<double>(clock.elapsed());
    ::kill(static_cast<pid_t>(run.processId()), SIGTERM);
    run.waitForFinished(kCeilingMs);
    if (static_cast<int>(done.size()) < kTasks) return state.SkipWithError("not every task reached uptodate");
    state.SetIterationTime(all_ms / 1000.0);
    state.counters["start_to_all_uptodate_ms"] = all_ms;
    state.counters["first_uptodate_ms"] = first_ms;
  }
}
BENCHMARK(BM_StartToAllUptodate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
