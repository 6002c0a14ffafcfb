// Statement plumbing shared by the source files of FileEventDB: bound
// arguments, prepared statements in a unique_ptr and one-shot execution.
// Callers hold the FileEventDB lock.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/sqlite-statement-cache.h"
#include "lib/ustring/ustring.h"

namespace event_db_internal {

constexpr const char* kLog = "event_db_debug";

// One bound value: a 64-bit integer (unsigned values keep their bits) or a
// UTF-8 text.
struct SqlArg {
  bool is_text;
  int64_t number;
  std::string text;
  SqlArg(int v) : is_text(false), number(v) {}
  SqlArg(unsigned v) : is_text(false), number(v) {}
  SqlArg(long v) : is_text(false), number(v) {}
  SqlArg(unsigned long v) : is_text(false), number(static_cast<int64_t>(v)) {}
  SqlArg(long long v) : is_text(false), number(v) {}
  SqlArg(unsigned long long v) : is_text(false), number(static_cast<int64_t>(v)) {}
  SqlArg(const char* v) : is_text(true), number(0), text(v) {}
  SqlArg(std::string v) : is_text(true), number(0), text(std::move(v)) {}
  SqlArg(const ustring& v) : is_text(true), number(0), text(v.str()) {}
};
using SqlArgs = std::vector<SqlArg>;

// A statement of the connection's cache, given back when it goes.
using Statement = SqliteStatementCache::Statement;

// Prepares `sql` on the cache's connection (its kept statement when free)
// and binds `args` to ?1, ?2, ... SQLITE_OK or the code; a closed
// connection is SQLITE_MISUSE.
int Prepare(SqliteStatementCache& statements, const std::string& sql, const SqlArgs& args, Statement* out);
// Prepares and steps through every row. SQLITE_OK or the code; `*changes`
// gets the rows the statement changed.
int Exec(SqliteStatementCache& statements, const std::string& sql, const SqlArgs& args, int* changes = nullptr);
// SQLite's message for the last failure on `db`, or for `rc` when closed.
const char* Message(sqlite3* db, int rc);
// The column's UTF-8 text, empty for NULL.
ustring ColumnText(sqlite3_stmt* statement, int column);
// The ancestors of `path`, nearest first, the root "/" included and the
// path itself not.
std::vector<std::string> Ancestors(const std::string& path);
// The first text after every text that begins with `folder` + "/": the
// subtree of `folder` is the range [folder + "/", SubtreeEnd(folder)).
inline std::string SubtreeEnd(const std::string& folder) { return folder + "0"; }

}  // namespace event_db_internal
