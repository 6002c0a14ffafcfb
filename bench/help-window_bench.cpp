// The help window (offscreen), from its construction (the tray's Help) to
// the installed page in the browser, when the online page cannot come:
//  - BM_HelpOfflineNoHost: no help host set (the default), so no request;
//  - BM_HelpOfflineRefusedPort: a host on 127.0.0.1 whose port nobody
//    listens on; the refusal ends the wait, the 10 s timer never fires.
// Beside them, the named peers:
//  - BM_PeerReadPageIntoBrowser: the installed page read and set into a
//    bare QTextBrowser, what the offline page costs at least;
//  - BM_PeerRefusedGet: a bare QNetworkAccessManager GET of the same
//    https URL to the refused port until its reply finishes.
// The guide is the staged one (Larkspan.app/help/enu).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTextBrowser>

#include <cstdlib>

#include "libui/ui-language.h"
#include "ui-backup/help-window.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "help-window_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 0);
    auto* a = new QApplication(argc, argv);
    setUILanguage("enu");
    return a;
  }();
  return *app;
}

AppFolders StagedFolders() {
  AppFolders f;
  f.base = QDir::cleanPath(LARKSPAN_STAGE_DIR);
  f.data = f.base + "/data";
  f.app = f.base + "/Larkspan.app";
  return f;
}

int RefusedPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  const int port = probe.serverPort();
  probe.close();
  return port;
}

void RunHelp(benchmark::State& state, const QString& host) {
  App();
  HelpWindow::Options options;
  options.host = host;
  options.folders = StagedFolders();
  for (auto _ : state) {
    HelpWindow window(options, nullptr);
    while (window.state() == HelpWindow::State::kWaiting) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (window.state() != HelpWindow::State::kOffline || window.browser()->document()->isEmpty()) {
      state.SkipWithError("the offline page did not show");
      break;
    }
  }
}

void BM_HelpOfflineNoHost(benchmark::State& state) { RunHelp(state, QString()); }
BENCHMARK(BM_HelpOfflineNoHost)->Unit(benchmark::kMillisecond);

void BM_HelpOfflineRefusedPort(benchmark::State& state) {
  RunHelp(state, "127.0.0.1:" + QString::number(RefusedPort()));
}
BENCHMARK(BM_HelpOfflineRefusedPort)->Unit(benchmark::kMillisecond);

void BM_PeerReadPageIntoBrowser(benchmark::State& state) {
  App();
  const QString page = StagedFolders().app + "/help/enu/larkspanbackup.html";
  for (auto _ : state) {
    QTextBrowser browser;
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
      state.SkipWithError("no staged guide");
      break;
    }
    browser.setText(QString::fromUtf8(file.readAll()));
    benchmark::DoNotOptimize(browser.document());
  }
}
BENCHMARK(BM_PeerReadPageIntoBrowser)->Unit(benchmark::kMillisecond);

void BM_PeerRefusedGet(benchmark::State& state) {
  App();
  const QUrl url = HelpWindow::helpUrl("127.0.0.1:" + QString::number(RefusedPort()), "enu");
  for (auto _ : state) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(url));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    benchmark::DoNotOptimize(reply->error());
    delete reply;
  }
}
BENCHMARK(BM_PeerRefusedGet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
