#include "client/sqlite-transaction.h"

#include <sqlite3.h>

#include "lib/log.h"

SqliteTransaction::SqliteTransaction(sqlite3* handle_in)
    : handle(handle_in), in_transaction(false), is_abort(false) {
  Begin();
}

SqliteTransaction::~SqliteTransaction() {
  if (!in_transaction) return;
  if (is_abort) {
    Rollback();
  } else if (!Commit()) {
    Rollback();
  }
}

bool SqliteTransaction::Run(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, "db_debug", "sqlite3_exec: [%d] %s\n", rc,
                   message != nullptr ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool SqliteTransaction::Begin() {
  // Every such transaction writes. Taking the write lock at the start lets
  // the connection's busy time-out wait for another writer (the GUI opens
  // the same files); a deferred one that read first would fail at once
  // when its first write met that writer, as SQLite waits only before a
  // transaction holds anything.
  if (!Run("BEGIN IMMEDIATE TRANSACTION;")) return false;
  in_transaction = true;
  return true;
}

bool SqliteTransaction::Commit() {
  if (!Run("END TRANSACTION;")) return false;
  in_transaction = false;
  return true;
}

bool SqliteTransaction::Rollback() {
  // SQLite ends the transaction itself after some failures (a full disk, an
  // I/O error); there is nothing left to roll back then.
  if (sqlite3_get_autocommit(handle) != 0) {
    in_transaction = false;
    return true;
  }
  if (!Run("ROLLBACK TRANSACTION;")) return false;
  in_transaction = false;
  return true;
}
