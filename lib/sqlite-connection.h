// SqliteConnection: the one owner of a database's SQLite connection. It
// opens the file, sets how long a statement waits for another writer, runs
// scripts, and closes the connection once, on every path (sqlite3_close_v2:
// a statement still out keeps the connection until it is finalized).
//
// Codes are SQLite's own; nothing here logs (the database logs a failure
// once, with its file's path).
//
// Not thread-safe: the database that owns the connection uses it under its
// own lock. The connection must outlive the statements of its caches, which
// are detached (SqliteStatementCache::Detach) before Close.
#pragma once

#include <string>

struct sqlite3;

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection() { Close(); }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens `path` for reading and writing, creating the file when missing,
  // and sets the busy time-out (how long a statement waits for another
  // connection's lock before SQLITE_BUSY; 0: it fails at once). SQLITE_OK;
  // else SQLite's code, with *message (may be null) SQLite's text for it,
  // and the object stays closed. Open on an open object closes it first.
  [[nodiscard]] int Open(const std::string& path, int busy_timeout_ms, std::string* message = nullptr);
  // Runs every statement of `script` in turn. SQLITE_OK, or the code of the
  // first that failed with *message (may be null) SQLite's text for it; a
  // closed connection is SQLITE_MISUSE.
  [[nodiscard]] int Exec(const char* script, std::string* message = nullptr) const;
  // Closes the connection when open.
  void Close();

  sqlite3* get() const { return db_; }
  bool is_open() const { return db_ != nullptr; }
  // SQLite's text for the last failure on the connection ("closed" when
  // there is none).
  const char* ErrorMessage() const;

 private:
  sqlite3* db_ = nullptr;  // owned; null when closed
};
