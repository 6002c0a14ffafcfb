// Listings of event_table, subtree removals and renames, lookups by hash.
//
// A folder's subtree is selected as the range [folder + "/", folder + "0")
// of `path` ("0" follows "/" in byte order), which SQLite serves from the
// path index and which compares bytes, so /Docs/x is not below /docs and
// "*", "?", "[", "%", "_" and "\" in names mean only themselves. Direct
// children are that range less the paths matching the escaped GLOB
// folder/*/* (GLOB is case-sensitive too).
#include <sqlite3.h>

#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

using namespace event_db_internal;

namespace {

// The bounds of the listing of `prefix`: the root "/" lists every path
// (for direct children: the root row and the first level).
struct Range {
  std::string low;    // ?1, inclusive
  std::string high;   // ?2, exclusive
  std::string deeper; // ?3: GLOB of the grandchildren
};

Range RangeOf(const std::string& prefix) {
  if (prefix == "/") return Range{"/", "0", "/*/*"};
  return Range{prefix + "/", SubtreeEnd(prefix), FileEventDB::EscapeGlobString(prefix) + "/*/*"};
}

// An entry the list refuses, or one of an unsupported type, is logged and left out; neither stops
// the listing or reaches the caller as an error.
void InsertIntoFlist(FileList* list, int type, const ustring& path, const FileList::Attribute& attr) {
  int rc = 0;
  switch (type) {
    case DBFileInfo::FT_DIRECTORY:
      Logger::LogMsg(Logger::L_DEBUG, kLog, "getFileList: AddDirectory '%s'\n", path.c_str_utf8());
      rc = list->AddDirectory(path, attr);
      break;
    case DBFileInfo::FT_REGULAR_FILE:
      Logger::LogMsg(Logger::L_DEBUG, kLog, "getFileList: AddFile (regular) '%s'\n", path.c_str_utf8());
      rc = list->AddFile(path, attr);
      break;
    case DBFileInfo::FT_SYMBOLIC_LINK:
      Logger::LogMsg(Logger::L_DEBUG, kLog, "getFileList: AddFile (symlink) '%s'\n", path.c_str_utf8());
      rc = list->AddSymbolicLink(path, attr);
      break;
    default:
      Logger::LogMsg(Logger::L_ERR, kLog, "getFileList: Unsupported file type. %d '%s'\n", type, path.c_str_utf8());
      return;
  }
  if (rc < 0) Logger::LogMsg(Logger::L_DEBUG, kLog, "getFileList: '%s' is not added\n", path.c_str_utf8());
}

// One row of a listing: what the file list takes of it.
struct ListedRow {
  // Kept as a plain number so that a code outside the enum arrives unchanged at InsertIntoFlist,
  // which logs it and skips the row.
  int file_type = DBFileInfo::FT_UNKNOWN;  // event_table's code, as stored
  uint32_t local_mtime = 0;
  uint64_t size = 0;
  ustring acl_hash;
  ustring path;
};

const SqliteRecordLayout<ListedRow>& ListingLayout() {
  static const SqliteRecordLayout<ListedRow> layout{
      SqliteColumn<&ListedRow::file_type>("fileType"),
      SqliteColumn<&ListedRow::local_mtime>("localFileModTime"),
      SqliteColumn<&ListedRow::size>("fileSize"),
      SqliteColumn<&ListedRow::acl_hash>("aclHash"),
      SqliteColumn<&ListedRow::path>("path"),
  };
  return layout;
}

}  // namespace

// The parameters have fixed places: ?1 and ?2 the range, ?3 the GLOB, ?4 the sync id. A sync id
// therefore goes with a non-recursive listing, where the GLOB fills the third place.
std::string FileEventDB::GetFileListSQL(bool recursive, bool with_sync_id) {
  // "+isExist" keeps SQLite from choosing the index on isExist (nearly every
  // row is 1) over the range on path.
  std::string sql =
      "SELECT fileType, localFileModTime, fileSize, aclHash, path FROM event_table "
      "WHERE +isExist = 1 AND path >= ?1 AND path < ?2";
  if (!recursive) sql += " AND path NOT GLOB ?3";
  if (with_sync_id) sql += " AND syncID <= ?4";
  return sql + ";";
}

