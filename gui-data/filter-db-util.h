// The window program's side of the engine's filter database "filter.sqlite"
// (data folder + "/db/filter.sqlite"): before a task is handed to the
// engine, the file and its tables are made when missing and the task gets
// its default white-list row; when a task's environment goes or is
// rebuilt, its filter rows are deleted. The schema is the engine's
// (filter/filter-db-schema.h); a file the window program made first carries
// the version row 2, one the engine made keeps its 15.
//
// Free functions; each call opens a connection of its own and closes it
// before returning. The engine keeps the file open in write-ahead-log mode
// and writes it from its task threads, so every connection waits up to
// kFilterDbBusyTimeoutMs for the engine's write lock, and the writes take
// the lock when their transaction begins (BEGIN IMMEDIATE), so a write of
// the engine that commits meanwhile is waited for too, never met as
// SQLITE_BUSY.
//
// Log lines go to "filter_db_util_debug"; every failure names the path and
// the task id. Thread-safe: CleanUpFilterDBBySession takes a process-wide
// mutex of its own around its work, the others take none.
#pragma once

#include <cstdint>

#include "lib/ustring/ustring.h"

struct sqlite3;

// How long a call waits for another connection's lock before it fails.
inline constexpr int kFilterDbBusyTimeoutMs = 30000;

// The default white-list rule of a task: extension type, every name.
inline constexpr int kDefaultWhiteListFilterType = -12;
inline constexpr char kDefaultWhiteListPattern[] = "*";

// Makes the file at `path` (mode 0600; its folder must exist) with the
// engine's tables, indexes and version row 2 when they are missing, and
// adds the row (sess_id, 0, -12, "*") to white_list_table, all in one
// transaction; a row already there stays the only one. 0, or -1 with the
// file as it was (also when the lock could not be had in time).
[[nodiscard]] int InsertWhiteListDBDefaultValue(const ustring& path, uint64_t sess_id);

// Whether the open database `db` has a table named exactly `table` (case
// counts). False also when the test fails (logged).
bool IsTableExist(sqlite3* db, const ustring& table);

// Deletes the task's rows of filter_table and filter_range_table in one
// transaction; its white-list rows stay. 0 also when there was nothing to
// delete: no file (none is made), or one of the two tables missing. -1 when
// the file cannot be opened or read (not a database) or the deletion fails
// (nothing is deleted).
[[nodiscard]] int CleanUpFilterDBBySession(const ustring& path, uint64_t sess_id);
