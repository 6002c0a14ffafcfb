// Stage 11 of the legacy upgrade: the system database of release 11 to 12
// (new connection and task columns, a key), every task's event database
// from its table eventinfo to event_table (version 8), the filter database
// to its tables of version 2 with one white-list row per task, and a copy
// of the program's force-hash-check list in every task folder.
//
// The system database changes on its work copy ("sys.sqlite.v11_backup").
// Each event database and the filter database is converted on a whole copy
// of its own ("<db>.v11_backup"), which then replaces it by a rename, so a
// database is either the old one or the converted one, never half of each.
// The converted copies are in WAL mode: a copy's log is checkpointed into it
// and no stale log beside the database is left to be played into it
// (ReplaceWithWorkCopy). A database already converted by an earlier run that
// failed later (no eventinfo, event_table at version 8) is left as it is, so
// a rerun goes on where that run stopped.
#include <sqlite3.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "gui-data/client-updater-v2-v13-stages.h"
#include "gui-data/client-updater-v2-v13.h"
#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

using client_updater::ChangeOnWorkCopy;
using client_updater::Database;
using client_updater::ExecScript;
using client_updater::GetSubDirList;
using client_updater::MessageOf;
using client_updater::SqliteText;
using client_updater::StaysInside;

namespace {

constexpr const char* kLog = "ui_mgr_debug";
constexpr const char* kCopySuffix = ".v11_backup";
constexpr int kFilterTypeExt = -12;

constexpr const char kConnectionScript[] =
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
    "INTEGER DEFAULT 0 );INSERT INTO connection_table (id, conn_mode, server_name, server_ip, server_port, "
    "fernconn_mode, username, bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, "
    "use_system_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, "
    "tunnel_ip, tunnel_port, linked, status, error) SELECT id, conn_mode, server_name, server_ip, server_port, "
    "fernconn_mode, username, bh_id, session, protocol_version, computer_name, use_ssl, use_proxy, "
    "use_system_proxy, proxy_ip, proxy_port, proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, "
    "tunnel_ip, tunnel_port, linked, status, error FROM connection_table_old;UPDATE connection_table set "
    "ssl_allow_untrust = 1;DROP TABLE IF EXISTS connection_table_old;END TRANSACTION";

constexpr const char kSessionScript[] =
    "BEGIN TRANSACTION;ALTER TABLE session_table RENAME TO session_table_old;CREATE TABLE IF NOT EXISTS "
    "session_table ( \tid INTEGER primary key autoincrement, \tconn_id INTEGER DEFAULT 0, \tshare_name TEXT COLLATE "
    "NOCASE DEFAULT '', \tattribute INTEGER DEFAULT 0, \tctime DATATIME DEFAULT (strftime('%s','now')), \tview_id "
    "INTEGER DEFAULT 0, \tstatus INTEGER DEFAULT 0, \terror INTEGER DEFAULT 0, \tshare_version INTEGER DEFAULT 0, "
    "\tsync_folder TEXT DEFAULT '', \tperm_mode INTEGER DEFAULT 0 );INSERT INTO session_table (id, conn_id, "
    "share_name, attribute, ctime, view_id, status, error, sync_folder) SELECT id, conn_id, share_name, attribute, "
    "ctime, view_id, status, error, sync_folder FROM session_table_old;DROP TABLE IF EXISTS session_table_old;CREATE "
    "INDEX IF NOT EXISTS session_table_name_idx on session_table(share_name);CREATE INDEX IF NOT EXISTS "
    "session_table_view_idx on session_table(view_id);CREATE INDEX IF NOT EXISTS session_table_attr_idx on "
    "session_table(attribute);END TRANSACTION";

constexpr const char kEventDbScript[] =
    "PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;BEGIN;CREATE TABLE IF NOT EXISTS event_table (        id "
    "integer primary key,        fileType integer NOT NULL,        isExist integer NOT NULL,        syncID NUMERIC "
    "NOT NULL,        maxSyncID NUMERIC NOT NULL,        fileSize NUMERIC NOT NULL,        fileModTime NUMERIC NOT "
    "NULL,        fileCheckSum text NOT NULL,        path text unique NOT NULL,        macHash text NOT NULL DEFAULT "
    "'',        inode              INTEGER NOT NULL DEFAULT 0,       execBit            INTEGER NOT NULL DEFAULT 0,  "
    "      unixUid            INTEGER NOT NULL DEFAULT 0,        unixGid            INTEGER NOT NULL DEFAULT 0,     "
    "   unixMode           INTEGER NOT NULL DEFAULT 0,        unixHash           TEXT NOT NULL DEFAULT '',        "
    "aclAttribute       TEXT NOT NULL DEFAULT '',        aclHash            TEXT NOT NULL DEFAULT '',        "
    "sharePrivDisabled  INTERGER NOT NULL DEFAULT 0,        sharePrivDenyList  TEXT NOT NULL DEFAULT '',        "
    "sharePrivRoList    TEXT NOT NULL DEFAULT '',        sharePrivRwList    TEXT NOT NULL DEFAULT '',        "
    "sharePrivHash      TEXT NOT NULL DEFAULT '' );CREATE INDEX IF NOT EXISTS event_table_syncID_idx on "
    "event_table(syncID);CREATE INDEX IF NOT EXISTS event_table_maxSyncID_idx on event_table(maxSyncID);CREATE "
    "INDEX IF NOT EXISTS event_table_path_idx on event_table(path);CREATE INDEX IF NOT EXISTS "
    "event_table_fileCheckSum_idx on event_table(fileCheckSum);CREATE INDEX IF NOT EXISTS event_table_macHash_idx on "
    "event_table(macHash);CREATE INDEX IF NOT EXISTS event_table_isExist_idx on event_table(isExist);INSERT INTO "
    "event_table (id, fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, fileCheckSum, path, macHash, "
    "inode, execBit) SELECT id, ifnull(fileType,0), ifnull(isExist,0), ifnull(syncID,0), ifnull(maxSyncID,0), "
    "ifnull(fileSize,0), ifnull(fileModTime,0), ifnull(fileCheckSum,''), '/'||ifnull(path,''), ifnull(macHash,''), "
    "ifnull(inode,0), ifnull(execBit,0) FROM eventinfo;CREATE TRIGGER IF NOT EXISTS event_table_delete_trigger AFTER "
    "DELETE ON event_table BEGIN        UPDATE config_table SET value = '' WHERE rowid = remove_signature(OLD.id); "
    "END;INSERT or REPLACE into config_table VALUES ('version', 8);DROP TABLE IF EXISTS eventinfo;COMMIT";

constexpr const char kModTimeScript[] = "BEGIN;UPDATE event_table SET fileModTime = (fileModTime & (~1));COMMIT";

constexpr const char kFilterDbScript[] =
    "PRAGMA journal_mode = WAL;PRAGMA synchronous = NORMAL;BEGIN;CREATE TABLE IF NOT EXISTS config_table ( \tkey    "
    "VARCHAR PRIMARY KEY ON CONFLICT IGNORE, \tvalue  VARCHAR NOT NULL );CREATE TABLE IF NOT EXISTS white_list_table "
    "( \tsess_id INTEGER NOT NULL,\tsync_id INTEGER NOT NULL,\tfilter_type INTEGER NOT NULL,\tfilter_desc TEXT NOT "
    "NULL,\tprimary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE);CREATE TABLE IF NOT EXISTS "
    "filter_table ( \tsess_id INTEGER NOT NULL,\tsync_id INTEGER NOT NULL,\tfilter_type INTEGER NOT "
    "NULL,\tfilter_desc TEXT NOT NULL,\tprimary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE);CREATE "
    "TABLE IF NOT EXISTS filter_range_table ( \tsess_id INTEGER NOT NULL,\tsync_id INTEGER NOT NULL,\tfilter_type "
    "INTEGER NOT NULL,\tfilter_desc TEXT NOT NULL,\tprimary key (sess_id, filter_type, filter_desc) ON CONFLICT "
    "IGNORE);CREATE TABLE IF NOT EXISTS filter_resume_table ( \tid INTEGER PRIMARY KEY AUTOINCREMENT,\tsess_id "
    "INTEGER NOT NULL,\tsync_id INTEGER NOT NULL,\tfilter_type INTEGER NOT NULL,\tfilter_desc TEXT NOT NULL);CREATE "
    "TABLE IF NOT EXISTS filtered_local_event_table ( \tsess_id INTEGER NOT NULL,\tfile_type INTEGER NOT "
    "NULL,\tis_exist INTEGER NOT NULL, \tpath TEXT NOT NULL, \tsync_id NUMERIC NOT NULL, \tfile_size NUMERIC NOT "
    "NULL, \tfile_mod_time NUMERIC NOT NULL, \tfile_checksum TEXT NOT NULL, \tbase_name TEXT NOT NULL, \twin_hash "
    "TEXT DEFAULT NULL, \tmac_hash TEXT DEFAULT NULL, \tlinux_hash TEXT DEFAULT NULL, \tquil_hash TEXT DEFAULT NULL, "
    "\tinode INTEGER, \tfiltered_type NUMERIC NOT NULL,\tprimary key (sess_id, path));CREATE INDEX IF NOT EXISTS "
    "white_list_table_sess_id_idx on white_list_table(sess_id);CREATE INDEX IF NOT EXISTS white_list_table_type_idx "
    "on white_list_table(filter_type);CREATE INDEX IF NOT EXISTS white_list_table_desc_idx on "
    "white_list_table(filter_desc);CREATE INDEX IF NOT EXISTS filter_table_sess_id_idx on "
    "filter_table(sess_id);CREATE INDEX IF NOT EXISTS filter_table_type_idx on filter_table(filter_type);CREATE "
    "INDEX IF NOT EXISTS filter_table_desc_idx on filter_table(filter_desc);CREATE INDEX IF NOT EXISTS "
    "filter_range_table_sess_id_idx on filter_range_table(sess_id);CREATE INDEX IF NOT EXISTS "
    "filter_range_table_type_idx on filter_range_table(filter_type);CREATE INDEX IF NOT EXISTS "
    "filter_range_table_desc_idx on filter_range_table(filter_desc);CREATE INDEX IF NOT EXISTS "
    "filter_resume_table_sess_id_idx on filter_resume_table(sess_id);CREATE INDEX IF NOT EXISTS "
    "filtered_local_event_table_sess_id_idx on filtered_local_event_table(sess_id);CREATE INDEX IF NOT EXISTS "
    "filtered_local_event_table_path_idx on filtered_local_event_table(path);CREATE INDEX IF NOT EXISTS "
    "filtered_local_event_table_filtered_type_idx on filtered_local_event_table(filtered_type);CREATE INDEX IF NOT "
    "EXISTS filtered_local_event_table_file_size_idx on filtered_local_event_table(file_size);CREATE INDEX IF NOT "
    "EXISTS filtered_local_event_table_base_name_idx on filtered_local_event_table(base_name);INSERT or IGNORE into "
    "config_table values ('version', 2);COMMIT";

// The leading decimal digits of a task folder's name (none, or too many
// for 64 bits: 0).
template <typename Int>
Int TaskIdOf(const ustring& name) {
  const std::string& text = name.str();
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  Int id = 0;
  if (digits == 0 || std::from_chars(text.data(), text.data() + digits, id).ec != std::errc()) return 0;
  return id;
}

int RunScriptOn(const ustring& path, const char* script, const char* open_failed, const char* script_failed) {
  Database db;
  std::string error;
  const int open_rc = client_updater::OpenStageDatabase(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, open_failed, path.c_str_utf8(), MessageOf(error.c_str()).c_str(), open_rc);
    return -1;
  }
  const int rc = ExecScript(db.get(), script);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, script_failed, path.c_str_utf8(), MessageOf(db.get()).c_str(), rc);
    return -1;
  }
  return 0;
}

