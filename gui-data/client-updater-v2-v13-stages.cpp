// The stages of the legacy upgrade from release 5 to 10 and 12 to 13, one
// member function of ClientUpdater per release they start from (stage 11
// lives in client-updater-v2-v13-stage11.cpp). Each follows the work-copy
// rule of client-updater-v2-v13.h for the system database; stages 5 and 8
// change the tasks' event databases in place, one transaction each.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "gui-data/client-updater-v2-v13-stages.h"
#include "gui-data/client-updater-v2-v13.h"
#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

namespace client_updater {

namespace {
// Internal to client_updater, so the global code further down cannot see this constant and has one
// of its own.
constexpr const char* kLog = "ui_mgr_debug";
}  // namespace

// SQLite reports its errors in UTF-8, while the log lines take native text. The result is a
// temporary, so the callers use its c_str() only inside the same log statement; a pointer kept
// longer would dangle.
std::string MessageOf(const char* text) {
  char buf[kNativePathBufBytes];
  UTF8ToNativeBuf(buf, text);
  return std::string(buf);
}

// sqlite3_exec runs the statements in order and stops at the first that fails. It rolls nothing
// back itself: when a script fails between BEGIN and END, the transaction stays open on the handle
// and is undone when the connection closes. No error string is requested, so callers must read the
// message from the handle before they use it again.
int ExecScript(sqlite3* db, const char* script) { return sqlite3_exec(db, script, nullptr, nullptr, nullptr); }

// Runs `change` on a copy of `db` and puts the copy in place of the original only when the change
// returned 0. A failed copy, open or change therefore leaves `db` as it was. The callback must
// have ended its statements and its transaction before it returns 0, since work not yet committed
// is lost when the handle closes. The strings in `lines` serve as format strings: copy_failed
// takes two paths, open_failed a message and an int, rename_failed two paths with the work copy
// first.
int ChangeOnWorkCopy(const ustring& db, const ustring& work, const WorkCopyLines& lines,
                     const std::function<int(sqlite3* handle)>& change) {
  // Failure is the starting value, so a copy or an open that fails returns -1 without setting it
  // again. Only the callback can turn it into 0.
  int rc = -1;
  if (CopyDatabaseWhole(db, work) != 0) {
    LK_LOG(Logger::L_ERR, kLog, lines.copy_failed, db.c_str_utf8(), work.c_str_utf8());
  } else {
    Database handle;
    std::string error;
    const int open_rc = OpenStageDatabase(work, &handle, &error);
    if (open_rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, lines.open_failed, MessageOf(error.c_str()).c_str(), open_rc);
    } else {
      rc = change(handle.get());
    }
    // The connection has to be closed before the move: an open handle would still refer to the
    // file being moved, and Windows refuses to replace a file that is open.
    handle.reset();
    if (rc == 0 && ReplaceWithWorkCopy(work, db) != 0) {
      LK_LOG(Logger::L_ERR, kLog, lines.rename_failed, work.c_str_utf8(), db.c_str_utf8());
      rc = -1;
    }
  }
  // After a successful move nothing is left to remove.
  (void)RemoveWorkCopy(work);
  return rc;
}

}  // namespace client_updater

using client_updater::ChangeOnWorkCopy;
using client_updater::Database;
using client_updater::ExecScript;
using client_updater::GetSubDirList;
using client_updater::MessageOf;
using client_updater::SqliteText;
using client_updater::StaysInside;
using client_updater::UpdateEventDBReleaseVer;
using client_updater::UpdateSysDBReleaseVer;

namespace {

// Needed a second time because the constant above is local to client_updater and is not among the
// names brought in by the using lines.
constexpr const char* kLog = "ui_mgr_debug";

// ---------------------------------------------------------------- stage 5

constexpr const char kV5Script[] =
    "BEGIN TRANSACTION;ALTER TABLE connection_table RENAME TO connection_table_old;ALTER TABLE session_table RENAME "
    "TO session_table_old;CREATE TABLE IF NOT EXISTS connection_table ( \tid INTEGER primary key autoincrement, "
    "\tconn_mode INTEGER, \tserver_name TEXT, \tserver_ip TEXT, \tserver_port INTEGER, \tfernconn_mode TEXT, "
    "\tusername TEXT COLLATE NOCASE, \tbh_id TEXT, \tsession TEXT NOT NULL DEFAULT '' , \tprotocol_version INTEGER, "
    "\tlinked INTEGER, \tuse_tunnel INTEGER, \ttunnel_ip TEXT, \ttunnel_port INTEGER ); CREATE TABLE IF NOT EXISTS "
    "session_table ( \tid INTEGER primary key autoincrement, \tconn_id INTEGER, \tshare_name TEXT COLLATE NOCASE, "
    "\tsession TEXT, \tattribute INTEGER, \tctime DATATIME DEFAULT (strftime('%s','now')), \tview_id INTEGER, "
    "\tstatus INTEGER, \terror INTEGER, \tsync_folder TEXT, \tcomputer_name TEXT );CREATE INDEX IF NOT EXISTS "
    "session_table_session_idx on session_table(session); CREATE INDEX IF NOT EXISTS session_table_name_idx on "
    "session_table(share_name); CREATE INDEX IF NOT EXISTS session_table_view_idx on session_table(view_id); CREATE "
    "INDEX IF NOT EXISTS session_table_attr_idx on session_table(attribute); INSERT INTO connection_table SELECT id, "
    "conn_mode, server_name, server_ip, server_port, fernconn_mode, username, bh_id, session, protocol_version, "
    "linked, use_tunnel, tunnel_ip, tunnel_port FROM connection_table_old; INSERT INTO session_table SELECT id, "
    "conn_id, share_name, session, attribute, ctime ,view_id, status, error, sync_folder, computer_name FROM "
    "session_table_old; UPDATE connection_table SET protocol_version = 60; DROP TABLE IF EXISTS "
    "connection_table_old; DROP TABLE IF EXISTS session_table_old; INSERT OR REPLACE INTO system_table VALUES "
    "('release_version', 6); END TRANSACTION; ";

// Rebuilds connection_table and session_table by renaming the old ones, creating new ones and
// copying the rows across. The two INSERT ... SELECT statements name no target columns, so values
// land by position: the order of the SELECT list must stay that of the CREATE TABLE. Release 6 is
// recorded in the same transaction, so the number and the new tables arrive together and UpdaterV5
// does not write it separately.
int UpdaterV5_UpdateSysDB(const ustring& sys_db) {
  const client_updater::WorkCopyLines lines{"UpdaterV5_UpdateSysDB: Fail to copy %s to %s\n",
                                            "UpdaterV5_UpdateSysDB: Open database: %s (%d)\n",
                                            "UpdaterV5_UpdateSysDB: Fail to rename %s to %s\n"};
  return ChangeOnWorkCopy(sys_db, sys_db + ".v5_backup", lines, [](sqlite3* db) {
    int rc = ExecScript(db, kV5Script);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV5_UpdateSysDB: failed: %s (%d)\n", MessageOf(db).c_str(), rc);
      return -1;
    }
    // VACUUM cannot run inside a transaction, so this is a script of its own after the first has
    // ended its transaction. A failure here also throws away the work copy, rebuilt tables
    // included.
    rc = ExecScript(db, "ANALYZE; VACUUM;");
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV5_UpdateSysDB: sqlite3_exec: %s (%d)\n", MessageOf(db).c_str(), rc);
      return -1;
    }
    return 0;
  });
}

