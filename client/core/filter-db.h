// The engine's filter database ("filter.sqlite" under the data root's db
// folder): per task, the selective-sync sets last applied, so that a
// filter reload learns what changed. The window program opens the same
// file, creating the same tables when missing (its version row stays when
// it came first) and deleting a removed task's rows.
//
// One instance per process (getInstance); one connection. initialize and
// destroy run on the command thread while no task runs and take no lock;
// the task-row operations take m_db_mutex for their whole run (syncer
// background threads). setFilterInfo and the two conversions expect the
// caller to hold it. Every failure is logged and returned as
// FILTER_DB_ERR_FAILED.
#pragma once

#include <cstdint>

#include "client/core/selective-sync-info.h"
#include "lib/sqlite-connection.h"
#include "lib/sqlite-statement-cache.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

enum FilterType {
  FILTER_TYPE_PREFIX = -1,
  FILTER_TYPE_SUFFIX = -2,
  FILTER_TYPE_GLOB = -3,
  FILTER_TYPE_COMMON_PREFIX = -4,
  FILTER_TYPE_EXT = -12,
  FILTER_TYPE_PATH = -13,
  FILTER_TYPE_NAME = -14,
  FILTER_TYPE_FILE_SIZE = -15,
};

// This database's code space. 0 is success. The value never changes:
// callers compare against 0 and log or return it.
enum FilterDbError : int {
  FILTER_DB_ERR_FAILED = -1,  // SQLite refused, the database is closed or the argument is refused
};

class FilterDB {
 public:
  static FilterDB& getInstance();

  FilterDB(const FilterDB&) = delete;
  FilterDB& operator=(const FilterDB&) = delete;

  // Opens `path` and creates the tables, indexes and version row when
  // missing (a file made first by the window program is left unchanged).
  // Already open: no-op, 0. Returns 0 or FILTER_DB_ERR_FAILED (nothing stays open).
  [[nodiscard]] int initialize(const ustring& path);
  // Closes the connection when open.
  void destroy();

  // Adds the stored sets of `sess_id` to *info (pass an empty record).
  // Returns 0 or FILTER_DB_ERR_FAILED (entries read so far stay in *info).
  [[nodiscard]] int getSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info);
  // Writes every entry of `info` for `sess_id` in one transaction; rows
  // already present are skipped. Returns 0, or FILTER_DB_ERR_FAILED with nothing written.
  [[nodiscard]] int setSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info);
  // Deletes the task's filter_table and white_list_table rows in one
  // transaction. Returns 0, or FILTER_DB_ERR_FAILED with the rows kept.
  [[nodiscard]] int removeSelectiveSyncInfo(uint64_t sess_id);
  // Replaces the task's stored record by `info` (remove, then write) in one
  // transaction. Returns 0, or FILTER_DB_ERR_FAILED with the old record kept whole.
  [[nodiscard]] int replaceSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info);
  // Inserts or replaces one config_table row. Returns 0 or FILTER_DB_ERR_FAILED.
  [[nodiscard]] int setConfigItem(const ustring& key, const ustring& value);

  // Caller holds m_db_mutex. `table` is "filter_table" or
  // "white_list_table" (anything else is refused with FILTER_DB_ERR_FAILED).
  [[nodiscard]] int setFilterInfo(const char* table, uint64_t sess_id, int filter_type, const FilterInfo& entry);
  [[nodiscard]] int ConvertFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info);
  [[nodiscard]] int ConvertWhiteFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info);

 private:
  FilterDB();
  ~FilterDB();

  // Writes every entry of `info`, inside the caller's transaction.
  [[nodiscard]] int WriteRecordLocked(uint64_t sess_id, const SelectiveSyncInfo& info);
  [[nodiscard]] int DeleteRecordLocked(uint64_t sess_id);
  // Runs `work` between BEGIN IMMEDIATE and COMMIT, rolling back when it or
  // the commit fails. Returns 0 or FILTER_DB_ERR_FAILED.
  template <typename Work>
  [[nodiscard]] int InTransactionLocked(const char* what, Work work);

  ustring m_filter_db_path;  // the open file, empty when closed
  cat::ThreadMutex m_db_mutex;
  SqliteConnection db_;              // open from initialize to destroy; used under m_db_mutex
  SqliteStatementCache statements_;  // of db_; used under m_db_mutex
};
