// What every part of the data upgrade shares: the folders it works in, the
// reader of a stored release, the clean-up of removed tasks' folders, and
// the rules that keep a database whole while it is copied, changed on a
// work copy and put back in place.
//
// The upgrade runs once at start, on the start-up's worker thread, before
// the rest of the program opens any database or starts the engine; nothing
// here locks. Paths are UTF-8 with "/" separators. Log lines go to
// "client_updater_util".
//
// Whole databases. A writer killed in a transaction leaves a hot
// "<db>-journal" beside the file: the file alone holds half-written pages,
// and only SQLite's rollback, done by the next connection that may write,
// makes it whole again. So a database is settled (opened read-write once,
// which rolls a hot journal back) before its bytes are copied, the stale
// journal of a work copy that a killed run left is deleted before a fresh
// copy takes its name (SQLite would apply it to the new file), and a work
// copy is renamed over a database only when no journal is left beside
// either. The same holds for a database in WAL mode (the engine's event
// databases): rows a writer committed may live only in "<db>-wal" (a writer
// killed before its checkpoint), so settling checkpoints the log into the
// file and removes the emptied "-wal" and "-shm"; a copy takes none of a
// killed run's "-wal" beside its name, and no work copy is renamed over a
// file with a log beside either (SQLite would play the old log into the new
// file). Databases are opened read-write without create: a missing file is
// a failure, never an empty database made on the spot.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <set>
#include <string>

#include "lib/ustring/ustring.h"

// The folders the upgrade reads and changes. An empty member means the
// folder cannot be determined (no home folder): that layout is absent.
struct UpgradeFolders {
  // The per-user base of the current layout ("LarkspanBackup"): "data"
  // under it, the older single-folder layout's names beside it.
  ustring root;
  // The older product folder ("Larkspan" in the local application-data
  // folder): the legacy layout's "db" and "session".
  ustring legacy;
  // The roaming folder of the oldest releases ("Larkspan" in the
  // configuration folder).
  ustring roaming;

  // platform::LocalAppDataDir() + "/LarkspanBackup", + "/Larkspan", and
  // platform::ConfigDir() + "/Larkspan".
  static UpgradeFolders OfThisUser();
  // `root` as the base; the other two as OfThisUser.
  static UpgradeFolders ForRoot(const ustring& root);
};

// The release_version stored in the system database at `path` (text such
// as '15' or an integer), or -1 when it cannot be read: the file is missing
// or not a database, system_table or the row is missing (the missing row
// alone logs nothing).
[[nodiscard]] int GetSystemDBVersion(const ustring& path);

// Removes every entry of `folder` whose name is not in `keep` (exact
// comparison): a folder with its tree, a file, and a link as a link (its
// target is left alone). A missing folder is true. Stops at the first
// entry that cannot be removed (later entries stay) and gives false.
[[nodiscard]] bool RemoveTrashedSessionFolders(const ustring& folder, const std::set<ustring>& keep);

// Removes what is at `path` for good: a folder with its whole tree (links
// inside it unlinked, never followed), a file, or a link itself (its
// target untouched). A missing path is 0; -1 when it cannot be removed.
[[nodiscard]] int RemoveUpgradeItem(const ustring& path);

namespace client_updater {

struct SqliteCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, SqliteCloser>;

// How long a connection of the upgrade waits for another program's lock.
constexpr int kBusyTimeoutMs = 10000;

// Opens the existing database `path` read-write (never created) with the
// busy time-out. SQLITE_OK, or SQLite's code with `*error` set to its
// message; `*out` holds the handle whenever SQLite made one (also after a
// failed open), so closing it is the caller's and automatic.
[[nodiscard]] int OpenExistingDatabase(const ustring& path, Database* out, std::string* error);

// "<path>-journal", "<path>-wal" and "<path>-shm".
std::string JournalOf(const std::string& path);
std::string WalOf(const std::string& path);
std::string ShmOf(const std::string& path);

// Settles the database `path`: opens it read-write, takes and gives up an
// exclusive lock (SQLite rolls a hot journal back and deletes it on the
// way), in WAL mode checkpoints the whole log into the file
// (wal_checkpoint(TRUNCATE)), closes it and removes an emptied "-wal" and
// its "-shm". 0, or -1 (logged) when it is missing, not a database, stays
// locked, or a log with frames stays beside it.
[[nodiscard]] int SettleDatabase(const ustring& path);

// Copies the database `from` whole to `to`: settles `from`, deletes a
// stale "<to>-journal", "<to>-wal" and "<to>-shm", then FSCopy (which
// writes a sibling and renames it into place, so a failed copy leaves `to`
// as it was). 0; FS_ERR_DISK_FULL (-2) when the disk is full; -1 on other
// failures. Each failure is logged.
[[nodiscard]] int CopyDatabaseWhole(const ustring& from, const ustring& to);

// Renames the work copy `work` over the database `target` (FSRename,
// replacing it) once no journal and no log is beside either: one found is
// settled first, and one that settling does not remove stops the move. 0,
// or -1 with both files as they were (apart from a log checkpointed into
// its own file). The failure of the move itself is left to the caller to
// log with its own line; the journal's is logged here.
[[nodiscard]] int ReplaceWithWorkCopy(const ustring& work, const ustring& target);

// Removes the work copy `path` and whatever SQLite keeps beside it
// ("-journal", "-wal", "-shm"). Missing files count as removed. 0, or -1
// (logged) when one stays.
int RemoveWorkCopy(const ustring& path);

}  // namespace client_updater
