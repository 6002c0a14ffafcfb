// Test helper: a new process that loads the stored UI language and prints
// it. With a path argument it reads that file (loadUILanguageFrom), without
// one the file of its own data folder (loadUILanguage), as the GUI's
// start-up does.
#include <QCoreApplication>

#include <cstdio>

#include "libui/ui-language.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1) {
    loadUILanguageFrom(QString::fromLocal8Bit(argv[1]));
  } else {
    loadUILanguage();
  }
  std::fputs(getUILanguage().toUtf8().constData(), stdout);
  return 0;
}