// ---------------------------------------------------------------- stage 7

int UpdaterV7_UpdateEnableIconOverlayKey(const ustring& sys_db) {
  // Adds one key and leaves the release number alone; UpdaterV7 writes that afterwards to the live
  // database.
  const client_updater::WorkCopyLines lines{"UpdaterV7_UpdateEnableIconOverlayKey: Fail to copy %s to %s\n",
                                            "UpdaterV7_UpdateEnableIconOverlayKey: Open database: %s (%d)\n",
                                            "UpdaterV7_UpdateEnableIconOverlayKey: Fail to rename %s to %s\n"};
  // The work copy carries the number of the stage before (".v6_backup").
  return ChangeOnWorkCopy(sys_db, sys_db + ".v6_backup", lines, [](sqlite3* db) {
    // OR IGNORE keeps a value that is already stored: a user who has 0 under this key still has 0
    // afterwards, and only a database without the key gets 1.
    const int rc = ExecScript(db, "INSERT or IGNORE INTO system_table VALUES ('enable_iconoverlay', 1); ");
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV7_UpdateEnableIconOverlayKey: failed: %s (%d)\n", MessageOf(db).c_str(),
             rc);
      return -1;
    }
    return 0;
  });
}

// ---------------------------------------------------------------- stage 8

constexpr const char kV8EventInfoScript[] =
    "BEGIN TRANSACTION;ALTER TABLE eventinfo RENAME TO eventinfo_old;CREATE TABLE IF NOT EXISTS eventinfo ( \tid "
    "integer primary key, \tfileType integer NOT NULL, \tisExist integer NOT NULL, \tsyncID NUMERIC NOT NULL, "
    "\tmaxSyncID NUMERIC NOT NULL, \tpDirID NUMERIC default NULL, \tfileSize NUMERIC NOT NULL, \tfileModTime NUMERIC "
    "NOT NULL, \tfileCheckSum text NOT NULL, \tbaseName text NOT NULL, \tpath text unique NOT NULL, \tfilePrivilege "
    "text default NULL, \tupdateClient text NOT NULL, \tsignPath text default NULL, \tmacHash text default NULL, "
    "\twindowsHash text default NULL, \tlinuxHash text default NULL, \tquilHash text default NULL, \tinode INTEGER, "
    "\texecBit INTEGER DEFAULT 0 ); CREATE INDEX IF NOT EXISTS eventinfo_syncID_idx on eventinfo(syncID); CREATE "
    "INDEX IF NOT EXISTS eventinfo_maxSyncID_idx on eventinfo(maxSyncID); CREATE INDEX IF NOT EXISTS "
    "eventinfo_baseName_idx on eventinfo(baseName); CREATE INDEX IF NOT EXISTS eventinfo_path_idx on "
    "eventinfo(path); CREATE INDEX IF NOT EXISTS eventinfo_updateClient_idx on eventinfo(updateClient); CREATE "
    "INDEX IF NOT EXISTS eventinfo_fileCheckSum_idx on eventinfo(fileCheckSum); CREATE INDEX IF NOT EXISTS "
    "eventinfo_macHash_idx on eventinfo(macHash); CREATE INDEX IF NOT EXISTS eventinfo_isExist_idx on "
    "eventinfo(isExist); INSERT INTO eventinfo (id, fileType, isExist, syncID, maxSyncID, pDirID, fileSize, "
    "fileModTime, fileCheckSum, baseName, path, filePrivilege, updateClient, signPath , macHash, windowsHash, "
    "linuxHash, quilHash, inode, execBit )  SELECT id, fileType, isExist, syncID, syncID, pDirID, fileSize, "
    "fileModTime, fileCheckSum, baseName, path, filePrivilege, updateClient, signPath , macHash, windowsHash, "
    "linuxHash, quilHash, inode, fileType FROM eventinfo_old; INSERT OR REPLACE INTO config_table VALUES "
    "('version', 7);DROP TABLE IF EXISTS eventinfo_old; END TRANSACTION;";

