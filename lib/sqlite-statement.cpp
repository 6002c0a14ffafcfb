/*
 * Runs SQL through a connection's statement cache. SqliteExec calls SqlitePrepare, which takes a
 * statement from the cache and hands it to SqliteBind, then steps it to the end; the first failing
 * code stops the chain and is returned. SqliteRow looks its column up by name on every read.
 */
#include "lib/sqlite-statement.h"

#include <cstring>

int SqliteBind(sqlite3_stmt* statement, const SqliteValues& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // SQLite counts parameters from 1: values[0] goes to ?1.
    const int index = static_cast<int>(i) + 1;
    const SqliteValue& v = values[i];
    // The copy matters: a caller's braced list is gone before the statement is stepped.
    const int rc = v.is_text ? sqlite3_bind_text(statement, index, v.text.data(), static_cast<int>(v.text.size()),
                                                 SQLITE_TRANSIENT)
                             : sqlite3_bind_int64(statement, index, v.number);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int SqlitePrepare(SqliteStatementCache& statements, const std::string& sql, const SqliteValues& values,
                  SqliteStatement* out) {
  const int rc = statements.Prepare(sql, out);
  if (rc != SQLITE_OK) return rc;
  // The cache answers SQLITE_OK with an empty handle for a blank text or a lone comment, and with
  // no values to bind that would pass for success.
  if (out->get() == nullptr) return SQLITE_MISUSE;
  return SqliteBind(out->get(), values);
}

int SqliteExec(SqliteStatementCache& statements, const std::string& sql, const SqliteValues& values, int* changes) {
  SqliteStatement statement;
  int rc = SqlitePrepare(statements, sql, values, &statement);
  if (rc != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return rc;
  // A SELECT leaves this count as an earlier write set it.
  if (changes != nullptr) *changes = sqlite3_changes(statements.db());
  return SQLITE_OK;
}

const char* SqliteMessage(sqlite3* db, int rc) { return db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

ustring SqliteColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return ustring();
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size.
  return ustring(std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, column)));
}

// Names compare case by case, and the first of two equal names wins.
int SqliteColumnIndex(sqlite3_stmt* statement, const char* name) {
  const int count = sqlite3_column_count(statement);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(statement, i);
    if (column != nullptr && std::strcmp(column, name) == 0) return i;
  }
  return -1;
}

int64_t SqliteRow::Int64(const char* name) const {
  const int column = SqliteColumnIndex(statement_, name);
  return column < 0 ? 0 : sqlite3_column_int64(statement_, column);
}

int SqliteRow::Int(const char* name) const {
  const int column = SqliteColumnIndex(statement_, name);
  return column < 0 ? 0 : sqlite3_column_int(statement_, column);
}

ustring SqliteRow::Text(const char* name) const {
  const int column = SqliteColumnIndex(statement_, name);
  return column < 0 ? ustring() : SqliteColumnText(statement_, column);
}
