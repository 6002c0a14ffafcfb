// The file-status database: the sync state of single local paths, one
// SQLite file per user ("file-status.sqlite" under the data root's db
// folder), read by the user's file manager to decorate each file.
//
// The engine is the only writer: the command thread at "link" (initialize,
// then removeAllEntry) and when a task is added, the file-status tracker
// (syncing rows, removals) and the workers' notification handler (read-only
// and no-permission outcomes). The readers are the interface for a reader
// outside the engine.
//
// FileStatusDB keeps no connection: every operation opens its own on the
// remembered path, sets the pragmas (WAL, synchronous OFF), waits up to
// 300000 ms for a lock, works and closes. All operations are static and
// thread-safe; initialize and destroy are meant for the command thread
// while no task runs.
//
// Paths are stored as the writer gives them ("/" separators on this
// platform) and matched exactly, bytewise; a subtree is the path followed
// by "/" and anything.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/ustring/ustring.h"

// Values of the syncStatus column.
enum FileStatusType {
  FSTAT_UNKNOWN = 0,
  FSTAT_SYNCED = 1,
  FSTAT_SYNCING = 2,
  FSTAT_UNSUPPORT = 3,
  FSTAT_READ_ONLY = 4,
  FSTAT_NO_PERM = 5,
  FSTAT_NUM_OF_TYPE = 6,
};

// Values of the fileType column.
enum FileStatusFileType { SFT_FILE1 = 0, SFT_DIR1 = 1 };

// One row of fstatinfo. A new or cleared record is 0, 0, "".
struct FileStatusInfo {
  int32_t fileType = 0;    // SFT_FILE1 or SFT_DIR1
  int32_t syncStatus = 0;  // a FileStatusType value
  ustring path;            // full local path; empty in a cleared record

  void clear() {
    fileType = 0;
    syncStatus = 0;
    path = ustring();
  }
};

class FileStatusDB {
 public:
  // Performs initialize(path); its result is dropped (call initialize to
  // see it). The destructor does nothing.
  explicit FileStatusDB(const ustring& path);
  ~FileStatusDB() = default;

  // Remembers `path` (also when a later step fails) and creates the table
  // and its index when missing. Returns 0, or -1 for an empty path, a file
  // that cannot be opened or a failed statement.
  [[nodiscard]] static int initialize(const ustring& path);
  // Forgets the path: later operations reach no file.
  static void destroy();

  // Writers. Each returns SQLite's result of opening the file (0 when it
  // opened); a failed statement is logged and does not change the result.
  // Inserts or replaces the row of info.path (the row gets a new id).
  static int setFileSyncStat(const FileStatusInfo& info);
  // Writes every record in one transaction: when any fails, none stays.
  static int dumpFileSyncStat(const std::vector<FileStatusInfo>& infos);
  // Removes the row of exactly `path`.
  static int rmFileStatByPath(const ustring& path);
  // Removes the row of info.path and every row below it ("path/...").
  static int rmFileSyncStat(const FileStatusInfo& info);

  // Empties the table. Returns 0, or -1 when the file cannot be opened or
  // a statement fails.
  [[nodiscard]] static int removeAllEntry();
  // Turns every syncing row into synced. Returns 0 or -1 as removeAllEntry.
  [[nodiscard]] static int updateAllSyncingEntry();

  // Readers.
  // Fills *info with the row of exactly `path`. Returns 1 when found, 0
  // when none (*info cleared), -1 on failure (empty path, null info, file
  // or query failure).
  [[nodiscard]] static int getFileSyncStat(const ustring& path, FileStatusInfo* info);
  // Rows of the direct children of `dirpath`, after `start` rows, at most
  // `limit`. Returns a new array owned by the caller (delete[]) and sets
  // *count; null with *count 0 when there is none or on failure; an empty
  // `dirpath` returns null and leaves *count untouched.
  [[nodiscard]] static FileStatusInfo* getFileSyncStats(const ustring& dirpath, int start, int limit,
                                                        int* count);
  // True when any row is syncing.
  [[nodiscard]] static bool isAnyFileSyncing();
  // True when a row below `dirpath` ("dirpath/...") is syncing.
  [[nodiscard]] static bool isAnySubFileDirSyncing(const ustring& dirpath);
};

// `text` with each "?", "[" and "*" put in brackets, so that a GLOB
// pattern matches it literally.
std::string EscapeGlobString(const std::string& text);