// The system_table settings for proxy, SSL and computer name are copied into every connection row,
// so system_table_old has to live until those UPDATEs are done. A subquery for a missing key
// yields NULL, and ifnull then supplies the fallback. Default keys go into the old table first, so
// the final copy carries them over along with the values already stored.
constexpr const char kV8SysScript[] =
    "BEGIN TRANSACTION;ALTER TABLE connection_table RENAME TO connection_table_old;ALTER TABLE session_table RENAME "
    "TO session_table_old;ALTER TABLE system_table RENAME TO system_table_old;CREATE TABLE IF NOT EXISTS "
    "connection_table ( \tid INTEGER primary key autoincrement, \tconn_mode INTEGER DEFAULT 0, \tserver_name TEXT "
    "DEFAULT '', \tserver_ip TEXT DEFAULT '', \tserver_port INTEGER DEFAULT 0, \tfernconn_mode TEXT DEFAULT '', "
    "\tusername TEXT COLLATE NOCASE DEFAULT '', \tbh_id TEXT DEFAULT '', \tsession TEXT NOT NULL DEFAULT '' , "
    "\tprotocol_version INTEGER DEFAULT 0, \tcomputer_name TEXT DEFAULT '', \tuse_ssl INTEGER DEFAULT 0, \tuse_proxy "
    "INTEGER DEFAULT 0, \tuse_system_proxy INTEGER DEFAULT 0, \tproxy_ip TEXT DEFAULT '', \tproxy_port INTEGER "
    "DEFAULT 0, \tproxy_username TEXT DEFAULT '', \tproxy_password TEXT DEFAULT '', \tproxy_domain TEXT DEFAULT '', "
    "\tproxy_host TEXT DEFAULT '', \tuse_tunnel INTEGER DEFAULT 0, \ttunnel_ip TEXT DEFAULT '', \ttunnel_port "
    "INTEGER DEFAULT 0, \tlinked INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0); CREATE "
    "TABLE IF NOT EXISTS session_table ( \tid INTEGER primary key autoincrement, \tconn_id INTEGER DEFAULT 0, "
    "\tshare_name TEXT COLLATE NOCASE DEFAULT '', \tattribute INTEGER DEFAULT 0, \tctime DATATIME DEFAULT "
    "(strftime('%s','now')), \tview_id INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, "
    "\tsync_folder TEXT DEFAULT '' );CREATE TABLE IF NOT EXISTS system_table ( \tkey    VARCHAR PRIMARY KEY ON "
    "CONFLICT IGNORE, \tvalue  VARCHAR NOT NULL );CREATE INDEX IF NOT EXISTS session_table_name_idx on "
    "session_table(share_name); CREATE INDEX IF NOT EXISTS session_table_view_idx on session_table(view_id); CREATE "
    "INDEX IF NOT EXISTS session_table_attr_idx on session_table(attribute); INSERT or IGNORE INTO system_table_old "
    "VALUES ('enable_iconoverlay', 1); INSERT or IGNORE INTO system_table_old VALUES ('enable_ssl', 1); INSERT or "
    "IGNORE INTO system_table_old VALUES ('enable_startup', 1); INSERT or IGNORE INTO system_table_old VALUES "
    "('enable_desktop_notification', 1); INSERT or IGNORE INTO system_table_old VALUES ('use_black_white_icon', 0); "
    "INSERT or IGNORE INTO system_table_old VALUES ('language', 'def'); INSERT INTO connection_table ( id, "
    "conn_mode, server_name, server_ip, server_port, fernconn_mode, username, bh_id, session, protocol_version, "
    "linked, use_tunnel, tunnel_ip, tunnel_port ) SELECT id, conn_mode, server_name, server_ip, server_port, "
    "fernconn_mode, username, bh_id, session, protocol_version, linked, use_tunnel, ifnull(tunnel_ip, ''), "
    "ifnull(tunnel_port, 0) FROM connection_table_old; UPDATE connection_table SET use_proxy = ifnull((SELECT value "
    "from system_table_old WHERE key = 'use_proxy'), 0); UPDATE connection_table SET use_system_proxy = "
    "ifnull((SELECT value from system_table_old WHERE key = 'use_sys_proxy'), 0); UPDATE connection_table SET "
    "proxy_ip = ifnull((SELECT value from system_table_old WHERE key = 'proxy_ip'), ''); UPDATE connection_table SET "
    "proxy_port = ifnull((SELECT value from system_table_old WHERE key = 'proxy_port'), 0); UPDATE connection_table "
    "SET proxy_username = ifnull((SELECT value from system_table_old WHERE key = 'proxy_user'), ''); UPDATE "
    "connection_table SET proxy_password = ifnull((SELECT value from system_table_old WHERE key = 'proxy_pass'), "
    "''); UPDATE connection_table SET proxy_domain = ifnull((SELECT value from system_table_old WHERE key = "
    "'proxy_domain'), ''); UPDATE connection_table SET proxy_host = ifnull((SELECT value from system_table_old WHERE "
    "key = 'proxy_host'), ''); UPDATE connection_table SET use_ssl = ifnull((SELECT value from system_table_old "
    "WHERE key = 'enable_ssl'), 1); UPDATE connection_table SET computer_name = ifnull((SELECT value from "
    "system_table_old WHERE key = 'computer_name'), ''); UPDATE session_table_old SET attribute = attribute | 2 "
    "WHERE session NOTNULL AND session != '';UPDATE session_table_old SET status = 0;UPDATE session_table_old SET "
    "error = 0;INSERT INTO session_table (id, conn_id, share_name, attribute, ctime ,view_id, status, error, "
    "sync_folder ) SELECT id, conn_id, share_name, attribute, ctime ,view_id, status, error, sync_folder FROM "
    "session_table_old; INSERT INTO system_table SELECT key, value FROM system_table_old WHERE key NOT LIKE "
    "'proxy_%%' AND key != 'use_proxy' AND key != 'use_sys_proxy'; DROP TABLE IF EXISTS connection_table_old; DROP "
    "TABLE IF EXISTS session_table_old; DROP TABLE IF EXISTS system_table_old; INSERT OR REPLACE INTO system_table "
    "VALUES ('release_version', 9); END TRANSACTION; ";

// Gives eventinfo a maxSyncID column, filled from syncID: a row with syncID 42 gets 42 in both. It
// works on the task's database itself, with no work copy, so the script's transaction is the only
// protection against a half-changed table. Version 7 goes into config_table within that
// transaction.
int UpdateEventDBMaxSyncID(const ustring& event_db) {
  Database db;
  std::string error;
  const int open_rc = client_updater::OpenStageDatabase(event_db, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan: Open database: %s (%d)\n", MessageOf(error.c_str()).c_str(), open_rc);
    return -1;
  }
  // On failure the function returns with the transaction still open, and closing `db` on the way
  // out rolls it back, so eventinfo keeps its old form. A repeated run on a converted database
  // finds every column it selects, but sets maxSyncID back to syncID.
  const int rc = ExecScript(db.get(), kV8EventInfoScript);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateEventDBMaxSyncID: failed at [%s]: %s (%d)\n", event_db.c_str_utf8(),
           MessageOf(db.get()).c_str(), rc);
    return -1;
  }
  return 0;
}

