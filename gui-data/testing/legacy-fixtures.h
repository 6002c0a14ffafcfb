// Stored data of the older folder layout as releases 5 and 11 left it,
// written by hand from those releases' tables (never by the upgrade's own
// scripts): the system database, a task's event database and the filter
// and history databases. SQL texts for the sqlite3 program.
#pragma once

#include <string>

namespace upgrade_testing {

// The system database of release 5: two connections (one without tunnel
// values), three tasks (one with a session text, one on the share "Home"),
// the proxy options in system_table, and keys that LIKE 'proxy_%%' must
// and must not match. `tunnel_port` false leaves that column out.
inline std::string LegacySystemDbV5Sql(bool tunnel_port = true) {
  std::string sql =
      "CREATE TABLE connection_table (id INTEGER PRIMARY KEY AUTOINCREMENT, conn_mode INTEGER, server_name TEXT, "
      "server_ip TEXT, server_port INTEGER, fernconn_mode TEXT, username TEXT COLLATE NOCASE, bh_id TEXT, "
      "session TEXT NOT NULL DEFAULT '', protocol_version INTEGER, linked INTEGER, use_tunnel INTEGER, "
      "tunnel_ip TEXT";
  sql += tunnel_port ? ", tunnel_port INTEGER);\n" : ");\n";
  sql +=
      "CREATE TABLE session_table (id INTEGER PRIMARY KEY AUTOINCREMENT, conn_id INTEGER, share_name TEXT COLLATE "
      "NOCASE, session TEXT, attribute INTEGER, ctime DATATIME DEFAULT (strftime('%s','now')), view_id INTEGER, "
      "status INTEGER, error INTEGER, sync_folder TEXT, computer_name TEXT);\n"
      "CREATE INDEX session_table_session_idx ON session_table(session);\n"
      "CREATE INDEX session_table_name_idx ON session_table(share_name);\n"
      "CREATE TABLE system_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n";
  sql += tunnel_port
             ? "INSERT INTO connection_table VALUES (1, 0, 'nas-one', 'nas-one.invalid', 5001, 'direct', 'alice', "
               "'bh1', 'sess-a', 42, 1, 1, 'tunnel.invalid', 6001);\n"
               "INSERT INTO connection_table VALUES (2, 1, 'nas-two', 'nas-two.invalid', 5002, 'relay', 'Bob', "
               "'bh2', '', 50, 0, 0, NULL, NULL);\n"
             : "INSERT INTO connection_table VALUES (1, 0, 'nas-one', 'nas-one.invalid', 5001, 'direct', 'alice', "
               "'bh1', 'sess-a', 42, 1, 1, 'tunnel.invalid');\n";
  sql +=
      "INSERT INTO session_table VALUES (1, 1, 'docs', 'token-1', 4, 1600000000, 7, 3, 9, '/nowhere/docs/', 'pc');\n"
      "INSERT INTO session_table VALUES (2, 2, 'Home', NULL, 5, 1600000100, 8, 1, 2, '/nowhere/home/', 'pc');\n"
      "INSERT INTO session_table VALUES (3, 1, 'music', '', 1, 1600000200, 9, 0, 0, '/nowhere/music/', 'pc');\n"
      "INSERT INTO system_table VALUES ('release_version', 5);\n"
      "INSERT INTO system_table VALUES ('use_proxy', 1);\n"
      "INSERT INTO system_table VALUES ('use_sys_proxy', 0);\n"
      "INSERT INTO system_table VALUES ('proxy_ip', 'proxy.invalid');\n"
      "INSERT INTO system_table VALUES ('proxy_port', 3128);\n"
      "INSERT INTO system_table VALUES ('proxy_user', 'pu');\n"
      "INSERT INTO system_table VALUES ('proxy_pass', 'c2VjcmV0');\n"
      "INSERT INTO system_table VALUES ('PROXY_HOST', 'upper-case');\n"
      "INSERT INTO system_table VALUES ('proxy', 'kept');\n"
      "INSERT INTO system_table VALUES ('proxyX', 'dropped');\n"
      "INSERT INTO system_table VALUES ('computer_name', 'desk');\n"
      "INSERT INTO system_table VALUES ('language', 'en');\n";
  return sql;
}

// A task's event database of release 5: eventinfo without maxSyncID and
// execBit, config_table at version 5. `rows` file rows (ids from 1) under
// "docs/", one of them with odd and NULL values. `inode` false leaves that
// column out (a table stage 8 cannot copy).
inline std::string LegacyEventDbV5Sql(int rows = 3, bool inode = true) {
  std::string sql =
      "CREATE TABLE eventinfo (id integer primary key, fileType integer NOT NULL, isExist integer NOT NULL, "
      "syncID NUMERIC NOT NULL, pDirID NUMERIC default NULL, fileSize NUMERIC NOT NULL, fileModTime NUMERIC NOT "
      "NULL, fileCheckSum text NOT NULL, baseName text NOT NULL, path text unique NOT NULL, filePrivilege text "
      "default NULL, updateClient text NOT NULL, signPath text default NULL, macHash text default NULL, "
      "windowsHash text default NULL, linuxHash text default NULL, quilHash text default NULL";
  sql += inode ? ", inode INTEGER);\n" : ");\n";
  sql +=
      "CREATE INDEX eventinfo_path_idx ON eventinfo(path);\n"
      "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
      "INSERT INTO config_table VALUES ('version', 5);\n"
      "INSERT INTO config_table VALUES ('sync_id', 40);\n";
  const std::string columns =
      "(fileType, isExist, syncID, pDirID, fileSize, fileModTime, fileCheckSum, baseName, path, updateClient, "
      "macHash" +
      std::string(inode ? ", inode" : "") + ")";
  sql += "INSERT INTO eventinfo (id, " + columns.substr(1) + " VALUES (1, 2, 1, 40, NULL, 0, 1700000001, '', "
         "'docs', 'docs', 'pc', NULL" + std::string(inode ? ", 11" : "") + ");\n";
  if (rows > 1) {
    sql += "WITH RECURSIVE c(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM c WHERE i < " + std::to_string(rows) +
           ") INSERT INTO eventinfo (id, " + columns.substr(1) +
           " SELECT i, 1, 1, 40 + i, 1, i * 10, 1700000000 + i, printf('%08x', i), 'f' || i || '.txt', "
           "'docs/f' || i || '.txt', 'pc', 'mh' || i" +
           std::string(inode ? ", i" : "") + " FROM c;\n";
  }
  return sql;
}

// The filter database as release 11's engine left it: its version row and
// the per-task filter table, with a white-list table that already holds the
// row of task 2.
inline std::string LegacyFilterDbSql() {
  return "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
         "INSERT INTO config_table VALUES ('version', 1);\n"
         "CREATE TABLE white_list_table (sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, filter_type INTEGER "
         "NOT NULL, filter_desc TEXT NOT NULL, primary key (sess_id, filter_type, filter_desc) ON CONFLICT "
         "IGNORE);\n"
         "INSERT INTO white_list_table VALUES (2, 0, -12, '*');\n";
}

// The history database of the older layout.
inline std::string LegacyHistoryDbSql() {
  return "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
         "CREATE TABLE history_table (id INTEGER PRIMARY KEY, path TEXT, time INTEGER);\n"
         "INSERT INTO history_table VALUES (1, '/docs/a.txt', 1700000000);\n";
}

}  // namespace upgrade_testing
