// ui-link: the engine link of larkspan-ui without its windows
// (tools/ui-link/ui-link.h).
//
//   ui-link run [--base DIR] [--app DIR]
#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "lib/platform/stop-signals.h"
#include "tools/ui-link/ui-link.h"

namespace {

std::atomic<bool> g_stop_asked{false};

int Usage() {
  std::fprintf(stderr, "usage: ui-link run [--base DIR] [--app DIR]\n");
  return ui_link::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "run") != 0) return Usage();
  // Before any thread exists, so that every thread leaves the two signals
  // to the watcher.
  platform::StopSignalWatcher watcher;
  const int rc = watcher.Start([](int) {
    g_stop_asked.store(true);
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(app, [] { ui_link::AskToStop(); }, Qt::QueuedConnection);
    }
  });
  if (rc != 0) {
    std::fprintf(stderr, "ui-link: cannot watch for SIGTERM and SIGINT (%d)\n", rc);
    return ui_link::kExitSetup;
  }
  QCoreApplication app(argc, argv);
  QStringList arguments = QCoreApplication::arguments();
  arguments = arguments.mid(2);
  AppFolders folders;
  QString error;
  if (ui_link::ParseRunArguments(arguments, &folders, &error) != 0) {
    std::fprintf(stderr, "ui-link: %s\n", error.toUtf8().constData());
    return Usage();
  }
  const int code = ui_link::RunLink(folders, stdout, g_stop_asked);
  watcher.Stop();
  return code;
}
