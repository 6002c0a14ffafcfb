/*
 * Keeps one row per synced path in a SQLite file and stores the signatures of files and links in a
 * folder beside it, under names computed from the row ids. A row write goes through
 * RunChangeLocked, which opens a change, runs its statements and then keeps or rolls back the lot.
 * With grouping enabled, such changes are savepoints inside one longer transaction, which one
 * background thread of the process commits when its time is up. Signature files of deleted rows
 * are only queued by a trigger and are unlinked after the commit. Methods ending in Locked expect
 * the caller to hold the object's mutex, and initialize must succeed before rows can be read or
 * written.
 */
#include "client/event-db.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/event-db-internal.h"
#include "lib/file/file-op.h"
#include "lib/hex.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/sql-glob.h"
#include "libquilcat/lib/lock/lock-guard.h"

using namespace event_db_internal;

namespace event_db_internal {

// Turns a stored integer into an enum value, so that a code outside the three known types reads as
// FT_UNKNOWN and never as an enum value that no switch expects. RowLayout uses it for the fileType
// column.
DBFileInfo::FileType RowTypeOfCode(int code) {
  switch (code) {
    case DBFileInfo::FT_REGULAR_FILE:
    case DBFileInfo::FT_DIRECTORY:
    case DBFileInfo::FT_SYMBOLIC_LINK:
      return static_cast<DBFileInfo::FileType>(code);
    default:
      return DBFileInfo::FT_UNKNOWN;
  }
}

// Pairs column names with struct members once, for both directions: setEventInfo takes its bound
// values from it by name, and the queries fill a DBFileInfo through it. The row's id is not among
// the columns, so code that needs it reads it separately. The static is built on the first call.
const SqliteRecordLayout<DBFileInfo>& RowLayout() {
  static const SqliteRecordLayout<DBFileInfo> layout{
      SqliteColumn<&DBFileInfo::isExist>("isExist"),
      SqliteColumn<&DBFileInfo::syncID>("syncID"),
      SqliteColumn<&DBFileInfo::maxSyncID>("maxSyncID"),
      SqliteEnumColumn<&DBFileInfo::fileType, RowTypeOfCode>("fileType"),
      SqliteColumn<&DBFileInfo::fileSize>("fileSize"),
      SqliteColumn<&DBFileInfo::fileCheckSum>("fileCheckSum"),
      SqliteColumn<&DBFileInfo::fileModTime>("fileModTime"),
      SqliteColumn<&DBFileInfo::localFileModTime>("localFileModTime"),
      SqliteColumn<&DBFileInfo::execBit>("execBit"),
      SqliteColumn<&DBFileInfo::serverExecBit>("serverExecBit"),
      SqliteColumn<&DBFileInfo::macHash>("macHash"),
      SqliteColumn<&DBFileInfo::unixUid>("unixUid"),
      SqliteColumn<&DBFileInfo::unixGid>("unixGid"),
      SqliteColumn<&DBFileInfo::unixMode>("unixMode"),
      SqliteColumn<&DBFileInfo::unixHash>("unixHash"),
      SqliteColumn<&DBFileInfo::serverUnixUid>("serverUnixUid"),
      SqliteColumn<&DBFileInfo::serverUnixGid>("serverUnixGid"),
      SqliteColumn<&DBFileInfo::serverUnixMode>("serverUnixMode"),
      SqliteColumn<&DBFileInfo::aclAttribute>("aclAttribute"),
      SqliteColumn<&DBFileInfo::aclHash>("aclHash"),
      SqliteColumn<&DBFileInfo::serverAclAttribute>("serverAclAttribute"),
      SqliteColumn<&DBFileInfo::serverAclHash>("serverAclHash"),
      SqliteColumn<&DBFileInfo::sharePrivDisabled>("sharePrivDisabled"),
      SqliteColumn<&DBFileInfo::sharePrivDenyList>("sharePrivDenyList"),
      SqliteColumn<&DBFileInfo::sharePrivRoList>("sharePrivRoList"),
      SqliteColumn<&DBFileInfo::sharePrivRwList>("sharePrivRwList"),
      SqliteColumn<&DBFileInfo::sharePrivHash>("sharePrivHash"),
      SqliteColumn<&DBFileInfo::serverSharePrivDisabled>("serverSharePrivDisabled"),
      SqliteColumn<&DBFileInfo::serverSharePrivDenyList>("serverSharePrivDenyList"),
      SqliteColumn<&DBFileInfo::serverSharePrivRoList>("serverSharePrivRoList"),
      SqliteColumn<&DBFileInfo::serverSharePrivRwList>("serverSharePrivRwList"),
      SqliteColumn<&DBFileInfo::serverSharePrivHash>("serverSharePrivHash"),
      SqliteColumn<&DBFileInfo::inode>("inode"),
      SqliteColumn<&DBFileInfo::path>("path"),
  };
  return layout;
}

// Lists the folders above a path, nearest first and without the path itself: "/a/b/c" gives
// "/a/b", "/a" and "/". The path "/" and an empty path give nothing, and a relative "a/b" gives
// only "a".
std::vector<std::string> Ancestors(const std::string& path) {
  std::vector<std::string> out;
  std::string cur = path;
  while (cur != "/") {
    const size_t slash = cur.rfind('/');
    if (slash == std::string::npos) break;
    // For "/a" the slash is at 0 and the cut would leave an empty string, so the root is put in by
    // name. That value also ends the loop.
    cur = slash == 0 ? std::string("/") : cur.substr(0, slash);
    out.push_back(cur);
  }
  return out;
}

}  // namespace event_db_internal

