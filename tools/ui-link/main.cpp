// ui-link: the engine link of larkspan-ui without its windows
// (tools/ui-link/ui-link.h).
//
//   ui-link run [--base DIR] [--app DIR]
//   ui-link add-server [--base DIR] --host HOST [--port N] --user USER
//   ui-link add-task [--base DIR] --connection ID --folder DIR [--view ID] [--remote PATH] [--direction N]
//
// add-server and add-task: tools/ui-link/stored-config.h.
#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "lib/platform/stop-signals.h"
#include "tools/ui-link/stored-config.h"
#include "tools/ui-link/ui-link.h"

namespace {

std::atomic<bool> g_stop_asked{false};

int Usage() {
  std::fprintf(stderr,
               "usage: ui-link run [--base DIR] [--app DIR]\n"
               "       ui-link add-server [--base DIR] --host HOST [--port N] --user USER\n"
               "       ui-link add-task [--base DIR] --connection ID --folder DIR [--view ID] [--remote PATH]"
               " [--direction N]\n"
               "  password: LARKSPAN_PASSWORD or the first line of standard input\n");
  return ui_link::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "add-server") == 0 || std::strcmp(argv[1], "add-task") == 0)) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(2);
    return std::strcmp(argv[1], "add-server") == 0 ? ui_link::AddServer(arguments) : ui_link::AddTask(arguments);
  }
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
