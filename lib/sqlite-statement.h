// Statements of the engine's SQLite databases (the event, filter and
// file-status databases) and of the stand-in NAS: values bound to ?1, ?2,
// ..., a statement stepped through, and columns read by name.
//
// Statements come from the connection's SqliteStatementCache (a text run
// again reuses its prepared statement); SqliteRecordLayout (sqlite-record.h)
// reads and writes whole records by their column names, SqliteConnection
// (sqlite-connection.h) owns the connection and SqliteTransaction
// (sqlite-transaction.h) is the transaction's scope guard.
//
// Codes are SQLite's own: SQLITE_OK, SQLITE_ROW or SQLITE_DONE, else the
// code of the call that failed. Nothing here logs: the database that runs a
// statement logs a failure once, in its own words.
//
// Not thread-safe: a statement, its cache and its connection are used under
// the one lock of the database that owns them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/sqlite-statement-cache.h"
#include "lib/ustring/ustring.h"

// A statement of a connection's cache, given back (or finalized) when its
// handle goes.
using SqliteStatement = SqliteStatementCache::Statement;

// One value bound to a parameter: a 64-bit integer (an unsigned value keeps
// its bits: 2^64 - 1 is stored as -1) or a UTF-8 text.
struct SqliteValue {
  bool is_text;
  int64_t number;
  std::string text;
  SqliteValue(int v) : is_text(false), number(v) {}
  SqliteValue(unsigned v) : is_text(false), number(v) {}
  SqliteValue(long v) : is_text(false), number(v) {}
  SqliteValue(unsigned long v) : is_text(false), number(static_cast<int64_t>(v)) {}
  SqliteValue(long long v) : is_text(false), number(v) {}
  SqliteValue(unsigned long long v) : is_text(false), number(static_cast<int64_t>(v)) {}
  SqliteValue(const char* v) : is_text(true), number(0), text(v) {}
  SqliteValue(std::string v) : is_text(true), number(0), text(std::move(v)) {}
  SqliteValue(const ustring& v) : is_text(true), number(0), text(v.str()) {}
};
using SqliteValues = std::vector<SqliteValue>;

// Binds `values` to ?1, ?2, ... of `statement` (texts copied). SQLITE_OK,
// or the code of the first bind that failed (SQLITE_RANGE: more values than
// parameters).
[[nodiscard]] int SqliteBind(sqlite3_stmt* statement, const SqliteValues& values);

// Prepares the first statement of `sql` on the cache's connection (its kept
// statement when that is free) into *out and binds `values`. SQLITE_OK; a
// closed cache or a text without a statement is SQLITE_MISUSE; else the
// code of the failed prepare or bind (*out may then hold the statement).
[[nodiscard]] int SqlitePrepare(SqliteStatementCache& statements, const std::string& sql,
                                const SqliteValues& values, SqliteStatement* out);

// Prepares `sql` with `values` and steps through every row it yields.
// SQLITE_OK when it ran to its end, with *changes (may be null) the rows the
// connection's last insert, update or delete changed; else the code of the
// failed prepare, bind or step.
[[nodiscard]] int SqliteExec(SqliteStatementCache& statements, const std::string& sql, const SqliteValues& values,
                             int* changes = nullptr);

// SQLite's text for the last failure on `db`, or for `rc` without a
// connection. The pointer is SQLite's, valid until the next call on `db`.
const char* SqliteMessage(sqlite3* db, int rc);

// The column's UTF-8 text, empty for NULL (embedded NULs are kept).
ustring SqliteColumnText(sqlite3_stmt* statement, int column);

// The index of the result column named `name` (its AS name when it has
// one), -1 when the statement yields none of that name.
int SqliteColumnIndex(sqlite3_stmt* statement, const char* name);

// The current row of a stepped statement, read by column name: for the few
// columns of a query that are no record's fields (a row id, a type code).
// A name the statement does not yield reads as 0 or an empty text.
class SqliteRow {
 public:
  explicit SqliteRow(sqlite3_stmt* statement) : statement_(statement) {}

  int64_t Int64(const char* name) const;
  int Int(const char* name) const;
  ustring Text(const char* name) const;

 private:
  sqlite3_stmt* statement_;  // borrowed: the caller's stepped statement
};
