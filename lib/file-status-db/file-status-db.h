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
// FileStatusDB keeps one connection open from initialize to destroy (the
// pragmas WAL and synchronous OFF, a busy time-out of 300000 ms). Writes do
// not wait for the file: a writer queues its change and returns, and a
// writer thread of the module applies the queued changes in the order they
// were queued, as many as have gathered in one transaction (a batch
// gathers for up to 20 ms after its first change, less when it fills or a
// reader waits). So one path's
// rows follow the order of its writers, whichever threads they run on. A
// full queue (kMaxQueuedWrites) makes the writer wait for room: a change
// is never dropped. Readers and the maintenance operations first wait
// until every change queued before them is in the file (flush).
//
// All operations are static and thread-safe; initialize and destroy are
// meant for the command thread while no task runs.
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
  // Writes what is queued, closes the file and forgets the path: later
  // operations reach no file.
  static void destroy();
  // Returns once every change queued before the call is in the file (or
  // failed, logged).
  static void flush();

  // The row path of `task_path` (inside a task, "/" separators, the root
  // being "/") in the task whose local folder is `local_folder`: the folder
  // followed directly by the path, the root being the folder itself. Every
  // writer of a task's rows names them so.
  static ustring RowPath(const ustring& local_folder, const ustring& task_path);

  // The most changes the writer's queue holds before writers wait.
  static constexpr size_t kMaxQueuedWrites = 100000;

  // Writers. Each queues its change and returns 0, or SQLite's result of
  // opening the file when it could not be opened (nothing queued); a
  // failed statement is logged by the writer thread.
  // Inserts or replaces the row of info.path (the row gets a new id).
  [[nodiscard]] static int setFileSyncStat(const FileStatusInfo& info);
  // Writes every record in one transaction: when any fails, none stays.
  [[nodiscard]] static int dumpFileSyncStat(const std::vector<FileStatusInfo>& infos);
  // Removes the row of exactly `path`.
  [[nodiscard]] static int rmFileStatByPath(const ustring& path);
  // Removes the row of info.path and every row below it ("path/...").
  [[nodiscard]] static int rmFileSyncStat(const FileStatusInfo& info);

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