namespace {

// What an engine statement waits for the GUI's transaction on the same
// file before it fails with SQLITE_BUSY, as the other databases wait.
constexpr int kBusyTimeoutMs = 300000;

// The layout of the file, run in one call on every opening. Every
// statement is IF NOT EXISTS or OR IGNORE, so an existing file is left as
// it is. The window program reads and upgrades the same layout: keep it
// exactly as it is. The transaction takes the write lock at once, so that
// it waits (busy time-out) for a write transaction of the window program
// instead of failing at its first insert.
constexpr const char kSchemaScript[] =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS event_table (id integer primary key, fileType integer NOT NULL, "
    "isExist integer NOT NULL, syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, fileSize NUMERIC NOT NULL, "
    "fileModTime NUMERIC NOT NULL, localFileModTime NUMERIC NOT NULL, fileCheckSum text NOT NULL, "
    "path text unique NOT NULL, macHash text NOT NULL DEFAULT '', inode INTEGER NOT NULL DEFAULT 0, "
    "execBit INTEGER NOT NULL DEFAULT 0, serverExecBit INTEGER NOT NULL DEFAULT 0, "
    "unixUid INTEGER NOT NULL DEFAULT 0, unixGid INTEGER NOT NULL DEFAULT 0, unixMode INTEGER NOT NULL DEFAULT 0, "
    "unixHash TEXT NOT NULL DEFAULT '', serverUnixUid INTEGER NOT NULL DEFAULT 0, "
    "serverUnixGid INTEGER NOT NULL DEFAULT 0, serverUnixMode INTEGER NOT NULL DEFAULT 0, "
    "aclAttribute TEXT NOT NULL DEFAULT '', serverAclAttribute TEXT NOT NULL DEFAULT '', "
    "aclHash TEXT NOT NULL DEFAULT '', serverAclHash TEXT NOT NULL DEFAULT '', "
    "sharePrivDisabled INTEGER NOT NULL DEFAULT 0, sharePrivDenyList TEXT NOT NULL DEFAULT '', "
    "sharePrivRoList TEXT NOT NULL DEFAULT '', sharePrivRwList TEXT NOT NULL DEFAULT '', "
    "sharePrivHash TEXT NOT NULL DEFAULT '', serverSharePrivDisabled INTEGER NOT NULL DEFAULT 0, "
    "serverSharePrivDenyList TEXT NOT NULL DEFAULT '', serverSharePrivRoList TEXT NOT NULL DEFAULT '', "
    "serverSharePrivRwList TEXT NOT NULL DEFAULT '', serverSharePrivHash TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);"
    "CREATE TABLE IF NOT EXISTS server_filter_table (id integer primary key, isExist integer NOT NULL, "
    "fileType integer NOT NULL, filterType integer NOT NULL, syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, "
    "name TEXT NOT NULL, fileSize NUMERIC NOT NULL, fileModTime NUMERIC NOT NULL, fileCheckSum text NOT NULL, "
    "path text unique NOT NULL, macHash text NOT NULL DEFAULT '', execBit INTEGER NOT NULL DEFAULT 0, "
    "unixUid INTEGER NOT NULL DEFAULT 0, unixGid INTEGER NOT NULL DEFAULT 0, unixMode INTEGER NOT NULL DEFAULT 0, "
    "inode INTEGER NOT NULL DEFAULT 0, aclAttribute TEXT NOT NULL DEFAULT '', aclHash TEXT NOT NULL DEFAULT '', "
    "sharePrivDisabled INTEGER NOT NULL DEFAULT 0, sharePrivDenyList TEXT NOT NULL DEFAULT '', "
    "sharePrivRoList TEXT NOT NULL DEFAULT '', sharePrivRwList TEXT NOT NULL DEFAULT '', "
    "sharePrivHash TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS local_filter_table (fileType INTEGER NOT NULL, isExist INTEGER NOT NULL, "
    "filterType integer NOT NULL, syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, name TEXT NOT NULL, "
    "fileSize INTEGER, fileCheckSum TEXT NOT NULL, fileModTime NUMERIC NOT NULL, path TEXT UNIQUE NOT NULL, "
    "macHash text NOT NULL DEFAULT '', execBit INTEGER, unixUid INTEGER, unixGid INTEGER, unixMode INTEGER, "
    "inode INTEGER NOT NULL DEFAULT 0, aclAttribute TEXT NOT NULL DEFAULT '', aclHash TEXT NOT NULL DEFAULT '', "
    "sharePrivDisabled INTEGER NOT NULL DEFAULT 0, sharePrivDenyList TEXT NOT NULL DEFAULT '', "
    "sharePrivRoList TEXT NOT NULL DEFAULT '', sharePrivRwList TEXT NOT NULL DEFAULT '', "
    "sharePrivHash TEXT NOT NULL DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS recycle_bin_table (id integer primary key, path text unique NOT NULL, "
    "relPath text NOT NULL DEFAULT '', fileSize NUMERIC NOT NULL, fileCheckSum text NOT NULL, "
    "macHash text default NULL, time NUMERIC NOT NULL);"
    "CREATE TABLE IF NOT EXISTS scan_path_table (id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, "
    "ref_cnt INTEGER DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS event_table_syncID_idx on event_table(syncID);"
    "CREATE INDEX IF NOT EXISTS event_table_maxSyncID_idx on event_table(maxSyncID);"
    "CREATE INDEX IF NOT EXISTS event_table_path_idx on event_table(path);"
    "CREATE INDEX IF NOT EXISTS event_table_fileCheckSum_idx on event_table(fileCheckSum);"
    "CREATE INDEX IF NOT EXISTS event_table_macHash_idx on event_table(macHash);"
    "CREATE INDEX IF NOT EXISTS event_table_isExist_idx on event_table(isExist);"
    "CREATE INDEX IF NOT EXISTS event_table_aclHash_idx on event_table(aclHash);"
    "CREATE INDEX IF NOT EXISTS event_table_sharePrivHash_idx on event_table(sharePrivHash);"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_fileCheckSum_idx on recycle_bin_table(fileCheckSum);"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_macHash_idx on recycle_bin_table(macHash);"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_time_idx on recycle_bin_table(time);"
    "CREATE INDEX IF NOT EXISTS server_filter_table_path_idx on server_filter_table(path);"
    "CREATE INDEX IF NOT EXISTS local_filter_table_path_idx on local_filter_table(path);"
    "CREATE INDEX IF NOT EXISTS server_filter_table_path_nocase_idx on server_filter_table(path COLLATE NOCASE);"
    "CREATE INDEX IF NOT EXISTS local_filter_table_path_nocase_idx on local_filter_table(path COLLATE NOCASE);"
    "INSERT or IGNORE into scan_path_table (path, ref_cnt) SELECT '/', 1 "
    "WHERE NOT EXISTS (SELECT * FROM config_table WHERE key = 'sync_id');"
    "INSERT or IGNORE into config_table VALUES ('sync_id', '0');"
    "INSERT or IGNORE into config_table VALUES ('version', 15);"
    "INSERT or IGNORE into config_table VALUES ('uid', 0);"
    "INSERT or IGNORE into config_table VALUES ('group', '');"
    "INSERT or IGNORE into config_table VALUES ('is_admin', '');"
    "INSERT or IGNORE into config_table VALUES ('super_node', '');"
    "CREATE TRIGGER IF NOT EXISTS event_table_delete_trigger AFTER DELETE ON event_table BEGIN "
    "UPDATE config_table SET value = '' WHERE rowid = remove_signature(OLD.id); END;"
    "COMMIT;";

// The columns a row write sets, in statement order (isExist is always 1
// and not among them; the path comes last).
constexpr const char* kWrittenColumns[] = {
    "syncID",          "maxSyncID",        "fileType",         "fileSize",
    "fileCheckSum",    "fileModTime",      "localFileModTime", "execBit",
    "macHash",         "unixUid",          "unixGid",          "unixMode",
    "unixHash",        "aclAttribute",     "aclHash",          "sharePrivDisabled",
    "sharePrivDenyList", "sharePrivRoList", "sharePrivRwList", "sharePrivHash",
    "serverExecBit",   "serverUnixUid",    "serverUnixGid",    "serverUnixMode",
    "serverAclAttribute", "serverAclHash", "serverSharePrivDisabled", "serverSharePrivDenyList",
    "serverSharePrivRoList", "serverSharePrivRwList", "serverSharePrivHash", "inode",
};
// There are 32 written columns, so they take parameters ?1 to ?32 and the path is bound as ?33 in
// both the insert and the update.
constexpr size_t kWrittenColumnCount = sizeof(kWrittenColumns) / sizeof(kWrittenColumns[0]);

// Built once: they are run for every row written.
const std::string& RowInsertSQL() {
  // The column list and the value list grow in the same loop, so a name and its parameter cannot
  // drift apart. An existing path makes OR IGNORE skip the row, which setEventInfo sees as zero
  // inserted rows.
  static const std::string sql = [] {
    std::string columns = "isExist";
    std::string values = "1";
    for (size_t i = 0; i < kWrittenColumnCount; ++i) {
      columns += std::string(", ") + kWrittenColumns[i];
      // SQLite numbers parameters from 1 and the array starts at 0: index 0 (syncID) becomes ?1
      // and index 31 (inode) becomes ?32.
      values += ", ?" + std::to_string(i + 1);
    }
    return "INSERT OR IGNORE INTO event_table (" + columns + ", path) VALUES (" + values + ", ?" +
           std::to_string(kWrittenColumnCount + 1) + ");";
  }();
  return sql;
}

// Uses the same parameter numbers as the insert, so setEventInfo can run either statement with one
// list of values. It changes the row in place and leaves its id alone; a REPLACE would give the
// row a new id and cut it off from its signature file.
const std::string& RowUpdateSQL() {
  static const std::string sql = [] {
    std::string text = "UPDATE event_table SET isExist = 1";
    for (size_t i = 0; i < kWrittenColumnCount; ++i) {
      text += std::string(", ") + kWrittenColumns[i] + " = ?" + std::to_string(i + 1);
    }
    return text + " WHERE path = ?" + std::to_string(kWrittenColumnCount + 1) + ";";
  }();
  return sql;
}

// A folder row made for an ancestor of a written path.
constexpr const char kParentInsertSQL[] =
    "INSERT OR IGNORE INTO event_table (isExist, syncID, maxSyncID, fileType, fileSize, fileCheckSum, inode, "
    "fileModTime, localFileModTime, execBit, macHash, aclAttribute, aclHash, unixUid, unixGid, unixMode, unixHash, "
    "serverExecBit, serverUnixUid, serverUnixGid, serverUnixMode, serverAclAttribute, serverAclHash, "
    "serverSharePrivDisabled, serverSharePrivDenyList, serverSharePrivRoList, serverSharePrivRwList, "
    "serverSharePrivHash, sharePrivDisabled, sharePrivDenyList, sharePrivRoList, sharePrivRwList, sharePrivHash, "
    "path) VALUES (1, 0, ?1, 1, 0, '', 0, ?2, ?3, 1, '', '', '', 0, 0, 1877, '', 1, 0, 0, 1877, '', '', 0, '', '', "
    "'', '', 0, '', '', '', '', ?4);";
// Only raises the value: a folder at 40 stays at 40 when a child is written with 37, and goes to
// 45 when a child is written with 45.
constexpr const char kParentRaiseSQL[] = "UPDATE event_table SET maxSyncID = ?1 WHERE path = ?2 AND maxSyncID < ?1;";

// These are the types whose rows have a signature file; for others setEventInfo stores none and
// getEventInfo leaves the signature path empty.
bool IsFileOrLink(DBFileInfo::FileType type) {
  return type == DBFileInfo::FT_REGULAR_FILE || type == DBFileInfo::FT_SYMBOLIC_LINK;
}

}  // namespace

// ---- DBFileInfo -------------------------------------------------------

SupportedFileType DBFileInfo::GetSupportedFileType() const {
  switch (fileType) {
    case FT_REGULAR_FILE: return SFT_REGULAR_FILE;
    case FT_DIRECTORY: return SFT_DIRECTORY;
    case FT_SYMBOLIC_LINK: return SFT_SYMBOLIC_LINK;
    default: return SFT_UNKNOWN;
  }
}

// Reverses GetSupportedFileType for the three known types. Other values become the unknown type in
// both directions, so they do not survive a round trip.
DBFileInfo::FileType DBFileInfo::FileTypeOf(SupportedFileType type) {
  switch (type) {
    case SFT_REGULAR_FILE: return FT_REGULAR_FILE;
    case SFT_DIRECTORY: return FT_DIRECTORY;
    case SFT_SYMBOLIC_LINK: return FT_SYMBOLIC_LINK;
    default: return FT_UNKNOWN;
  }
}

void DBFileInfo::SetSupportedFileType(SupportedFileType type) { fileType = FileTypeOf(type); }

// ---- SQL functions ----------------------------------------------------

int EventDbFunctions::Register(sqlite3* db) {
  // SQLite keeps `this` as the function's user data, so this object must stay at its address for
  // as long as the connection is open. Registration has to come before any row of event_table is
  // deleted, because the delete trigger calls remove_signature.
  int rc = sqlite3_create_function(db, "remove_signature", 1, SQLITE_UTF8, this, &RemoveSignature, nullptr, nullptr);
  if (rc != SQLITE_OK) return rc;
  return sqlite3_create_function(db, "base_name", 1, SQLITE_UTF8, nullptr, &BaseNameFunction, nullptr, nullptr);
}

// Called by the delete trigger for each deleted row. It only queues the file name, since the
// surrounding transaction may still roll back and bring the row back, which would then need its
// signature. Flush does the unlinking after the commit.
void EventDbFunctions::RemoveSignature(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto* self = static_cast<EventDbFunctions*>(sqlite3_user_data(context));
  const uint64_t id = argc > 0 ? static_cast<uint64_t>(sqlite3_value_int64(argv[0])) : 0;
  // Without a signature folder there is no path to build, so a delete made before SetSignPath or
  // after destroy has cleared it queues nothing.
  if (id != 0 && self != nullptr && !self->sign_path_.empty()) {
    self->pending_.push_back(self->sign_path_ + "/" + FileEventDB::SignatureName(id));
  }
  // SQLite numbers the rows of config_table from 1, so the trigger's UPDATE with rowid = 0 matches
  // no row. The statement is there for the call, not for a change to the table.
  sqlite3_result_int(context, 0);
}

void EventDbFunctions::BaseNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  const unsigned char* text = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
  // SQL NULL arrives as a null pointer and yields an empty name. The literal lives as long as the
  // program, so SQLite may use it without a copy.
  if (text == nullptr) {
    sqlite3_result_text(context, "", 0, SQLITE_STATIC);
    return;
  }
  // The text is asked for before the byte count: the first call may convert the value to UTF-8,
  // and the count then refers to that form.
  const std::string path(reinterpret_cast<const char*>(text), sqlite3_value_bytes(argv[0]));
  const std::string base = FileEventDB::BaseName(ustring(path)).str();
  // SQLITE_TRANSIENT makes SQLite take its own copy at once, which is needed because `base` is
  // gone when this function returns.
  sqlite3_result_text(context, base.data(), static_cast<int>(base.size()), SQLITE_TRANSIENT);
}

