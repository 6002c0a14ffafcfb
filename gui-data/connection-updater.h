// ConnectionUpdater: the window program's rebuild of one task's event table
// in the engine's event database "event-db.sqlite" (data folder +
// "/session/<task id>/db/event-db.sqlite"). When a connection's server moves
// to a build whose change numbering differs, the error recovery
// (libui/error-handler.h) empties each task's event_table and sets its
// stored sync id, so that the engine's next run of the task starts over.
//
// The table is dropped and made again with the engine's own definition
// (client/event-db.cpp: 35 columns, eight indexes and the delete trigger),
// which the window program does not link; the tests compare the two. The
// drop, the creation and the sync id run in one transaction: a failure at
// any step leaves the old table and its rows as they were, never a file
// without event_table.
//
// The engine may hold the same file open (write-ahead log); the
// transaction takes the write lock when it begins and waits for it at most
// the busy time-out given at construction.
//
// One updater serves one database and one thread, the error recovery's;
// its mutex keeps the statements of one updater apart. Log lines go to
// "connection_updater".
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>

#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

// How long the rebuild waits for the engine's lock on the file, as the
// filter database does.
inline constexpr int kEventDbBusyTimeoutMs = 30000;

class ConnectionUpdater {
 public:
  // The step of a rebuild that failed.
  enum class Step {
    kNone,     // nothing failed
    kOpen,     // no database is open, or its write lock was not had in time
    kDrop,     // DROP TABLE
    kCreate,   // the table, its indexes or its trigger
    kSyncId,   // the sync id, or the commit
  };

  explicit ConnectionUpdater(int busy_timeout_ms = kEventDbBusyTimeoutMs);
  // Closes the database if one is open (a transaction left open rolls back).
  ~ConnectionUpdater();
  ConnectionUpdater(const ConnectionUpdater&) = delete;
  ConnectionUpdater& operator=(const ConnectionUpdater&) = delete;

  // Opens the existing database at `path` (UTF-8); nothing is created. 0,
  // also when a database is already open (that one is kept and `path` is
  // not used); -1 (logged) when no file is there or SQLite cannot open it.
  [[nodiscard]] int open(const ustring& path);

  // In one transaction: drops event_table (its indexes and trigger with
  // it), makes it again empty with the engine's definition, and sets the
  // value of config_table's 'sync_id' row to `sync_id` as text (nothing
  // when the row is missing). 0 with `*failed` kNone; -1 (logged) with the
  // failed step in `*failed` and the database as it was.
  [[nodiscard]] int rebuildEventTable(uint64_t sync_id, Step* failed);

  // The path of the open database; empty until open succeeds.
  const ustring& path() const { return path_; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };

  const int busy_timeout_ms_;

  cat::ThreadMutex mu_;                 // taken by each statement group
  ustring path_;                        // set once by open
  std::unique_ptr<sqlite3, Closer> db_; // null until open succeeds
};
