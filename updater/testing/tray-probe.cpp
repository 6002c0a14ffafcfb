// tray-probe: ends with 0 once the display ($DISPLAY) has a system tray,
// 1 when none comes within 30 s (a hang guard). The updater's tests start
// it after trayer, so the program under test finds the tray in place.
#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int waited_ms = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QSystemTrayIcon::isSystemTrayAvailable()) QApplication::exit(0);
    waited_ms += 20;
    if (waited_ms > 30000) QApplication::exit(1);
  });
  poll.start(20);
  return QApplication::exec();
}
