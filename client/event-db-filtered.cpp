// The filtered-item tables: local_filter_table and server_filter_table.
#include <sqlite3.h>

#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "client/sqlite-transaction.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

using namespace event_db_internal;

namespace {

constexpr int kPageRows = 200;

constexpr const char kRecordColumns[] =
    "isExist, filterType, syncID, maxSyncID, path, name, fileType, fileSize, fileCheckSum, fileModTime, macHash, "
    "inode, execBit, unixUid, unixGid, unixMode, aclAttribute, aclHash, sharePrivDisabled, sharePrivDenyList, "
    "sharePrivRoList, sharePrivRwList, sharePrivHash";

std::string KindClause(FilteredEvent::FilterType kind) {
  if (kind == FilteredEvent::FILTERED_ALL) return std::string();
  return " AND filterType = " + std::to_string(static_cast<int>(kind)) + " ";
}

SqlArgs RecordValues(const FilteredEvent& r) {
  return SqlArgs{r.is_exist ? 1 : 0,
                 static_cast<int>(r.filter_type),
                 r.sync_id,
                 r.max_sync_id,
                 r.path,
                 r.name,
                 static_cast<int>(r.file_type),
                 r.file_size,
                 r.file_hash,
                 r.m_time,
                 r.mac_hash,
                 r.inode,
                 r.exec_bit,
                 r.unix_uid,
                 r.unix_gid,
                 r.unix_mode,
                 r.acl_attribute,
                 r.acl_hash,
                 r.share_priv_disabled,
                 r.share_priv_deny_list,
                 r.share_priv_ro_list,
                 r.share_priv_rw_list,
                 r.share_priv_hash};
}

}  // namespace

bool FileEventDB::IsValidFilterType(int code) {
  // The key index is the low 8 bits of the code's magnitude, whatever
  // section and marker bits it carries.
  const unsigned index = (0u - static_cast<unsigned>(code)) & 0xffu;
  switch (index) {
    case 3:   // PREFIX
    case 4:   // SUFFIX
    case 5:   // NAME
    case 6:   // EXT
    case 7:   // GLOB
    case 8:   // PATH
    case 11:  // FILE_SIZE
      return true;
    default:
      return false;
  }
}

std::list<std::string> FileEventDB::GetConditions(const ustring& path, int flags) {
  const std::string text = path.str();
  const std::string quoted = EscapeString(text);
  const std::string prefix = text == "/" ? std::string() : text;
  std::list<std::string> conditions;
  if ((flags & FILTER_FLAG_INCLUDE_CHILD) == 0) {
    std::string c = "path = '" + quoted + "'";
    if ((flags & FILTER_FLAG_CASELESS) != 0) c += " COLLATE NOCASE";
    conditions.push_back(c);
  } else if ((flags & FILTER_FLAG_CASELESS) == 0) {
    conditions.push_back("(path = '" + quoted + "' OR path GLOB '" + EscapeString(EscapeGlobString(prefix)) + "/*')");
  } else {
    conditions.push_back("(path = '" + quoted + "' COLLATE NOCASE OR path LIKE '" +
                         EscapeString(EscapeLikeString(prefix)) + "/%%' ESCAPE '\\')");
  }
  if ((flags & FILTER_FLAG_REMOVED_ONLY) != 0) conditions.push_back("isExist = 0");
  return conditions;
}

void FileEventDB::AppendConditions(std::stringstream& stream, const std::list<std::string>& conditions) {
  for (const std::string& condition : conditions) stream << " AND (" << condition << ") ";
}

std::string FileEventDB::GetExpandFilteredEventSQL(bool is_server) {
  const std::string table = GetTableName(is_server);
  return "INSERT INTO " + table + " (" + kRecordColumns +
         ") SELECT isExist, ?1, syncID, maxSyncID, path, base_name(path), fileType, fileSize, fileCheckSum, "
         "fileModTime, macHash, 0, serverExecBit as execBit, serverUnixUid AS unixUid, serverUnixGid AS unixGid, "
         "serverUnixMode AS unixMode, serverAclAttribute AS aclAttribute, serverAclHash AS aclHash, "
         "serverSharePrivDisabled AS sharePrivDisabled, serverSharePrivDenyList AS sharePrivDenyList, "
         "serverSharePrivRoList AS sharePrivRoList, serverSharePrivRwList AS sharePrivRwList, "
         "serverSharePrivHash AS sharePrivHash from event_table WHERE path NOT IN (SELECT path FROM " +
         table + " WHERE path >= ?2 AND path < ?3) AND path >= ?2 AND path < ?3;";
}

std::string FileEventDB::GetInsertFilteredEventSQL(bool is_server) {
  std::string values;
  for (int i = 1; i <= 23; ++i) values += (i > 1 ? ", ?" : "?") + std::to_string(i);
  return "INSERT OR REPLACE INTO " + GetTableName(is_server) + " (" + kRecordColumns + ") VALUES (" + values + ");";
}

