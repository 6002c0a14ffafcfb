// What the source files of FileEventDB share: the component of their log
// lines, the record layout of an event_table row and the path ranges of a
// subtree. Statements go through the SQLite wrapper (lib/sqlite-*.h).
// Callers hold the FileEventDB lock.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "client/event-db.h"
#include "lib/sqlite-record.h"
#include "lib/sqlite-statement.h"

namespace event_db_internal {

constexpr const char* kLog = "event_db_debug";

// The fields of DBFileInfo and their event_table columns, by name. A
// query fills the fields it selects (under their column names, or under an
// AS name, as the server view's `serverExecBit AS execBit`); the others
// keep their values.
const SqliteRecordLayout<DBFileInfo>& RowLayout();
// The row's type for a stored code: the three known types, else
// FT_UNKNOWN.
DBFileInfo::FileType RowTypeOfCode(int code);

// The ancestors of `path`, nearest first, the root "/" included and the
// path itself not.
std::vector<std::string> Ancestors(const std::string& path);
// The first text after every text that begins with `folder` + "/": the
// subtree of `folder` is the range [folder + "/", SubtreeEnd(folder)).
inline std::string SubtreeEnd(const std::string& folder) { return folder + "0"; }

// The conditions of FileEventDB::GetConditions(path, flags) with the path
// bound rather than written into the text: ?1 the path, ?2 and ?3 the
// subtree's range. The same flags give the same texts for every path, so
// the statements built from them are prepared once; an exact path is
// looked up in the path index, a subtree as a range of it, and a caseless
// path or subtree (ASCII letters folded, as LIKE and NOCASE fold them) as
// the same range of a NOCASE index. The root's subtree is every path.
struct PathConditions {
  std::list<std::string> conditions;
  SqliteValues values;
};
PathConditions PathConditionsOf(const ustring& path, int flags);

}  // namespace event_db_internal
