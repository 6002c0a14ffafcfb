#include "client/core/filter-db.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "filter/filter-db-schema.h"
#include "lib/log.h"
#include "lib/platform/owner-only.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kComponent = "filter_db_debug";
constexpr int kBusyTimeoutMs = 300000;

// The whole schema, run as one statement list. Every statement is IF NOT
// EXISTS or OR IGNORE, so a file that the window program (or an earlier
// run) created comes out unchanged.
const std::string& Schema() {
  static const std::string text = std::string(kFilterDbJournalPragmas) + "BEGIN;" +
                                  FilterDbSchemaStatements(kFilterDbEngineVersion) + "COMMIT;";
  return text;
}

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

void BindText(sqlite3_stmt* stmt, int index, const ustring& text) {
  sqlite3_bind_text(stmt, index, text.c_str_utf8(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

FilterInfo RowEntry(sqlite3_stmt* stmt) {
  FilterInfo entry;
  entry.sync_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1));
  const unsigned char* text = sqlite3_column_text(stmt, 2);
  entry.filter_desc = ustring(std::string(reinterpret_cast<const char*>(text != nullptr ? text : (const unsigned char*)""),
                                          static_cast<size_t>(sqlite3_column_bytes(stmt, 2))));
  return entry;
}

}  // namespace

FilterDB& FilterDB::getInstance() {
  static FilterDB instance;
  return instance;
}

FilterDB::FilterDB() { LK_LOG(Logger::L_DEBUG, kComponent, "FilterDB constructed\n"); }

FilterDB::~FilterDB() {
  if (m_db != nullptr) sqlite3_close_v2(m_db);
  LK_LOG(Logger::L_DEBUG, kComponent, "FilterDB deconstructed\n");
}

int FilterDB::initialize(const ustring& path) {
  if (m_db != nullptr) {
    LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been initialized (no-op)\n");
    return 0;
  }
  // It names the user's files: the owner's alone, journals included.
  (void)platform::PrepareOwnerOnlyDatabase(path.str());
  sqlite3* db = nullptr;
  int rc = sqlite3_open(path.c_str_utf8(), &db);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: Failed to open database at '%s'. [%d] %s\n", path.c_str_utf8(),
           rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return -1;
  }
  // Set before the schema runs: the window program may be writing the file
  // at this moment.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  rc = sqlite3_exec(db, Schema().c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: Failed to initialize database at '%s'. [%d] %s\n",
           path.c_str_utf8(), rc, sqlite3_errmsg(db));
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB init fail %s\n", sqlite3_errmsg(db));
    sqlite3_close_v2(db);  // rolls back a schema transaction left open
    return -1;
  }
  m_db = db;
  m_filter_db_path = path;
  LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been initialized with location '%s'\n", path.c_str_utf8());
  return 0;
}

void FilterDB::destroy() {
  if (m_db == nullptr) {
    LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been deinitialzed (no-op)\n");
    return;
  }
  sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_filter_db_path = ustring();
  LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been deinitialzed\n");
}

int FilterDB::setFilterInfo(const char* table, uint64_t sess_id, int filter_type, const FilterInfo& entry) {
  // The table name cannot be bound; only the two task tables are accepted.
  if (table == nullptr || (std::strcmp(table, "filter_table") != 0 && std::strcmp(table, "white_list_table") != 0)) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB setFilter fail: %d.\n", SQLITE_MISUSE);
    return -1;
  }
  const std::string sql = std::string("INSERT INTO ") + table +
                          "  (sess_id, sync_id, filter_type, filter_desc) VALUES (?1, ?2, ?3, ?4)";
  LK_LOG(Logger::L_DEBUG, kComponent, "setFilter sql : %s\n", sql.c_str());
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(m_db, sql.c_str(), -1, &raw, nullptr);
  Stmt stmt(raw);
  if (rc == SQLITE_OK) {
    sqlite3_bind_int64(raw, 1, static_cast<sqlite3_int64>(sess_id));
    sqlite3_bind_int64(raw, 2, static_cast<sqlite3_int64>(entry.sync_id));
    sqlite3_bind_int(raw, 3, filter_type);
    BindText(raw, 4, entry.filter_desc);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return 0;
  }
  LK_LOG(Logger::L_ERR, kComponent, "FilterDB setFilter fail: %d.\n", sqlite3_errcode(m_db));
  return -1;
}

