// The filtered-item tables: local_filter_table and server_filter_table.
#include <sqlite3.h>

#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

using namespace event_db_internal;

namespace {

// Stores, pages through, counts and deletes the records of items held back by a filter, in one
// table for the server side and one for the local side. The public methods pick the table and turn
// a path with flags into conditions; shared methods then build the SQL, take the mutex and run it.
// One list of column names fixes the order for the SELECT, the INSERT and the bound values.
// Filtering a server folder, or expanding a local one, also copies the event_table rows below it
// into the filter table. Builders that only make SQL text need no lock.
constexpr int kPageRows = 200;

// FILTERED_ALL stands for no restriction and gives an empty text. The clause starts with AND, so
// it must follow an existing WHERE term; the callers write "WHERE 1" for that.
std::string KindClause(FilteredEvent::FilterType kind) {
  if (kind == FilteredEvent::FILTERED_ALL) return std::string();
  return " AND filterType = " + std::to_string(static_cast<int>(kind)) + " ";
}

// The columns of a record, in the order every statement of the tables
// names them.
constexpr const char* kRecordColumnNames[] = {
    "isExist",           "filterType",        "syncID",          "maxSyncID",       "path",          "name",
    "fileType",          "fileSize",          "fileCheckSum",    "fileModTime",     "macHash",       "inode",
    "execBit",           "unixUid",           "unixGid",         "unixMode",        "aclAttribute",  "aclHash",
    "sharePrivDisabled", "sharePrivDenyList", "sharePrivRoList", "sharePrivRwList", "sharePrivHash",
};

// "isExist, filterType, ...": the column list of the statements.
const std::string& RecordColumns() {
  // The text is built on the first call and then shared; the language makes this initialisation
  // run once even when several threads arrive together.
  static const std::string list = [] {
    std::string text;
    for (const char* name : kRecordColumnNames) text += (text.empty() ? "" : ", ") + std::string(name);
    return text;
  }();
  return list;
}

// The stored code is cast unchecked, so a kind outside the enum comes back with its number intact,
// unlike a file type.
FilteredEvent::FilterType FilterTypeOfCode(int code) { return static_cast<FilteredEvent::FilterType>(code); }

FilteredEvent::FileType RecordTypeOfCode(int code) {
  // The range test relies on the known file types having consecutive codes from FT_REGULAR_FILE to
  // FT_SYMBOLIC_LINK. A new type outside that span would be read as FT_UNKNOWN.
  return code >= FilteredEvent::FT_REGULAR_FILE && code <= FilteredEvent::FT_SYMBOLIC_LINK
             ? static_cast<FilteredEvent::FileType>(code)
             : FilteredEvent::FT_UNKNOWN;
}

// A record of either filter table, by column name (is_server is the
// table's, not a column).
const SqliteRecordLayout<FilteredEvent>& RecordLayout() {
  // Serves both reading rows and supplying the values of an INSERT. A new column has to be added
  // here, in kRecordColumnNames, in the parameter count of the INSERT and in the SELECT of the
  // expansion.
  static const SqliteRecordLayout<FilteredEvent> layout{
      SqliteColumn<&FilteredEvent::is_exist>("isExist"),
      SqliteEnumColumn<&FilteredEvent::filter_type, FilterTypeOfCode>("filterType"),
      SqliteColumn<&FilteredEvent::sync_id>("syncID"),
      SqliteColumn<&FilteredEvent::max_sync_id>("maxSyncID"),
      SqliteColumn<&FilteredEvent::path>("path"),
      SqliteColumn<&FilteredEvent::name>("name"),
      SqliteEnumColumn<&FilteredEvent::file_type, RecordTypeOfCode>("fileType"),
      SqliteColumn<&FilteredEvent::file_size>("fileSize"),
      SqliteColumn<&FilteredEvent::file_hash>("fileCheckSum"),
      SqliteColumn<&FilteredEvent::m_time>("fileModTime"),
      SqliteColumn<&FilteredEvent::mac_hash>("macHash"),
      SqliteColumn<&FilteredEvent::inode>("inode"),
      SqliteColumn<&FilteredEvent::exec_bit>("execBit"),
      SqliteColumn<&FilteredEvent::unix_uid>("unixUid"),
      SqliteColumn<&FilteredEvent::unix_gid>("unixGid"),
      SqliteColumn<&FilteredEvent::unix_mode>("unixMode"),
      SqliteColumn<&FilteredEvent::acl_attribute>("aclAttribute"),
      SqliteColumn<&FilteredEvent::acl_hash>("aclHash"),
      SqliteColumn<&FilteredEvent::share_priv_disabled>("sharePrivDisabled"),
      SqliteColumn<&FilteredEvent::share_priv_deny_list>("sharePrivDenyList"),
      SqliteColumn<&FilteredEvent::share_priv_ro_list>("sharePrivRoList"),
      SqliteColumn<&FilteredEvent::share_priv_rw_list>("sharePrivRwList"),
      SqliteColumn<&FilteredEvent::share_priv_hash>("sharePrivHash"),
  };
  return layout;
}

}  // namespace