// Runs only after a commit has succeeded, when the deleted rows can no longer come back through a
// rollback. A rolled-back change drops its names through Discard or DiscardFrom instead.
void EventDbFunctions::Flush() {
  for (const std::string& file : pending_) {
    // A missing file is no error: not every row has a signature.
    (void)platform::Unlink(file);
  }
  pending_.clear();
}

// ---- Opening and closing ----------------------------------------------

FileEventDB::FileEventDB() : statements_(std::make_unique<SqliteStatementCache>()) {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "event db <%p> is created\n", static_cast<void*>(this));
}

// Goes through destroy, which commits an open group and makes sure the committer thread no longer
// holds a pointer to this object.
FileEventDB::~FileEventDB() {
  destroy();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "event db <%p> is deleted\n", static_cast<void*>(this));
}

int FileEventDB::initialize(const ustring& location) {
  if (db_.is_open()) {
    Logger::LogMsg(Logger::L_INFO, kLog, "FileEventDB has been initialized (no-op)\n");
    return 0;
  }
  const std::string file = location.str();
  const size_t slash = file.rfind('/');
  // Works out the folder that will also hold the signatures and profiles. "/x/y.db" gives "/x" and
  // a bare "y.db" gives "."; "/y.db" gives an empty string, which still makes "/sign" once the
  // suffix is added.
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
  if (slash != std::string::npos && slash > 0) (void)platform::MakeOwnerOnlyFolders(folder);

  // The file names the task's files and their hashes: the owner's alone,
  // and so are the journal files SQLite makes with the file's own mode.
  (void)platform::PrepareOwnerOnlyDatabase(file);

  // The GUI opens the same file; while one of its transactions writes,
  // the engine's statements wait for it instead of failing at once.
  std::string message;
  int rc = db_.Open(file, kBusyTimeoutMs, &message);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB: Failed to open database at '%s'. [%d] %s\n", file.c_str(), rc,
                   message.c_str());
    return EVENT_DB_ERR_FAILED;
  }
  // The script creates a trigger that names remove_signature although that function is registered
  // only afterwards. This works because SQLite looks the function up when a delete is prepared,
  // and the script deletes nothing.
  rc = db_.Exec(kSchemaScript, &message);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB: Failed to initialize database at '%s'. [%d] %s\n", file.c_str(),
                   rc, message.c_str());
    // Closing also ends the script's own transaction if it stopped between BEGIN and COMMIT, so a
    // half-made layout is not kept.
    db_.Close();
    return EVENT_DB_ERR_FAILED;
  }
  rc = functions_.Register(db_.get());
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB: Failed to create function. %s (%d)\n", db_.ErrorMessage(), rc);
    db_.Close();
    return EVENT_DB_ERR_FAILED;
  }
  // After the script: with recursive triggers, rows that a REPLACE removes
  // fire the delete trigger too, so their signature files go as well.
  // A page cache of up to 16 MiB: the paged scans of a large task (filtered
  // items, listings) otherwise re-read their pages from the file for every
  // row once the tables outgrow SQLite's 2 MiB default.
  // Temporary data in memory: each grouped change is a savepoint, whose
  // page copies (the statement journal) would otherwise be written to a
  // temporary file for every change; nothing there needs to outlive the
  // connection.
  rc = db_.Exec("PRAGMA recursive_triggers = true; PRAGMA cache_size = -16384; PRAGMA temp_store = MEMORY;");
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB: Failed to enable recursive triggers. %s (%d)\n",
                   db_.ErrorMessage(), rc);
    db_.Close();
    return EVENT_DB_ERR_FAILED;
  }
  // The cache gets the connection only after every step that can fail, so the error exits above
  // close a connection the cache does not know.
  statements_->Attach(db_.get());
  m_eventDBPath = location;
  // The signature folder is only named here; setEventInfo makes it, or the subfolder it needs,
  // when the first signature is moved in. The two profile folders are made at once.
  m_signPath = ustring(folder + "/sign");
  m_profilePath = ustring(folder + "/profiles");
  m_onWriteProfilePath = ustring(folder + "/on-write-profile");
  // From here on the delete trigger can queue signature files; until the path is set,
  // remove_signature does nothing.
  functions_.SetSignPath(m_signPath.str());
  (void)platform::MakeOwnerOnlyFolders(m_profilePath.str());
  (void)platform::MakeOwnerOnlyFolders(m_onWriteProfilePath.str());
  Logger::LogMsg(Logger::L_INFO, kLog, "FileEventDB has been initialized with location '%s'\n", file.c_str());
  Logger::LogMsg(Logger::L_INFO, kLog, "FileEventDB::m_signPath has been initialized with location '%s'\n",
                 m_signPath.c_str_utf8());
  return 0;
}