int FilterDB::WriteRecordLocked(uint64_t sess_id, const SelectiveSyncInfo& info) {
  struct Part {
    const std::set<FilterInfo>* set;
    const char* table;
    int type;
  };
  const Part parts[] = {
      {&info.black_path, "filter_table", FILTER_TYPE_PATH},
      {&info.black_name, "filter_table", FILTER_TYPE_NAME},
      {&info.black_prefix, "filter_table", FILTER_TYPE_PREFIX},
      {&info.black_suffix, "filter_table", FILTER_TYPE_SUFFIX},
      {&info.black_glob, "filter_table", FILTER_TYPE_GLOB},
      {&info.black_common_prefix, "filter_table", FILTER_TYPE_COMMON_PREFIX},
      {&info.white_ext, "white_list_table", FILTER_TYPE_EXT},
  };
  for (const Part& part : parts) {
    for (const FilterInfo& entry : *part.set) {
      if (setFilterInfo(part.table, sess_id, part.type, entry) != 0) return -1;
    }
  }
  return setFilterInfo("filter_table", sess_id, FILTER_TYPE_FILE_SIZE, info.black_size);
}

int FilterDB::DeleteRecordLocked(uint64_t sess_id) {
  for (const char* sql : {"DELETE FROM filter_table WHERE sess_id = ?1;",
                          "DELETE FROM white_list_table WHERE sess_id = ?1;"}) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
    Stmt stmt(raw);
    if (rc == SQLITE_OK) {
      sqlite3_bind_int64(raw, 1, static_cast<sqlite3_int64>(sess_id));
      rc = sqlite3_step(raw);
    }
    if (rc != SQLITE_DONE) {
      LK_LOG(Logger::L_ERR, kComponent, "FiltetDB::removeSelectiveSyncInfo(%d): sess_id = %llu\n",
             sqlite3_errcode(m_db), static_cast<unsigned long long>(sess_id));
      return -1;
    }
  }
  return 0;
}

template <typename Work>
int FilterDB::InTransactionLocked(const char* what, Work work) {
  if (m_db == nullptr) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s on a closed database\n", what);
    return -1;
  }
  if (sqlite3_exec(m_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s: BEGIN failed: %s (%d)\n", what, sqlite3_errmsg(m_db),
           sqlite3_errcode(m_db));
    return -1;
  }
  if (work() == 0 && sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK) return 0;
  LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s failed, rolled back: %s (%d)\n", what, sqlite3_errmsg(m_db),
         sqlite3_errcode(m_db));
  if (sqlite3_get_autocommit(m_db) == 0) (void)sqlite3_exec(m_db, "ROLLBACK;", nullptr, nullptr, nullptr);
  return -1;
}

int FilterDB::setSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info) {
  cat::LockGuard lock(m_db_mutex);
  return InTransactionLocked("setSelectiveSyncInfo", [&] { return WriteRecordLocked(sess_id, info); });
}

int FilterDB::removeSelectiveSyncInfo(uint64_t sess_id) {
  cat::LockGuard lock(m_db_mutex);
  LK_LOG(Logger::L_DEBUG, kComponent, "removeSelectiveSyncInfo: sess_id = %llu\n",
         static_cast<unsigned long long>(sess_id));
  return InTransactionLocked("removeSelectiveSyncInfo", [&] { return DeleteRecordLocked(sess_id); });
}

int FilterDB::replaceSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info) {
  cat::LockGuard lock(m_db_mutex);
  return InTransactionLocked("replaceSelectiveSyncInfo", [&] {
    return DeleteRecordLocked(sess_id) == 0 ? WriteRecordLocked(sess_id, info) : -1;
  });
}