namespace {

// Reads every row `statement` selects (the columns of kRowColumns) into
// `events`, by column name. 0, or EVENT_DB_ERR_FAILED after the ERROR line.
int ReadRows(sqlite3_stmt* s, std::vector<DBFileInfo>& events);

// Ends in a space so that a WHERE can follow directly. Rows are read by column name, so the order
// of the columns here is free.
constexpr const char* kRowColumns =
    "SELECT id, isExist, syncID, maxSyncID, fileType, fileSize, fileCheckSum, macHash, localFileModTime, "
    "fileModTime, execBit, unixUid, unixGid, unixMode, unixHash, aclAttribute, aclHash, sharePrivDisabled, "
    "sharePrivDenyList, sharePrivRoList, sharePrivRwList, sharePrivHash, inode, path, serverAclHash, "
    "serverAclAttribute, serverExecBit, serverUnixUid, serverUnixGid, serverUnixMode, serverSharePrivHash, "
    "serverSharePrivDenyList, serverSharePrivRoList, serverSharePrivRwList, serverSharePrivDisabled "
    "FROM event_table ";

}  // namespace

// Appends to events without clearing it. isExist is not tested, so rows of removed items are
// returned as well; an empty folder name gives success and no rows.
int FileEventDB::getFolderRows(const ustring& folder, bool own_row_only, std::vector<DBFileInfo>& events) {
  if (folder.empty()) return 0;
  std::string sql = kRowColumns;
  SqliteValues args;
  if (own_row_only) {
    sql += "WHERE path = ?1;";
    args = {folder};
  } else {
    const Range range = RangeOf(folder.str());
    // The test against ?4 matters for the root, whose range contains its own row. Other folders'
    // own rows lie outside the range already.
    sql += "WHERE path >= ?1 AND path < ?2 AND path NOT GLOB ?3 AND path != ?4 ORDER BY path DESC;";
    args = {range.low, range.high, range.deeper, folder};
  }
  cat::LockGuard lock(mutex);
  SqliteStatement statement;
  const int rc = SqlitePrepare(*statements_, sql, args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_prepare_v2: [%d]\n", rc);
    return EVENT_DB_ERR_FAILED;
  }
  return ReadRows(statement.get(), events);
}

// Unlike getFolderRows this can return the row "/" when the root is listed. The extra conditions
// must have their values written into the text, since only the range is bound.
int FileEventDB::getEventWithoutRecursive(const std::list<std::string>& conditions, const ustring& prefix,
                                          std::vector<DBFileInfo>& events) {
  if (prefix.empty()) return 0;
  const Range range = RangeOf(prefix.str());
  std::stringstream sql;
  // SQLite numbers named parameters in order of first appearance, so :low, :high and :deeper take
  // the first, second and third value. Reordering them here would mean reordering the values too.
  sql << kRowColumns << "WHERE path >= :low AND path < :high AND path NOT GLOB :deeper ";
  AppendConditions(sql, conditions);
  sql << "order by path DESC;";

  cat::LockGuard lock(mutex);
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, sql.str(), {range.low, range.high, range.deeper}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_prepare_v2: [%d]\n", rc);
    return EVENT_DB_ERR_FAILED;
  }
  return ReadRows(statement.get(), events);
}