namespace {

// Taken from the steady clock, so a change of the system time neither delays nor hurries a group's
// commit. The values can be compared only with others from this clock.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs one statement without arguments (they are the transaction's own,
// run for every change: kept prepared); logs a failure. SQLite's code.
[[nodiscard]] int RunSql(SqliteStatementCache& statements, const char* sql) {
  const int rc = SqliteExec(statements, sql, {});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec(%s): [%d] %s\n", sql, rc, SqliteMessage(statements.db(), rc));
  }
  return rc;
}

// The one thread of the process that commits the event databases' groups
// when they are due.
//
// Locks: mu_ is taken after a database's own mutex (Due, under it) and is
// never held while a database is called: the thread marks the database it
// calls in calling_, and Forget waits until that call is over.
class GroupCommitter {
 public:
  // Made on first use and destroyed at process exit. There is one instance, so one thread serves
  // all open databases.
  static GroupCommitter& Get() {
    static GroupCommitter committer;
    return committer;
  }

  // A std::thread that is still joinable when destroyed ends the program, so the destructor stops
  // and joins it. Stop also commits the groups that are still listed.
  ~GroupCommitter() { Stop(); }

  void Start() {
    std::lock_guard<std::mutex> hold(mu_);
    StartLocked();
  }

  // Ends the thread first and then commits the remaining groups on the calling thread. Later use
  // is possible: once the list is empty stopping_ is cleared, and the next Start or Due creates a
  // new thread.
  void Stop() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> hold(mu_);
      stopping_ = true;
      // The thread object is moved out under the lock so that the join can happen without it. Run
      // needs mu_ to see stopping_ and leave its loop, so joining while holding it would wait
      // forever.
      thread.swap(thread_);
    }
    changed_.notify_all();
    if (thread.joinable()) thread.join();
    // What is still open commits now, each database in turn.
    for (;;) {
      FileEventDB* db = nullptr;
      {
        std::lock_guard<std::mutex> hold(mu_);
        if (due_.empty()) {
          // Cleared in the same hold that finds the list empty. Until then StartLocked refuses to
          // start a thread that would compete with this loop for the databases.
          stopping_ = false;
          return;
        }
        db = due_.begin()->first;
        due_.erase(due_.begin());
        // Set in the same hold of mu_ that takes the database off the list, so Forget finds it
        // either still listed or marked as being called, with no gap between the two.
        calling_ = db;
      }
      (void)db->CommitPending();
      {
        std::lock_guard<std::mutex> hold(mu_);
        calling_ = nullptr;
      }
      changed_.notify_all();
    }
  }

  // `db`'s open group commits at `due_ns`.
  void Due(FileEventDB* db, int64_t due_ns) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      due_[db] = due_ns;
      StartLocked();
    }
    changed_.notify_all();
  }

  // `db` goes: it is not called from here after the return.
  void Forget(FileEventDB* db) {
    std::unique_lock<std::mutex> hold(mu_);
    due_.erase(db);
    changed_.wait(hold, [this, db] { return calling_ != db; });
  }

 private:
  GroupCommitter() = default;

  // Does nothing while a thread exists or Stop is draining the list, so there is never a second
  // thread. The caller holds mu_.
  void StartLocked() {
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread([this] { Run(); });
  }

  // Sleeps until the earliest due time, commits that database and starts over. Each wake-up leads
  // back to the top of the loop, so spurious wake-ups and changed lists need no special handling.
  void Run() {
    std::unique_lock<std::mutex> hold(mu_);
    while (!stopping_) {
      if (due_.empty()) {
        changed_.wait(hold);
        continue;
      }
      auto next = due_.begin();
      // The map is ordered by database pointer, not by time, so the earliest entry has to be
      // searched for.
      for (auto it = due_.begin(); it != due_.end(); ++it) {
        if (it->second < next->second) next = it;
      }
      const int64_t now = NowNs();
      if (next->second > now) {
        // May end early when Due announces another group or Stop is called, which is why the loop
        // compares the times again instead of committing straight away.
        changed_.wait_for(hold, std::chrono::nanoseconds(next->second - now));
        continue;
      }
      FileEventDB* db = next->first;
      due_.erase(next);
      calling_ = db;
      // The database call takes that database's mutex, and a thread already holding it may be
      // waiting for mu_ inside Due. Keeping mu_ here would let the two block each other.
      hold.unlock();
      const int64_t again = db->CommitIfDue(now);
      hold.lock();
      calling_ = nullptr;
      // A nonzero answer means the group is not due yet or its commit must be tried again. If Due
      // has listed the database while mu_ was free, that newer entry stands and this answer is
      // dropped.
      if (again != 0 && due_.count(db) == 0) due_[db] = again;
      changed_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::map<FileEventDB*, int64_t> due_;  // guarded by mu_: open groups and when they commit
  FileEventDB* calling_ = nullptr;       // guarded by mu_: the database being committed
  bool stopping_ = false;                // guarded by mu_
  std::thread thread_;                   // guarded by mu_
};

}  // namespace

// Commits the open group, detaches from the committer thread and then closes the connection.
// Calling it on a database that is not open only clears the paths and logs.
void FileEventDB::destroy() {
  {
    cat::LockGuard lock(mutex);
    if (db_.is_open() && group_open_ && !CommitGroupLocked()) {
      Logger::LogMsg(Logger::L_ERR, kLog, "the last grouped changes did not reach '%s'\n", m_eventDBPath.c_str_utf8());
    }
  }
  // Comes after the block that held the mutex: the committer may be inside CommitIfDue waiting for
  // it, and Forget waits for that call to end. Once it returns, the thread no longer touches this
  // object. Without grouping the database was never listed.
  if (group_window_ms_ != 0) GroupCommitter::Get().Forget(this);
  m_signPath.clear();
  m_eventDBPath.clear();
  m_profilePath.clear();
  functions_.SetSignPath(std::string());
  // The statement cache lets go of the connection before it is closed, since statements prepared
  // on a connection must not outlive it.
  if (db_.is_open()) {
    // A group that could not commit is rolled back with the connection.
    statements_->Detach();
    db_.Close();
    group_open_ = false;
    group_commit_failed_ = false;
    Logger::LogMsg(Logger::L_INFO, kLog, "FileEventDB has been deinitialzed\n");
  } else {
    Logger::LogMsg(Logger::L_INFO, kLog, "FileEventDB has been deinitialzed (no-op)\n");
  }
}

// A window of zero or less, or a limit below two changes, leaves the settings as they are, and
// with the default that means no grouping. Call it before other threads use the object, as both
// fields are set without the mutex.
void FileEventDB::EnableGroupCommits(int window_ms, int max_changes) {
  if (window_ms <= 0 || max_changes <= 1) return;
  group_window_ms_ = window_ms;
  group_max_changes_ = max_changes;
}

void FileEventDB::StartGroupCommitter() { GroupCommitter::Get().Start(); }

void FileEventDB::StopGroupCommitter() { GroupCommitter::Get().Stop(); }

// Commits the open group early, without waiting for its window. With no group open there is
// nothing to do and it returns 0.
int FileEventDB::CommitPending() {
  cat::LockGuard lock(mutex);
  if (!db_.is_open()) return group_open_ ? EVENT_DB_ERR_FAILED : 0;
  return CommitGroupLocked() ? 0 : EVENT_DB_ERR_FAILED;
}

// Called by the committer thread. The result is the time at which it wants to be called again, or
// 0 when nothing is left to schedule.
int64_t FileEventDB::CommitIfDue(int64_t now_ns) {
  cat::LockGuard lock(mutex);
  if (!db_.is_open() || !group_open_) return 0;
  // The group that was listed may have filled up and committed in the meantime, and a new one may
  // be open. If the thread comes at 101 for a group due at 100 and the open group is due at 300,
  // the answer is 300 and the new group keeps its full window.
  if (now_ns < group_due_ns_) return group_due_ns_;
  // Kept after a failed commit (a full disk): tried again a window later.
  if (!CommitGroupLocked() && group_open_) return now_ns + int64_t{group_window_ms_} * 1000000;
  return 0;
}

// Records whether the last failure was for lack of space. It reads the connection's latest error,
// so it must run right after the failed call: the next statement, even a rollback, overwrites that
// error.
void FileEventDB::NoteFailureLocked() {
  const int code = sqlite3_errcode(db_.get());
  const int system_errno = sqlite3_system_errno(db_.get());
  // A full disk shows up in two ways: as SQLITE_FULL, or as an I/O error whose system code says
  // that the device or the user's quota is exhausted.
  last_change_full_ =
      code == SQLITE_FULL || (code == SQLITE_IOERR && (system_errno == ENOSPC || system_errno == EDQUOT));
}