int FilterDB::setConfigItem(const ustring& key, const ustring& value) {
  cat::LockGuard lock(m_db_mutex);
  sqlite3_stmt* raw = nullptr;
  int rc = m_db == nullptr ? SQLITE_MISUSE
                           : sqlite3_prepare_v2(m_db, "INSERT OR REPLACE INTO config_table  (key, value) VALUES(?1, ?2);",
                                                -1, &raw, nullptr);
  Stmt stmt(raw);
  if (rc == SQLITE_OK) {
    BindText(raw, 1, key);
    BindText(raw, 2, value);
    rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return 0;
  }
  LK_LOG(Logger::L_ERR, kComponent, "setConfigItem fail: %s (%d).\n",
         m_db != nullptr ? sqlite3_errmsg(m_db) : "closed", rc);
  return -1;
}

int FilterDB::getSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  cat::LockGuard lock(m_db_mutex);
  if (ConvertFilterDBToSelectiveSyncInfo(sess_id, info) != 0) return -1;
  return ConvertWhiteFilterDBToSelectiveSyncInfo(sess_id, info);
}

namespace {

// Steps through the rows of `sql` (task id bound to ?1), handing each
// row's type and entry to `place`. Returns 0 or -1 (rows placed so far stay).
template <typename Place>
int ReadTaskRows(sqlite3* db, const char* sql, const char* name, uint64_t sess_id, Place place) {
  LK_LOG(Logger::L_DEBUG, kComponent, "%s sql : %s\n", name, sql);
  sqlite3_stmt* raw = nullptr;
  if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "%s failed1 : %s (%d).\n", name, db != nullptr ? sqlite3_errmsg(db) : "closed",
           db != nullptr ? sqlite3_errcode(db) : 0);
    sqlite3_finalize(raw);
    return -1;
  }
  Stmt stmt(raw);
  sqlite3_bind_int64(raw, 1, static_cast<sqlite3_int64>(sess_id));
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) place(sqlite3_column_int(raw, 0), RowEntry(raw));
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_step: %s (%d)\n", sqlite3_errmsg(db), rc);
    return -1;
  }
  return 0;
}

}  // namespace

int FilterDB::ConvertFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  if (info == nullptr) return -1;
  return ReadTaskRows(m_db, "SELECT filter_type, sync_id, filter_desc FROM filter_table WHERE sess_id = ?1; ",
                      "ConvertFilterDBToSelectiveSyncInfo", sess_id, [info](int type, FilterInfo entry) {
                        switch (type) {
                          case FILTER_TYPE_FILE_SIZE: info->black_size = entry; break;
                          case FILTER_TYPE_NAME: info->black_name.insert(entry); break;
                          case FILTER_TYPE_PATH: info->black_path.insert(entry); break;
                          case FILTER_TYPE_COMMON_PREFIX: info->black_common_prefix.insert(entry); break;
                          case FILTER_TYPE_GLOB: info->black_glob.insert(entry); break;
                          case FILTER_TYPE_SUFFIX: info->black_suffix.insert(entry); break;
                          case FILTER_TYPE_PREFIX: info->black_prefix.insert(entry); break;
                          case FILTER_TYPE_EXT:
                            // An extension row kept in filter_table blacks out the suffix.
                            entry.filter_desc = ustring(std::string(".") + entry.filter_desc.c_str_utf8());
                            info->black_suffix.insert(entry);
                            break;
                          default: LK_LOG(Logger::L_ERR, kComponent, "Unknow filter_type: %d\n", type); break;
                        }
                      });
}

int FilterDB::ConvertWhiteFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  if (info == nullptr) return -1;
  return ReadTaskRows(m_db, "SELECT filter_type, sync_id, filter_desc FROM white_list_table WHERE sess_id = ?1;",
                      "ConvertWhiteFilterDBToSelectiveSyncInfo", sess_id, [info](int type, FilterInfo entry) {
                        if (type == FILTER_TYPE_EXT) {
                          info->white_ext.insert(entry);
                        } else {
                          LK_LOG(Logger::L_ERR, kComponent, "Unknow filter_type: %d\n", type);
                        }
                      });
}
