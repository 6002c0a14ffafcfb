/*
 * Takes a release-14 data folder to release 15 by rewriting the system database on a work copy and
 * then editing the task folders and the filter database directly. Update passes RunReleaseStep a
 * callback of three parts, each run only if the one before it succeeded. The SQL comes first, so a
 * script that fails leaves the task folders and the filter database untouched. All parts take
 * their locations from paths_, which the constructor derives once from the data folder.
 */
#include "gui-data/client-updater-v14.h"

#include "filter/black-list.h"
#include "gui-data/client-updater-util.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "client_updater_core";
// Handed to the shared step helpers; the lines this code logs itself name only kLog.
constexpr const char* kSource = "client-updater-v14";

// The release-15 task table and the server view table, in one transaction.
// The text is the stored schema: tabs, "DATATIME" and all.
constexpr const char kScript[] =
    "BEGIN TRANSACTION;"
    "ALTER TABLE session_table RENAME TO session_table_old;"
    "CREATE TABLE IF NOT EXISTS session_table (\tid INTEGER primary key autoincrement, \tconn_id INTEGER DEFAULT 0, "
    "\tshare_name TEXT COLLATE NOCASE DEFAULT '', \tctime DATATIME DEFAULT (strftime('%s','now')), "
    "\tview_id INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, "
    "\tshare_version INTEGER DEFAULT 0, \tsync_folder TEXT DEFAULT '', \tperm_mode INTEGER DEFAULT 0, "
    "\tis_read_only INTEGER DEFAULT 0, \tis_daemon_enable INTEGER DEFAULT 0 );"
    "INSERT INTO session_table (id, conn_id, share_name, ctime, view_id, status, error, share_version, sync_folder, "
    "perm_mode, is_read_only, is_daemon_enable) \tSELECT s.id, s.conn_id, s.share_name, s.ctime, s.view_id, s.status, "
    "s.error, s.share_version, s.sync_folder, s.perm_mode, (s.attribute & 16) != 0, 1\tFROM session_table_old as s, "
    "connection_table as c \tWHERE s.conn_id = c.id AND (s.attribute & 2);"
    "DELETE FROM connection_table WHERE id NOT IN \t(SELECT s.conn_id FROM session_table as s, connection_table as c "
    "WHERE s.conn_id = c.id);"
    "UPDATE connection_table SET linked = 1;"
    "UPDATE connection_table SET conn_mode = 0;"
    "CREATE TABLE IF NOT EXISTS server_view_table ( \n\tview_id INTEGER DEFAULT 0, \n\tconn_id INTEGER DEFAULT 0, "
    "\n\tprivilege INTEGER DEFAULT 0, \n\tname TEXT COLLATE NOCASE DEFAULT '', \n\tshare_version INTEGER DEFAULT 0, "
    "\n\tshare_priv_disabled INTEGER DEFAULT 0, \n\tis_encryption INTEGER DEFAULT 0, \n\tis_mount INTEGER DEFAULT 1, "
    "\n\tPRIMARY KEY (view_id, conn_id) ON CONFLICT REPLACE \n);"
    "INSERT OR REPLACE INTO system_table VALUES ('enable_filtered_iconoverlay', 1);"
    "DROP TABLE IF EXISTS session_table_old;"
    "END TRANSACTION;";

// Kept out of kScript and handed over separately, so running the script alone does not mark the
// work copy as release 15. The number is stored as text, which GetSystemDBVersion reads as well as
// an integer.
constexpr const char kReleaseStatement[] = "insert or replace into system_table values ('release_version', '15');";

}  // namespace

ClientUpdaterV14::ClientUpdaterV14(const ustring& data) : paths_(data) {}

int ClientUpdaterV14::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 14); }

bool ClientUpdaterV14::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, nullptr, nullptr,
      [this] {
        // A task with attribute 18 is kept and becomes read-only (18 & 2 is 2, 18 & 16 is 16), one
        // with 2 is kept writable, and one with 16 is dropped. Inside the script the connections
        // are pruned after the task rows are copied, because the DELETE looks them up in the new
        // session_table.
        if (!client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource)) return false;
        if (!removeAllDaemonSessionEnv()) {
          LK_LOG(Logger::L_ERR, kLog, "removeAllDaemonSessionEnv failed.\n");
          return false;
        }
        return removeFilterDB();
      },
      kReleaseStatement);
}

// Walks the session folder once, and a failure leaves the tasks already visited changed. A rerun
// passes over them, since each removal is tried only on what still exists.
bool ClientUpdaterV14::removeAllDaemonSessionEnv() {
  const ustring& session = paths_.session;
  if (!IsFileExist(session, true)) return true;
  DIR_HANDLE handle;
  (void)FSOpenDir(session, 0, &handle);
  DIR_ENTRY entry;
  bool ok = true;
  while (ok && FSReadDir(&handle, &entry) == 1) {
    // Letting ".." through would make the parent of the session folder look like a task, and the
    // "db" folder beside the session folder would be removed.
    if (entry.name == "." || entry.name == "..") continue;
    // The listing does not follow links: a link to a folder is FT_SLINK.
    if (entry.type != FT_DIR) {
      LK_LOG(Logger::L_INFO, kLog, "skip %s: not a folder\n", (session + "/" + entry.name).c_str_utf8());
      continue;
    }
    const ustring task = session + "/" + entry.name;
    // Removed as what they are: a folder with its tree (links inside it
    // unlinked), a link itself, never its target.
    const ustring db = task + "/db";
    if (IsFileExist(db, true) && RemoveUpgradeItem(db) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot remove session db, path = %s\n", db.c_str_utf8());
      ok = false;
      // Leaves the loop instead of returning, so that FSCloseDir below still runs.
      break;
    }
    const ustring sign = task + "/sign";
    if (IsFileExist(sign, true) && RemoveUpgradeItem(sign) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot remove sign folder, path = %s\n", sign.c_str_utf8());
      ok = false;
      break;
    }
    // No log line here because updateSessionBlackFilter writes its own; the loop condition then
    // ends the walk.
    if (updateSessionBlackFilter(task + "/conf") < 0) ok = false;
  }
  FSCloseDir(&handle);
  return ok;
}

int ClientUpdaterV14::updateSessionBlackFilter(const ustring& conf_path) {
  const ustring filter_path = conf_path + "/blacklist.filter";
  // A task without this file is left without one: no filter is created just to hold ".".
  if (!IsFileExist(filter_path, true)) return 0;
  BlackList2 list;
  if (list.Load(filter_path) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to load session black filter (%s).\n", filter_path.c_str_utf8());
    // Returning before Write keeps a file that did not load from being overwritten with an
    // incomplete rule set.
    return -1;
  }
  // Already there: the set keeps one, and the file is written again.
  Filter* rules = list.GetFilter();
  (void)BlackList2::InsertFilter(&rules->Common, BlackList2::FILTER_KEY_PREFIX, ustring("."));
  // The rules are handed back before Write, so rules must not be used past this line.
  list.ReturnFilter();
  if (list.Write(filter_path) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to write session black filter (%s).\n", filter_path.c_str_utf8());
    return -1;
  }
  return 0;
}

bool ClientUpdaterV14::removeFilterDB() {
  // Already gone counts as done, so a run repeated after a later failure is not stopped here.
  if (!IsFileExist(paths_.filter_db, true)) return true;
  return FSRemove(paths_.filter_db, false) >= 0;
}
