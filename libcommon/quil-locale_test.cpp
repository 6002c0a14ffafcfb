// The language selector: the system locale set through LANG (and LC_ALL)
// in a child process, the language list, the compiled translations in the
// resources, and the translation files against the text table they are
// made from.
#include "libcommon/quil-locale.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest/QtTest>

#include "lib/testing/qt-test-main.h"
#include "libui/testing/run-program.h"
#include "libui/ui-string-table.h"

namespace {

struct ProbeRun {
  int code = -1;
  QStringList lines;
};

// The probe with only the locale variables given (none of the caller's).
ProbeRun RunProbe(const QMap<QString, QString>& locale, const QStringList& arguments = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE"}) env.remove(name);
  for (auto it = locale.begin(); it != locale.end(); ++it) env.insert(it.key(), it.value());
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(QStringLiteral(LARKSPAN_QUIL_LOCALE_PROBE), arguments);
  ProbeRun run;
  if (!p.waitForFinished(libui::testing::kCeilingMs) || p.exitStatus() != QProcess::NormalExit) return run;
  run.code = p.exitCode();
  run.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  return run;
}

// The source texts of the context "global" of a .ts file, and whether it
// holds any other context.
QSet<QString> SourcesOf(const QString& path, bool* other_context) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  QSet<QString> sources;
  QString context;
  *other_context = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("name")) {
      context = xml.readElementText();
      if (context != "global") *other_context = true;
    } else if (xml.name() == QLatin1String("source")) {
      sources.insert(xml.readElementText());
    }
  }
  return xml.hasError() ? QSet<QString>{} : sources;
}

}  // namespace

class QuilLocaleTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void systemLocale_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lc_all");
    QTest::addColumn<QString>("code");
    QTest::newRow("Taiwan") << "zh_TW.UTF-8" << "" << "cht";
    QTest::newRow("Hong Kong") << "zh_HK.UTF-8" << "" << "cht";
    QTest::newRow("Macao") << "zh_MO.UTF-8" << "" << "cht";
    QTest::newRow("mainland China") << "zh_CN.UTF-8" << "" << "chs";
    QTest::newRow("Singapore") << "zh_SG.UTF-8" << "" << "chs";
    QTest::newRow("Portugal") << "pt_PT.UTF-8" << "" << "ptg";
    QTest::newRow("Brazil") << "pt_BR.UTF-8" << "" << "ptb";
    // Qt names a territory for every locale: a bare "pt" is pt_BR to it, so
    // the override of the bare name never applies.
    QTest::newRow("bare pt is Brazilian to Qt") << "pt" << "" << "ptb";
    QTest::newRow("Norwegian Bokmal") << "nb_NO.UTF-8" << "" << "nor";
    QTest::newRow("Norwegian Nynorsk") << "nn_NO.UTF-8" << "" << "nor";
    QTest::newRow("Norwegian") << "no_NO.UTF-8" << "" << "nor";
    QTest::newRow("British English") << "en_GB.UTF-8" << "" << "enu";
    QTest::newRow("US English") << "en_US.UTF-8" << "" << "enu";
    QTest::newRow("Finnish has no translation") << "fi_FI.UTF-8" << "" << "enu";
    QTest::newRow("German") << "de_DE.UTF-8" << "" << "deu";
    QTest::newRow("Japanese") << "ja_JP.UTF-8" << "" << "jpn";
    QTest::newRow("Korean") << "ko_KR.UTF-8" << "" << "krn";
    QTest::newRow("Czech") << "cs_CZ.UTF-8" << "" << "csy";
    QTest::newRow("the C locale") << "C" << "" << "enu";
    QTest::newRow("nothing set") << "" << "" << "enu";
    QTest::newRow("LC_ALL before LANG") << "fr_FR.UTF-8" << "sv_SE.UTF-8" << "sve";
  }
  // Each locale in a process of its own: QLocale::system() is read once.
  void systemLocale() {
    QFETCH(QString, lang);
    QFETCH(QString, lc_all);
    QFETCH(QString, code);
    QMap<QString, QString> locale;
    if (!lang.isEmpty()) locale["LANG"] = lang;
    if (!lc_all.isEmpty()) locale["LC_ALL"] = lc_all;
    const ProbeRun run = RunProbe(locale);
    QCOMPARE(run.code, 0);
    QCOMPARE(run.lines.value(0), code);
  }

  // A stored choice is loaded whatever the system's language; one without
  // a translation leaves the English texts; "def" follows the locale.
  void storedChoice_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("Japanese under a German locale") << "de_DE.UTF-8" << "jpn" << QString::fromUtf8("キャンセル");
    QTest::newRow("German under a Japanese locale") << "ja_JP.UTF-8" << "deu" << "Abbrechen";
    QTest::newRow("def follows the locale") << "fr_FR.UTF-8" << "def" << QString::fromUtf8("Annuler");
    QTest::newRow("an unknown stored code") << "fr_FR.UTF-8" << "xyz" << "Cancel";
    QTest::newRow("a stored path is no code") << "fr_FR.UTF-8" << "../../etc/passwd" << "Cancel";
    QTest::newRow("English") << "de_DE.UTF-8" << "enu" << "Cancel";
  }
  void storedChoice() {
    QFETCH(QString, lang);
    QFETCH(QString, choice);
    QFETCH(QString, cancel);
    const ProbeRun run = RunProbe({{"LANG", lang}}, {choice});
    QCOMPARE(run.code, 0);
    QCOMPARE(run.lines.value(1), cancel);
  }

  void languageList() {
    const QStringList list = QuilLocale::getLanguageList();
    QCOMPARE(list.size(), 20);
    QCOMPARE(list.first(), QStringLiteral("enu"));
    QCOMPARE(list.last(), QStringLiteral("csy"));
    QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), 20);
    for (unsigned i = 0; i < 20; ++i) QCOMPARE(QuilLocale::getLanguageCode(i), list[static_cast<int>(i)]);
    QCOMPARE(QuilLocale::getLanguageCode(17), QStringLiteral("ptg"));
    QVERIFY(QuilLocale::getLanguageCode(20).isEmpty());
    QVERIFY(QuilLocale::getLanguageCode(4000000000u).isEmpty());
    QCOMPARE(QuilLocale::getFallbackLanguage(), QStringLiteral("enu"));
  }

  void everyLanguageIsBuiltIn() {
    for (const QString& code : QuilLocale::getLanguageList()) {
      QVERIFY2(QuilLocale::isLanguageInstalled(code), qPrintable(code));
      QTranslator translator;
      QVERIFY2(translator.load(":/" + code + ".qm"), qPrintable(code));
    }
    QVERIFY(!QuilLocale::isLanguageInstalled("def"));
    QVERIFY(!QuilLocale::isLanguageInstalled(""));
    QVERIFY(!QuilLocale::isLanguageInstalled("ENU"));
    QCOMPARE(uiTranslationFile("jpn"), QStringLiteral(":/jpn.qm"));
  }

  // Each translation file holds exactly the table's English texts (rows
  // with one text share one entry), in the context "global" only.
  void translationFilesMatchTheTable() {
    QSet<QString> english;
    for (int i = 0; i < UiStringTable::kRowCount; ++i) english.insert(QString::fromUtf8(UiStringTable::englishAt(i)));
    QVERIFY(english.size() < UiStringTable::kRowCount);  // rows 3 and 75 share one
    for (const QString& code : QuilLocale::getLanguageList()) {
      bool other_context = true;
      const QSet<QString> sources =
          SourcesOf(QStringLiteral(LARKSPAN_SOURCE_DIR "/libcommon/translations/") + code + ".ts", &other_context);
      QVERIFY2(!other_context, qPrintable(code));
      QVERIFY2(sources == english, qPrintable(code + ": differs from the table; run scripts/update-translations"));
    }
  }

  // The lookup after translation: backslash-n and backslash-t in a
  // translated text become a line break and a tab; rows that share an
  // English text share its translation.
  void escapesInATranslation() {
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(LARKSPAN_ESCAPES_QM)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString name = UiStringTable::get(100);
    const QString network = UiStringTable::get(75);
    const QString wizard_network = UiStringTable::get(3);
    const QString doubled = UiStringTable::get(46);
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(name, QStringLiteral("Larkspan\nBackup\tSicherung"));
    QCOMPARE(network, QString::fromUtf8("Verbindung fehlgeschlagen.\nBitte Netzwerk prüfen."));
    QCOMPARE(wizard_network, network);
    // "a\\nb": the first backslash stays, the pair after it is a break.
    QCOMPARE(doubled, QStringLiteral("a\\\nb"));
    QCOMPARE(UiStringTable::get(100), QStringLiteral("Larkspan Backup"));
  }
};
LARKSPAN_QT_TEST(QuilLocaleTest);

#include "quil-locale_test.moc"