int UpdateV11_UpdateEventDBSchema(const ustring& path) {
  return RunScriptOn(path, kEventDbScript, "Failed to open event db '%s': %s (%d)\n",
                     "Failed to update event db '%s' schema: %s (%d)\n");
}

int UpdateV11_UpdateEventDBModTime(const ustring& path) {
  return RunScriptOn(path, kModTimeScript, "Failed to open event db '%s': %s (%d)\n",
                     "Failed to update event db '%s' mtime: %s (%d)\n");
}

int UpdateV11_UpdateFilterDBSchema(const ustring& path) {
  return RunScriptOn(path, kFilterDbScript, "Failed to open filter db '%s': %s (%d)\n",
                     "Failed to update filter db '%s' schema: %s (%d)\n");
}

// Whether the event database at `path` was converted already: no eventinfo,
// an event_table, and config_table's version 8. 1 converted, 0 not, -1 when
// it cannot be read (logged).
int IsConvertedEventDB(const ustring& path) {
  Database db;
  std::string error;
  const int open_rc = client_updater::OpenStageDatabase(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to open event db '%s': %s (%d)\n", path.c_str_utf8(),
           MessageOf(error.c_str()).c_str(), open_rc);
    return -1;
  }
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db.get(),
                              "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'eventinfo'),"
                              " (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'event_table'),"
                              " (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'config_table')",
                              -1, &raw, nullptr);
  gui_data::Statement tables(raw);
  if (rc != SQLITE_OK || sqlite3_step(tables.get()) != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to read event db '%s': %s\n", path.c_str_utf8(), MessageOf(db.get()).c_str());
    return -1;
  }
  if (sqlite3_column_int(tables.get(), 0) != 0 || sqlite3_column_int(tables.get(), 1) == 0 ||
      sqlite3_column_int(tables.get(), 2) == 0) {
    return 0;
  }
  tables.reset();
  rc = sqlite3_prepare_v2(db.get(), "SELECT value FROM config_table WHERE key = 'version'", -1, &raw, nullptr);
  gui_data::Statement version(raw);
  if (rc != SQLITE_OK) return -1;
  rc = sqlite3_step(version.get());
  return rc == SQLITE_ROW && sqlite3_column_int(version.get(), 0) == 8 ? 1 : 0;
}

