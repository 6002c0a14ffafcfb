// SqliteTransaction: a scoped transaction on one SQLite connection, used by
// every multi-statement change of the engine's databases.
//
// The constructor begins the transaction. The destructor ends it: rolled
// back when Abort() was called, else committed (and rolled back when the
// commit fails). Callers that must know whether their change reached the
// file call Commit() themselves and test the result; a failed statement
// calls Abort() so that nothing of the change stays.
//
// Not thread-safe: the guard lives on the stack of the thread that holds the
// connection's owner lock. The connection must outlive the guard.
#pragma once

struct sqlite3;

class SqliteTransaction {
 public:
  explicit SqliteTransaction(sqlite3* handle);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;

  // "BEGIN IMMEDIATE TRANSACTION;" (the write lock at once, waiting as the
  // connection's busy time-out says). True when the transaction began.
  bool Begin();
  // "END TRANSACTION;". True when it committed; the transaction then ends.
  bool Commit();
  // "ROLLBACK TRANSACTION;". True when it rolled back.
  bool Rollback();
  // Makes the destructor roll back instead of committing.
  void Abort() { is_abort = true; }

  // True while a transaction begun here is open.
  explicit operator bool() const { return in_transaction; }
  bool operator!() const { return !in_transaction; }

 private:
  bool Run(const char* sql);

  sqlite3* handle;
  bool in_transaction;
  bool is_abort;
};