// Valid codes are negative: -3 gives index 3 and passes, and so does -259, whose low 8 bits are
// also 3. The code 3 itself gives 253 and is refused, as is 0. Subtracting as unsigned keeps the
// lowest int from overflowing.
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
    // Wildcards are escaped first and the SQL quoting goes around the result, since SQLite undoes
    // the quoting first and only then reads the text as a pattern.
    conditions.push_back("(path = '" + quoted + "' OR path GLOB '" + EscapeString(EscapeGlobString(prefix)) + "/*')");
  } else {
    conditions.push_back("(path = '" + quoted + "' COLLATE NOCASE OR path LIKE '" +
                         EscapeString(EscapeLikeString(prefix)) + "/%%' ESCAPE '\\')");
  }
  if ((flags & FILTER_FLAG_REMOVED_ONLY) != 0) conditions.push_back("isExist = 0");
  return conditions;
}

namespace event_db_internal {

// Conditions and values belong together and must be passed on as a pair. The numbering starts at
// ?1, so these values have to come first in the argument list, with any further ones after them.
PathConditions PathConditionsOf(const ustring& path, int flags) {
  const std::string text = path.str();
  const std::string collate = (flags & FileEventDB::FILTER_FLAG_CASELESS) != 0 ? " COLLATE NOCASE" : "";
  PathConditions out;
  if ((flags & FileEventDB::FILTER_FLAG_INCLUDE_CHILD) == 0) {
    out.conditions.push_back("path = ?1" + collate);
    out.values = {text};
  } else if (text != "/") {
    // [folder + "/", folder + "0") holds exactly the paths below the
    // folder, in byte order and, folded, in NOCASE order alike ("/" and
    // "0" have no case).
    out.conditions.push_back("(path = ?1" + collate + " OR (path >= ?2" + collate + " AND path < ?3" + collate +
                             "))");
    // For /a the values are "/a", "/a/" and "/a0": /a/x falls inside the range, while /ab sorts
    // after "/a0" and stays out. The folder itself is matched by ?1, as the range begins behind
    // it.
    out.values = {text, text + "/", SubtreeEnd(text)};
  }
  // The test takes no parameter, so it does not shift the numbering. For the root with children it
  // is the only condition left.
  if ((flags & FileEventDB::FILTER_FLAG_REMOVED_ONLY) != 0) out.conditions.push_back("isExist = 0");
  return out;
}

}  // namespace event_db_internal

// The parentheses keep an OR inside one condition from reaching past it; without them "kind AND a
// OR b" would accept b for any kind.
void FileEventDB::AppendConditions(std::stringstream& stream, const std::list<std::string>& conditions) {
  for (const std::string& condition : conditions) stream << " AND (" << condition << ") ";
}

// Builds the copy of a subtree from event_table: ?1 is the kind, ?2 the inclusive start and ?3 the
// exclusive end. INSERT matches columns by position, so the SELECT must keep the order of
// RecordColumns(); the AS names do not help. Paths already in the filter table are skipped and
// keep their record and kind. base_name is not built into SQLite, so the connection must have it
// registered.
std::string FileEventDB::GetExpandFilteredEventSQL(bool is_server) {
  const std::string table = GetTableName(is_server);
  return "INSERT INTO " + table + " (" + RecordColumns() +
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
  // The count must equal the length of kRecordColumnNames, now 23; the text runs from "?1" to
  // "?23". A mismatch makes SQLite reject the statement.
  for (int i = 1; i <= 23; ++i) values += (i > 1 ? ", ?" : "?") + std::to_string(i);
  return "INSERT OR REPLACE INTO " + GetTableName(is_server) + " (" + RecordColumns() + ") VALUES (" + values + ");";
}

