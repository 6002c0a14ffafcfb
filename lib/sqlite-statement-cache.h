// Prepared statements of one SQLite connection, kept for reuse. The short
// statements a database runs for every file (a row written, a row read, a
// savepoint) cost more to prepare than to run; the cache prepares each text
// once and hands the statement out again.
//
// A statement taken with Prepare belongs to the taker until its handle
// goes; the handle then resets it and clears its bindings, so a statement
// given back never keeps a read or write open on the connection. A text
// asked for while its statement is out gets a statement of its own, which
// its handle finalizes. At most `capacity` texts are kept; a new text
// takes the place of the one used longest ago among those given back.
//
// Not thread-safe: the callers of one connection hold one lock around
// every use of the cache and of the statements it hands out.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

class SqliteStatementCache {
 public:
  static constexpr size_t kDefaultCapacity = 64;

  class Statement {
   public:
    Statement() = default;
    ~Statement() { reset(); }
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }
    // Gives the statement back to its cache (reset, bindings cleared), or
    // finalizes it when it is its own; the handle is empty afterwards.
    void reset();

   private:
    friend class SqliteStatementCache;
    struct Entry;
    sqlite3_stmt* statement_ = nullptr;
    Entry* entry_ = nullptr;  // the cache's entry; null for a statement of its own
  };

  explicit SqliteStatementCache(size_t capacity = kDefaultCapacity) : capacity_(capacity) {}
  ~SqliteStatementCache() { Detach(); }
  SqliteStatementCache(const SqliteStatementCache&) = delete;
  SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

  // The connection the statements are prepared on (null: none). Attaching
  // another one detaches the first.
  void Attach(sqlite3* db);
  // Finalizes every kept statement; one still out is finalized when its
  // handle goes. Call it before the connection closes.
  void Detach();
  sqlite3* db() const { return db_; }

  // Prepares the first statement of `sql` into *out (emptied first).
  // SQLite's code: SQLITE_OK with a statement, SQLITE_MISUSE with no
  // connection, else the code of the failed prepare. A text that holds no
  // statement (blank, a comment) gives SQLITE_OK and an empty handle.
  [[nodiscard]] int Prepare(const std::string& sql, Statement* out);

  // Kept texts (for tests).
  size_t size() const { return entries_.size(); }

 private:
  using Entry = Statement::Entry;

  size_t capacity_;
  sqlite3* db_ = nullptr;
  std::list<Entry*> order_;  // most recently used first
  std::unordered_map<std::string, Entry*> entries_;
};