int FileEventDB::setFilteredEvent(const FilteredEvent& record) {
  const std::string path = record.path.str();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "setFilteredEvent, event = (%d, %d, %s, %s)\n", record.is_server ? 1 : 0,
                 static_cast<int>(record.filter_type), path.c_str(), record.name.c_str_utf8());
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
  int rc = SQLITE_OK;
  if (record.is_server) {
    // Everything recorded below a filtered server folder becomes a server
    // record of the same kind.
    Logger::LogMsg(Logger::L_DEBUG, kLog, "expanding filtered path '%s'\n", path.c_str());
    const std::string folder = path == "/" ? std::string() : path;
    rc = Exec(*statements_, GetExpandFilteredEventSQL(true),
              {static_cast<int>(record.filter_type), folder + "/", SubtreeEnd(folder)});
  }
  if (rc == SQLITE_OK) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "insert filtered event (%d, %d, %s)\n", record.is_server ? 1 : 0,
                   static_cast<int>(record.filter_type), path.c_str());
    rc = Exec(*statements_, GetInsertFilteredEventSQL(record.is_server), RecordValues(record));
  }
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "setFilteredEvent: Failed to set filtered entry '%s': [%d]\n", path.c_str(),
                   rc);
    return rc;
  }
  if (record.is_server && record.is_exist) {
    // Raise the folders between the item and the root; the root row is not
    // touched.
    std::string cur = path;
    for (;;) {
      const size_t slash = cur.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      cur = cur.substr(0, slash);
      rc = Exec(*statements_, "UPDATE event_table SET maxSyncID = ?1 WHERE path = ?2 AND maxSyncID < ?1;",
                {record.sync_id, cur});
      if (rc != SQLITE_OK) {
        Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec(%s) failed. Error code: %d [%s].\n", cur.c_str(), rc,
                       Message(m_db, rc));
        return rc;
      }
    }
  }
  return rc;
  });
}

void FileEventDB::getFilteredEventSingleRecord(sqlite3_stmt* s, bool is_server, FilteredEvent& r) {
  r.is_server = is_server;
  r.is_exist = sqlite3_column_int(s, 0) != 0;
  r.filter_type = static_cast<FilteredEvent::FilterType>(sqlite3_column_int(s, 1));
  r.sync_id = static_cast<uint64_t>(sqlite3_column_int64(s, 2));
  r.max_sync_id = static_cast<uint64_t>(sqlite3_column_int64(s, 3));
  r.path = ColumnText(s, 4);
  r.name = ColumnText(s, 5);
  const int type = sqlite3_column_int(s, 6);
  r.file_type = type >= FilteredEvent::FT_REGULAR_FILE && type <= FilteredEvent::FT_SYMBOLIC_LINK
                    ? static_cast<FilteredEvent::FileType>(type)
                    : FilteredEvent::FT_UNKNOWN;
  r.file_size = static_cast<uint64_t>(sqlite3_column_int64(s, 7));
  r.file_hash = ColumnText(s, 8);
  r.m_time = static_cast<uint32_t>(sqlite3_column_int64(s, 9));
  r.mac_hash = ColumnText(s, 10);
  r.inode = static_cast<uint64_t>(static_cast<int64_t>(sqlite3_column_int(s, 11)));
  r.exec_bit = static_cast<uint32_t>(sqlite3_column_int(s, 12));
  r.unix_uid = static_cast<uint32_t>(sqlite3_column_int(s, 13));
  r.unix_gid = static_cast<uint32_t>(sqlite3_column_int(s, 14));
  r.unix_mode = static_cast<uint32_t>(sqlite3_column_int(s, 15));
  r.acl_attribute = ColumnText(s, 16);
  r.acl_hash = ColumnText(s, 17);
  r.share_priv_disabled = static_cast<uint32_t>(sqlite3_column_int(s, 18));
  r.share_priv_deny_list = ColumnText(s, 19);
  r.share_priv_ro_list = ColumnText(s, 20);
  r.share_priv_rw_list = ColumnText(s, 21);
  r.share_priv_hash = ColumnText(s, 22);
}

int FileEventDB::getFilteredEventImpl(bool is_server, FilteredEvent::FilterType kind,
                                      const std::list<std::string>& conditions, std::vector<FilteredEvent>& events,
                                      const ustring& after_path, int limit, ustring* last_path, int* rows) {
  *rows = 0;
  std::stringstream sql;
  sql << "SELECT " << kRecordColumns << " FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  // Pages follow the path order and resume after the last path read, so a
  // change between two pages neither skips nor repeats a record.
  SqlArgs args;
  if (!after_path.empty()) {
    sql << " AND path > :after ";
    args.emplace_back(after_path);
  }
  sql << " ORDER BY path";
  if (limit > 0) sql << " LIMIT " << limit;
  sql << ";";
  const std::string text = sql.str();

  cat::LockGuard lock(mutex);
  if (m_db == nullptr) return -1;
  Logger::LogMsg(Logger::L_DEBUG, kLog, "getFilteredEvent: SQL = %s\n", text.c_str());
  Statement statement;
  int rc = Prepare(*statements_, text, args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "getFilteredEvent failed : %s (%d).\n", Message(m_db, rc), rc);
    return -1;
  }
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    FilteredEvent record;
    getFilteredEventSingleRecord(statement.get(), is_server, record);
    *last_path = record.path;
    events.push_back(std::move(record));
    ++*rows;
  }
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", Message(m_db, rc), rc);
    return -1;
  }
  return 0;
}