// 1 with `*folder` when the task row exists (NULL reads as empty), 0 when
// none does, -1 on a failure (logged).
int GetSessionSyncFolder(sqlite3* db, int64_t task_id, std::string* folder) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT sync_folder FROM session_table WHERE id = ?;", -1, &raw, nullptr);
  gui_data::Statement stmt(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_prepare_v2: %s (%d)\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  rc = sqlite3_bind_int64(stmt.get(), 1, task_id);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_bind_int64: %s (%d)\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", MessageOf(db).c_str(), rc);
    return -1;
  }
  const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
  folder->assign(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                 text != nullptr ? sqlite3_column_bytes(stmt.get(), 0) : 0);
  return 1;
}

int UpdateV11_UpdateWhiteListTable(const ustring& path, uint64_t task_id) {
  const SqliteText sql(sqlite3_mprintf(
      "INSERT INTO white_list_table (sess_id, sync_id, filter_type, filter_desc) VALUES (%llu, 0, %d, %Q)",
      static_cast<unsigned long long>(task_id), kFilterTypeExt, "*"));
  if (!sql) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateWhiteListTable: Failed to sqlite3_mprintf.\n");
    return -1;
  }
  Database db;
  std::string error;
  const int open_rc = client_updater::OpenStageDatabase(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateWhiteListTable open db fail: %s (%d).\n",
           MessageOf(error.c_str()).c_str(), open_rc);
    return -1;
  }
  const int rc = ExecScript(db.get(), sql.get());
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateWhiteListTable insert fail: %s (%d).\n", MessageOf(db.get()).c_str(),
           rc);
    return -1;
  }
  return 0;
}

