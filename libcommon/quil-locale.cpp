#include "libcommon/quil-locale.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QTranslator>
#include <QtDebug>

// The compiled translations (":/<code>.qm") live in this library's resource
// bundle; a static library drops a resource object nothing names, so the
// first use registers it by name.
static void ensureTranslationResources() {
  static const bool registered = [] {
    Q_INIT_RESOURCE(larkspan_translations);
    return true;
  }();
  (void)registered;
}

namespace {

// Ended by an empty entry, as getLanguageCode reads it.
const char* const kLanguageCodes[] = {"enu", "cht", "chs", "jpn", "deu", "krn", "fra", "ita", "esn", "ptb", "rus",
                                      "dan", "nor", "sve", "nld", "plk", "hun", "ptg", "trk", "csy", ""};
constexpr unsigned kLanguageCount = 20;

const QString kFallbackLanguage = QStringLiteral("enu");

}  // namespace

QString QuilLocale::getDefaultLanguage() {
  const QString name = QLocale::system().name().toLower();
  qDebug() << __FILE__ << __LINE__ << "system locale:" << name;
  QString result;
  const QString prefix = name.section(QLatin1Char('_'), 0, 0);
  const QMap<QString, QString> by_prefix = {
      {"en", "enu"}, {"zh", "chs"}, {"ja", "jpn"}, {"de", "deu"}, {"ko", "krn"}, {"fr", "fra"}, {"it", "ita"},
      {"es", "esn"}, {"pt", "ptb"}, {"ru", "rus"}, {"da", "dan"}, {"no", "nor"}, {"nb", "nor"}, {"nn", "nor"},
      {"sv", "sve"}, {"nl", "nld"}, {"pl", "plk"}, {"hu", "hun"}, {"tr", "trk"}, {"cs", "csy"},
  };
  if (name == "zh_tw" || name == "zh_hk" || name == "zh_mo") result = "cht";
  if (name == "pt" || name == "pt_pt") result = "ptg";
  if (result.isEmpty()) result = by_prefix.value(prefix, by_prefix.value("en"));
  if (!isLanguageInstalled(result)) result = getFallbackLanguage();
  qDebug() << __FILE__ << __LINE__ << "default language:" << result;
  return result;
}

bool QuilLocale::isLanguageInstalled(const QString& code) {
  ensureTranslationResources();
  // "def" and "" are no codes; ":/.qm" and ":/def.qm" are never built.
  const QString resource = ":/" + code + ".qm";
  if (!QFile::exists(resource)) return false;
  qDebug() << __FILE__ << __LINE__ << "translation:" << resource;
  return true;
}

QString QuilLocale::getFallbackLanguage() { return kFallbackLanguage; }

QString QuilLocale::getLanguageCode(unsigned position) {
  if (position >= kLanguageCount) return QString();
  return QString::fromLatin1(kLanguageCodes[position]);
}

QStringList QuilLocale::getLanguageList() {
  QStringList list;
  for (unsigned i = 0; i < kLanguageCount; ++i) list << QString::fromLatin1(kLanguageCodes[i]);
  return list;
}

QString uiTranslationFile(const QString& choice) {
  return ":/" + (choice != "def" ? choice : QuilLocale::getDefaultLanguage()) + ".qm";
}

std::unique_ptr<QTranslator> installUITranslation(const QString& choice) {
  ensureTranslationResources();
  auto translator = std::make_unique<QTranslator>();
  // A missing file leaves the translator empty; so does a file with no
  // finished translation.
  if (!translator->load(uiTranslationFile(choice), QString(), QString(), QString()) || translator->isEmpty()) {
    return nullptr;
  }
  QCoreApplication::installTranslator(translator.get());
  return translator;
}
