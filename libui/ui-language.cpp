/*
 * Holds the current UI language code in one string, and separately the list of languages with
 * their own names. At start-up loadUILanguage fills the string from the database file over a
 * short-lived SQLite connection; later changes go through setUILanguage, which also hands them to
 * SystemDB, where the next start finds them. Nothing here checks the current code against the
 * list.
 */
#include "libui/ui-language.h"

#include <sqlite3.h>

#include <QFileInfo>

#include "gui-data/system-db.h"
#include "libui/app-folders.h"

namespace {

// Set during static initialisation, before main runs; GUI thread only.
QString g_ui_language = QStringLiteral("def");

}  // namespace

QString getUILanguage() { return g_ui_language; }

void setUILanguage(const QString& code) {
  g_ui_language = code;
  (void)SystemDB::setLanguageOptions(ustring(code.toUtf8().toStdString()));
}

void loadUILanguage() { loadUILanguageFrom(AppFoldersOfThisProgram().data + "/db/sys.sqlite"); }

void loadUILanguageFrom(const QString& db_path) {
  // Stays "def" unless a row is read below. It is assigned at the end in either case, so a load
  // that finds nothing also replaces a code set earlier.
  QString code = QStringLiteral("def");
  if (QFileInfo::exists(db_path)) {
    sqlite3* db = nullptr;
    // Read-only: this runs before the data upgrades and SystemDB, and must
    // neither create the file nor change it.
    const QByteArray path = db_path.toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      // A missing system_table already fails in the prepare, a missing key gives no row. After a
      // failed prepare stmt is null, which sqlite3_finalize accepts.
      if (sqlite3_prepare_v2(db, "SELECT value from system_table WHERE key = 'language';", -1, &stmt, nullptr) ==
              SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        // The text belongs to the statement, so it is copied before sqlite3_finalize; the pointer
        // is null for an SQL NULL.
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        if (text != nullptr) {
          code = QString::fromUtf8(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, 0));
        }
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);  // also after a failed open, when SQLite gave a handle
  }
  g_ui_language = code;
}

QString toHelpLanguageCode(const QString& code) {
  if (code == QLatin1String("deu")) return QStringLiteral("ger");
  if (code == QLatin1String("esn")) return QStringLiteral("spn");
  if (code == QLatin1String("fra")) return QStringLiteral("fre");
  return code;
}

LanguageTable& LanguageTable::getInstance() {
  static LanguageTable table;  // built once, also when first calls race
  return table;
}

void LanguageTable::addLanguage(const QString& code, const QString& name) { list_.append(qMakePair(code, name)); }

LanguageTable::LanguageTable() {
  // Some names are split into two literals because a hex escape takes in all hex digits that
  // follow: \x8C directly before "esk" would be read as \x8Ce.
  static const struct {
    const char* code;
    const char* name;  // UTF-8
  } kLanguages[] = {
      {"chs", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
      {"cht", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87"},
      {"csy", "\xC4\x8C" "esk\xC3\xBD"},
      {"dan", "Dansk"},
      {"deu", "Deutsch"},
      {"enu", "English"},
      {"esn", "Espa\xC3\xB1ol"},
      {"fra", "Fran\xC3\xA7" "ais"},
      {"hun", "Magyar"},
      {"ita", "Italiano"},
      {"jpn", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"krn", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
      {"nld", "Nederlands"},
      {"nor", "Norsk"},
      {"plk", "Polski"},
      {"ptb", "Portugu\xC3\xAAs do Brasil"},
      {"ptg", "Portugu\xC3\xAAs Europeu"},
      {"rus", "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9"},
      {"sve", "Svenska"},
      {"trk", "T\xC3\xBCrk\xC3\xA7" "e"},
  };
  for (const auto& language : kLanguages) {
    addLanguage(QString::fromLatin1(language.code), QString::fromUtf8(language.name));
  }
}