// Brings the group's bookkeeping in line after SQLite itself has ended the transaction. All
// changes of the group are gone, including those already reported as done, so the queued signature
// deletions are dropped because their rows exist again, and upload_outcomes_ is told that rows
// were lost.
void FileEventDB::LoseGroupLocked() {
  Logger::LogMsg(Logger::L_ERR, kLog, "%d grouped changes of '%s' were rolled back\n", group_changes_,
                 m_eventDBPath.c_str_utf8());
  group_open_ = false;
  group_commit_failed_ = false;
  group_suspended_ = true;
  group_changes_ = 0;
  functions_.Discard();
  upload_outcomes_.NoteRowsLost();
}

// Returns true when no group is open or the commit worked. After a failure the group is in one of
// two states: kept open with group_commit_failed_ set, to be committed again, or lost.
bool FileEventDB::CommitGroupLocked() {
  if (!group_open_) return true;
  if (RunSql(*statements_, "COMMIT TRANSACTION;") == SQLITE_OK) {
    group_open_ = false;
    group_commit_failed_ = false;
    group_changes_ = 0;
    // The deletions of every change in the group were held back until now, since any of their rows
    // could still have come back.
    functions_.Flush();
    return true;
  }
  NoteFailureLocked();
  // Until a change commits again, each commits on its own, so that its
  // caller learns of the failure (a full disk) and tries again later.
  group_suspended_ = true;
  // A nonzero autocommit flag means that no transaction is open any more, so SQLite has rolled the
  // group back. Otherwise its changes are still in the open transaction, and another COMMIT can
  // save them, for instance after the file was busy.
  if (sqlite3_get_autocommit(db_.get()) != 0) {
    LoseGroupLocked();
  } else {
    group_commit_failed_ = true;
  }
  return false;
}

SqliteTransaction::Options FileEventDB::ChangeOptionsLocked(SqliteTransaction::Kind kind) {
  // Kept prepared (they run for every change) and logged as every
  // statement of the file is.
  return SqliteTransaction::Options(kind, SqliteTransaction::AtScopeEnd::kRollback, "lk_change",
                                    [this](const char* sql) { return RunSql(*statements_, sql); });
}

// Opens one change in one of three forms. Without grouping it is a transaction of its own. With
// grouping it is a savepoint in the group's transaction, which is begun first if necessary. After
// a failure of the group it is again a transaction of its own until one commits. On false the
// caller must not run the change; on true it must end it with FinishChangeLocked.
bool FileEventDB::BeginChangeLocked(std::optional<SqliteTransaction>* change) {
  if (!db_.is_open()) return false;
  // Remembers how many deletions earlier changes of the group have queued, so that undoing this
  // change drops only its own.
  change_pending_mark_ = functions_.PendingCount();
  if (group_window_ms_ == 0) {
    // Every change writes: the write lock at once, so that the busy
    // time-out waits for another writer (the GUI opens the same file).
    change->emplace(db_.get(), ChangeOptionsLocked(SqliteTransaction::Kind::kImmediate));
    return static_cast<bool>(**change);
  }
  // An earlier group whose commit failed is tried again before more is added to it. While it still
  // cannot commit, new changes are refused, so the unsaved amount does not grow.
  if (group_commit_failed_ && !CommitGroupLocked()) return false;
  // No group is open at this point: suspension follows either a lost group or a failed commit, and
  // the line above has just settled the latter. A separate BEGIN is therefore possible, as SQLite
  // does not nest them.
  if (group_suspended_) {
    change->emplace(db_.get(), ChangeOptionsLocked(SqliteTransaction::Kind::kImmediate));
    change_is_single_ = static_cast<bool>(**change);
    return change_is_single_;
  }
  if (!group_open_) {
    // Takes the write lock for the whole life of the group, so another program writing to the same
    // file waits until the group commits.
    if (RunSql(*statements_, "BEGIN IMMEDIATE TRANSACTION;") != SQLITE_OK) return false;
    group_open_ = true;
    group_changes_ = 0;
    // Set once, by the group's first change. Later changes do not push it back, so steady writing
    // cannot put off the commit. A window of 200 ms adds 200,000,000 ns.
    group_due_ns_ = NowNs() + int64_t{group_window_ms_} * 1000000;
    GroupCommitter::Get().Due(this, group_due_ns_);
  }
  // With a savepoint a failed change can be undone alone, while the earlier changes of the group
  // stay in the transaction.
  change->emplace(db_.get(), ChangeOptionsLocked(SqliteTransaction::Kind::kSavepoint));
  if (!**change) {
    NoteFailureLocked();
    // If the error made SQLite end the whole transaction, the group's earlier changes went with it
    // and must be recorded as lost.
    if (sqlite3_get_autocommit(db_.get()) != 0) LoseGroupLocked();
    return false;
  }
  return true;
}

// Ends what BeginChangeLocked opened: keeps the change when `ok` is true and the commit works, and
// undoes it otherwise. In a group, true means that the change was accepted into the open
// transaction; it reaches the file with the group's commit.
bool FileEventDB::FinishChangeLocked(SqliteTransaction& change, bool ok) {
  if (group_window_ms_ == 0 || change_is_single_) {
    const bool single = change_is_single_;
    // Reset before the outcome is known, so the next change chooses its form afresh.
    change_is_single_ = false;
    if (ok && change.Commit()) {
      functions_.Flush();
      last_change_full_ = false;
      // One change that commits on its own shows that the file can be written again, so grouping
      // resumes with the next one.
      if (single) group_suspended_ = false;
      return true;
    }
    // Read before the rollback, which sets the handle's code again.
    NoteFailureLocked();
    // SQLite ends the transaction itself after some failures (a full disk,
    // an I/O error); the guard then has nothing left to roll back.
    (void)change.Rollback();
    functions_.Discard();
    return false;
  }
  if (ok && change.Commit()) {
    last_change_full_ = false;
    // With a limit of 3 the third change commits the group without waiting for its window. The
    // result is not passed on, because this change itself succeeded; CommitGroupLocked keeps the
    // failure in the group's state.
    if (++group_changes_ >= group_max_changes_) (void)CommitGroupLocked();
    return true;
  }
  NoteFailureLocked();
  // Some errors make SQLite roll back the entire transaction and not just the savepoint. There is
  // then no savepoint left to return to, and the earlier changes are lost as well.
  if (sqlite3_get_autocommit(db_.get()) != 0) {
    LoseGroupLocked();
    return false;
  }
  (void)change.Rollback();
  // If two deletions were queued before this change and it added three, the list goes back to the
  // first two, which still belong to the group.
  functions_.DiscardFrom(change_pending_mark_);
  return false;
}

int FileEventDB::getPathByInode(uint64_t, ustring&) { return EVENT_DB_ERR_FAILED; }
int FileEventDB::setPathInode(const ustring&, uint64_t) { return EVENT_DB_ERR_FAILED; }

// Runs `body` as one all-or-nothing change. The body returns an SQLite code, and anything but
// SQLITE_OK undoes every statement it ran. It works inside the transaction opened here, so it must
// not begin or commit one itself.
int FileEventDB::RunChangeLocked(const std::function<int()>& body) {
  if (!db_.is_open()) return EVENT_DB_ERR_FAILED;
  std::optional<SqliteTransaction> change;
  if (!BeginChangeLocked(&change)) {
    Logger::LogMsg(Logger::L_ERR, kLog, "cannot start sqlite transaction.\n");
    return EVENT_DB_ERR_FAILED;
  }
  const int rc = body();
  return FinishChangeLocked(*change, rc == SQLITE_OK) ? 0 : EVENT_DB_ERR_FAILED;
}

// Separates three outcomes: 1 when a row was handed to `read`, 0 when there is none, and
// EVENT_DB_ERR_FAILED on an error. `read` must copy what it needs, as the statement and its column
// data are released on return.
int FileEventDB::QueryOneLocked(const std::string& sql, const SqliteValues& args,
                                const std::function<void(sqlite3_stmt*)>& read, const char* what) {
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, sql, args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "%s failed : %s (%d).\n", what, SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  rc = sqlite3_step(statement.get());
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  read(statement.get());
  return 1;
}

// ---- Statement helpers ------------------------------------------------