// Runs up to three steps under one lock: copy the subtree of a server item, write the item's own
// record, then raise the folders above it. The first error ends the work and its SQLite code is
// returned.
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
    // With the root as an empty folder the range is "/" up to "0", which holds each path that
    // starts with a slash. A plain file has no rows below it, so the expansion adds nothing.
    const std::string folder = path == "/" ? std::string() : path;
    rc = SqliteExec(*statements_, GetExpandFilteredEventSQL(true),
                    {static_cast<int>(record.filter_type), folder + "/", SubtreeEnd(folder)});
  }
  if (rc == SQLITE_OK) {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "insert filtered event (%d, %d, %s)\n", record.is_server ? 1 : 0,
                   static_cast<int>(record.filter_type), path.c_str());
    // Values() follows the same name list as the statement's columns, which keeps each parameter
    // on its column. A record that collides on a unique key is replaced, so setting an item again
    // updates it.
    rc = SqliteExec(*statements_, GetInsertFilteredEventSQL(record.is_server),
                    RecordLayout().Values(record, kRecordColumnNames));
  }
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "setFilteredEvent: Failed to set filtered entry '%s': [%d]\n", path.c_str(),
                   rc);
    return rc;
  }
  // Removed items and local records leave the folders' maxSyncID alone.
  if (record.is_server && record.is_exist) {
    // Raise the folders between the item and the root; the root row is not
    // touched.
    std::string cur = path;
    for (;;) {
      // For /a/b/c.txt this visits /a/b and then /a; the next slash is at position 0, which ends
      // the loop before the root.
      const size_t slash = cur.rfind('/');
      if (slash == std::string::npos || slash == 0) break;
      cur = cur.substr(0, slash);
      // The comparison lets the value only grow: with sync id 50 a folder at 40 is raised to 50,
      // while one at 60 stays. A folder without a row is passed over without an error.
      rc = SqliteExec(*statements_, "UPDATE event_table SET maxSyncID = ?1 WHERE path = ?2 AND maxSyncID < ?1;",
                      {record.sync_id, cur});
      if (rc != SQLITE_OK) {
        Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec(%s) failed. Error code: %d [%s].\n", cur.c_str(), rc,
                       SqliteMessage(db_.get(), rc));
        return rc;
      }
    }
  }
  return rc;
  });
}

// Reads one page and appends it to events. last_path is written only when a row is read, and rows
// tells the caller whether the page was full.
int FileEventDB::getFilteredEventImpl(bool is_server, FilteredEvent::FilterType kind,
                                      const std::list<std::string>& conditions, const SqliteValues& values,
                                      std::vector<FilteredEvent>& events, const ustring& after_path, int limit,
                                      ustring* last_path, int* rows) {
  *rows = 0;
  std::stringstream sql;
  sql << "SELECT " << RecordColumns() << " FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  // Pages follow the path order and resume after the last path read, so a
  // change between two pages neither skips nor repeats a record.
  SqliteValues args = values;
  if (!after_path.empty()) {
    // The resume path is numbered after the values already present: behind three path values it
    // becomes ?4, and with none it is ?1. Appending before the number is formed is what makes
    // size() the right index.
    args.emplace_back(after_path);
    sql << " AND path > ?" << args.size() << " ";
  }
  sql << " ORDER BY path";
  if (limit > 0) sql << " LIMIT " << limit;
  sql << ";";
  const std::string text = sql.str();

  cat::LockGuard lock(mutex);
  if (!db_.is_open()) return EVENT_DB_ERR_FAILED;
  Logger::LogMsg(Logger::L_DEBUG, kLog, "getFilteredEvent: SQL = %s\n", text.c_str());
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, text, args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "getFilteredEvent failed : %s (%d).\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  FilteredEvent blank;
  // The side is not a column, so it is preset in the blank record that the rows are read from;
  // otherwise the records would not tell which table they came from.
  blank.is_server = is_server;
  rc = RecordLayout().ReadRows(
      statement.get(),
      [&](FilteredEvent&& record) {
        *last_path = record.path;
        // The path had to be copied out before this move, which leaves the record's contents
        // unspecified.
        events.push_back(std::move(record));
        ++*rows;
      },
      blank);
  // SQLITE_DONE is the normal end, also for an empty page. On any other code the rows read so far
  // remain in events.
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

int FileEventDB::getFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                  const std::list<std::string>& conditions, std::vector<FilteredEvent>& events) {
  return getFilteredEvent(is_server, kind, conditions, {}, events);
}

// The mutex is taken per page, not for the whole listing, so other threads can work on the
// database in between. After a failure events still holds the pages read before it.
int FileEventDB::getFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                  const std::list<std::string>& conditions, const SqliteValues& values,
                                  std::vector<FilteredEvent>& events) {
  ustring after;
  for (;;) {
    int rows = 0;
    ustring last;
    if (getFilteredEventImpl(is_server, kind, conditions, values, events, after, kPageRows, &last, &rows) != 0) {
      return EVENT_DB_ERR_FAILED;
    }
    // A short page is the last one. With 450 records the pages hold 200, 200 and 50; with 400 a
    // third, empty page is needed to find the end.
    if (rows < kPageRows) return 0;
    after = last;
  }
}

