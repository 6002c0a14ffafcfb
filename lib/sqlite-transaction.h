// SqliteTransaction: the scope guard of a transaction, or of a savepoint
// inside one, on one SQLite connection; every multi-statement change of the
// engine's databases runs inside one.
//
// The constructor begins it:
//   kImmediate "BEGIN IMMEDIATE TRANSACTION;" (the write lock at once, so
//              that the connection's busy time-out waits for another writer;
//              a deferred transaction that read first would fail at its
//              first write instead), ended by "END TRANSACTION;";
//   kDeferred  "BEGIN TRANSACTION;" (locks taken as statements need them),
//              ended by "COMMIT TRANSACTION;";
//   kSavepoint "SAVEPOINT <name>;", ended by "RELEASE <name>;" (undone by
//              "ROLLBACK TO <name>;" and then "RELEASE <name>;").
// Transactions are rolled back by "ROLLBACK TRANSACTION;". Where SQLite has
// ended the transaction itself (some failures, a full disk or an I/O error,
// roll it back), Rollback runs nothing and succeeds.
//
// At the end of its scope a guard still open commits (AtScopeEnd::kCommit,
// the default: rolled back when Abort() was called or the commit fails) or
// rolls back (kRollback: only an explicit Commit() keeps the change).
// Callers that must know whether their change reached the file call
// Commit() and test the result.
//
// The statements run through `run` when one is given (a database that keeps
// them prepared, and logs a failure in its own words), else through
// sqlite3_exec; the guard itself logs nothing.
//
// Not thread-safe: the guard lives on the stack of the thread that holds
// the connection's owner lock. The connection must outlive the guard.
#pragma once

#include <functional>
#include <string>
#include <utility>

struct sqlite3;

class SqliteTransaction {
 public:
  enum class Kind { kImmediate, kDeferred, kSavepoint };
  enum class AtScopeEnd { kCommit, kRollback };
  // Runs one statement text; SQLite's code (SQLITE_OK on success).
  using Runner = std::function<int(const char* sql)>;

  struct Options {
    Options(Kind kind_in = Kind::kImmediate, AtScopeEnd at_scope_end_in = AtScopeEnd::kCommit,
            std::string savepoint_in = std::string(), Runner run_in = Runner())
        : kind(kind_in), at_scope_end(at_scope_end_in), savepoint(std::move(savepoint_in)), run(std::move(run_in)) {}

    Kind kind;
    AtScopeEnd at_scope_end;
    std::string savepoint;  // kSavepoint: its name (an SQL identifier of ours, never outside input)
    Runner run;             // empty: sqlite3_exec on the handle
  };

  // An immediate transaction that commits at scope end unless aborted.
  explicit SqliteTransaction(sqlite3* handle);
  SqliteTransaction(sqlite3* handle, Options options);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // Begins again (after the guard ended). True when it began.
  [[nodiscard]] bool Begin();
  // Keeps the change. True when it committed (or was released); the guard
  // is then closed. On failure it stays open for Rollback.
  [[nodiscard]] bool Commit();
  // Undoes the change. True when it rolled back, or SQLite had ended the
  // transaction already; the guard is then closed.
  [[nodiscard]] bool Rollback();
  // Makes the end of the scope roll back instead of committing.
  void Abort() { is_abort = true; }

  // True while a transaction begun here is open.
  explicit operator bool() const { return in_transaction; }
  bool operator!() const { return !in_transaction; }

 private:
  bool Run(const std::string& sql) const;

  sqlite3* handle;
  Options options;
  std::string begin_sql;
  std::string commit_sql;
  bool in_transaction = false;
  bool is_abort = false;
};