std::string FileEventDB::EscapeString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string FileEventDB::EscapeGlobString(const std::string& text) {
  return larkspan::EscapeGlobText(text);
}

// Makes a name match itself in a LIKE pattern: "a_1%" becomes "a\_1\%". The query has to say
// ESCAPE '\', since SQLite's LIKE has no escape character by default.
std::string FileEventDB::EscapeLikeString(const std::string& text) {
  // "\" is a legal name character here, so it is escaped like "%" and "_"
  // (the patterns use ESCAPE '\').
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string FileEventDB::GetTableName(bool is_server) {
  return is_server ? "server_filter_table" : "local_filter_table";
}

// Takes what follows the last slash: "/a/b" gives "b", "/a/" gives an empty name, and a name
// without a slash is returned whole. The SQL function base_name uses it too.
ustring FileEventDB::BaseName(const ustring& path) {
  const std::string text = path.str();
  const size_t slash = text.rfind('/');
  Logger::LogMsg(Logger::L_DEBUG, kLog, "path = %s, slash = %zu\n", text.c_str(), slash);
  ustring base(slash == std::string::npos ? text : text.substr(slash + 1));
  Logger::LogMsg(Logger::L_DEBUG, kLog, "path(%s) -> base_name(%s)\n", text.c_str(), base.c_str_utf8());
  return base;
}

// Clears the top level of the signature folder of files whose names do not begin with a dot and
// returns how many were removed. Names are collected first and unlinked after the reader is
// closed, so the folder does not change while it is being read.
int FileEventDB::RemoveTemporarySignatures(const std::string& sign) {
  platform::DirReader reader;
  // A folder that cannot be opened, such as one not made yet, counts as having nothing to remove.
  if (reader.OpenNoFollow(sign) != 0) return 0;
  std::vector<std::string> leftovers;
  std::string name;
  platform::NodeInfo info;
  while (reader.Next(&name, &info) == 1) {
    // Stored signatures begin with a dot; temporary names never do.
    if (name.empty() || name[0] == '.' || info.kind == platform::NodeKind::kDirectory) continue;
    leftovers.push_back(name);
  }
  reader.Close();
  int removed = 0;
  for (const std::string& leftover : leftovers) {
    if (platform::Unlink(sign + "/" + leftover) == 0) ++removed;
  }
  if (removed > 0) {
    Logger::LogMsg(Logger::L_INFO, kLog, "removed %d temporary signature files left in '%s'\n", removed, sign.c_str());
  }
  return removed;
}

// Spreads the files over folders by the bytes of the id, in hex, with the lowest byte as the file
// name: 5 gives ".05", 258 (0x0102) gives "01/.02" and 66051 (0x010203) gives "01/02/.03". The dot
// keeps the file ".01" of id 1 apart from the folder "01", which holds the files of ids 256 to
// 511.
std::string FileEventDB::SignatureName(uint64_t id) {
  auto hex = [](unsigned byte) {
    const uint8_t b = static_cast<uint8_t>(byte);
    return larkspan::ToHex(&b, 1);
  };
  std::string name = "." + hex(static_cast<unsigned>(id & 0xff));
  for (uint64_t rest = id >> 8; rest != 0; rest >>= 8) name = hex(static_cast<unsigned>(rest & 0xff)) + "/" + name;
  return name;
}

// ---- Config values ----------------------------------------------------

namespace {

// Reads column 0 of the first row. 0, or EVENT_DB_ERR_FAILED (logged) when the statement
// fails or yields no row.
[[nodiscard]] int ReadFirstRow(SqliteStatementCache& statements, const char* sql, const SqliteValues& args,
                               const std::function<void(sqlite3_stmt*)>& read) {
  SqliteStatement statement;
  int rc = SqlitePrepare(statements, sql, args, &statement);
  // One code stands for both steps: the statement is stepped only if it was prepared, and a query
  // without rows ends in SQLITE_DONE, which the next test treats as a failure.
  if (rc == SQLITE_OK) rc = sqlite3_step(statement.get());
  if (rc != SQLITE_ROW) {
    // A key without a row is a failed read, too.
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, SqliteMessage(statements.db(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  read(statement.get());
  return 0;
}

// Does not open a change of its own. When a group is open on the connection, the statement joins
// that transaction and commits or is lost with it; otherwise it commits by itself. An UPDATE whose
// key has no row still returns 0.
[[nodiscard]] int RunConfigChange(SqliteStatementCache& statements, const char* sql, const SqliteValues& args) {
  const int rc = SqliteExec(statements, sql, args);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", rc, SqliteMessage(statements.db(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

}  // namespace

int FileEventDB::getSyncId(uint64_t& sync_id) {
  cat::LockGuard lock(mutex);
  // The value is stored as text and converted by SQLite when read as an integer. On failure the
  // callback does not run and sync_id keeps its old value.
  return ReadFirstRow(*statements_, "SELECT value FROM config_table WHERE key = 'sync_id';", {},
                      [&](sqlite3_stmt* s) { sync_id = static_cast<uint64_t>(sqlite3_column_int64(s, 0)); });
}

int FileEventDB::setSyncId(uint64_t sync_id) {
  cat::LockGuard lock(mutex);
  // An UPDATE is enough because the schema script puts the 'sync_id' row in place on every
  // opening.
  return RunConfigChange(*statements_, "UPDATE config_table SET value = ?1 WHERE key = 'sync_id';",
                         {std::to_string(sync_id)});
}

int FileEventDB::getUid(uint32_t& uid) {
  cat::LockGuard lock(mutex);
  return ReadFirstRow(*statements_, "SELECT value FROM config_table WHERE key='uid';", {},
                      [&](sqlite3_stmt* s) { uid = static_cast<uint32_t>(sqlite3_column_int64(s, 0)); });
}

int FileEventDB::updateUid(uint32_t uid) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_, "UPDATE config_table SET value = ?1 WHERE key = 'uid';", {std::to_string(uid)});
}

// Builds a text to compare a file's state with later: type, size, modification time and change
// time, joined by colons. A type code of 1 with 2048 bytes starts "1:2048:". The change time also
// reveals an edit after which the modification time was set back. A missing or unreadable file
// gives an empty stamp.
ustring FileEventDB::LeftOutStampOf(const ustring& full_path) {
  FILE_INFO info;
  if (FSStat(full_path, &info) != 0 || !info.isExist) return ustring();
  return ustring(std::to_string(static_cast<int>(info.type)) + ":" + std::to_string(info.size) + ":" +
                 std::to_string(info.mtime_ns) + ":" + std::to_string(info.ctime_ns));
}

// These entries share config_table with the fixed settings, and the prefix marks their keys.
// Unlike the other getters, it treats an absent entry as a normal result and returns 0; 1 means
// that `stamp` was set.
int FileEventDB::getLeftOut(const ustring& path, ustring& stamp) {
  cat::LockGuard lock(mutex);
  return QueryOneLocked(
      "SELECT value FROM config_table WHERE key = ?1;", {ustring(kLeftOutKeyPrefix) + path},
      [&](sqlite3_stmt* s) { stamp = SqliteColumnText(s, 0); }, "getLeftOut");
}

int FileEventDB::setLeftOut(const ustring& path, const ustring& stamp) {
  cat::LockGuard lock(mutex);
  // The table's key is declared ON CONFLICT IGNORE, so a plain INSERT would silently keep an old
  // stamp. The statement's OR REPLACE overrides that and stores the new one.
  return RunConfigChange(*statements_, "INSERT OR REPLACE INTO config_table (key, value) VALUES (?1, ?2);",
                         {ustring(kLeftOutKeyPrefix) + path, stamp});
}

int FileEventDB::rmLeftOut(const ustring& path) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_, "DELETE FROM config_table WHERE key = ?1;", {ustring(kLeftOutKeyPrefix) + path});
}

// A key without a row is a failure here, and `value` is then left as it was.
int FileEventDB::getConfigStrByKey(const ustring& key, ustring& value) {
  cat::LockGuard lock(mutex);
  return ReadFirstRow(*statements_, "SELECT ifnull(value, '') FROM config_table WHERE key = ?1;", {key},
                      [&](sqlite3_stmt* s) { value = SqliteColumnText(s, 0); });
}

// Changes existing keys only: for an unknown key nothing is stored and the call still returns 0.
int FileEventDB::updateConfigStrByKey(const ustring& key, const ustring& value) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_, "UPDATE config_table SET value = ?1 WHERE key = ?2;", {value, key});
}