int FileEventDB::getFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path, int flags,
                                  std::vector<FilteredEvent>& events) {
  const PathConditions match = PathConditionsOf(path, flags);
  return getFilteredEvent(is_server, kind, match.conditions, match.values, events);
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

// The conditions must carry their values in their text, as those of GetConditions do, because
// nothing is bound here. count is written only on success.
int FileEventDB::countFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                    const std::list<std::string>& conditions, int& count) {
  std::stringstream sql;
  sql << "SELECT COUNT(*) FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  sql << ";";
  const std::string text = sql.str();
  cat::LockGuard lock(mutex);
  if (!db_.is_open()) return EVENT_DB_ERR_FAILED;
  Logger::LogMsg(Logger::L_DEBUG, kLog, "Count filtered event SQL = %s\n", text.c_str());
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, text, {}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Count filtered event  failed : %s (%d).\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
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
  Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", SqliteMessage(db_.get(), rc), rc);
  return EVENT_DB_ERR_FAILED;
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
  return removeFilteredEvent(is_server, kind, conditions, {});
}

// With FILTERED_ALL and no conditions this empties the table. Deleting nothing counts as success,
// so 0 does not tell whether a record existed.
int FileEventDB::removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                     const std::list<std::string>& conditions, const SqliteValues& values) {
  std::stringstream sql;
  sql << "DELETE FROM " << GetTableName(is_server) << " WHERE 1 " << KindClause(kind);
  AppendConditions(sql, conditions);
  sql << ";";
  const std::string text = sql.str();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "removeFilteredEvent: sql = %s\n", text.c_str());
  cat::LockGuard lock(mutex);
  if (!db_.is_open()) return EVENT_DB_ERR_FAILED;
  const int rc = SqliteExec(*statements_, text, values);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "rmFilteredEvent: sqlite3_exec failed: %d [%s]\n", rc,
                   SqliteMessage(db_.get(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// For the root with children and no other flag there are no conditions, so each record of the kind
// goes, or the whole table with FILTERED_ALL.
int FileEventDB::removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path,
                                     int flags) {
  const PathConditions match = PathConditionsOf(path, flags);
  return removeFilteredEvent(is_server, kind, match.conditions, match.values);
}

int FileEventDB::rmServerFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags) {
  return removeFilteredEvent(true, kind, path, flags);
}

int FileEventDB::rmLocalFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags) {
  return removeFilteredEvent(false, kind, path, flags);
}

// Works on what lies below the folder; the folder's own record is neither marked nor added.
int FileEventDB::expandLocalFilteredEvent(const ustring& path) {
  const std::string folder = path.str();
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "expandLocalFilteredEvent, SQL = '%s'\n", folder.c_str());
  const SqliteValues range{folder + "/", SubtreeEnd(folder)};
  // Marking must come first. The rows added next take isExist from event_table, and this update
  // would overwrite it if it ran after them.
  int rc = SqliteExec(*statements_, "UPDATE local_filter_table SET isExist = 0 WHERE path >= ?1 AND path < ?2;", range);
  // Copied rows get the kind FILTERED_ACL, while paths that already had a local record keep the
  // kind they had.
  if (rc == SQLITE_OK)
    rc = SqliteExec(*statements_, GetExpandFilteredEventSQL(false),
                    {static_cast<int>(FilteredEvent::FILTERED_ACL), range[0], range[1]});
  if (rc != SQLITE_OK) Logger::LogMsg(Logger::L_ERR, kLog, "expandLocalFilteredEvent: sqlite3_exec: [%d]\n", rc);
  return rc;
  });
}

// The kind is compared as it is, so FILTERED_ALL does not act as a wildcard here, unlike in the
// listing and delete methods.
bool FileEventDB::HasParentServerFiltered(FilteredEvent::FilterType kind, const ustring& path) {
  // The path itself and each ancestor by whole components: a record /a
  // covers /a and /a/b, never /ab.
  std::vector<std::string> candidates{path.str()};
  // For /a/b/c the candidates are /a/b/c, /a/b, /a and "/", in that order, so the nearest record
  // ends the search.
  for (const std::string& ancestor : Ancestors(path.str())) candidates.push_back(ancestor);
  cat::LockGuard lock(mutex);
  for (const std::string& candidate : candidates) {
    const int rc = QueryOneLocked("SELECT 1 FROM server_filter_table WHERE filterType = ?1 AND path = ?2 LIMIT 1;",
                                  {static_cast<int>(kind), candidate}, [](sqlite3_stmt*) {},
                                  "HasParentServerFiltered");
    // Only 0, no such record, moves on to the next candidate. 1 means found; any other result ends
    // the search with false.
    if (rc != 0) return rc == 1;
  }
  return false;
}
