/*
 * Keeps one SQLite handle, stored only after a successful open, so that a null db_ means closed to
 * every method.
 */
#include "lib/sqlite-connection.h"

#include <sqlite3.h>

int SqliteConnection::Open(const std::string& path, int busy_timeout_ms, std::string* message) {
  Close();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(path.c_str(), &db);
  if (rc != SQLITE_OK) {
    // A handle that failed to open still holds its message; none at all
    // only when SQLite could not allocate one.
    if (message != nullptr) *message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Comes after the message is copied, since the error text belongs to the handle.
    sqlite3_close_v2(db);
    return rc;
  }
  sqlite3_busy_timeout(db, busy_timeout_ms);
  db_ = db;
  return SQLITE_OK;
}

int SqliteConnection::Exec(const char* script, std::string* message) const {
  if (db_ == nullptr) {
    if (message != nullptr) *message = sqlite3_errstr(SQLITE_MISUSE);
    return SQLITE_MISUSE;
  }
  char* text = nullptr;
  const int rc = sqlite3_exec(db_, script, nullptr, nullptr, &text);
  if (rc != SQLITE_OK && message != nullptr) *message = text != nullptr ? text : sqlite3_errstr(rc);
  // Freed only after the copy into *message; freeing null does nothing.
  sqlite3_free(text);
  return rc;
}

void SqliteConnection::Close() {
  if (db_ == nullptr) return;
  sqlite3_close_v2(db_);
  // Makes a later Close, such as the destructor's, do nothing.
  db_ = nullptr;
}

const char* SqliteConnection::ErrorMessage() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "closed"; }
