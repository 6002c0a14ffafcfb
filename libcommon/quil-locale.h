// The UI languages: the fixed list of the 20 three-letter codes, whether a
// language's translation is built into the program (":/<code>.qm"), and
// the code that follows the system's locale when the stored choice is
// "def". larkspan-ui, larkspan-updater and launcher use it alike; Qt Core
// only. All operations are static; main thread only.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

class QTranslator;

class QuilLocale {
 public:
  // The code for the system's locale (QLocale::system(), so LANG and
  // LC_ALL under Linux): zh_tw, zh_hk, zh_mo give "cht", pt and pt_pt
  // "ptg", else the code of the part before the first underscore, "enu"
  // for a locale the table does not know or a code without translation.
  // Never empty.
  static QString getDefaultLanguage();
  // Whether ":/" + code + ".qm" exists.
  static bool isLanguageInstalled(const QString& code);
  // "enu".
  static QString getFallbackLanguage();
  // The code at `position` of the list, empty for 20 and above.
  static QString getLanguageCode(unsigned position);
  // The 20 codes, "enu" first and "csy" last.
  static QStringList getLanguageList();
};

// The translation resource for a stored choice: ":/" + choice + ".qm", or
// for "def" the one of QuilLocale::getDefaultLanguage(). A stored code is
// not checked.
QString uiTranslationFile(const QString& choice);

// Loads the translation of `choice` (see uiTranslationFile) and installs it
// in the application when it is not empty. Returns the installed
// translator, which must live as long as its texts are used, or nullptr
// when nothing was installed (the English texts show). Needs the
// QCoreApplication.
std::unique_ptr<QTranslator> installUITranslation(const QString& choice);
