// The UI language: the table, the help codes, and the stored code read
// back by a new process from real files, judged by the sqlite3 program.
#include "libui/ui-language.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QtTest/QtTest>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "gui-data/system-db.h"
#include "lib/testing/qt-peers.h"
#include "lib/testing/qt-test-main.h"
#include "lib/testing/temp-dir.h"

using larkspan::testing::TempDir;

namespace {

constexpr int kCeilingMs = 60000;  // guards against a hang only

// What a new process loads: from `file`, or, when it is empty, from the
// data folder of the program copy `program`.
QString LoadedByNewProcess(const QString& program, const QString& file) {
  QProcess p;
  p.start(program, file.isEmpty() ? QStringList() : QStringList{file});
  // The text returned on a timeout or a nonzero exit equals no code the tests expect, so the
  // caller's QCOMPARE fails and shows it.
  if (!p.waitForFinished(kCeilingMs) || p.exitCode() != 0) return "FAILED";
  return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads or prepares the database without the code under test. The newline sqlite3 prints after a
// row is trimmed; a statement without output, such as "create table", gives an empty string when
// it succeeds.
QString Sqlite(const QString& file, const QString& sql) {
  QProcess p;
  p.start("sqlite3", {file, sql});
  if (!p.waitForFinished(kCeilingMs) || p.exitCode() != 0) return "FAILED: " + p.readAllStandardError();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened gives an empty array, so comparing two digests says something only
// about a file that exists; both callers have made theirs before.
QByteArray Digest(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

}  // namespace

// Qt Test runs init and cleanup around every row of every test, so each row starts with an empty
// data folder. A slot ending in _data supplies the rows for the test of the same name.
class UiLanguageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<TempDir>("ui-language");
    // An installed layout: base/Larkspan.app/bin/<program>, base/data/db.
    const std::string base = dir_->path("base");
    // Parents come before their children in this list, because mkdir makes one level at a time.
    for (const std::string& folder : {base, base + "/Larkspan.app", base + "/Larkspan.app/bin", base + "/data",
                                      base + "/data/db"}) {
      QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
    }
    program_ = QString::fromStdString(base + "/Larkspan.app/bin/ui-language-probe");
    // The probe is copied rather than run in place: without an argument it looks for the data
    // folder that belongs to its own location, which is then base/data of this test. QFile::copy
    // keeps the permissions, so the copy can be executed.
    QVERIFY(QFile::copy(LARKSPAN_UI_LANGUAGE_PROBE, program_));
    db_ = QString::fromStdString(base + "/data/db/sys.sqlite");
  }
  // Runs also when a check ended the test early, so a database left open by a failed row is closed
  // before dir_ goes and before the next row opens its own.
  void cleanup() {
    SystemDB::deinitialize();
    dir_.reset();
  }

  // Both ways of loading are tried, by the program's own folder and by an explicit path, since
  // SQLite's default open mode would create the missing file.
  void withoutAFileDefIsLoadedAndNoFileAppears() {
    QCOMPARE(LoadedByNewProcess(program_, QString()), QString("def"));
    QVERIFY(!QFile::exists(db_));
    QCOMPARE(LoadedByNewProcess(program_, db_), QString("def"));
    QVERIFY(!QFile::exists(db_));
  }

  void storedLanguageIsLoadedByTheNextProcess_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("a code of the table") << "deu";
    QTest::newRow("a code outside the table stays as it is") << "xyz";
    QTest::newRow("upper case is another code") << "DEU";
    // The quote would end an SQL string literal if the code were pasted into a statement
    // unescaped. The value has 3 characters but 4 bytes in UTF-8, so a length counted in
    // characters would cut it short.
    QTest::newRow("UTF-8 and a quote") << QString::fromUtf8("d'\xC3\xBC");
  }
  // Follows one code along the whole path: stored by this process, confirmed by sqlite3, then
  // loaded by a new process that shares no memory with this one.
  void storedLanguageIsLoadedByTheNextProcess() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, code);
    QCOMPARE(SystemDB::initialize(ustring(db_.toUtf8().toStdString())), 0);
    setUILanguage(code);
    QCOMPARE(getUILanguage(), code);
    QCOMPARE(Sqlite(db_, "select value from system_table where key = 'language'"), code);
    // Closed before the digest is taken, so that this process's own connection cannot change the
    // file between the two digests.
    SystemDB::deinitialize();
    const QByteArray before = Digest(db_);
    QCOMPARE(LoadedByNewProcess(program_, QString()), code);
    QCOMPARE(Digest(db_), before);  // read-only: not a byte changed
    // The current code already equals the expected one here, but a failed load would set it to
    // "def", so the check still shows that the file was read.
    loadUILanguageFrom(db_);
    QCOMPARE(getUILanguage(), code);
  }

  void unreadableFilesGiveDef_data() {
    QTest::addColumn<QString>("sql");  // empty: a file that is no database
    QTest::newRow("no system_table") << "create table other (x);";
    QTest::newRow("no language key") << "create table system_table (key VARCHAR PRIMARY KEY, value VARCHAR);";
    QTest::newRow("not a database") << "";
  }
  // The rows stop the load at different steps: without system_table the prepare fails, without the
  // key the step finds no row.
  void unreadableFilesGiveDef() {
    LARKSPAN_QREQUIRE_PROGRAM("sqlite3");
    QFETCH(QString, sql);
    if (sql.isEmpty()) {
      // SQLite reads the header only when the file is first used, so opening these 4096 bytes can
      // succeed and the error comes with the prepare.
      std::ofstream(db_.toStdString(), std::ios::binary) << std::string(4096, 'x');
    } else {
      QCOMPARE(Sqlite(db_, sql), QString());
    }
    const QByteArray before = Digest(db_);
    QCOMPARE(LoadedByNewProcess(program_, QString()), QString("def"));
    QCOMPARE(Digest(db_), before);
  }

  void languageTableHoldsTheTwentyLanguagesInOrder_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    // The names are spelled out here, while the table under test writes them as byte escapes, so a
    // wrong byte there shows up as a different name.
    const struct {
      const char* code;
      const char* name;
    } kRows[] = {
        {"chs", "简体中文"}, {"cht", "繁體中文"}, {"csy", "Český"}, {"dan", "Dansk"},
        {"deu", "Deutsch"}, {"enu", "English"}, {"esn", "Español"}, {"fra", "Français"},
        {"hun", "Magyar"}, {"ita", "Italiano"}, {"jpn", "日本語"}, {"krn", "한국어"},
        {"nld", "Nederlands"}, {"nor", "Norsk"}, {"plk", "Polski"}, {"ptb", "Português do Brasil"},
        {"ptg", "Português Europeu"}, {"rus", "Русский"}, {"sve", "Svenska"}, {"trk", "Türkçe"},
    };
    int row = 0;
    for (const auto& r : kRows) {
      QTest::newRow(r.code) << row++ << QString::fromLatin1(r.code) << QString::fromUtf8(r.name);
    }
  }
  void languageTableHoldsTheTwentyLanguagesInOrder() {
    QFETCH(int, row);
    QFETCH(QString, code);
    QFETCH(QString, name);
    const auto& list = LanguageTable::getInstance().getList();
    // Checked before at(row): a failed QCOMPARE returns from the test, so a short list is reported
    // instead of being read past its end.
    QCOMPARE(list.size(), 20);
    QCOMPARE(list.at(row).first, code);
    QCOMPARE(list.at(row).second, name);
    QCOMPARE(&LanguageTable::getInstance().getList(), &list);  // one table on every call
  }

  void helpLanguageCodes_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("help");
    QTest::newRow("deu is ger") << "deu" << "ger";
    QTest::newRow("esn is spn") << "esn" << "spn";
    QTest::newRow("fra is fre") << "fra" << "fre";
    QTest::newRow("def stays") << "def" << "def";
    QTest::newRow("enu stays") << "enu" << "enu";
    QTest::newRow("upper case DEU stays") << "DEU" << "DEU";
    // Only the whole string matches: nothing is trimmed before the comparison, just as the row
    // above shows that case is not folded.
    QTest::newRow("deu with a space stays") << "deu " << "deu ";
    QTest::newRow("empty stays") << "" << "";
  }
  void helpLanguageCodes() {
    QFETCH(QString, code);
    QFETCH(QString, help);
    QCOMPARE(toHelpLanguageCode(code), help);
  }

 private:
  // Made anew by init and dropped by cleanup; program_ and db_ are paths inside this folder and
  // mean nothing once it is reset.
  std::unique_ptr<TempDir> dir_;
  QString program_;
  QString db_;
};
LARKSPAN_QT_TEST(UiLanguageTest);

#include "ui-language_test.moc"