// The session column disappears from session_table, and what remains of it is a bit: rows with a
// non-empty session get attribute | 2, so 4 becomes 6 and 3 stays 3. Their status and error
// restart at 0. That UPDATE must come before the copy, since the new table has no session column
// to test.
int UpdaterV8_UpdateSysDB(const ustring& sys_db) {
  const client_updater::WorkCopyLines lines{"UpdaterV8_UpdateSysDB: Fail to copy %s to %s\n",
                                            "UpdaterV8_UpdateSysDB: Open database: %s (%d)\n",
                                            "UpdaterV8_UpdateSysDB: Fail to rename %s to %s\n"};
  return ChangeOnWorkCopy(sys_db, sys_db + ".v8_backup", lines, [](sqlite3* db) {
    // The script reaches SQLite without any formatting, so the doubled % in its LIKE pattern stays
    // doubled and matches just as one would. 'proxy_ip' is left out of the new system_table by
    // that pattern, while 'use_proxy' and 'use_sys_proxy' do not start with "proxy" and are
    // excluded by name. The new key column ignores conflicts by default, but the explicit OR
    // REPLACE at the end overrides that, so the copied release number does become 9.
    int rc = ExecScript(db, kV8SysScript);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV8_UpdateSysDB: failed: %s (%d)\n", MessageOf(db).c_str(), rc);
      return -1;
    }
    // Kept apart from the rebuild because VACUUM fails while a transaction is open. It also
    // returns the space of the three dropped tables before the copy goes live.
    rc = ExecScript(db, "ANALYZE; VACUUM;");
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV8_UpdateSysDB: sqlite3_exec: %s (%d)\n", MessageOf(db).c_str(), rc);
      return -1;
    }
    return 0;
  });
}

// ---------------------------------------------------------------- stage 9

int UpdaterV9_UpdateScanModeKey(const ustring& sys_db) {
  // Checked up front so that a missing database gets a log line of its own instead of a failed
  // copy.
  if (!IsFileExist(sys_db, false)) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV9_UpdateScanModeKey: system db is not exist at '%s'.\n", sys_db.c_str_utf8());
    return -1;
  }
  const client_updater::WorkCopyLines lines{"UpdaterV9_UpdateScanModeKey: Fail to copy %s to %s\n",
                                            "UpdaterV9 open db fail: %s (%d).\n",
                                            "UpdaterV9_UpdateScanModeKey: Fail to rename %s to %s\n"};
  return ChangeOnWorkCopy(sys_db, sys_db + ".v9_backup", lines, [](sqlite3* db) {
    // The statement comes out as VALUES ('sync_mode', 0), and a value already stored under the key
    // is kept. sqlite3_mprintf returns null when memory runs out, which is why the result is
    // tested before use.
    const SqliteText sql(sqlite3_mprintf("INSERT or IGNORE INTO system_table VALUES ('sync_mode', %d); ", 0));
    if (!sql) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV9: Failed to sqlite3_mprintf.\n");
      return -1;
    }
    const int rc = ExecScript(db, sql.get());
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV9_UUpdateScanModeKey fail: %s (%d).\n", MessageOf(db).c_str(), rc);
      return -1;
    }
    return 0;
  });
}

// --------------------------------------------------------------- stage 10

// The stored folder without its one trailing separator ("/" or "\"; a
// folder stored without one loses no character).
ustring WithoutTrailingSeparator(const std::string& folder) {
  // One separator at most is cut: "/data/docs/" gives "/data/docs", "/data//" gives "/data/", and
  // "/" gives an empty string.
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
    return ustring(folder.substr(0, folder.size() - 1));
  }
  return ustring(folder);
}

// Rewrites each session's sync_folder to its resolved path, always ending in "/". With
// "/data/docs/" stored and /data/docs a link to /mnt/disk/docs, the row ends up as
// "/mnt/disk/docs/". Each UPDATE commits on its own, so an error can leave some rows changed and
// others not; that is harmless only because the caller runs this on a work copy it then discards.
int UpdaterV10_ResolveRealStep(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT id, sync_folder FROM session_table", -1, &raw, nullptr);
  // Takes ownership before the result is checked, so every return below finalizes the statement.
  // After a failed prepare the pointer is null, which sqlite3_finalize accepts. The statement must
  // also be gone before the next step of stage 10, because SQLite will not drop a table while a
  // read on the connection is still open.
  gui_data::Statement query(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan: sqlite3_prepare_v2: %s (%d)\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  // The rows are updated while this SELECT is still running over the same table. That works
  // because the UPDATE changes only sync_folder and never id, so a row keeps its place in the
  // scan. A change that touched ids would have to collect the rows first.
  while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
    const sqlite3_int64 id = sqlite3_column_int64(query.get(), 0);
    // The text must be fetched before its length, so that the byte count belongs to the UTF-8
    // form. The pointer is valid only until the next step, hence the copy into a std::string
    // below. It is null for an SQL NULL, which is then handled as an empty folder.
    const unsigned char* text = sqlite3_column_text(query.get(), 1);
    const int bytes = sqlite3_column_bytes(query.get(), 1);
    ustring folder =
        WithoutTrailingSeparator(text != nullptr ? std::string(reinterpret_cast<const char*>(text), bytes) : "");
    LK_LOG(Logger::L_INFO, kLog, "Update sync folder path ..%s\n", folder.c_str_utf8());
    // Resolved in a separate variable, so whatever a failed call leaves there cannot reach
    // `folder`.
    ustring real = folder;
    // A folder that cannot be resolved (gone, say) keeps its text.
    if (!folder.empty() && FSGetRealPath(&real) == 0) folder = real;
    // Puts back the separator that was cut off before resolving, now always as "/", even where the
    // stored path ended in a backslash. A stored "/" was cut to nothing, skipped the resolving and
    // becomes "/" again here.
    folder = folder + "/";
    LK_LOG(Logger::L_INFO, kLog, "Update to %s\n", folder.c_str_utf8());
    // %Q adds the surrounding quotes and doubles those inside, so a folder it's/ is written as
    // 'it''s/'. A path pasted in with %s would break the statement at its first apostrophe. The
    // cast makes the argument match %lld on every platform.
    const SqliteText sql(sqlite3_mprintf("UPDATE session_table SET sync_folder = %Q WHERE id = %lld",
                                         folder.c_str_utf8(), static_cast<long long>(id)));
    if (!sql) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV10_ResolveRealStep sqlite3_mprintf fail.\n");
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV10 Resolve path step fail.\n");
      return -1;
    }
    const int exec_rc = ExecScript(db, sql.get());
    if (exec_rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV10_ResolveRealStep fail: %s (%d).\n", MessageOf(db).c_str(), exec_rc);
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV10 Resolve path step fail.\n");
      return -1;
    }
  }
  // The loop also ends when a step fails. Without this check a read error halfway would pass for
  // the end of the table, and the remaining rows would keep their unresolved paths while the stage
  // reported success.
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, MessageOf(db).c_str());
    return -1;
  }
  return 0;
}

