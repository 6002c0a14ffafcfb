/*
 * Takes release 15 to 16: drops the history database, adds node_id to two tables of the system
 * database, and empties the recycle-bin table of the tasks' event databases. Update chains these
 * with &&, so the first failure skips the rest. The system tables are changed on the step's work
 * copy, and updateSessionEventDB is the callback that UpdateAllSessionEventDB gets for the event
 * databases, working on the copy it is given. Only the history file is deleted in place.
 */
#include "gui-data/client-updater-v15.h"

#include <sqlite3.h>

#include <string>

#include "gui-data/client-updater-util.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "client_updater_core";
constexpr const char* kSource = "client-updater-v15";

// node_id beside view_id in the task table and the server view table, each
// rebuilt with all its rows, and the task table's three indexes.
constexpr const char kSystemScript[] =
    "BEGIN TRANSACTION;"
    "ALTER TABLE session_table RENAME TO session_table_old;"
    "CREATE TABLE IF NOT EXISTS session_table ( \tid INTEGER primary key autoincrement, \tconn_id INTEGER DEFAULT 0, "
    "\tshare_name TEXT COLLATE NOCASE DEFAULT '', \tctime DATATIME DEFAULT (strftime('%s','now')), "
    "\tview_id INTEGER DEFAULT 0, \tnode_id INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, "
    "\tshare_version INTEGER DEFAULT 0, \tsync_folder TEXT DEFAULT '', \tperm_mode INTEGER DEFAULT 0, "
    "\tis_read_only INTEGER DEFAULT 0, \tis_daemon_enable INTEGER DEFAULT 0 );"
    "INSERT INTO session_table (id, conn_id, share_name, ctime, view_id, node_id, status, error, share_version,  "
    "sync_folder, perm_mode, is_read_only, is_daemon_enable) SELECT id, conn_id, share_name, ctime, view_id, view_id, "
    "status, error, share_version,  sync_folder, perm_mode, is_read_only, is_daemon_enable FROM session_table_old;"
    "DROP TABLE IF EXISTS session_table_old;"
    "CREATE INDEX IF NOT EXISTS session_table_name_idx on session_table(share_name);"
    "CREATE INDEX IF NOT EXISTS session_table_view_idx on session_table(view_id);"
    "CREATE INDEX IF NOT EXISTS session_table_node_idx on session_table(node_id);"
    "ALTER TABLE server_view_table RENAME TO server_view_table_old;"
    "CREATE TABLE IF NOT EXISTS server_view_table ( \tview_id INTEGER DEFAULT 0, \tnode_id INTEGER DEFAULT 0, "
    "\tconn_id INTEGER DEFAULT 0, \tprivilege INTEGER DEFAULT 0, \tname TEXT COLLATE NOCASE DEFAULT '', "
    "\tshare_version INTEGER DEFAULT 0, \tshare_priv_disabled INTEGER DEFAULT 0, \tis_encryption INTEGER DEFAULT 0, "
    "\tis_mount INTEGER DEFAULT 1, \tPRIMARY KEY (view_id, conn_id) ON CONFLICT REPLACE );"
    "INSERT INTO server_view_table (view_id, node_id, conn_id, privilege, name, share_version,  share_priv_disabled, "
    "is_encryption, is_mount) SELECT view_id, view_id, conn_id, privilege, name, share_version,  share_priv_disabled, "
    "is_encryption, is_mount FROM server_view_table_old;"
    "DROP TABLE IF EXISTS server_view_table_old;"
    "END TRANSACTION;";

// An empty recycle-bin table of the current layout; no old row is kept.
constexpr const char kRecycleBinScript[] =
    "BEGIN TRANSACTION;"
    "ALTER TABLE recycle_bin_table RENAME TO recycle_bin_table_old;"
    "CREATE TABLE IF NOT EXISTS recycle_bin_table ( \tid integer primary key, \tpath text unique NOT NULL, "
    "\trelPath text NOT NULL DEFAULT '', \tfileSize NUMERIC NOT NULL, \tfileCheckSum text NOT NULL, "
    "\tmacHash text default NULL, \ttime NUMERIC NOT NULL);"
    "DROP TABLE IF EXISTS recycle_bin_table_old;"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_fileCheckSum_idx on recycle_bin_table(fileCheckSum);"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_macHash_idx on recycle_bin_table(macHash);"
    "CREATE INDEX IF NOT EXISTS recycle_bin_table_time_idx on recycle_bin_table(time);"
    "END TRANSACTION;";

// Run separately from kSystemScript, which holds no release number, so changed tables alone do not
// count as release 16.
constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '16');";

}  // namespace

ClientUpdaterV15::ClientUpdaterV15(const ustring& data) : paths_(data) {}

int ClientUpdaterV15::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 15); }

bool ClientUpdaterV15::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V15 =====", "===== finish Updater V15 =====",
      [this] {
        // The history file goes first and is not brought back if a later part fails. In the
        // script, node_id starts as a copy of view_id: a task with view_id 7 gets node_id 7, and
        // its id is carried over rather than numbered anew. The old task table is dropped before
        // the indexes are made, because SQLite keeps indexes with a renamed table and IF NOT
        // EXISTS would skip a name still in use there.
        return removeHistoryDB() && client_updater::ExecOnWorkCopy(paths_.work_copy, kSystemScript, kSource) &&
               client_updater::UpdateAllSessionEventDB(paths_.data, kSource, &updateSessionEventDB);
      },
      kReleaseStatement);
}

bool ClientUpdaterV15::removeHistoryDB() {
  const ustring history = paths_.data + "/db/history.sqlite";
  // Lets a repeated run pass when an earlier one removed the file and then failed further on.
  if (!IsFileExist(history, true)) return true;
  if (FSRemove(history, false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Cannot remove history db(%s)\n", history.c_str_utf8());
    return false;
  }
  return true;
}

// Rebuilds the recycle-bin table of one event database. It uses no member of the object, only the
// path it is given, so it can be passed as a plain function pointer.
bool ClientUpdaterV15::updateSessionEventDB(const ustring& event_work_copy) {
  client_updater::Database db;
  std::string error;
  // A failed open may still leave a handle in db; its deleter closes it on every return below, so
  // no path here calls sqlite3_close.
  if (client_updater::OpenExistingDatabase(event_work_copy, &db, &error) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to open db '%s': %s\n", event_work_copy.c_str_utf8(), error.c_str());
    return false;
  }
  // The script drops the renamed table before creating the indexes: an old index of the same name
  // would otherwise still exist, and IF NOT EXISTS would leave the new table without it. A
  // database that has no recycle_bin_table fails at the first ALTER and so fails the step.
  if (sqlite3_exec(db.get(), kRecycleBinScript, nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message is read from the handle, since sqlite3_exec got no error pointer, and must be
    // read before db is closed.
    LK_LOG(Logger::L_ERR, kLog, "Fail to update event db '%s': %s\n", event_work_copy.c_str_utf8(),
           sqlite3_errmsg(db.get()));
    // sqlite3_exec stops at the first failing statement and so may leave the transaction open.
    // Closing the connection rolls it back, and the old table with its rows is still in the work
    // copy.
    return false;
  }
  return true;
}