// The cast happens in SQL, so an empty or non-numeric value reads as 0 and is not an error.
int FileEventDB::getConfigValueByKey(const ustring& key, int& value) {
  cat::LockGuard lock(mutex);
  return ReadFirstRow(*statements_, "SELECT cast(ifnull(value, '0') as integer) FROM config_table WHERE key = ?1;",
                      {key}, [&](sqlite3_stmt* s) { value = sqlite3_column_int(s, 0); });
}

int FileEventDB::updateConfigValueByKey(const ustring& key, int value) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_, "UPDATE config_table SET value = ?1 WHERE key = ?2;",
                         {std::to_string(value), key});
}

// Reads, adds and stores in a single statement, so no other writer can get in between. The default
// counts only when the key has no row: with a default of 5 a new key is stored as 6, while an
// existing "9" becomes 10.
int FileEventDB::incConfigValueByKey(const ustring& key, int default_value) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_,
                         "INSERT OR REPLACE INTO config_table (key, value) VALUES (?1, CAST(ifnull((select value "
                         "FROM config_table WHERE key=?1), ?2) as integer)+1);",
                         {key, std::to_string(default_value)});
}

// The mirror image of incConfigValueByKey: a new key with a default of 5 is stored as 4. There is
// no lower bound, so the value can go below zero.
int FileEventDB::decConfigValueByKey(const ustring& key, int default_value) {
  cat::LockGuard lock(mutex);
  return RunConfigChange(*statements_,
                         "INSERT OR REPLACE INTO config_table (key, value) VALUES (?1, CAST(ifnull((select value "
                         "FROM config_table WHERE key=?1), ?2) as integer)-1);",
                         {key, std::to_string(default_value)});
}

// ---- Rows ---------------------------------------------------------------

bool FileEventDB::LastChangeFailedForSpace() {
  cat::LockGuard lock(mutex);
  return last_change_full_;
}

// Writes the row and its surroundings as one change, and only then moves the new signature file to
// the name that belongs to the row's id. The row decides the result: a signature that cannot be
// stored is logged as lost and the call still returns 0. The mutex is held throughout, so no other
// call on this object sees a row between the two steps.
int FileEventDB::setEventInfo(const DBFileInfo& info) {
  const std::string path = info.path.str();
  cat::LockGuard lock(mutex);
  if (!db_.is_open()) {
    Logger::LogMsg(Logger::L_ERR, kLog, "failed to set record of '%s'\n", path.c_str());
    return EVENT_DB_ERR_FAILED;
  }
  const std::string summary = "failed to set record of '" + path + "'\n";
  int inserted = 0;
  uint64_t row_id = 0;
  bool body_ran = false;
  bool body_failed = false;
  // Logs a failed statement at once, while the connection still has its message, and passes the
  // code through so that the body can return it and have the change rolled back.
  auto fail = [&](int rc, const std::string& what, const char* text) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec(%s) failed. Error code: %d [%s].\n", what.c_str(), rc,
                   SqliteMessage(db_.get(), rc));
    Logger::LogMsg(Logger::L_ERR, kLog, "%s", text);
    body_failed = true;
    return rc;
  };
  const int changed = RunChangeLocked([&] {
    body_ran = true;
    // The values come in the order of kWrittenColumns, which is ?1 to ?32, and the path appended
    // next becomes ?33.
    SqliteValues values = RowLayout().Values(info, kWrittenColumns);
    values.emplace_back(path);
    int rc = SqliteExec(*statements_, RowInsertSQL(), values, &inserted);
    // The row keeps its id (and so its signature file) when it exists.
    if (rc == SQLITE_OK && inserted == 0) rc = SqliteExec(*statements_, RowUpdateSQL(), values);
    // A path recorded as an event leaves both filter tables. A row left in server_filter_table
    // would hide the new one, because getServerEventImpl skips event rows whose path is listed
    // there.
    if (rc == SQLITE_OK) rc = SqliteExec(*statements_, "DELETE FROM local_filter_table WHERE path = ?1;", {path});
    if (rc == SQLITE_OK) rc = SqliteExec(*statements_, "DELETE FROM server_filter_table WHERE path = ?1;", {path});
    if (rc != SQLITE_OK) return fail(rc, path, summary.c_str());

    // Makes sure that each folder above the path has a row and that its maxSyncID is at least this
    // one. Writing "/a/b.txt" with 12 creates "/a" and "/" with 12, or raises them to 12 if they
    // were lower.
    for (const std::string& ancestor : Ancestors(path)) {
      int created = 0;
      rc = SqliteExec(*statements_, kParentInsertSQL,
                      {info.maxSyncID, info.fileModTime, info.localFileModTime, ancestor}, &created);
      if (rc == SQLITE_OK && created == 0) rc = SqliteExec(*statements_, kParentRaiseSQL, {info.maxSyncID, ancestor});
      if (rc != SQLITE_OK) return fail(rc, ancestor, "failed to update parent folder\n");
    }

    // The id names the signature file and is looked up by path because the row may be new or old.
    // A failed lookup does not undo the change; it leaves row_id at 0, which is dealt with below.
    if (IsFileOrLink(info.fileType)) {
      SqliteStatement statement;
      rc = SqlitePrepare(*statements_, "SELECT id, syncID FROM event_table WHERE path = ?1;", {path}, &statement);
      if (rc == SQLITE_OK && sqlite3_step(statement.get()) == SQLITE_ROW) {
        row_id = static_cast<uint64_t>(SqliteRow(statement.get()).Int64("id"));
      }
    }
    return SQLITE_OK;
  });
  if (changed != 0) {
    // A change that ran and did not commit is told here; a failed step or
    // a change that could not begin was told where it failed.
    if (body_ran && !body_failed) Logger::LogMsg(Logger::L_ERR, kLog, "%s", summary.c_str());
    return EVENT_DB_ERR_FAILED;
  }

  if (!IsFileOrLink(info.fileType)) return 0;
  if (row_id == 0) {
    if (!info.signaturePath.empty()) {
      Logger::LogMsg(Logger::L_ERR, kLog, "missing record while updating signature (%s)\n", path.c_str());
      Logger::LogMsg(Logger::L_WARNING, kLog, "signature file of '%s' is lost\n", path.c_str());
    }
    return 0;
  }
  const std::string target = SignatureFile(row_id);
  // No signature was supplied. An updated row keeps the file it already has; only a newly inserted
  // row gets its target name cleared.
  if (info.signaturePath.empty()) {
    // A new row may reuse the id of a row deleted just before a crash,
    // whose signature file was then never removed: it is not this row's.
    if (inserted != 0) (void)platform::Unlink(target);
    return 0;
  }
  const std::string target_folder = target.substr(0, target.rfind('/'));
  // Each folder of the store is made (or narrowed to its owner) once per
  // connection; a folder removed behind the engine's back since is made
  // again when the move finds it gone.
  int rc = 0;
  // Runs at most twice. Normally the folder is known and the first move succeeds. If the folder
  // has vanished, the move fails, the folder is struck from the set, and the second pass makes it
  // again and moves the file.
  for (int attempt = 0;; ++attempt) {
    if (ready_sign_folders_.count(target_folder) == 0) {
      if (platform::MakeOwnerOnlyFolders(target_folder) != 0) {
        Logger::LogMsg(Logger::L_ERR, kLog, "Failed to Create folder at [%s].\n", target_folder.c_str());
        Logger::LogMsg(Logger::L_WARNING, kLog, "signature file of '%s' is lost\n", path.c_str());
        return 0;
      }
      ready_sign_folders_.insert(target_folder);
    }
    // The store is the engine's own folder: no other program's names to
    // test, and no sync of the folder. A move lost to a power cut only
    // costs the next upload of the file its delta (a lost signature sends
    // it whole), as the row itself, written without a sync, may be lost
    // then as well.
    rc = platform::RenameReplaceUnsynced(info.signaturePath.str(), target);
    platform::NodeInfo source;
    // -ENOENT can mean that the target folder is gone or that the source file is. Only the first
    // can be helped by another try, so the source is checked, and the loop ends at once when it is
    // missing.
    if (rc != -ENOENT || attempt > 0 || platform::StatNoFollow(info.signaturePath.str(), &source) != 0) break;
    ready_sign_folders_.erase(target_folder);
  }
  if (rc != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "Failed to rename from [%s] to [%s]\n", info.signaturePath.c_str_utf8(),
                   target.c_str());
    Logger::LogMsg(Logger::L_WARNING, kLog, "signature file of '%s' is lost\n", path.c_str());
  }
  return 0;
}

std::string FileEventDB::SignatureFile(uint64_t id) const { return m_signPath.str() + "/" + SignatureName(id); }