int UpdateFilterDBReleaseVer(const ustring& path, int version) {
  Database db;
  std::string error;
  const int open_rc = client_updater::OpenStageDatabase(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "ClientUpdater: Open database: %s (%d)\n", MessageOf(error.c_str()).c_str(), open_rc);
    return -1;
  }
  const SqliteText sql(sqlite3_mprintf("insert or replace into config_table values ('version', %d)", version));
  if (!sql) {
    LK_LOG(Logger::L_ERR, kLog, "insert/replace sqlite3_mprintf failed.\n");
    return -1;
  }
  const int rc = ExecScript(db.get(), sql.get());
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "update filter db version failed: %s (%d)\n", MessageOf(db.get()).c_str(), rc);
    return -1;
  }
  return 0;
}

}  // namespace

namespace client_updater {

// Converts every task's event database (the stage's first pass on copies,
// then the copies put in place). `db` is the open work copy of the system
// database; `base` the older product folder nothing may lead out of.
int UpdateV11_UpdateEventInfo(sqlite3* db, const ustring& base, const ustring& session_folder) {
  if (!IsFileExist(session_folder, false)) {
    LK_LOG(Logger::L_INFO, kLog, "session folder path '%s' does not exist, no need to upgrade eventinfo\n",
           session_folder.c_str_utf8());
    return 0;
  }
  std::vector<ustring> tasks;
  if (GetSubDirList(session_folder, &tasks) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to GetSubDirList at [%s].\n", session_folder.c_str_utf8());
    return -1;
  }
  // Which tasks have a converted copy waiting to go in place.
  std::vector<bool> converted(tasks.size(), false);
  auto fail = [&](size_t kept) {
    for (size_t i = 0; i < tasks.size(); ++i) {
      if (i == kept) continue;
      const ustring copy = session_folder + "/" + tasks[i] + "/db/event-db.sqlite" + kCopySuffix;
      if (StaysInside(base, copy)) (void)RemoveWorkCopy(copy);
    }
    return -1;
  };

  for (size_t i = 0; i < tasks.size(); ++i) {
    const ustring& name = tasks[i];
    const ustring event_db = session_folder + "/" + name + "/db/event-db.sqlite";
    const ustring copy = event_db + kCopySuffix;
    if (!IsFileExist(event_db, false)) {
      LK_LOG(Logger::L_INFO, kLog, "event db '%s' does not exist, no need to upgrade eventinfo\n",
             event_db.c_str_utf8());
      continue;
    }
    if (!StaysInside(base, copy)) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateEventInfo: FSCopy from %s to %s fail\n", event_db.c_str_utf8(),
             copy.c_str_utf8());
      return fail(tasks.size());
    }
    // A database an earlier run converted and put in place stays as it is.
    const int done = IsConvertedEventDB(event_db);
    if (done < 0) return fail(tasks.size());
    if (done == 1) {
      LK_LOG(Logger::L_INFO, kLog, "event db '%s' was converted already\n", event_db.c_str_utf8());
      continue;
    }
    if (CopyDatabaseWhole(event_db, copy) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateEventInfo: FSCopy from %s to %s fail\n", event_db.c_str_utf8(),
             copy.c_str_utf8());
      return fail(tasks.size());
    }
    LK_LOG(Logger::L_INFO, kLog, "UpdateV11_UpdateEventDBSchema at [%s].\n", copy.c_str_utf8());
    if (UpdateV11_UpdateEventDBSchema(copy) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateEventDBSchema at [%s].\n", copy.c_str_utf8());
      return fail(tasks.size());
    }
    converted[i] = true;
    std::string folder;
    if (GetSessionSyncFolder(db, TaskIdOf<int64_t>(name), &folder) != 1 || folder.empty()) {
      LK_LOG(Logger::L_WARNING, kLog, "session #%s is missing, will not be updated\n", name.c_str_utf8());
      continue;
    }
    if (IsMSDOS(ustring(folder))) {
      LK_LOG(Logger::L_INFO, kLog, "'%s' is FAT32 file system, update modify time\n", folder.c_str());
      if (UpdateV11_UpdateEventDBModTime(copy) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to update mtime for session #%s (%s).\n", name.c_str_utf8(),
               folder.c_str());
        return fail(tasks.size());
      }
    }
  }

  for (size_t i = 0; i < tasks.size(); ++i) {
    const ustring event_db = session_folder + "/" + tasks[i] + "/db/event-db.sqlite";
    const ustring copy = event_db + kCopySuffix;
    if (!IsFileExist(event_db, false)) {
      LK_LOG(Logger::L_INFO, kLog, "event db '%s' does not exist, no need to replace eventinfo\n",
             event_db.c_str_utf8());
      continue;
    }
    if (!converted[i]) continue;
    // A rename: a failure leaves the old database whole beside the
    // converted copy, which the next run makes afresh.
    if (ReplaceWithWorkCopy(copy, event_db) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateEventInfo: FSCopy back from %s to %s fail\n", copy.c_str_utf8(),
             event_db.c_str_utf8());
      return fail(i);
    }
    (void)RemoveWorkCopy(copy);
  }
  return 0;
}

