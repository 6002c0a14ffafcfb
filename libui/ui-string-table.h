// The numbered texts of the GUI: 326 rows (0 to 325), each a key and an
// English text. Callers hold row numbers, so the order of the rows is the
// interface; a row no window shows keeps its place. The English text is
// also the source text of its translation in the context "global", so rows
// with the same English text are always translated alike.
//
// The table is constant data; init() is kept for the start-up's order
// (translator first, then the table). get and indexOf may be called on any
// thread. Qt Core only: larkspan-updater and launcher link it without the
// GUI's windows.
#pragma once

#include <QString>

class UiStringTable {
 public:
  static constexpr int kRowCount = 326;

  // Makes the table ready; the start-up calls it once, after it installs
  // the translator. Calling it again changes nothing.
  static void init();

  // Row `index` translated in the context "global", with every backslash-n
  // pair then every backslash-t pair replaced by a line break and a tab.
  // The empty text for an index outside 0-325.
  static QString get(int index);

  // The first row whose key equals `key` without regard to letter case, or
  // -1 when no row has it.
  static int indexOf(const QString& key);

  // The key and the English (source) text of row `index`, nullptr outside
  // 0-325. For the translation files' check and the tools that write them.
  static const char* keyAt(int index);
  static const char* englishAt(int index);
};