namespace {

// Reaching SQLITE_DONE is the only success. Rows read before an error have already been added to
// events.
int ReadRows(sqlite3_stmt* s, std::vector<DBFileInfo>& events) {
  const int rc = RowLayout().ReadRows(s, [&](DBFileInfo&& row) { events.push_back(std::move(row)); });
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step error. rc = %d\n", rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

}  // namespace

// A null sync_id means no limit. The work is the same for each listing: choose the range, bind as
// many values as the SQL asks for, and cut each stored path down to what the list expects.
int FileEventDB::ListRows(FileList* list, const ustring& prefix, bool recursive, const uint64_t* sync_id) {
  if (list == nullptr) return EVENT_DB_ERR_FAILED;
  const std::string text = prefix.str();
  const bool whole_task = text.empty() || text == "/";
  const Range range = RangeOf(whole_task ? std::string("/") : text);
  SqliteValues args{range.low, range.high};
  // Must follow the same choice as GetFileListSQL, which has ?3 only in a non-recursive query.
  if (!recursive) args.emplace_back(range.deeper);
  if (sync_id != nullptr) args.emplace_back(*sync_id);
  // What the list is given: the whole task with an empty prefix as paths
  // without the leading "/", with "/" as stored; below a folder, the path
  // after the folder and its "/".
  size_t cut = 0;
  // The stored path /Docs/x.txt becomes "Docs/x.txt" with an empty prefix (cut 1), stays whole
  // with "/" (cut 0), and becomes "x.txt" with the prefix /Docs (cut 6).
  if (text.empty()) cut = 1;
  else if (!whole_task) cut = text.size() + 1;

  cat::LockGuard lock(mutex);
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, GetFileListSQL(recursive, sync_id != nullptr), args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_prepare_v2: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  rc = ListingLayout().ReadRows(statement.get(), [&](ListedRow&& row) {
    // The length test covers paths shorter than the cut, which become an empty name. The row "/"
    // with cut 1 passes it and also yields an empty name.
    const ustring relative = cut <= row.path.size() ? row.path.substr(cut) : ustring();
    InsertIntoFlist(list, row.file_type, relative, FileList::Attribute{row.local_mtime, row.size, row.acl_hash});
  });
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

int FileEventDB::getFileList(FileList* list, const ustring& prefix) { return ListRows(list, prefix, true, nullptr); }

// An empty prefix means the whole task for getFileList, but here it returns success and leaves the
// list untouched.
int FileEventDB::getFileListWithoutRecursive(FileList* list, const ustring& prefix) {
  if (prefix.empty()) return 0;
  return ListRows(list, prefix, false, nullptr);
}

// The limit is inclusive: with sync_id 50 a row at 50 is listed and one at 51 is not.
int FileEventDB::getFileListWithoutRecursive(FileList* list, const ustring& prefix, uint64_t sync_id) {
  if (prefix.empty()) return 0;
  return ListRows(list, prefix, false, &sync_id);
}

// Asking for the root changes nothing and returns 0; clear() is what empties the tables. The three
// values suit each statement, as all of them delete the row itself and the range below it.
int FileEventDB::RemoveSubtree(const ustring& path, bool with_server_table) {
  const std::string text = path.str();
  if (text == "/") return 0;
  const SqliteValues args{text, text + "/", SubtreeEnd(text)};
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    int rc = SqliteExec(*statements_, "DELETE FROM event_table WHERE (path = ?1 OR (path >= ?2 AND path < ?3));", args);
    if (rc == SQLITE_OK)
      rc = SqliteExec(*statements_, "DELETE FROM local_filter_table WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                      args);
    // Runs only if the deletions before it succeeded, so rc keeps the first error.
    if (rc == SQLITE_OK && with_server_table)
      rc = SqliteExec(*statements_, "DELETE FROM server_filter_table WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                      args);
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Records in server_filter_table survive this call.
int FileEventDB::rmLocalEventInfo(const ustring& path) { return RemoveSubtree(path, false); }

// Clears the path from the server's filter records too, so no table here keeps a row at or below
// it.
int FileEventDB::commitRemove(const ustring& path) { return RemoveSubtree(path, true); }

// Moves the rows first, then stamps the new top row, clears the filter records of both places and
// raises the folders above the target. Each later step is skipped once one has failed.
int FileEventDB::renameLocalEventInfo(const ustring& from, const ustring& to, uint64_t sync_id, uint64_t max_id) {
  const std::string f = from.str();
  const std::string t = to.str();
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    const SqliteValues from_args{f, f + "/", SubtreeEnd(f)};
    const SqliteValues to_args{t, t + "/", SubtreeEnd(t)};
    // Paths change in place, measured in bytes, so every row keeps its id and
    // with it its signature file.
    int rc = SqliteExec(*statements_,
                        "UPDATE event_table SET path = ?4 || SUBSTR(CAST(path AS BLOB), ?5) "
                        "WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                        {f, f + "/", SubtreeEnd(f), t, static_cast<uint64_t>(f.size() + 1)});
    // The row is looked up under its new path, so this has to follow the move. Only the renamed
    // item gets the new sync id; the rows below it keep theirs.
    if (rc == SQLITE_OK)
      rc =
          SqliteExec(*statements_, "UPDATE event_table SET syncID = ?1, maxSyncID = ?1 WHERE path = ?2;", {sync_id, t});
    // Filter records are dropped rather than moved, both those of the old place and any that lay
    // at the new one.
    for (const char* table : {"local_filter_table", "server_filter_table"}) {
      for (const SqliteValues* args : {&from_args, &to_args}) {
        if (rc != SQLITE_OK) break;
        rc = SqliteExec(*statements_,
                        std::string("DELETE FROM ") + table + " WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                        *args);
      }
    }
    // The root is among the ancestors, so its maxSyncID is raised as well. A value already at or
    // above max_id stays, and the folders above the old path are not touched.
    for (const std::string& ancestor : Ancestors(t)) {
      if (rc != SQLITE_OK) break;
      rc = SqliteExec(*statements_, "UPDATE event_table SET maxSyncID = ?1 WHERE path = ?2 AND maxSyncID < ?1;",
                      {max_id, ancestor});
    }
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Deletes each path with at least two slashes, at any depth, since the star also matches slashes:
// /a/b and /a/b/c go, while "/" and /a stay, whether /a is a file or a folder.
int FileEventDB::rmAllFolders() {
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    int rc = SQLITE_OK;
    for (const char* sql : {"DELETE FROM event_table WHERE path GLOB '/*/*';",
                            "DELETE FROM local_filter_table WHERE path GLOB '/*/*';",
                            "DELETE FROM server_filter_table WHERE path GLOB '/*/*';"}) {
      if (rc == SQLITE_OK) rc = SqliteExec(*statements_, sql, {});
    }
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Of config_table only the keys that begin with "left_out:" are deleted; other settings remain.
// GLOB treats the underscore as an ordinary character, where LIKE would let it match any
// character.
int FileEventDB::clear() {
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    int rc = SQLITE_OK;
    for (const char* sql : {"DELETE FROM event_table;", "DELETE FROM local_filter_table;",
                            "DELETE FROM server_filter_table;", "DELETE FROM scan_path_table;",
                            "DELETE FROM config_table WHERE key GLOB 'left_out:*';"}) {
      if (rc == SQLITE_OK) rc = SqliteExec(*statements_, sql, {});
    }
    if (rc != SQLITE_OK) Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: error code %d\n", rc);
    return rc;
  });
}

// The callback takes column 0, so each query passed in must select the wanted text first. The
// result of QueryOneLocked goes back unchanged, and caller only names the method to it.
int FileEventDB::ReadOneByHash(const char* sql, const ustring& hash, ustring& out, const char* caller) {
  cat::LockGuard lock(mutex);
  return QueryOneLocked(sql, {hash}, [&](sqlite3_stmt* s) { out = SqliteColumnText(s, 0); }, caller);
}

// Several files can share a checksum. The query has no ORDER BY, so which of their paths comes
// back is left to SQLite.
int FileEventDB::getFilePathByHash(const ustring& hash, ustring& path) {
  // "+isExist": the index on isExist, which nearly every row matches, would
  // otherwise be walked in place of the one on the checksum.
  return ReadOneByHash("SELECT path FROM event_table WHERE fileCheckSum = ?1 AND +isExist = 1 LIMIT 1;", hash, path,
                       "getFilePathByHash");
}

// isExist is not tested: the row of a removed item can still supply the ACL text for the hash.
int FileEventDB::getQuilACLByHash(const ustring& hash, ustring& acl) {
  return ReadOneByHash("SELECT aclAttribute FROM event_table WHERE aclHash = ?1 LIMIT 1;", hash, acl,
                       "getQuilACLByHash");
}

// Delivers the path of a row with this hash, not the attribute itself, and the row may belong to a
// removed item.
int FileEventDB::getMacAttributeByHash(const ustring& hash, ustring& path) {
  return ReadOneByHash("SELECT path FROM event_table WHERE macHash = ?1 LIMIT 1;", hash, path,
                       "getMacAttributeByHash");
}

// Fills only the five selected share fields of info and leaves its other members as the caller set
// them.
int FileEventDB::getSharePrivilegeByHash(const ustring& hash, DBFileInfo& info) {
  cat::LockGuard lock(mutex);
  return QueryOneLocked(
      "SELECT sharePrivDisabled, sharePrivDenyList, sharePrivRoList, sharePrivRwList, sharePrivHash "
      "FROM event_table WHERE sharePrivHash = ?1 LIMIT 1;",
      {hash}, [&](sqlite3_stmt* s) { RowLayout().ReaderFor(s).Read(s, &info); }, "getSharePrivilegeByHash");
}

// Writes one log line per row at error level and holds the mutex until the last row, so on a large
// table other users of the database wait for it.
int FileEventDB::DumpEventTable() {
  cat::LockGuard lock(mutex);
  if (!db_.is_open()) return EVENT_DB_ERR_FAILED;
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, "SELECT path FROM event_table;", {}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "DumpEventTable failed : %s (%d).\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    Logger::LogMsg(Logger::L_ERR, kLog, "**** path [%s] ******\n", SqliteColumnText(statement.get(), 0).c_str_utf8());
  }
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}
