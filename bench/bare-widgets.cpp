// A bare Qt widgets program, the yardstick of larkspan-ui's start: a
// window shown, then "ready" on standard output from the running event
// loop, then it quits.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.show();
  QTimer::singleShot(0, [] {
    std::puts("ready");
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  return app.exec();
}
