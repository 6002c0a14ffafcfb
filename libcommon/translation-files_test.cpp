// The translation files checked as a reviewer checks a translator's work:
// for every language beside English, each text of the table has a finished
// translation that is not empty and not the English text itself (save the
// few words below that the language writes the same way), that keeps every
// placeholder and escape of the English text and the names the system keeps
// as they are, and that the translation compiled into the program gives
// back. The English file holds each text as its own translation. The checks
// are first run on small faulty entries, so that a check that finds nothing
// cannot pass for one that looks.
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest/QtTest>

#include "lib/testing/qt-test-main.h"
#include "libcommon/quil-locale.h"
#include "libui/ui-string-table.h"

namespace {

// One <message> of a translation file.
struct Entry {
  QString source;
  QString translation;
  QString type;  // the translation's "type" attribute: "" when finished
};

// The entries of the context "global" of a .ts text; `*ok` is false when
// the XML does not read.
QList<Entry> EntriesOf(QXmlStreamReader* xml, bool* ok) {
  QList<Entry> entries;
  Entry entry;
  while (!xml->atEnd()) {
    xml->readNext();
    if (xml->isStartElement() && xml->name() == QLatin1String("message")) {
      entry = Entry();
    } else if (xml->isStartElement() && xml->name() == QLatin1String("source")) {
      entry.source = xml->readElementText();
    } else if (xml->isStartElement() && xml->name() == QLatin1String("translation")) {
      entry.type = xml->attributes().value(QLatin1String("type")).toString();
      entry.translation = xml->readElementText();
    } else if (xml->isEndElement() && xml->name() == QLatin1String("message")) {
      entries << entry;
    }
  }
  *ok = !xml->hasError();
  return entries;
}

QList<Entry> EntriesOfFile(const QString& path, bool* ok) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *ok = false;
    return {};
  }
  QXmlStreamReader xml(&file);
  return EntriesOf(&xml, ok);
}

// Texts that a language writes exactly as English does: the product's name
// everywhere, and each language's own words that happen to be spelt alike.
struct SameWord {
  const char* languages;  // codes separated by spaces, or "*" for every one
  const char* source;
  const char* reason;
};
constexpr SameWord kSameWords[] = {
    {"*", "Larkspan Backup", "the product's name"},
    {"deu fra jpn plk ita ptb ptg dan nor sve nld hun csy", "OK",
     "the word these desktops put on their own OK buttons"},
    {"deu fra plk dan nor sve hun csy", "Port", "the network port is a Port in these languages"},
    {"deu fra ita esn ptb ptg dan nor sve nld hun", "Proxy", "the settings of these desktops say Proxy"},
    {"deu", "August", "German month name"},
    {"deu", "September", "German month name"},
    {"deu", "April", "German month name"},
    {"deu", "November", "German month name"},
    {"deu", "Remote", "German desktops say Remote for the far side"},
    {"deu ita dan nor sve nld csy", "Server", "the same word in these languages"},
    {"deu fra dan sve", "Version", "the same word in these languages"},
    {"deu dan nor sve nld", "Filter", "the same word in these languages"},
    {"deu", "Name", "the German column title of a file's name"},
    {"deu fra", "Minute", "the same word in these languages"},
    {"deu ptb dan nor sve nld", "Status", "the same word in these languages"},
    {"fra esn ptb ptg", "Local", "the same word in these languages"},
    {"fra", "Options", "the French tab title"},
    {"fra dan nor nld", "Type", "the same word in these languages"},
    {"plk", "Folder", "Polish desktops say folder"},
    {"plk dan nld", "Weekend", "the same word in these languages"},
    {"ita esn", "No", "the same word in these languages"},
    {"ita nld", "Account", "the same word in these languages"},
    {"ita", "File", "Italian desktops say file"},
    {"ita", "Password", "Italian desktops say password"},
    {"esn", "Error", "the Spanish word"},
    {"sve", "Information", "the Swedish word"},
    {"nld", "Week", "the Dutch word"},
    {"nld", "%1 items", "Dutch desktops count items"},
    {"nld ptb ptg", "%1 item", "Dutch and Portuguese desktops count one item as item too"},
    {"nld", "Help", "the Dutch menu word"},
    {"chs cht jpn krn deu ita esn ptb ptg dan nor sve nld plk hun csy trk", "MB",
     "the sign these languages write for megabytes (French writes Mo, Russian МБ)"},
};

bool IsSameWord(const QString& code, const QString& source) {
  for (const SameWord& same : kSameWords) {
    if (source != QLatin1String(same.source)) continue;
    const QStringList codes = QString::fromLatin1(same.languages).split(' ');
    if (codes.contains(QStringLiteral("*")) || codes.contains(code)) return true;
  }
  return false;
}

