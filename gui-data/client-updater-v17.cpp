#include "gui-data/client-updater-v17.h"

namespace {

constexpr const char* kSource = "client-updater-v17";

constexpr const char kScript[] =
    "BEGIN TRANSACTION;"
    "ALTER TABLE session_table RENAME TO session_table_old;"
    "CREATE TABLE IF NOT EXISTS session_table ( \tid INTEGER primary key autoincrement, \tconn_id INTEGER DEFAULT 0, "
    "\tshare_name TEXT COLLATE NOCASE DEFAULT '', \tremote_path TEXT DEFAULT '', "
    "\tctime DATATIME DEFAULT (strftime('%s','now')), \tview_id INTEGER DEFAULT 0, \tnode_id INTEGER DEFAULT 0, "
    "\tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, \tshare_version INTEGER DEFAULT 0, "
    "\tsync_folder TEXT DEFAULT '', \tperm_mode INTEGER DEFAULT 0, \tis_read_only INTEGER DEFAULT 0, "
    "\tis_daemon_enable INTEGER DEFAULT 0, \tsync_direction INTEGER DEFAULT 0, \tignore_local_remove INTEGER DEFAULT "
    "0, "
    "\tconflict_policy\tTEXT DEFAULT 'compare_mtime', \trename_conflict INTEGER DEFAULT 1 );"
    "INSERT INTO session_table (id, conn_id, share_name, ctime, view_id, node_id, status, error, share_version, "
    "sync_folder, perm_mode, is_read_only, is_daemon_enable) \tSELECT s.id, s.conn_id, s.share_name, s.ctime, "
    "s.view_id, s.node_id, s.status, s.error, s.share_version, s.sync_folder, s.perm_mode, s.is_read_only, "
    "s.is_daemon_enable \tFROM session_table_old as s;"
    "UPDATE session_table SET remote_path = '/';"
    "UPDATE session_table SET sync_direction = '2' where is_read_only = '1';"
    "DROP TABLE IF EXISTS session_table_old;"
    "END TRANSACTION;";

constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '18');";

}  // namespace

ClientUpdaterV17::ClientUpdaterV17(const ustring& data) : paths_(data) {}

int ClientUpdaterV17::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 17); }

bool ClientUpdaterV17::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V17 =====", "===== finish Updater V17 =====",
      [this] { return client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource); }, kReleaseStatement);
}
