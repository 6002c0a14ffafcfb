// Test peer: a window program of a dozen lines. It shows a label, lets the
// event loop run once and exits 0; with --leak it also loses a block of
// its own, which the leak checker of a sanitizer build must report however
// Qt's own leaks are suppressed.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QTimer>

int main(int argc, char** argv) {
  const bool leak = argc == 2 && std::strcmp(argv[1], "--leak") == 0;
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("probe"));
  label.show();
  QTimer::singleShot(0, &app, &QCoreApplication::quit);
  const int result = app.exec();
  if (leak) {
    // Kept in a volatile word the compiler cannot see through, then lost.
    static char* volatile block = nullptr;
    block = new char[64];
    block[0] = 1;
    block = nullptr;
  }
  return result;
}