// Adds package_version by rebuilding the table. The INSERT names its columns and leaves that one
// out, so every existing connection gets the default 0. A column added to the CREATE has to appear
// in both lists if its old values are to survive.
constexpr const char kV10ConnectionScript[] =
    "BEGIN TRANSACTION;ALTER TABLE connection_table RENAME TO connection_table_old;CREATE TABLE IF NOT EXISTS "
    "connection_table ( \tid INTEGER primary key autoincrement, \tconn_mode INTEGER DEFAULT 0, \tserver_name TEXT "
    "DEFAULT '', \tserver_ip TEXT DEFAULT '', \tserver_port INTEGER DEFAULT 0, \tfernconn_mode TEXT DEFAULT '', "
    "\tusername TEXT COLLATE NOCASE DEFAULT '', \tbh_id TEXT DEFAULT '', \tsession TEXT NOT NULL DEFAULT '' , "
    "\tprotocol_version INTEGER DEFAULT 0, \tcomputer_name TEXT DEFAULT '', \tuse_ssl INTEGER DEFAULT 0, \tuse_proxy "
    "INTEGER DEFAULT 0, \tuse_system_proxy INTEGER DEFAULT 0, \tproxy_ip TEXT DEFAULT '', \tproxy_port INTEGER "
    "DEFAULT 0, \tproxy_username TEXT DEFAULT '', \tproxy_password TEXT DEFAULT '', \tproxy_domain TEXT DEFAULT '', "
    "\tproxy_host TEXT DEFAULT '', \tuse_tunnel INTEGER DEFAULT 0, \ttunnel_ip TEXT DEFAULT '', \ttunnel_port "
    "INTEGER DEFAULT 0, \tlinked INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, "
    "\tpackage_version INTEGER DEFAULT 0 ); INSERT INTO connection_table (id, conn_mode, server_name, server_ip, "
    "server_port, fernconn_mode, username, bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, "
    "use_system_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, "
    "tunnel_ip, tunnel_port, linked, status, error) SELECT id, conn_mode, server_name, server_ip, server_port, "
    "fernconn_mode, username, bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, "
    "use_system_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, "
    "tunnel_ip, tunnel_port, linked, status, error FROM connection_table_old; DROP TABLE IF EXISTS "
    "connection_table_old; END TRANSACTION;";

// The script opens and ends its own transaction, so it must be called with none open: SQLite
// rejects a nested BEGIN.
int UpdateV10_UpdateConnectionTable(sqlite3* db) {
  LK_LOG(Logger::L_INFO, kLog, "Starting update connection table for package_version column.\n");
  const int rc = ExecScript(db, kV10ConnectionScript);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV10_UpdateConnectionTable fail: %s (%d).\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  return 0;
}

// A target version that is already stored is kept; only a database without the key gets 0.
int UpdateV10_AddTargetClientVersionKey(sqlite3* db) {
  LK_LOG(Logger::L_INFO, kLog, "Starting update for target_client_version key.\n");
  const int rc = ExecScript(db, "INSERT or IGNORE INTO system_table VALUES ('target_client_version', 0); ");
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV10_AddTargetClientVersionKey fail: %s (%d).\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  return 0;
}

// --------------------------------------------------------------- stage 12

constexpr const char kV12ConnectionScript[] =
    "BEGIN TRANSACTION;ALTER TABLE connection_table RENAME TO connection_table_old;CREATE TABLE IF NOT EXISTS "
    "connection_table ( \tid INTEGER primary key autoincrement, \tconn_mode INTEGER DEFAULT 0, \tserver_name TEXT "
    "DEFAULT '', \tserver_ip TEXT DEFAULT '', \tserver_port INTEGER DEFAULT 0, \tfernconn_mode TEXT DEFAULT '', "
    "\tusername TEXT COLLATE NOCASE DEFAULT '', \tbh_id TEXT DEFAULT '', \tsession TEXT NOT NULL DEFAULT '' , "
    "\tprotocol_version INTEGER DEFAULT 0, \tcomputer_name TEXT DEFAULT '', \tuse_ssl INTEGER DEFAULT 0, \tuse_proxy "
    "INTEGER DEFAULT 0, \tuse_system_proxy INTEGER DEFAULT 0, \tproxy_ip TEXT DEFAULT '', \tproxy_port INTEGER "
    "DEFAULT 0, \tproxy_username TEXT DEFAULT '', \tproxy_password TEXT DEFAULT '', \tproxy_domain TEXT DEFAULT '', "
    "\tproxy_host TEXT DEFAULT '', \tuse_tunnel INTEGER DEFAULT 0, \ttunnel_ip TEXT DEFAULT '', \ttunnel_port "
    "INTEGER DEFAULT 0, \tlinked INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, "
    "\tpackage_version INTEGER DEFAULT 0, \tmajor INTEGER DEFAULT 0, \tminor INTEGER DEFAULT 0, \tssl_allow_untrust "
    "INTEGER DEFAULT 0, \tuser_uid INTEGER DEFAULT 0, \tuser_gid INTEGER DEFAULT 0, \tuser_is_admin INTEGER DEFAULT "
    "0 );INSERT INTO connection_table (id, conn_mode, server_name, server_ip, server_port, fernconn_mode, username, "
    "bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, use_system_proxy, proxy_ip, proxy_port, "
    "proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, tunnel_ip, tunnel_port, linked, status, "
    "error, package_version, major, minor, ssl_allow_untrust) SELECT id, conn_mode, server_name, server_ip, "
    "server_port, fernconn_mode, username, bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, "
    "use_system_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, "
    "tunnel_ip, tunnel_port, linked, status, error, package_version, major, minor, ssl_allow_untrust FROM "
    "connection_table_old;DROP TABLE IF EXISTS connection_table_old;END TRANSACTION";