// Migrates the filter database on a copy and puts it in place.
int UpdateV11_UpdateFilterWhiteListDB(const ustring& filter_db, const ustring& session_folder) {
  if (!IsFileExist(session_folder, false)) {
    LK_LOG(Logger::L_INFO, kLog, "session folder path '%s' does not exist, no need to upgrade filter db\n",
           session_folder.c_str_utf8());
    return 0;
  }
  if (!IsFileExist(filter_db, false)) {
    LK_LOG(Logger::L_INFO, kLog, "filter db  '%s' does not exist, no need to upgrade filter db\n",
           filter_db.c_str_utf8());
    return 0;
  }
  const ustring copy = filter_db + kCopySuffix;
  auto fail = [&copy](bool remove_copy) {
    if (remove_copy) (void)RemoveWorkCopy(copy);
    return -1;
  };
  if (CopyDatabaseWhole(filter_db, copy) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateFilterDB: FSCopy from %s to %s fail\n", filter_db.c_str_utf8(),
           copy.c_str_utf8());
    return fail(true);
  }
  if (UpdateV11_UpdateFilterDBSchema(copy) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateFilterDBSchema at [%s].\n", copy.c_str_utf8());
    return fail(true);
  }
  std::vector<ustring> tasks;
  if (GetSubDirList(session_folder, &tasks) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to GetSubDirList at [%s].\n", session_folder.c_str_utf8());
    return fail(true);
  }
  for (const ustring& name : tasks) {
    const uint64_t id = TaskIdOf<uint64_t>(name);
    LK_LOG(Logger::L_INFO, kLog, "UpdateV11_UpdateFilterDB for session '%s'.\n", name.c_str_utf8());
    if (UpdateV11_UpdateWhiteListTable(copy, id) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to update white list table for session '%llu'\n",
             static_cast<unsigned long long>(id));
      return fail(true);
    }
  }
  if (UpdateFilterDBReleaseVer(copy, 2) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateFilterDBReleaseVer to 2\n");
    return fail(true);
  }
  if (ReplaceWithWorkCopy(copy, filter_db) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateFilterDB: FSCopy back from %s to %s fail\n", copy.c_str_utf8(),
           filter_db.c_str_utf8());
    // The old database is whole; the copy is made afresh next time.
    return fail(true);
  }
  (void)RemoveWorkCopy(copy);
  return 0;
}

}  // namespace client_updater