// The path in `info` is cleared first and filled only from a row that was found, so it stays empty
// when there is no record.
int FileEventDB::getEventInfo(const ustring& path, DBFileInfo& info) {
  info.path.clear();
  if (path.empty()) {
    Logger::LogMsg(Logger::L_ERR, kLog, "The strpath is empty.\n");
    return EVENT_DB_ERR_FAILED;
  }
  cat::LockGuard lock(mutex);
  SqliteStatement statement;
  // Of the server's attributes only serverAclHash is selected; the other server fields of `info`
  // are not filled from the row here.
  int rc =
      SqlitePrepare(*statements_,
                    "SELECT id, isExist, syncID, maxSyncID, fileType, fileSize, fileCheckSum, macHash, "
                    "localFileModTime, fileModTime, execBit, unixUid, unixGid, unixMode, unixHash, aclAttribute, "
                    "aclHash, serverAclHash, sharePrivDisabled, sharePrivDenyList, sharePrivRoList, sharePrivRwList, "
                    "sharePrivHash, inode, path FROM event_table where path = ?1;",
                    {path}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_prepare_v2 error. event-path: [%s], errmsg: [%s]\n", path.c_str_utf8(),
                   SqliteMessage(db_.get(), rc));
    return rc == SQLITE_MISUSE && !db_.is_open() ? EVENT_DB_ERR_FAILED : rc;
  }
  rc = sqlite3_step(statement.get());
  if (rc == SQLITE_DONE) {
    Logger::LogMsg(Logger::L_INFO, kLog, "No record for event-path: [%s]\n", path.c_str_utf8());
    return 0;
  }
  if (rc != SQLITE_ROW) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step error. event-path: [%s], errmsg: [%s]\n", path.c_str_utf8(),
                   SqliteMessage(db_.get(), rc));
    return rc;
  }
  const uint64_t id = static_cast<uint64_t>(SqliteRow(statement.get()).Int64("id"));
  RowLayout().ReaderFor(statement.get()).Read(statement.get(), &info);
  // The path is computed from the id and not checked, so the file itself may be absent, for
  // example when its signature was lost while storing.
  info.signaturePath = IsFileOrLink(info.fileType) ? ustring(SignatureFile(id)) : ustring();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "file type = [%d], signaturePath = [%s]\n", static_cast<int>(info.fileType),
                 info.signaturePath.c_str_utf8());
  return 1;
}

// Like the config changes, this is a plain statement that joins an open group's transaction. A
// path without a row changes nothing and returns 0.
int FileEventDB::updateEventRecordLocalMtime(const ustring& path, uint32_t mtime) {
  cat::LockGuard lock(mutex);
  const int rc =
      SqliteExec(*statements_, "UPDATE event_table SET localFileModTime = ?1 WHERE path = ?2;", {mtime, path});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// The conditions go into the SQL as text with no bound values, so values inside them must already
// be escaped by the caller. The limit of 0 turns paging off.
int FileEventDB::getServerEvent(const std::list<std::string>& conditions, std::vector<DBFileInfo>& events) {
  return getServerEventImpl(conditions, {}, ustring(), 0, events);
}

// To walk a subtree, start with an empty after_path, which sorts before every other path, and then
// pass the last path of each page. A limit of zero or less returns all matching rows at once.
int FileEventDB::getServerEventPage(const ustring& prefix, const ustring& after_path, int limit,
                                    std::vector<DBFileInfo>& events) {
  const PathConditions match = PathConditionsOf(prefix, FILTER_FLAG_INCLUDE_CHILD | FILTER_FLAG_CASELESS);
  return getServerEventImpl(match.conditions, match.values, after_path, limit, events);
}

// Gives one view of the server's state from two tables: the rows of server_filter_table, plus the
// rows of event_table whose path is not in it. A path thus comes from one table only, which also
// lets paging by path neither repeat nor skip a row.
int FileEventDB::getServerEventImpl(const std::list<std::string>& conditions, const SqliteValues& values,
                                    const ustring& after_path, int limit, std::vector<DBFileInfo>& events) {
  std::stringstream sql;
  // A page is the next `limit` rows after `after_path` in path order (byte
  // order): each half walks its table's path index from `after_path` on,
  // and the compound merges the two ordered halves and stops at `limit`,
  // so a page costs its own rows, not the task's.
  // The page's values follow the conditions' own; each half names the same
  // numbers.
  const size_t after_index = values.size() + 1;
  const std::string page_condition = limit > 0 ? "AND path > ?" + std::to_string(after_index) + " " : "";
  // SQLite pairs the columns of a compound by position and takes the result names from the first
  // SELECT. The two lists must therefore keep the same order, and a column added to one has to be
  // added to the other. "WHERE 1" gives the appended AND terms something to follow.
  sql << "SELECT isExist, filterType, syncID, maxSyncID, path, name, fileType, fileSize, fileCheckSum, fileModTime, "
         "macHash, inode, execBit, unixUid, unixGid, unixMode, aclAttribute, aclHash, sharePrivDisabled, "
         "sharePrivDenyList, sharePrivRoList, sharePrivRwList, sharePrivHash FROM server_filter_table WHERE 1 ";
  AppendConditions(sql, conditions);
  sql << page_condition;
  // event_table has no filterType or name column, so 0 and base_name(path) stand in their places.
  // The server columns are selected here in place of the local attributes.
  sql << "UNION ALL SELECT isExist, 0, syncID, maxSyncID, path, base_name(path), fileType, fileSize, fileCheckSum, "
         "fileModTime, macHash, 0, serverExecBit as execBit, serverUnixUid AS unixUid, serverUnixGid AS unixGid, "
         "serverUnixMode AS unixMode, serverAclAttribute AS aclAttribute, serverAclHash AS aclHash, "
         "serverSharePrivDisabled AS sharePrivDisabled, serverSharePrivDenyList AS sharePrivDenyList, "
         "serverSharePrivRoList AS sharePrivRoList, serverSharePrivRwList AS sharePrivRwList, "
         "serverSharePrivHash AS sharePrivHash FROM event_table "
         "WHERE path NOT in (SELECT path FROM server_filter_table) ";
  AppendConditions(sql, conditions);
  sql << page_condition;
  // The bound values must follow the numbering above: the conditions' own first, then the start
  // path, then the limit.
  SqliteValues args = values;
  if (limit > 0) {
    sql << "ORDER BY path LIMIT ?" << after_index + 1;
    args.emplace_back(after_path);
    args.emplace_back(limit);
  }
  sql << ";";
  const std::string text = sql.str();
  Logger::LogMsg(Logger::L_DEBUG, kLog, "getServerEvent: SQL = %s\n", text.c_str());

  cat::LockGuard lock(mutex);
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_, text, args, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_prepare_v2: [%d]\n", rc);
    return EVENT_DB_ERR_FAILED;
  }
  // The server's attributes come under the local names (their AS names),
  // so they fill the fields a server record is read from.
  rc = RowLayout().ReadRows(statement.get(), [&](DBFileInfo&& row) { events.push_back(std::move(row)); });
  // Reading ends with SQLITE_DONE when all rows were delivered. Rows are appended to `events`
  // without clearing it, so those read before an error stay in it.
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step error. rc = %d\n", rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// Looks for the one path, with neither the children nor the caseless flag that the prefix queries
// use. Returns 1 with `info` filled, 0 when the path is unknown, and EVENT_DB_ERR_FAILED when the
// query fails.
int FileEventDB::getServerEventByPath(const ustring& path, DBFileInfo& info) {
  std::vector<DBFileInfo> found;
  const PathConditions match = PathConditionsOf(path, 0);
  if (getServerEventImpl(match.conditions, match.values, ustring(), 0, found) != 0) return EVENT_DB_ERR_FAILED;
  if (found.empty()) {
    Logger::LogMsg(Logger::L_INFO, kLog, "getServerEventByPath: No record for server event path: [%s]\n",
                   path.c_str_utf8());
    return 0;
  }
  info = found.front();
  return 1;
}

// Selects the same rows as getServerEventPage but without paging, so the whole subtree is held in
// memory and the mutex is kept until the last row is read.
int FileEventDB::getServerEventByPrefix(const ustring& prefix, std::vector<DBFileInfo>& events) {
  const PathConditions match = PathConditionsOf(prefix, FILTER_FLAG_INCLUDE_CHILD | FILTER_FLAG_CASELESS);
  return getServerEventImpl(match.conditions, match.values, ustring(), 0, events);
}
