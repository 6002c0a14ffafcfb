#include "lib/sqlite-transaction.h"

#include <sqlite3.h>

#include <utility>

SqliteTransaction::SqliteTransaction(sqlite3* handle_in) : SqliteTransaction(handle_in, Options()) {}

SqliteTransaction::SqliteTransaction(sqlite3* handle_in, Options options_in)
    : handle(handle_in), options(std::move(options_in)) {
  switch (options.kind) {
    case Kind::kImmediate:
      begin_sql = "BEGIN IMMEDIATE TRANSACTION;";
      commit_sql = "END TRANSACTION;";
      break;
    case Kind::kDeferred:
      begin_sql = "BEGIN TRANSACTION;";
      commit_sql = "COMMIT TRANSACTION;";
      break;
    case Kind::kSavepoint:
      begin_sql = "SAVEPOINT " + options.savepoint + ";";
      commit_sql = "RELEASE " + options.savepoint + ";";
      break;
  }
  (void)Begin();
}

SqliteTransaction::~SqliteTransaction() {
  if (!in_transaction) return;
  if (is_abort || options.at_scope_end == AtScopeEnd::kRollback || !Commit()) (void)Rollback();
}

bool SqliteTransaction::Run(const std::string& sql) const {
  if (options.run) return options.run(sql.c_str()) == SQLITE_OK;
  return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteTransaction::Begin() {
  if (!Run(begin_sql)) return false;
  in_transaction = true;
  return true;
}

bool SqliteTransaction::Commit() {
  if (!Run(commit_sql)) return false;
  in_transaction = false;
  return true;
}

bool SqliteTransaction::Rollback() {
  // Nothing is left to roll back once SQLite ended the transaction itself,
  // and a savepoint ends with its transaction.
  if (sqlite3_get_autocommit(handle) != 0) {
    in_transaction = false;
    return true;
  }
  bool ok;
  if (options.kind == Kind::kSavepoint) {
    // Undone to where it began, then ended: a savepoint rolled back to
    // stays open until it is released.
    ok = Run("ROLLBACK TO " + options.savepoint + ";");
    ok = Run(commit_sql) && ok;
  } else {
    ok = Run("ROLLBACK TRANSACTION;");
  }
  if (ok) in_transaction = false;
  return ok;
}
