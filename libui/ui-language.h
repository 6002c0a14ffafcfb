// The UI language of larkspan-ui: the process-wide current code, its copy
// in the system database (the key language of system_table), the fixed
// table of the twenty languages the selectors list, and the codes of the
// help pages. "def" means no choice was made: the start-up then loads the
// system's language; any other code names the translation ":/<code>.qm".
//
// Threads: the current code is read and written on the GUI thread only
// and has no lock. LanguageTable::getInstance may be called on any thread;
// the table is built once and never changes afterwards.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A copy of the current code; "def" until loadUILanguage or setUILanguage.
QString getUILanguage();
// Sets the current code, then stores it with SystemDB::setLanguageOptions.
// The code is not checked against the table; a failed store (logged there)
// leaves the current code set.
void setUILanguage(const QString& code);
// Sets the current code from the system database of this program's data
// folder (libui/app-folders.h), before SystemDB is open. See
// loadUILanguageFrom.
void loadUILanguage();
// Sets the current code from the file `db_path`: the stored language as it
// is (also a code outside the table), or "def" when the file, the table or
// the key is missing or cannot be read. The file is opened read-only on a
// connection of its own: it is neither created nor changed. Logs nothing.
void loadUILanguageFrom(const QString& db_path);
// "deu" gives "ger", "esn" "spn", "fra" "fre"; every other code ("def"
// included) comes back unchanged. Exact and case-sensitive.
QString toHelpLanguageCode(const QString& code);

// The twenty UI languages: (three-letter code, the language's own name),
// in the selectors' order, chs first and trk last.
class LanguageTable {
 public:
  static LanguageTable& getInstance();
  const QList<QPair<QString, QString>>& getList() const { return list_; }
  // Appends one pair; used only while the table is built.
  void addLanguage(const QString& code, const QString& name);

  LanguageTable(const LanguageTable&) = delete;
  LanguageTable& operator=(const LanguageTable&) = delete;

 private:
  LanguageTable();

  QList<QPair<QString, QString>> list_;  // fixed once built
};
