// A bare Qt widgets program, the yardstick of larkspan-ui's start: a
// window shown, then "ready" on standard output from the running event
// loop, then it quits; with --stay it runs on until it is ended, so that
// its memory can be read.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.show();
  const bool stay = argc > 1 && std::strcmp(argv[1], "--stay") == 0;
  QTimer::singleShot(0, [stay] {
    std::puts("ready");
    std::fflush(stdout);
    if (!stay) QCoreApplication::quit();
  });
  return app.exec();
}
