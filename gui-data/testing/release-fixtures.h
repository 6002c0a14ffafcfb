// Stored data as releases 14 to 21 left it, written by hand from those
// releases' layouts (never by the upgrade's own scripts): the system
// database's tables at each release and a task's event database before and
// after the recycle-bin change of release 16 and the merge queue of
// release 21. SQL texts for the sqlite3 program; no test framework, so a
// benchmark can use them too.
#pragma once

#include <string>

namespace upgrade_testing {

// connection_table as it stood from release 14 to 16 (17 added
// ssl_signature).
inline std::string ConnectionTableSql(int release) {
  std::string sql =
      "CREATE TABLE connection_table (id INTEGER PRIMARY KEY AUTOINCREMENT, conn_mode INTEGER DEFAULT 0, "
      "server_name TEXT DEFAULT '', server_ip TEXT DEFAULT '', server_port INTEGER DEFAULT 0, "
      "fernconn_mode TEXT DEFAULT '', username TEXT DEFAULT '' COLLATE NOCASE, bh_id TEXT DEFAULT '', "
      "session TEXT DEFAULT '' NOT NULL, protocol_version INTEGER DEFAULT 0, computer_name TEXT DEFAULT '', "
      "use_ssl INTEGER DEFAULT 0, use_proxy INTEGER DEFAULT 0, use_system_proxy INTEGER DEFAULT 0, "
      "proxy_ip TEXT DEFAULT '', proxy_port INTEGER DEFAULT 0, proxy_username TEXT DEFAULT '', "
      "proxy_password TEXT DEFAULT '', proxy_domain TEXT DEFAULT '', proxy_host TEXT DEFAULT '', "
      "use_tunnel INTEGER DEFAULT 0, tunnel_ip TEXT DEFAULT '', tunnel_port INTEGER DEFAULT 0, "
      "linked INTEGER DEFAULT 0, status INTEGER DEFAULT 0, error INTEGER DEFAULT 0, "
      "package_version INTEGER DEFAULT 0, major INTEGER DEFAULT 0, minor INTEGER DEFAULT 0, "
      "ssl_allow_untrust INTEGER DEFAULT 0, user_uid INTEGER DEFAULT 0, user_gid INTEGER DEFAULT 0, "
      "user_is_admin INTEGER DEFAULT 1";
  if (release >= 17) sql += ", ssl_signature TEXT DEFAULT ''";
  return sql + ");\n";
}

// session_table and its indexes at `release` (14 to 22).
inline std::string SessionTableSql(int release) {
  std::string columns =
      "id INTEGER PRIMARY KEY AUTOINCREMENT, conn_id INTEGER DEFAULT 0, share_name TEXT DEFAULT '' COLLATE NOCASE";
  if (release >= 18) columns += ", remote_path TEXT DEFAULT ''";
  columns += ", ctime DATATIME DEFAULT (strftime('%s','now')), view_id INTEGER DEFAULT 0";
  if (release >= 16) columns += ", node_id INTEGER DEFAULT 0";
  columns +=
      ", status INTEGER DEFAULT 0, error INTEGER DEFAULT 0, share_version INTEGER DEFAULT 0, "
      "sync_folder TEXT DEFAULT '', perm_mode INTEGER DEFAULT 0";
  if (release == 14) {
    // Flag bits: 2 the task runs in the engine, 16 it is read-only.
    columns += ", attribute INTEGER DEFAULT 0";
  } else {
    columns += ", is_read_only INTEGER DEFAULT 0, is_daemon_enable INTEGER DEFAULT 0";
  }
  if (release >= 18) {
    columns +=
        ", sync_direction INTEGER DEFAULT 0, ignore_local_remove INTEGER DEFAULT 0, "
        "conflict_policy TEXT DEFAULT 'compare_mtime', rename_conflict INTEGER DEFAULT 1";
  }
  if (release >= 20) {
    columns += ", is_encryption INTEGER DEFAULT 0, is_mounted INTEGER DEFAULT 1, attribute_check_strength INTEGER DEFAULT 0";
  }
  if (release >= 22) columns += ", sync_temp_file INTEGER DEFAULT 0";
  // The program's database layer makes the name and view indexes whenever
  // it opens the file; release 16 had a node index too.
  std::string sql = "CREATE TABLE session_table (" + columns + ");\n";
  sql += "CREATE INDEX session_table_name_idx ON session_table(share_name);\n";
  sql += "CREATE INDEX session_table_view_idx ON session_table(view_id);\n";
  if (release == 16 || release == 17) sql += "CREATE INDEX session_table_node_idx ON session_table(node_id);\n";
  return sql;
}

// server_view_table at `release` (none before 15; node_id from 16).
inline std::string ServerViewTableSql(int release) {
  if (release < 15) return std::string();
  std::string sql = "CREATE TABLE server_view_table (view_id INTEGER DEFAULT 0, ";
  if (release >= 16) sql += "node_id INTEGER DEFAULT 0, ";
  sql +=
      "conn_id INTEGER DEFAULT 0, privilege INTEGER DEFAULT 0, name TEXT DEFAULT '' COLLATE NOCASE, "
      "share_version INTEGER DEFAULT 0, share_priv_disabled INTEGER DEFAULT 0, is_encryption INTEGER DEFAULT 0, "
      "is_mount INTEGER DEFAULT 1, PRIMARY KEY (view_id, conn_id) ON CONFLICT REPLACE);\n";
  return sql;
}

// The whole system database of `release` with its release row (as text,
// the way the steps record it) and a few options.
inline std::string SystemDbSql(int release) {
  return ConnectionTableSql(release) + SessionTableSql(release) + ServerViewTableSql(release) +
         "CREATE TABLE system_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
         "INSERT INTO system_table VALUES('release_version', '" +
         std::to_string(release) +
         "');\n"
         "INSERT INTO system_table VALUES('open_folder', '1');\n"
         "INSERT INTO system_table VALUES('enable_filtered_iconoverlay', '0');\n";
}

// A task's event database as the engine of `release` left it (15 to 21),
// in WAL mode: the engine's event and config tables, the recycle-bin table
// of before 16 (no relPath, no macHash, two records) or of 16 on, and from
// 21 the merge queue. `sync_id` is config_table's sync_id (empty: no row);
// `merge` the do_three_way_merge value as SQL (empty: no row; "NULL" a
// null value).
inline std::string EventDbSql(int release, const std::string& sync_id, const std::string& merge) {
  std::string sql =
      "PRAGMA journal_mode = WAL;\n"
      "CREATE TABLE event_table (id integer primary key, fileType integer NOT NULL, isExist integer NOT NULL, "
      "syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, fileSize NUMERIC NOT NULL, fileModTime NUMERIC NOT NULL, "
      "localFileModTime NUMERIC NOT NULL, fileCheckSum text NOT NULL, path text unique NOT NULL, "
      "macHash text NOT NULL DEFAULT '', inode INTEGER NOT NULL DEFAULT 0, execBit INTEGER NOT NULL DEFAULT 0, "
      "serverExecBit INTEGER NOT NULL DEFAULT 0, unixUid INTEGER NOT NULL DEFAULT 0, "
      "unixGid INTEGER NOT NULL DEFAULT 0, unixMode INTEGER NOT NULL DEFAULT 0, unixHash TEXT NOT NULL DEFAULT '', "
      "serverUnixUid INTEGER NOT NULL DEFAULT 0, serverUnixGid INTEGER NOT NULL DEFAULT 0, "
      "serverUnixMode INTEGER NOT NULL DEFAULT 0, aclAttribute TEXT NOT NULL DEFAULT '', "
      "serverAclAttribute TEXT NOT NULL DEFAULT '', aclHash TEXT NOT NULL DEFAULT '', "
      "serverAclHash TEXT NOT NULL DEFAULT '', sharePrivDisabled INTEGER NOT NULL DEFAULT 0, "
      "sharePrivDenyList TEXT NOT NULL DEFAULT '', sharePrivRoList TEXT NOT NULL DEFAULT '', "
      "sharePrivRwList TEXT NOT NULL DEFAULT '', sharePrivHash TEXT NOT NULL DEFAULT '', "
      "serverSharePrivDisabled INTEGER NOT NULL DEFAULT 0, serverSharePrivDenyList TEXT NOT NULL DEFAULT '', "
      "serverSharePrivRoList TEXT NOT NULL DEFAULT '', serverSharePrivRwList TEXT NOT NULL DEFAULT '', "
      "serverSharePrivHash TEXT NOT NULL DEFAULT '');\n"
      "CREATE INDEX event_table_path_idx on event_table(path);\n";
  // Only an older engine's table, without NOT NULL, could hold a null.
  sql += merge == "NULL"
             ? "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR);\n"
             : "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n";
  sql +=
      "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
      "fileCheckSum, path) VALUES (2, 1, 3, 4, 0, 1700000000, 1700000000, '', '/docs'), "
      "(1, 1, 4, 4, 5, 1700000100, 1700000100, 'c0ffee', '/docs/a.txt');\n";
  if (release < 16) {
    sql +=
        "CREATE TABLE recycle_bin_table (id integer primary key, path text unique NOT NULL, "
        "fileSize NUMERIC NOT NULL, fileCheckSum text NOT NULL, time NUMERIC NOT NULL);\n"
        "INSERT INTO recycle_bin_table (path, fileSize, fileCheckSum, time) VALUES "
        "('/recycle/1/old.txt', 3, 'aa', 1600000000), ('/recycle/2/older.txt', 4, 'bb', 1500000000);\n";
  } else {
    sql +=
        "CREATE TABLE recycle_bin_table (id integer primary key, path text unique NOT NULL, "
        "relPath text NOT NULL DEFAULT '', fileSize NUMERIC NOT NULL, fileCheckSum text NOT NULL, "
        "macHash text default NULL, time NUMERIC NOT NULL);\n"
        "CREATE INDEX recycle_bin_table_fileCheckSum_idx on recycle_bin_table(fileCheckSum);\n"
        "CREATE INDEX recycle_bin_table_macHash_idx on recycle_bin_table(macHash);\n"
        "CREATE INDEX recycle_bin_table_time_idx on recycle_bin_table(time);\n"
        "INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, time) VALUES "
        "('/recycle/3/kept.txt', '/kept.txt', 3, 'cc', 1650000000);\n";
  }
  if (release >= 21) {
    // The engine of 21 queues the root of a task that never synchronised.
    sql += "CREATE TABLE scan_path_table (id INTEGER PRIMARY KEY, path TEXT UNIQUE NOT NULL, ref_cnt INTEGER DEFAULT 0);\n";
    if (sync_id == "0") sql += "INSERT INTO scan_path_table (path, ref_cnt) VALUES ('/', 1);\n";
  }
  if (!sync_id.empty()) sql += "INSERT INTO config_table VALUES ('sync_id', '" + sync_id + "');\n";
  if (!merge.empty()) sql += "INSERT INTO config_table VALUES ('do_three_way_merge', " + merge + ");\n";
  sql += "INSERT INTO config_table VALUES ('version', 15);\n";
  return sql;
}

}  // namespace upgrade_testing