// The SELECT reads major, minor and ssl_allow_untrust from the old table. The table that stage 10
// builds does not have them, so they must have been added before this stage runs; without them the
// script fails with an unknown column and the work copy is dropped. The three user_ columns are
// not in the INSERT and start at 0.
int UpdaterV12_UpdateConnectionTable(sqlite3* db) {
  const int rc = ExecScript(db, kV12ConnectionScript);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12_UpdateConnectionTable fail: %s (%d).\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  return 0;
}

// Picks one session folder and stores it under 'open_folder'. Among the sessions whose attribute
// has bit 4 set, a share named 'home' wins, then the lowest conn_id, then the lowest id. For
// example, a 'home' share on connection 7 is preferred to 'photo' on connection 1. The share_name
// column built in stage 8 ignores case, so 'Home' counts as well.
int UpdaterV12_UpdateOpenSyncFolder(sqlite3* db) {
  std::string folder;
  const SqliteText query_text(sqlite3_mprintf(
      "SELECT sync_folder from session_table WHERE attribute & %d ORDER BY (CASE WHEN share_name = 'home' THEN 0 "
      "ELSE 1 END) ASC, conn_id ASC,id ASC LIMIT 1;",
      4));
  if (!query_text) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12_UpdateOpenSyncFolder: sqlite3_mprintf failed.\n");
    return -1;
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, query_text.get(), -1, &raw, nullptr);
  gui_data::Statement query(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12_UpdateOpenSyncFolder: sqlite3_prepare_v2: %s (%d)\n",
           MessageOf(db).c_str(), rc);
    return -1;
  }
  // LIMIT 1 makes a single step enough. No matching session is not an error: the folder stays
  // empty, and the key is still written, with an empty value. Only a result other than a row or
  // the end of the data fails the step.
  rc = sqlite3_step(query.get());
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(query.get(), 0);
    if (text != nullptr) folder.assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(query.get(), 0));
  } else if (rc == SQLITE_DONE) {
    LK_LOG(Logger::L_DEBUG, kLog, "cannnot get value.\n");
  } else {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, MessageOf(db).c_str());
    return -1;
  }
  // The folder has been copied into a std::string, so the query can end before the table is
  // written. The column pointer is invalid from here on.
  query.reset();
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  // All separators at the end are gone by now, unlike in stage 10, which cuts one: "/data/docs/"
  // as stored there is written here as "/data/docs", and "/" alone becomes empty.
  LK_LOG(Logger::L_DEBUG, kLog, "get open folder '%s'\n", folder.c_str());
  // %q doubles the quotes inside the text but, unlike %Q, adds none around it, so the statement
  // supplies them itself. OR REPLACE overwrites an earlier 'open_folder' and also overrides the ON
  // CONFLICT IGNORE that stage 8 put on the key column.
  const SqliteText insert(
      sqlite3_mprintf("INSERT OR REPLACE into system_table values ('open_folder', '%q');", folder.c_str()));
  if (!insert) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12_UpdateOpenSyncFolder: sqlite3_mprintf failed.\n");
    return -1;
  }
  rc = ExecScript(db, insert.get());
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12_UpdateOpenSyncFolder: update open syncfolder fail: %s (%d).\n",
           MessageOf(db).c_str(), rc);
    return -1;
  }
  return 0;
}

// --------------------------------------------------------------- stage 13

constexpr const char* kStage13Databases[] = {"sys.sqlite", "filter.sqlite", "history.sqlite"};
// Copied per task in stage 13. The first name also decides whether a task is handled at all:
// without its blacklist.filter the other two are not copied either.
constexpr const char* kStage13FilterFiles[] = {"blacklist.filter", "whitelist.filter",
                                               "force-hash-check-list.filter"};

// An existing update_cnt is kept and a missing one starts at '0', while the release number is
// overwritten with 14 in any case. Both happen in one transaction.
constexpr const char kHistoryScript[] =
    "BEGIN TRANSACTION;INSERT OR IGNORE INTO config_table (key, value) VALUES ('update_cnt', '0');INSERT OR REPLACE "
    "INTO config_table VALUES ('release_version', 14);END TRANSACTION";

// Makes `folder` (with its parents) when it stays inside `base`.
bool MakeFolderInside(const ustring& base, const ustring& folder) {
  // The check comes first and short-circuits, so nothing is created for a path that leaves `base`.
  return StaysInside(base, folder) && FSMKDir(folder, true) == 0;
}

}  // namespace

