// Prints the language QuilLocale picks for this process's system locale
// (LANG, LC_ALL, ... as the test set them), then the text of row 64 in the
// language of the stored choice given as the first argument, if any.
#include <cstdio>

#include <QCoreApplication>
#include <QTranslator>

#include "libcommon/quil-locale.h"
#include "libui/ui-string-table.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::printf("%s\n", qPrintable(QuilLocale::getDefaultLanguage()));
  if (argc > 1) {
    const auto translator = installUITranslation(QString::fromLocal8Bit(argv[1]));
    UiStringTable::init();
    std::printf("%s\n", UiStringTable::get(64).toUtf8().constData());
  }
  return 0;
}