// The names the system keeps in every language: its products, its makers
// and the protocols it names.
const char* const kKeptNames[] = {"Larkspan", "Quillmar", "Fernlink", "Brackenhold", "BHM", "SSL", "NAS"};

QStringList Matches(const QString& text, const QRegularExpression& re) {
  QStringList found;
  for (auto it = re.globalMatch(text); it.hasNext();) found << it.next().captured(0);
  return found;
}

QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

// What is wrong with `entry` of the language `code`, one line per fault.
QStringList FaultsOf(const QString& code, const Entry& entry) {
  static const QRegularExpression kNumbered(QStringLiteral("%L?\\d+"));
  static const QRegularExpression kUnnumbered(QStringLiteral("%(?:ll|l|h)?[sdiuxXfcp]"));
  static const QRegularExpression kBreak(QStringLiteral("\\\\n"));
  static const QRegularExpression kTab(QStringLiteral("\\\\t"));
  static const QRegularExpression kControl(QStringLiteral("[\\x00-\\x1f]"));
  const QString& s = entry.source;
  const QString& t = entry.translation;
  const QString where = code + " \"" + s + "\": ";
  QStringList faults;
  if (!entry.type.isEmpty()) faults << where + entry.type;
  if (t.trimmed().isEmpty()) {
    faults << where + "empty";
    return faults;
  }
  if (t == s && !IsSameWord(code, s)) faults << where + "still the English text";
  if (Sorted(Matches(s, kNumbered)) != Sorted(Matches(t, kNumbered))) {
    faults << where + "numbered placeholders differ: " + t;
  }
  if (Matches(s, kUnnumbered) != Matches(t, kUnnumbered)) {
    faults << where + "unnumbered placeholders differ or moved: " + t;
  }
  if (Matches(s, kBreak).size() != Matches(t, kBreak).size()) faults << where + "line break escapes differ: " + t;
  if (Matches(s, kTab).size() != Matches(t, kTab).size()) faults << where + "tab escapes differ: " + t;
  if (t.contains(kControl)) faults << where + "a raw control character";
  if ((t.front().isSpace() != s.front().isSpace()) || (t.back().isSpace() != s.back().isSpace())) {
    faults << where + "leading or trailing space differs";
  }
  for (const char* name : kKeptNames) {
    if (t.count(QLatin1String(name)) < s.count(QLatin1String(name))) faults << where + name + " is not kept: " + t;
  }
  return faults;
}

// The table's English texts, each once.
QSet<QString> TableTexts() {
  QSet<QString> english;
  for (int i = 0; i < UiStringTable::kRowCount; ++i) english.insert(QString::fromUtf8(UiStringTable::englishAt(i)));
  return english;
}

QString TsPath(const QString& code) {
  return QStringLiteral(LARKSPAN_SOURCE_DIR "/libcommon/translations/") + code + ".ts";
}

}  // namespace

class TranslationFilesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each kind of fault is found, and what a language may do is not taken
  // for one.
  void faultsFound_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fault");  // "" for none
    QTest::newRow("unfinished") << "deu" << "Cancel" << "Abbrechen" << "unfinished" << "unfinished";
    QTest::newRow("empty") << "deu" << "Cancel" << "" << "" << "empty";
    QTest::newRow("only spaces") << "deu" << "Cancel" << "  " << "" << "empty";
    QTest::newRow("English left") << "jpn" << "Cancel" << "Cancel" << "" << "English";
    QTest::newRow("a same word of another language") << "jpn" << "Port" << "Port" << "" << "English";
    QTest::newRow("a same word of its language") << "deu" << "Port" << "Port" << "" << "";
    QTest::newRow("the product's name") << "krn" << "Larkspan Backup" << "Larkspan Backup" << "" << "";
    QTest::newRow("numbered placeholder lost") << "deu" << "Backing up %1" << "Sicherung läuft" << ""
                                               << "numbered";
    QTest::newRow("numbered placeholder added") << "deu" << "Cancel" << "Abbrechen %1" << "" << "numbered";
    QTest::newRow("numbered placeholder doubled") << "deu" << "%1 items" << "%1 %1 Elemente" << "" << "numbered";
    QTest::newRow("numbered placeholders moved") << "deu" << "%1 upgrade failed (error code: %2)."
                                                 << "Fehlercode %2: %1 nicht aktualisiert." << "" << "";
    QTest::newRow("unnumbered placeholders moved") << "deu" << "%s holds %d files" << "%d Dateien in %s" << ""
                                                   << "unnumbered";
    QTest::newRow("unnumbered placeholder lost") << "deu" << "%s holds %d files" << "%s enthält Dateien" << ""
                                                 << "unnumbered";
    QTest::newRow("line break escape added") << "deu" << "Cancel" << "Ab\\nbrechen" << "" << "line break";
    QTest::newRow("tab escape added") << "deu" << "Cancel" << "Ab\\tbrechen" << "" << "tab";
    QTest::newRow("raw line break") << "deu" << "Cancel" << "Ab\nbrechen" << "" << "control";
    QTest::newRow("trailing space") << "deu" << "Cancel" << "Abbrechen " << "" << "space";
    QTest::newRow("product name translated") << "deu" << "Larkspan Backup is ready."
                                             << "Rittersporn-Sicherung ist bereit." << "" << "Larkspan";
    QTest::newRow("one of two names lost") << "deu" << "Align Larkspan Backup and Larkspan Server."
                                           << "Larkspan Backup und Server angleichen." << "" << "Larkspan";
    QTest::newRow("protocol name translated") << "rus" << "SSL warning" << "Предупреждение ССЛ" << ""
                                              << "SSL";
  }
  void faultsFound() {
    QFETCH(QString, code);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    QFETCH(QString, type);
    QFETCH(QString, fault);
    const QStringList faults = FaultsOf(code, {source, translation, type});
    if (fault.isEmpty()) {
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    } else {
      QVERIFY2(faults.join('\n').contains(fault), qPrintable("expected " + fault + ", got: " + faults.join('\n')));
    }
  }

  // The XML is read as lupdate writes it: escaped characters, a finished
  // entry without a type, an unfinished one with its attribute.
  void entriesRead() {
    QXmlStreamReader xml(QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE TS><TS version=\"2.1\" language=\"fr_FR\">"
        "<context><name>global</name>"
        "<message><source>Don&apos;t</source><translation>Ne pas&#xa0;!</translation></message>"
        "<message><source>B</source><translation type=\"unfinished\"></translation></message>"
        "</context></TS>"));
    bool ok = false;
    const QList<Entry> entries = EntriesOf(&xml, &ok);
    QVERIFY(ok);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].source, QStringLiteral("Don't"));
    QCOMPARE(entries[0].translation, QString::fromUtf8("Ne pas\u00a0!"));
    QVERIFY(entries[0].type.isEmpty());
    QCOMPARE(entries[1].type, QStringLiteral("unfinished"));
  }

  // Every language beside English: every text of the table once, each
  // translation sound, and the compiled translation built into the program
  // giving each of them back.
  void everyTextTranslated_data() {
    QTest::addColumn<QString>("code");
    for (const QString& code : QuilLocale::getLanguageList()) {
      if (code != QLatin1String("enu")) QTest::newRow(qPrintable(code)) << code;
    }
  }
  void everyTextTranslated() {
    QFETCH(QString, code);
    bool ok = false;
    const QList<Entry> entries = EntriesOfFile(TsPath(code), &ok);
    QVERIFY2(ok, qPrintable(TsPath(code)));
    const QSet<QString> english = TableTexts();
    QCOMPARE(entries.size(), english.size());
    QTranslator compiled;
    QVERIFY(compiled.load(":/" + code + ".qm"));
    QStringList faults;
    QSet<QString> seen;
    for (const Entry& entry : entries) {
      if (!english.contains(entry.source)) faults << code + ": \"" + entry.source + "\" is no text of the table";
      if (seen.contains(entry.source)) faults << code + ": \"" + entry.source + "\" twice";
      seen.insert(entry.source);
      faults << FaultsOf(code, entry);
      const QString given = compiled.translate("global", entry.source.toUtf8().constData(), nullptr, -1);
      if (given != entry.translation) faults << code + ": \"" + entry.source + "\" compiled as \"" + given + "\"";
    }
    QVERIFY2(faults.isEmpty(), qPrintable(QString::number(faults.size()) + " faults:\n" + faults.join('\n')));
  }

  // The English file's entries are finished, each its own source, so that
  // a text added to the table shows up unfinished there as everywhere.
  void englishHoldsItsOwnTexts() {
    bool ok = false;
    const QList<Entry> entries = EntriesOfFile(TsPath("enu"), &ok);
    QVERIFY(ok);
    QCOMPARE(entries.size(), TableTexts().size());
    for (const Entry& entry : entries) {
      QVERIFY2(entry.type.isEmpty(), qPrintable(entry.source));
      QCOMPARE(entry.translation, entry.source);
    }
  }
};
LARKSPAN_QT_TEST(TranslationFilesTest);

#include "translation-files_test.moc"