int ClientUpdater::UpdaterV11(const ustring& filter_db, const ustring& session_folder) {
  LK_LOG(Logger::L_INFO, kLog, "====== ClientUpdater UpdaterV11 Starting. ======\n");
  if (!IsFileExist(system_db_path_, false)) {
    LK_LOG(Logger::L_ERR, kLog, "UpdaterV11: system db is not exist at %s\n", system_db_path_.c_str_utf8());
    return -1;
  }
  const ustring work = system_db_path_ + kCopySuffix;
  const client_updater::WorkCopyLines lines{"UpdaterV11: FSCopy from %s to %s fail\n",
                                            "UpdaterV11 open db fail: %s (%d).\n",
                                            "UpdaterV11: Fail to rename %s to %s\n"};
  const ustring& base = current_path_;
  return ChangeOnWorkCopy(system_db_path_, work, lines, [&](sqlite3* db) {
    LK_LOG(Logger::L_INFO, kLog, "Starting update connection table for major/minor column.\n");
    int rc = ExecScript(db, kConnectionScript);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateConnectionTable fail: %s (%d).\n", MessageOf(db).c_str(), rc);
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateConnectionTable.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Starting update session table for perm_mode column.\n");
    rc = ExecScript(db, kSessionScript);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_UpdateSessionTable fail: %s (%d).\n", MessageOf(db).c_str(), rc);
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateSessionTable.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Starting update for last_query_package_version key.\n");
    rc = ExecScript(db, "INSERT or IGNORE INTO system_table VALUES ('last_query_package_version', 0)");
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_AddLastQueryPackageVersionKey fail: %s (%d).\n", MessageOf(db).c_str(),
             rc);
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_AddLastQueryPackageVersionKey.\n");
      return -1;
    }
    if (client_updater::UpdateV11_UpdateEventInfo(db, base, session_folder) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateEventInfo\n");
      return -1;
    }
    if (client_updater::UpdateV11_UpdateFilterWhiteListDB(filter_db, session_folder) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_UpdateFilterWhiteListDB\n");
      return -1;
    }
    if (UpdateV11_AddForceHashCheckFilterList(session_folder) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateV11_AddForceHashCheckFilterList.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "Update system db release_version to 12.\n");
    if (client_updater::UpdateSysDBReleaseVer(work, 12) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to UpdateSysDBReleaseVer to 12.\n");
      return -1;
    }
    LK_LOG(Logger::L_INFO, kLog, "====== Execute ClientUpdater v11 Success ======\n");
    return 0;
  });
}

int ClientUpdater::UpdateV11_AddForceHashCheckFilterList(const ustring& session_folder) {
  if (!IsFileExist(session_folder, false)) {
    LK_LOG(Logger::L_INFO, kLog,
           "session folder path '%s' does not exist, no need to add force hash check list.\n",
           session_folder.c_str_utf8());
    return 0;
  }
  std::vector<ustring> tasks;
  if (GetSubDirList(session_folder, &tasks) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to GetSubDirList at [%s].\n", session_folder.c_str_utf8());
    return -1;
  }
  const ustring templ = new_root_path_ + "/Larkspan.app/conf/force-hash-check-list.filter";
  for (const ustring& name : tasks) {
    const ustring conf = session_folder + "/" + name + "/conf";
    const ustring to = conf + "/force-hash-check-list.filter";
    // A task folder without "conf" gets one; without it this step would
    // fail at every start.
    if (!StaysInside(current_path_, to) || FSMKDir(conf, false) != 0 || FSCopy(templ, to, false) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "UpdateV11_AddForceHashCheckFilterList: FSCopy from %s to %s fail\n",
             templ.c_str_utf8(), to.c_str_utf8());
      return -1;
    }
  }
  return 0;
}
