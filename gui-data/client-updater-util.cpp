#include "gui-data/client-updater-util.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/known-folders.h"

namespace {

constexpr const char* kLog = "client_updater_util";

// A known folder joined with a name, or empty when the folder is unknown
// (an empty folder would put the name at the file system's root).
ustring Under(const std::string& folder, const char* name) {
  if (folder.empty()) return ustring();
  return ustring(folder + "/" + name);
}

// Whether anything (a link included, not followed) has the name.
bool Present(const std::string& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path, &info) == 0;
}

}  // namespace

UpgradeFolders UpgradeFolders::OfThisUser() {
  UpgradeFolders folders;
  const std::string local = platform::LocalAppDataDir();
  folders.root = Under(local, "LarkspanBackup");
  folders.legacy = Under(local, "Larkspan");
  folders.roaming = Under(platform::ConfigDir(), "Larkspan");
  return folders;
}

UpgradeFolders UpgradeFolders::ForRoot(const ustring& root) {
  UpgradeFolders folders = OfThisUser();
  folders.root = root;
  return folders;
}

int GetSystemDBVersion(const ustring& path) {
  client_updater::Database db;
  std::string error;
  const int open_rc = client_updater::OpenExistingDatabase(path, &db, &error);
  if (open_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "GetSystemDBVersion: Open database: %s (%d)\n", error.c_str(), open_rc);
    return -1;
  }
  sqlite3_stmt* raw = nullptr;
  const int prepare_rc =
      sqlite3_prepare_v2(db.get(), "SELECT value FROM system_table WHERE key = 'release_version';", -1, &raw, nullptr);
  gui_data::Statement stmt(raw);
  if (prepare_rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "GetSystemDBVersion: sqlite3_prepare_v2: %s (%d)\n", sqlite3_errmsg(db.get()),
           prepare_rc);
    return -1;
  }
  const int step_rc = sqlite3_step(stmt.get());
  if (step_rc == SQLITE_ROW) return sqlite3_column_int(stmt.get(), 0);
  if (step_rc == SQLITE_DONE) return -1;
  LK_LOG(Logger::L_ERR, kLog, "GetSystemDBVersion: sqlite3_step: %s (%d)\n", sqlite3_errmsg(db.get()), step_rc);
  return -1;
}

int RemoveUpgradeItem(const ustring& path) {
  FILE_INFO info;
  if (FSStat(path, &info) != 0) return -1;
  if (!info.isExist) return 0;
  if (info.type == FT_DIR || info.type == FT_FILE) return FSRemove(path, false) == 0 ? 0 : -1;
  // FSRemove refuses a path that is itself a link (or a FIFO, socket or
  // device): such an entry goes as what it is, its target untouched.
  const int rc = platform::Unlink(path.str());
  if (rc == 0 || rc == -ENOENT) return 0;
  LK_LOG(Logger::L_ERR, kLog, "cannot unlink %s: %s\n", path.c_str_utf8(), std::strerror(-rc));
  return -1;
}

bool RemoveTrashedSessionFolders(const ustring& folder, const std::set<ustring>& keep) {
  if (!IsFileExist(folder, true)) return true;
  DIR_HANDLE handle;
  (void)FSOpenDir(folder, 0, &handle);
  DIR_ENTRY entry;
  bool removed_all = true;
  while (FSReadDir(&handle, &entry) == 1) {
    if (entry.name == ".." || entry.name == ".") continue;
    if (keep.count(entry.name) != 0) continue;
    const ustring path = folder + "/" + entry.name;
    if (RemoveUpgradeItem(path) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Cannot remove path = %s\n", path.c_str_utf8());
      removed_all = false;
      break;
    }
    LK_LOG(Logger::L_INFO, kLog, "Remove trashed session folder (path: %s)\n", path.c_str_utf8());
  }
  FSCloseDir(&handle);
  return removed_all;
}