// Brings each task's event database to release 6 and removes its file-status database, then
// rebuilds the system database last. An event database that fails ends the stage before the system
// database is touched, so that one still shows its old release, while the tasks handled earlier
// keep the new number.
int ClientUpdater::UpdaterV5(const ustring& session_folder) {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV5 Starting. ======\n");
  std::vector<ustring> tasks;
  if (GetSubDirList(session_folder, &tasks) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to GetSubDirList at [%s].\n", session_folder.c_str_utf8());
    return -1;
  }
  for (const ustring& task : tasks) {
    const ustring event_db = session_folder + "/" + task + "/db/event-db.sqlite";
    const ustring status_db = session_folder + "/" + task + "/db/file-status.sqlite";
    LK_LOG(Logger::L_INFO, kLog, "UpdateEventDBReleaseVer to 6 at [%s].\n", event_db.c_str_utf8());
    // The path is checked before the database is opened, so an event database outside
    // current_path_ is not modified; it fails the stage just like a failed update.
    if (!StaysInside(current_path_, event_db) || UpdateEventDBReleaseVer(event_db, 6) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateEventDBReleaseVer at [%s].\n", event_db.c_str_utf8());
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "removing file status DB [%s].\n", status_db.c_str_utf8());
    // A status database that cannot be removed is only logged and the loop goes on, in contrast to
    // the event database above.
    if (!StaysInside(current_path_, status_db) || FSRemove(status_db, false) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to Remove filestatus DB at [%s].\n", status_db.c_str_utf8());
    }
  }
  LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 6.\n");
  // A failed rebuild fails the stage: otherwise stage 6 would record 7
  // over the tables of release 5.
  if (UpdaterV5_UpdateSysDB(system_db_path_) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 6.\n");
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v5 Success ======\n");
  return 0;
}

// Changes nothing but the release number. A failed write is logged and the stage still returns 0,
// so the result does not tell the caller whether 7 was stored. When stage 8 follows, its script
// writes 9 whatever number it finds.
int ClientUpdater::UpdaterV6(const ustring& /*session_folder*/) {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV6 Starting. ======\n");
  LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 7.\n");
  if (UpdateSysDBReleaseVer(system_db_path_, 7) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 7.\n");
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v6 Success ======\n");
  return 0;
}

// The key is added first and release 8 recorded second, so the number is not raised when the key
// could not be added. If only the number fails, the stage can run again without harm, since the
// insert skips a key that exists.
int ClientUpdater::UpdaterV7() {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV7 Starting. ======\n");
  LK_LOG(Logger::L_INFO, kLog, "Update system db EnableIconOverlayKey.\n");
  if (UpdaterV7_UpdateEnableIconOverlayKey(system_db_path_) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateEnableIconOverlay to 7.\n");
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 8.\n");
  if (UpdateSysDBReleaseVer(system_db_path_, 8) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 8.\n");
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v7 Success ======\n");
  return 0;
}

// Converts the event databases of all tasks before the system database, whose script records
// release 9 itself. The first task that fails stops the stage: tasks before it are already
// converted, those after it are not, and the system database keeps its old tables and number.
int ClientUpdater::UpdaterV8(const ustring& session_folder) {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV8 Starting. ======\n");
  std::vector<ustring> tasks;
  if (GetSubDirList(session_folder, &tasks) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to GetSubDirList at [%s].\n", session_folder.c_str_utf8());
    return -1;
  }
  for (const ustring& task : tasks) {
    const ustring event_db = session_folder + "/" + task + "/db/event-db.sqlite";
    LK_LOG(Logger::L_INFO, kLog, "UpdateEventDBMaxSyncID at [%s].\n", event_db.c_str_utf8());
    if (!StaysInside(current_path_, event_db) || UpdateEventDBMaxSyncID(event_db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateEventDBReleaseVer at [%s].\n", event_db.c_str_utf8());
      return -1;
    }
  }
  LK_LOG(Logger::L_INFO, kLog, "Update system db to version 9.\n");
  if (UpdaterV8_UpdateSysDB(system_db_path_) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV8_UpdateSysDB.\n");
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v8 Success ======\n");
  return 0;
}

// As in stage 7, the number is written only once the key is in place, and a repeated run keeps a
// sync_mode that is already there.
int ClientUpdater::UpdaterV9() {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV9 Starting. ======\n");
  LK_LOG(Logger::L_INFO, kLog, "Update system db update initial folder scan mode.\n");
  if (UpdaterV9_UpdateScanModeKey(system_db_path_) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV9_UpdateScanModeKey.\n");
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 10.\n");
  if (UpdateSysDBReleaseVer(system_db_path_, 10) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 10.\n");
  }
  LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v9 Success ======\n");
  return 0;
}

// Three changes and the release number share a single work copy, so the live database gets them
// together or not at all. An error in any of the three returns -1 and the copy is discarded.
int ClientUpdater::UpdaterV10() {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV10 Starting. ======\n");
  if (!IsFileExist(system_db_path_, false)) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV10_ResolveSyncFolderPaththe system db is not exist at %s\n",
           system_db_path_.c_str_utf8());
    return -1;
  }
  // The path is needed twice, for the copy itself and inside the callback for the release number,
  // so both must use this one variable.
  const ustring work = system_db_path_ + ".v10_backup";
  const client_updater::WorkCopyLines lines{"UpdaterV10_ResolveSyncFolderPath: FSCopy from %s to %s fail\n",
                                            "UpdaterV10 open db fail: %s (%d).\n",
                                            "UpdaterV10_ResolveSyncFolderPath: Fail to rename %s to %s\n"};
  // Capturing `work` by reference is fine because the callback runs before ChangeOnWorkCopy
  // returns.
  return ChangeOnWorkCopy(system_db_path_, work, lines, [&work](sqlite3* db) {
    if (UpdaterV10_ResolveRealStep(db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to Resolve Syncfolder path to canonical path.\n");
      return -1;
    }
    // Has to follow the path step, whose SELECT is finalized when it returns; dropping the old
    // table would fail with a read still open.
    if (UpdateV10_UpdateConnectionTable(db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV10_UpdateConnectionTable.\n");
      return -1;
    }
    if (UpdateV10_AddTargetClientVersionKey(db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV10_AddTargetClientVersionKey.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 11.\n");
    // Takes the path of the copy rather than the open handle, so no transaction may be pending on
    // `db` at this point; its lock would get in the way of the write. The steps above have all
    // ended theirs. A failure is only logged, and the copy still replaces the live database, with
    // the old number in it.
    if (UpdateSysDBReleaseVer(work, 11) < 0) LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 11.\n");
    LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v10 Success ======\n");
    return 0;
  });
}

// Rebuilds the connection table, picks the folder to open and writes release 13, all on one work
// copy. A failure in either of the first two steps leaves the live database untouched.
int ClientUpdater::UpdaterV12() {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV12 Starting. ======\n");
  if (!IsFileExist(system_db_path_, false)) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV12: system db is not exist at %s\n", system_db_path_.c_str_utf8());
    return -1;
  }
  const ustring work = system_db_path_ + ".v12_backup";
  const client_updater::WorkCopyLines lines{"UpdaterV12: FSCopy from %s to %s fail\n",
                                            "UpdaterV12: open db fail: %s (%d).\n",
                                            "UpdaterV12: Fail to rename %s to %s\n"};
  return ChangeOnWorkCopy(system_db_path_, work, lines, [&work](sqlite3* db) {
    if (UpdaterV12_UpdateConnectionTable(db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV12: Failed to connection table.\n");
      return -1;
    }
    if (UpdaterV12_UpdateOpenSyncFolder(db) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV12: Failed to add 'open_folder' to system table.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 13.\n");
    // Writes to the copy, not to system_db_path_: a number put into the live file would be lost
    // when the copy replaces it.
    if (UpdateSysDBReleaseVer(work, 13) < 0) LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 13.\n");
    LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v12 Success ======\n");
    return 0;
  });
}

// Copies the databases and filter files from current_path_ into new_root_path_/data, then updates
// only the new copies. The legacy system database therefore keeps its old release number. Of a
// task's folder only the filter files are carried over; its event database is not.
int ClientUpdater::UpdaterV13() {
  const ustring legacy_db = current_path_ + "/db";
  const ustring legacy_session = current_path_ + "/session";
  const ustring data = new_root_path_ + "/data";
  const ustring new_db = data + "/db";
  const ustring new_session = data + "/session";

  // The databases into the new db folder.
  auto change_db_location = [&]() -> int {
    // The parent comes before the child, and each is checked against the new root before it is
    // created.
    for (const ustring* folder : {&data, &new_db}) {
      if (!MakeFolderInside(new_root_path_, *folder)) {
        LK_LOG(Logger::L_ERR, kLog, "UpdaterV13_ChangeDBLocation: Failed to Create folder at [%s].\n",
               folder->c_str_utf8());
        return -1;
      }
    }
    for (const char* name : kStage13Databases) {
      const ustring from = legacy_db + "/" + name;
      const ustring to = new_db + "/" + name;
      // A database that was never created is skipped without an error. For the history this leads
      // to the "not exist" branch further down.
      if (!IsFileExist(from, false)) continue;
      // Both ends are checked, the source against the old root and the target against the new one,
      // and a path that leaves its root fails the stage before anything is copied.
      if (!StaysInside(current_path_, from) || !StaysInside(new_root_path_, to) ||
          client_updater::CopyDatabaseWhole(from, to) != 0) {
        LK_LOG(Logger::L_ERR, kLog, "UpdaterV13_ChangeDBLocation: Failed to copy [%s] -> [%s]\n", from.c_str_utf8(),
               to.c_str_utf8());
        return -1;
      }
    }
    return 0;
  };

  // Each task's filter files into its folder under the new session folder.
  auto change_session_location = [&]() -> int {
    // Without a session folder there are no tasks to move, which counts as success. The new
    // session folder is not created in that case.
    if (!IsFileExist(legacy_session, false)) {
      LK_LOG(Logger::L_INFO, kLog,
             "UpdaterV13_ChangeSessionLocation: session folder path '%s' does not exist, no need to upgrade Event "
             "db\n",
             legacy_session.c_str_utf8());
      return 0;
    }
    std::vector<ustring> tasks;
    if (GetSubDirList(legacy_session, &tasks) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdaterV13_ChangeSessionLocation: Failed to GetSubDirList at [%s].\n",
             legacy_session.c_str_utf8());
      return -1;
    }
    for (const ustring* folder : {&data, &new_session}) {
      if (!MakeFolderInside(new_root_path_, *folder)) {
        LK_LOG(Logger::L_ERR, kLog, "UpdaterV13_ChangeSessionLocation: Failed to Create folder at [%s].\n",
               folder->c_str_utf8());
        return -1;
      }
    }
    for (const ustring& task : tasks) {
      const ustring legacy_conf = legacy_session + "/" + task + "/conf";
      const ustring black_list = legacy_conf + "/blacklist.filter";
      // The black list stands for the whole task: when it is missing, the task gets no folder in
      // the new layout and its other filter files stay behind.
      if (!IsFileExist(black_list, false)) {
        LK_LOG(Logger::L_INFO, kLog, "black list '%s' does not exist\n", black_list.c_str_utf8());
        continue;
      }
      const ustring new_conf = new_session + "/" + task + "/conf";
      if (!MakeFolderInside(new_root_path_, new_conf)) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to Create folder at [%s].\n", new_conf.c_str_utf8());
        return -1;
      }
      for (const char* name : kStage13FilterFiles) {
        const ustring from = legacy_conf + "/" + name;
        const ustring to = new_conf + "/" + name;
        if (!IsFileExist(from, false)) continue;
        // Only the source needs a check here. The target is a fixed file name inside new_conf,
        // which was checked when the folder was made.
        if (!StaysInside(current_path_, from) || FSCopy(from, to, false) != 0) {
          LK_LOG(Logger::L_ERR, kLog, "Failed to copy [%s] -> [%s]\n", from.c_str_utf8(), to.c_str_utf8());
          return -1;
        }
      }
    }
    return 0;
  };

  // UpdaterV13_UpdateWinMacData: a failure removes what it copied; the
  // legacy layout is never removed.
  bool moved = true;
  // The session files are tried only after the databases have been copied, so a failure in the
  // first step goes straight to the cleanup.
  if (change_db_location() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV13_ChangeDBLocation\n");
    moved = false;
  } else if (change_session_location() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV13_ChangeSessionLocation\n");
    moved = false;
  }
  if (!moved) {
    // The cleanup is given the two folders as a whole, not the single files, and the data folder
    // above them stays. Its result is ignored, because the stage fails either way.
    for (const ustring* folder : {&new_db, &new_session}) {
      if (StaysInside(new_root_path_, *folder)) (void)RemoveUpgradeItem(*folder);
    }
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV13_UpdateWinMacData\n");
    return -1;
  }

  // UpdaterV13_UpdateHistoryDB on a work copy of the copied history.
  const ustring history = new_db + "/history.sqlite";
  if (!IsFileExist(history, false)) {
    LK_LOG(Logger::L_INFO, kLog, "UpdaterV13_UpdateHistoryDB: history  db is not exist at %s, finish update\n",
           history.c_str_utf8());
  } else {
    const client_updater::WorkCopyLines lines{"UpdaterV13_UpdateHistoryDB: FSCopy from %s to %s fail\n",
                                              "Larkspan: Open database: %s (%d)\n",
                                              "UpdaterV13_UpdateHistoryDB: Fail to rename %s to %s\n"};
    // The change is made to the copy in the new folder, so the legacy history keeps its content
    // and its number.
    const int rc = ChangeOnWorkCopy(history, history + ".bkp", lines, [](sqlite3* db) {
      const int exec_rc = ExecScript(db, kHistoryScript);
      if (exec_rc != SQLITE_OK) {
        LK_LOG(Logger::L_ERR, kLog, "update history db update_cnt failed: %s (%d)\n", MessageOf(db).c_str(), exec_rc);
        return -1;
      }
      return 0;
    });
    // Unlike a failed move above, this leaves the copied files where they are.
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdaterV13_UpdateHistoryDB\n");
      return -1;
    }
  }

  LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 14.\n");
  // Comes last, so 14 is recorded only after the files have been copied and the history updated. A
  // failed write is logged and the stage still returns 0.
  if (UpdateSysDBReleaseVer(new_db + "/sys.sqlite", 14) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 14.\n");
  }
  return 0;
}
