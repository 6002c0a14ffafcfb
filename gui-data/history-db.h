// HistoryDB: the recent file activity the GUI shows (files backed up,
// changed, renamed or removed by the engine), in its own SQLite file
// "history.sqlite" under the data folder's "db". The status updater adds a
// row per finished file; the status views read the newest rows.
//
// The file names the user's files: initialize() creates a missing file
// with mode 0600 before SQLite opens it (the WAL and shared-memory files
// take its mode) and narrows a wider one; the caller makes the folder.
// Every open sets WAL and synchronous NORMAL and makes what is missing:
// config_table with ('release_version', '16'), ('rotate_cnt', '100000') and
// ('update_cnt', '0') when those keys are missing (stored values are kept),
// history_table and its path index. A busy time-out of 300000 ms waits for
// other connections to the file.
//
// Conventions: 0 (or a count) on success, -1 on failure; while closed every
// operation logs "HistoryDB has not been initialized" and returns -1
// without touching its arguments. Every value goes into a statement as a
// bound parameter; the keyword keeps its LIKE meaning ("%" and "_" are
// wild cards, ASCII letters match either case). Failures are logged under
// "history_db_debug" with SQLite's code and message.
//
// Thread-safe: every operation holds mu_ around its SQLite work only; no
// log line is written and no other lock is taken under it. The GUI builds
// the object on the main thread at start-up (getInstance()), calls
// initialize() there before any other use and deinitialize() at exit.
#pragma once

#include <QList>

#include <cstdint>
#include <string>

#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

struct sqlite3;

// One row of history_table.
struct HistoryEntry {
  ustring name;         // the file's name as shown
  ustring sync_folder;  // the task's local folder
  ustring path;         // the file's full local path
  ustring opt;          // a second path of the notification, or empty
  uint64_t session_id = 0;
  uint32_t update_time = 0;  // Unix seconds
  int32_t action = 0;        // bits of the kind of activity and its side
  bool is_dir = false;
};

// The selection of a query; the flags switch each condition on.
struct HistoryFilter {
  bool all_sessions = true;   // false: only rows of session_id
  bool all_actions = true;    // false: only rows holding every bit of action_mask
  bool has_until = false;     // true: only update_time <= until
  bool has_since = false;     // true: only update_time >= since
  bool group_by_path = false; // true: one result per path
  bool files_only = false;    // true: only is_dir 0
  uint64_t session_id = 0;
  ustring keyword;            // not empty: only names containing it (LIKE)
  int32_t action_mask = 0;
  int32_t since = 0;
  int32_t until = 0;
  uint32_t offset = 0;        // rows to skip (list query)
  uint32_t limit = 0;         // most rows to return (list query)
};

class HistoryDB {
 public:
  static HistoryDB& getInstance();

  HistoryDB();
  ~HistoryDB();  // closes the file when open (the process-wide object is never destroyed)
  HistoryDB(const HistoryDB&) = delete;
  HistoryDB& operator=(const HistoryDB&) = delete;

  // Opens and prepares the file at `path`; 0 (also when open already) or
  // -1, after which the object is closed.
  [[nodiscard]] int initialize(const ustring& path);
  // Closes the file; a no-op when closed.
  void deinitialize();

  // Adds `entry`, counts it in update_cnt and deletes the rows whose id is
  // below the greatest id minus rotate_cnt (so rotate_cnt + 1 rows stay),
  // in one transaction: on failure none of it stays. 0 or -1.
  [[nodiscard]] int updateFileEntry(const HistoryEntry& entry);
  // Deletes every row (or those of `session_id`); config_table stays.
  [[nodiscard]] int clearHistoryDB();
  [[nodiscard]] int clearHistoryDB(uint64_t session_id);
  // update_cnt into `*count`: 0, or -1 with `*count` untouched.
  [[nodiscard]] int getUpdateCount(int32_t* count);
  [[nodiscard]] int resetUpdateCount();
  [[nodiscard]] int setRotateCount(uint32_t count);
  // The newest row into `*entry`: 0 (an empty table leaves it untouched),
  // or -1.
  [[nodiscard]] int dumpFileEntry(HistoryEntry* entry);
  // The number of rows `filter` selects (of paths with group_by_path), or
  // -1.
  [[nodiscard]] int64_t entryCount(const HistoryFilter& filter);
  // The selected rows, newest first, `filter.offset` skipped, at most
  // `filter.limit`, into `*out` (replaced): 0, or -1 with `*out` as it was.
  [[nodiscard]] int getFileEntryList(const HistoryFilter& filter, QList<HistoryEntry>* out);

 private:
  cat::ThreadMutex mu_;
  sqlite3* db_ = nullptr;  // guarded by mu_; null while closed
  std::string path_;       // guarded by mu_; the open file, empty while closed
};