namespace client_updater {

int OpenExistingDatabase(const ustring& path, Database* out, std::string* error) {
  // A database that another user could have put there is not the user's
  // data to bring forward.
  gui_data::DbFailure refused;
  if (gui_data::CheckOwnedDatabase(path.str(), &refused) < 0) {
    out->reset();
    *error = refused.message;
    return SQLITE_CANTOPEN;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str_utf8(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  out->reset(raw);
  if (rc != SQLITE_OK) {
    const char* text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    *error = text != nullptr ? text : "";
    return rc;
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return SQLITE_OK;
}

std::string JournalOf(const std::string& path) { return path + "-journal"; }
std::string WalOf(const std::string& path) { return path + "-wal"; }
std::string ShmOf(const std::string& path) { return path + "-shm"; }

namespace {

// Removes `path` when anything has the name; 0, or -1 (logged with `what`).
int UnlinkIfPresent(const std::string& path, const char* what) {
  if (!Present(path)) return 0;
  const int rc = platform::Unlink(path);
  if (rc != 0 && rc != -ENOENT) {
    LK_LOG(Logger::L_ERR, kLog, "%s: cannot remove %s: %s\n", what, path.c_str(), std::strerror(-rc));
    return -1;
  }
  LK_LOG(Logger::L_INFO, kLog, "%s: removed %s\n", what, path.c_str());
  return 0;
}

// Checkpoints a database in WAL mode whole into its file and truncates the
// log (a database in another mode answers "not busy" at once). 0, or -1
// (logged) when a reader or writer of another connection holds frames back.
int CheckpointWholeLog(sqlite3* db, const std::string& file) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE);", -1, &raw, nullptr);
  gui_data::Statement stmt(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: checkpoint of %s: %s (%d)\n", file.c_str(), sqlite3_errmsg(db), rc);
    return -1;
  }
  // The first column is 1 when the checkpoint could not run to the end.
  if (sqlite3_column_int(stmt.get(), 0) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: the log of %s cannot be checkpointed whole\n", file.c_str());
    return -1;
  }
  return 0;
}

// After the last connection closed: a "-wal" that holds no frame (SQLite
// keeps the file when it could not take its lock at close, or truncated it)
// and its "-shm" go; a log that still holds frames is the file's own
// committed rows and stays, failing the settle.
int RemoveEmptiedLog(const std::string& file) {
  const std::string wal = WalOf(file);
  platform::NodeInfo info;
  if (platform::StatNoFollow(wal, &info) == 0) {
    if (info.kind != platform::NodeKind::kRegular || info.size_bytes != 0) {
      LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: a log with frames is still beside %s\n", file.c_str());
      return -1;
    }
    if (UnlinkIfPresent(wal, "SettleDatabase") != 0) return -1;
  }
  return UnlinkIfPresent(ShmOf(file), "SettleDatabase");
}

}  // namespace

int SettleDatabase(const ustring& path) {
  const std::string file = path.str();
  const std::string journal = JournalOf(file);
  platform::NodeInfo info;
  int rc = platform::StatNoFollow(file, &info);
  if (rc != 0 || info.kind != platform::NodeKind::kRegular) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: %s is not a database file (%d)\n", file.c_str(), -rc);
    return -1;
  }
  Database db;
  std::string error;
  rc = OpenExistingDatabase(path, &db, &error);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: Open database %s: %s (%d)\n", file.c_str(), error.c_str(), rc);
    return -1;
  }
  if (sqlite3_db_readonly(db.get(), "main") != 0) {
    // A hot journal cannot be rolled back through a read-only handle.
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: %s cannot be written\n", file.c_str());
    return -1;
  }
  // An exclusive lock on an empty file would write its first page; a read
  // is all such a file needs (SQLite drops a journal beside an empty file).
  const char* const take = info.size_bytes == 0 ? "SELECT count(*) FROM sqlite_master;" : "BEGIN EXCLUSIVE;";
  rc = sqlite3_exec(db.get(), take, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: %s: %s (%d)\n", file.c_str(), sqlite3_errmsg(db.get()), rc);
    return -1;
  }
  if (info.size_bytes != 0) {
    // SQLite rolled a hot journal back while it took the lock. A journal
    // still there is cold (a writer killed before its journal was synced
    // leaves one with a zeroed header, and its database untouched); under
    // the exclusive lock no transaction of anyone owns it.
    if (Present(journal)) {
      rc = platform::Unlink(journal);
      if (rc != 0 && rc != -ENOENT) {
        LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: cannot remove %s: %s\n", journal.c_str(), std::strerror(-rc));
      } else {
        LK_LOG(Logger::L_INFO, kLog, "SettleDatabase: removed the cold journal %s\n", journal.c_str());
      }
    }
    rc = sqlite3_exec(db.get(), "COMMIT;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: %s: %s (%d)\n", file.c_str(), sqlite3_errmsg(db.get()), rc);
      return -1;
    }
    // In WAL mode the rows a writer committed may be only in the log; a
    // copy of the file alone would lose them.
    if (CheckpointWholeLog(db.get(), file) != 0) return -1;
  }
  db.reset();
  if (Present(journal)) {
    LK_LOG(Logger::L_ERR, kLog, "SettleDatabase: a journal is still beside %s\n", file.c_str());
    return -1;
  }
  return RemoveEmptiedLog(file);
}

int CopyDatabaseWhole(const ustring& from, const ustring& to) {
  if (SettleDatabase(from) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CopyDatabaseWhole: %s is not whole, not copied\n", from.c_str_utf8());
    return -1;
  }
  // A journal or log that a killed run left beside the old work copy
  // belongs to the file this copy replaces; SQLite would play it into the
  // new one.
  for (const std::string& stale : {JournalOf(to.str()), WalOf(to.str()), ShmOf(to.str())}) {
    if (UnlinkIfPresent(stale, "CopyDatabaseWhole") != 0) return -1;
  }
  return FSCopy(from, to, false);
}

int ReplaceWithWorkCopy(const ustring& work, const ustring& target) {
  for (const ustring* path : {&work, &target}) {
    const std::string file = path->str();
    const std::string companions[] = {JournalOf(file), WalOf(file), ShmOf(file)};
    bool any = false;
    for (const std::string& companion : companions) any = any || Present(companion);
    if (!any) continue;
    if (!Present(file)) {
      // A journal or log without its database would be played into
      // whatever takes the name next.
      for (const std::string& companion : companions) {
        if (UnlinkIfPresent(companion, "ReplaceWithWorkCopy") != 0) return -1;
      }
      continue;
    }
    if (SettleDatabase(*path) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "ReplaceWithWorkCopy: a journal or log stays beside %s; %s is not moved\n",
             path->c_str_utf8(), work.c_str_utf8());
      return -1;
    }
  }
  return FSRename(work, target);
}

int RemoveWorkCopy(const ustring& path) {
  int rc = FSRemove(path, false) == 0 ? 0 : -1;
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "RemoveWorkCopy: cannot remove %s\n", path.c_str_utf8());
  const std::string file = path.str();
  for (const std::string& companion : {JournalOf(file), WalOf(file), ShmOf(file)}) {
    if (UnlinkIfPresent(companion, "RemoveWorkCopy") != 0) rc = -1;
  }
  return rc;
}

}  // namespace client_updater