int FileEventDB::getFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                  const std::list<std::string>& conditions, std::vector<FilteredEvent>& events) {
  ustring after;
  for (;;) {
    int rows = 0;
    ustring last;
    if (getFilteredEventImpl(is_server, kind, conditions, events, after, kPageRows, &last, &rows) != 0) return -1;
    if (rows < kPageRows) return 0;
    after = last;
  }
}

int FileEventDB::getFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path, int flags,
                                  std::vector<FilteredEvent>& events) {
  return getFilteredEvent(is_server, kind, GetConditions(path, flags), events);
}

int FileEventDB::getServerFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags,
                                        std::vector<FilteredEvent>& events) {
  return getFilteredEvent(true, kind, path, flags, events);
}

int FileEventDB::getServerFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                        std::vector<FilteredEvent>& events) {
  return getFilteredEvent(true, kind, conditions, events);
}

int FileEventDB::getLocalFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags,
                                       std::vector<FilteredEvent>& events) {
  return getFilteredEvent(false, kind, path, flags, events);
}

int FileEventDB::getLocalFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                       std::vector<FilteredEvent>& events) {
  return getFilteredEvent(false, kind, conditions, events);
}

int FileEventDB::countFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                    const std::list<std::string>& conditions, int& count) {
  std::stringstream sql;
  sql << "SELECT COUNT(*) FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  sql << ";";
  const std::string text = sql.str();
  cat::LockGuard lock(mutex);
  if (m_db == nullptr) return -1;
  Logger::LogMsg(Logger::L_DEBUG, kLog, "Count filtered event SQL = %s\n", text.c_str());
  Statement statement;
  int rc = Prepare(*statements_, text, {}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Count filtered event  failed : %s (%d).\n", Message(m_db, rc), rc);
    return -1;
  }
  rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) {
    count = sqlite3_column_int(statement.get(), 0);
    return 0;
  }
  if (rc == SQLITE_DONE) {
    count = 0;
    return 0;
  }
  Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", Message(m_db, rc), rc);
  return -1;
}

int FileEventDB::countServerFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                          int& count) {
  return countFilteredEvent(true, kind, conditions, count);
}

int FileEventDB::countLocalFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                         int& count) {
  return countFilteredEvent(false, kind, conditions, count);
}

int FileEventDB::removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                     const std::list<std::string>& conditions) {
  std::stringstream sql;
  sql << "DELETE FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  sql << ";";
  const std::string text = sql.str();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "removeFilteredEvent: sql = %s\n", text.c_str());
  cat::LockGuard lock(mutex);
  if (m_db == nullptr) return -1;
  const int rc = Exec(*statements_, text, {});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "rmFilteredEvent: sqlite3_exec failed: %d [%s]\n", rc, Message(m_db, rc));
    return -1;
  }
  return 0;
}

int FileEventDB::removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path,
                                     int flags) {
  return removeFilteredEvent(is_server, kind, GetConditions(path, flags));
}

int FileEventDB::rmServerFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags) {
  return removeFilteredEvent(true, kind, path, flags);
}

int FileEventDB::rmLocalFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags) {
  return removeFilteredEvent(false, kind, path, flags);
}

int FileEventDB::expandLocalFilteredEvent(const ustring& path) {
  const std::string folder = path.str();
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "expandLocalFilteredEvent, SQL = '%s'\n", folder.c_str());
  const SqlArgs range{folder + "/", SubtreeEnd(folder)};
  int rc = Exec(*statements_, "UPDATE local_filter_table SET isExist = 0 WHERE path >= ?1 AND path < ?2;", range);
  if (rc == SQLITE_OK)
    rc = Exec(*statements_, GetExpandFilteredEventSQL(false),
              {static_cast<int>(FilteredEvent::FILTERED_ACL), range[0], range[1]});
  if (rc != SQLITE_OK) Logger::LogMsg(Logger::L_ERR, kLog, "expandLocalFilteredEvent: sqlite3_exec: [%d]\n", rc);
  return rc;
  });
}

bool FileEventDB::HasParentServerFiltered(FilteredEvent::FilterType kind, const ustring& path) {
  // The path itself and each ancestor by whole components: a record /a
  // covers /a and /a/b, never /ab.
  std::vector<std::string> candidates{path.str()};
  for (const std::string& ancestor : Ancestors(path.str())) candidates.push_back(ancestor);
  cat::LockGuard lock(mutex);
  for (const std::string& candidate : candidates) {
    const int rc = QueryOneLocked("SELECT 1 FROM server_filter_table WHERE filterType = ?1 AND path = ?2 LIMIT 1;",
                                  {static_cast<int>(kind), candidate}, [](sqlite3_stmt*) {},
                                  "HasParentServerFiltered");
    if (rc != 0) return rc == 1;
  }
  return false;
}
