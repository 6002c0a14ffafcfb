/*
 * Stores a tree of versioned files for each view in an SQLite database, with the contents in
 * numbered blob files beside it. A write stages its bytes in incoming/, digests and syncs them,
 * renames them to a new blob number, and only then runs the transaction that adds missing parent
 * folders and a row to versions. The sync id of each row comes from the changes log, and a removal
 * or move adds tombstone rows instead of deleting old ones. After the commit the writer lets mu_
 * go, waits for the log sync and then wakes those waiting for a change. Methods named ...Locked
 * expect the caller to hold mu_, except CommitFileLocked, which takes it itself. Open has to
 * succeed first; after a refused path methods return -1, after a failure of the store mostly -2.
 */
#include "tools/nas-server/storage.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "lib/hex.h"
#include "lib/platform/fs.h"
#include "lib/protocol/named-digest.h"
#include "lib/scope-guard.h"

namespace nas {
namespace {

using Stmt = SqliteStatementCache::Statement;

// An empty result means the random source failed. Both callers test for it, so neither an id nor a
// staging name is ever made from bytes that were not filled in.
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) return {};
  return larkspan::ToHex(b.data(), b.size());
}

// Copies the column at once, because SQLite's pointer is good only until the statement is stepped
// or reset. SQL NULL becomes "", and the text ends at its first NUL byte.
std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
}

}  // namespace

Storage::~Storage() = default;

// Accepts only relative paths whose parts are joined by single slashes. "a/b.txt" passes; "",
// "/a", "a//b", "a/../b", "a/" and any path with a backslash or a NUL byte fail. The code that
// builds parent paths, prefix ranges and export targets relies on this form.
bool Storage::IsCleanPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find('\0') != std::string::npos) {
    return false;
  }
  std::istringstream parts(path);
  std::string part;
  size_t count = 0;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
    ++count;
  }
  // getline yields no empty last part for "a/", so the loop accepts it and the trailing slash
  // needs a test of its own.
  return count > 0 && path.back() != '/';
}

// An empty Statement stands for a failed prepare, so each caller tests it before binding; the
// reason can still be read from sqlite3_errmsg.
SqliteStatementCache::Statement Storage::PrepareLocked(const std::string& sql) {
  // A store opened again has a connection of its own: the statements of
  // the one before go with it.
  statements_.Attach(db_.get());
  Stmt statement;
  if (statements_.Prepare(sql, &statement) != SQLITE_OK) return Stmt();
  return statement;
}

// Takes several statements separated by semicolons and stops at the first that fails. Those before
// it stay in effect unless the caller has a transaction open to roll back.
int Storage::ExecLocked(const char* sql) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

// Gives the stored value of `key`, or makes one of 16 random bytes on first use and stores it, so
// that the ids stay the same over restarts. `*error` is set only when the random source fails;
// after an SQL failure it stays as it was and Open fills it from the connection.
int Storage::MetaLocked(const char* key, std::string* value, std::string* error) {
  Stmt get = PrepareLocked("SELECT value FROM meta WHERE key = ?1");
  if (!get) return -1;
  // SQLITE_STATIC makes no copy, so `key` has to live as long as the statement uses it; the
  // callers pass string literals. The new value below is bound with a copy.
  sqlite3_bind_text(get.get(), 1, key, -1, SQLITE_STATIC);
  if (sqlite3_step(get.get()) == SQLITE_ROW) {
    *value = Text(get.get(), 0);
    return 0;
  }
  *value = RandomHex(16);
  if (value->empty()) {
    *error = "no random source";
    return -1;
  }
  Stmt put = PrepareLocked("INSERT INTO meta (key, value) VALUES (?1, ?2)");
  if (!put) return -1;
  sqlite3_bind_text(put.get(), 1, key, -1, SQLITE_STATIC);
  sqlite3_bind_text(put.get(), 2, value->c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(put.get()) == SQLITE_DONE ? 0 : -1;
}

// Makes the folders, opens the database, brings its tables to the current layout, loads or makes
// the two ids, and sets the blob counter, all under mu_. Each failure after the connection is
// opened resets db_, so later calls find no store and return an error instead of working on a
// half-prepared one. With `sweep_incoming` false the staged files of earlier runs are left alone.
int Storage::Open(const std::string& data_dir, std::string* error, bool sweep_incoming) {
  std::lock_guard<std::mutex> lock(mu_);
  data_dir_ = data_dir;
  // The cached owners belong to the store opened before; the same view id may have another owner
  // in this one.
  view_owners_.clear();
  std::error_code ec;
  std::filesystem::create_directories(data_dir + "/blobs", ec);
  if (ec) {
    *error = "cannot make " + data_dir + "/blobs: " + ec.message();
    return -1;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2((data_dir + "/nas.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  // Owned before the result is looked at: sqlite3_open_v2 hands out a connection even when it
  // fails, and that connection holds the error text and must still be closed. It is null only when
  // memory ran out.
  db_.reset(db);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot open nas.db: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    db_.reset();
    return -1;
  }
  // When another process holds the database lock, a statement retries for up to 5 seconds before
  // it fails as busy.
  sqlite3_busy_timeout(db_.get(), 5000);
  // Commits are written under mu_ without a sync; each change is made
  // durable after mu_ is let go (WaitDurable), one sync of the log for
  // every commit written before it. Without the log the file syncs itself.
  wal_mode_ = ExecLocked("PRAGMA journal_mode=WAL") == 0 && ExecLocked("PRAGMA synchronous=NORMAL") == 0;
  if (!wal_mode_) (void)ExecLocked("PRAGMA synchronous=FULL");
  std::filesystem::create_directories(data_dir + "/incoming", ec);
  if (ec) {
    *error = "cannot make " + data_dir + "/incoming: " + ec.message();
    db_.reset();
    return -1;
  }
  // The versions table is created here in its earliest shape, and MigrateLocked adds the remaining
  // columns, so a new store goes through the same steps as an old one. The order of the conditions
  // matters: the migration needs the tables, and MetaLocked needs the meta table. AUTOINCREMENT
  // keeps SQLite from giving out an id again after its row is gone, which the ids handed to
  // clients depend on.
  if (ExecLocked("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE IF NOT EXISTS versions ("
                 " sync_id INTEGER PRIMARY KEY AUTOINCREMENT, view_id INTEGER NOT NULL, path TEXT NOT NULL,"
                 " version INTEGER NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL, mtime INTEGER NOT NULL,"
                 " is_removed INTEGER NOT NULL DEFAULT 0, UNIQUE (view_id, path, version));"
                 "CREATE TABLE IF NOT EXISTS views (view_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " owner TEXT NOT NULL, name TEXT NOT NULL, UNIQUE (owner, name));"
                 "CREATE TABLE IF NOT EXISTS changes (sync_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " view_id INTEGER NOT NULL, path TEXT NOT NULL, is_dir INTEGER NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS changes_by_view ON changes (view_id, sync_id);"
                 "CREATE TABLE IF NOT EXISTS registrations (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " holder TEXT NOT NULL, owner TEXT NOT NULL, client TEXT NOT NULL, view_id INTEGER NOT NULL,"
                 " relative_path TEXT NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS registrations_by_holder ON registrations (holder);"
                 "CREATE INDEX IF NOT EXISTS registrations_by_view ON registrations (view_id, id);") != 0 ||
      MigrateLocked() != 0 ||
      MetaLocked("database_id", &database_id_, error) != 0 || MetaLocked("server_id", &server_id_, error) != 0) {
    if (error->empty()) *error = std::string("database set-up failed: ") + sqlite3_errmsg(db_.get());
    db_.reset();
    return -1;
  }
  {
    // Blob names are handed out before the transaction that records them,
    // above every name a version has used (old ones are named by their
    // sync id).
    Stmt q = PrepareLocked("SELECT MAX(COALESCE((SELECT MAX(sync_id) FROM changes), 0),"
                                " COALESCE((SELECT MAX(blob_id) FROM versions), 0))");
    if (!q || sqlite3_step(q.get()) != SQLITE_ROW) {
      *error = std::string("database set-up failed: ") + sqlite3_errmsg(db_.get());
      db_.reset();
      return -1;
    }
    // With the newest change at 40 and the highest blob name at 37, the next blob is 41. An empty
    // store starts at 1, so 0 stays free to mean "no blob name".
    next_blob_id_.store(static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0)) + 1);
  }
  // Makes the commits of the set-up itself (tables, migration, new ids) part of a sync before Open
  // returns, rather than leaving them to the first change.
  NoteCommitLocked();
  SyncCommitsLocked();
  // Contents whose upload never finished are not kept over a restart.
  if (!sweep_incoming) return 0;
  // If the folder cannot be read, the iterator made with `ec` is already at its end and the loop
  // does nothing. A file that cannot be removed is passed over, and Open still succeeds.
  for (const auto& entry : std::filesystem::directory_iterator(data_dir + "/incoming", ec)) {
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
  return 0;
}

// Replaces the ids that MetaLocked made or loaded. An empty argument keeps the present id, so one
// of the two can be set alone.
int Storage::SetIdentity(const std::string& server_id, const std::string& database_id, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) {
    *error = "storage is not open";
    return -1;
  }
  const std::pair<const char*, const std::string*> parts[] = {{"server_id", &server_id},
                                                              {"database_id", &database_id}};
  for (const auto& [key, value] : parts) {
    if (value->empty()) continue;
    Stmt put = PrepareLocked("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
    if (!put) {
      *error = std::string("cannot store the identity: ") + sqlite3_errmsg(db_.get());
      return -1;
    }
    sqlite3_bind_text(put.get(), 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(put.get(), 2, value->c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(put.get()) != SQLITE_DONE) {
      *error = std::string("cannot store the identity: ") + sqlite3_errmsg(db_.get());
      return -1;
    }
  }
  // The members change only after the rows are written, so a failed write leaves the server
  // answering with the ids it had.
  if (!server_id.empty()) server_id_ = server_id;
  if (!database_id.empty()) database_id_ = database_id;
  return 0;
}

namespace {

// The order here is a contract: ReadRow reads these columns by position from 0, and
// InsertVersionLocked binds them by position from 1. blob_id, for instance, is column 21 there and
// ?22 in the insert. A new column has to be added in all three places and in MigrateLocked's list,
// or values land in the wrong fields.
constexpr const char* kColumns =
    "sync_id, view_id, path, version, file_type, size, hash, md4, mtime, is_removed, uid, gid, mode, acl, acl_hash,"
    " share_disabled, share_deny, share_ro, share_rw, share_hash, session, blob_id, moved_from, moved_to, stored_at";

// The newest version of a path, as a condition on the row `v`.
constexpr const char* kIsNewest =
    " v.version = (SELECT MAX(w.version) FROM versions w WHERE w.view_id = v.view_id AND w.path = v.path)";

// `path` and everything below it, as a condition on the row `v` with the
// path bound at ?2 ("" is the whole view). '0' follows '/' in every
// collation SQLite uses here (binary), so the range holds exactly "p/...".
constexpr const char* kAtOrBelow = " (?2 = '' OR v.path = ?2 OR (v.path >= ?2 || '/' AND v.path < ?2 || '0'))";

// Expects a row selected with kColumns and overwrites the version's fields from it, so a
// FileVersion can be used again for another row.
void ReadRow(sqlite3_stmt* q, FileVersion* v) {
  v->sync_id = static_cast<uint64_t>(sqlite3_column_int64(q, 0));
  v->view_id = static_cast<uint64_t>(sqlite3_column_int64(q, 1));
  v->path = Text(q, 2);
  v->version = sqlite3_column_int(q, 3);
  v->file_type = Text(q, 4);
  v->size = static_cast<uint64_t>(sqlite3_column_int64(q, 5));
  v->hash = Text(q, 6);
  v->md4 = Text(q, 7);
  v->mtime = static_cast<uint32_t>(sqlite3_column_int64(q, 8));
  v->is_removed = sqlite3_column_int(q, 9) != 0;
  ItemAttributes& a = v->attributes;
  a.uid = static_cast<uint32_t>(sqlite3_column_int64(q, 10));
  a.gid = static_cast<uint32_t>(sqlite3_column_int64(q, 11));
  a.mode = static_cast<uint32_t>(sqlite3_column_int64(q, 12));
  a.acl = Text(q, 13);
  a.acl_hash = Text(q, 14);
  a.share.disabled = sqlite3_column_int(q, 15) != 0;
  a.share.deny_list = Text(q, 16);
  a.share.ro_list = Text(q, 17);
  a.share.rw_list = Text(q, 18);
  a.share.hash = Text(q, 19);
  a.session = Text(q, 20);
  v->blob_id = static_cast<uint64_t>(sqlite3_column_int64(q, 21));
  v->moved_from = Text(q, 22);
  v->moved_to = Text(q, 23);
  v->stored_at = static_cast<uint32_t>(sqlite3_column_int64(q, 24));
  // Right for files and tombstones. For a live folder it is only a start: callers that need the
  // newest id in its whole subtree ask MaxIdLocked afterwards.
  v->max_id = v->sync_id;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be passed. The length is
// given, so the text is not cut at a NUL byte.
void BindText(sqlite3_stmt* q, int index, const std::string& text) {
  sqlite3_bind_text(q, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Reads every row of `q` into `*out`: 0, or -2.
int ReadRows(sqlite3_stmt* q, std::vector<FileVersion>* out) {
  int rc;
  // Rows are appended to what `*out` already holds, and those read before a failure stay in it, so
  // the return code has to be looked at before the list is used.
  while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
    FileVersion v;
    ReadRow(q, &v);
    out->push_back(std::move(v));
  }
  return rc == SQLITE_DONE ? 0 : -2;
}

}  // namespace

// Reads the file in pieces of up to 1 MiB, so memory use does not grow with the file: 2,500,000
// bytes take at least three reads and one more that finds the end. `*hex` and `*size` mean
// something only when the result is 0. An empty file is no error; it gives size 0 and the digest
// of no bytes.
int DigestOfFile(const std::string& path, const char* algorithm, std::string* hex, uint64_t* size, bool sync_data) {
  platform::FileHandle f;
  if (f.OpenRegularForRead(path) != 0) return -2;
  std::unique_ptr<NamedDigest> digest = NamedDigest::Create(algorithm);
  if (!digest) return -2;
  // Not zeroed: most files are far smaller than the buffer.
  constexpr size_t kBufferBytes = 1 << 20;
  const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  *size = 0;
  for (;;) {
    const int64_t n = f.Read(buffer.get(), kBufferBytes);
    if (n < 0) return -2;
    if (n == 0) break;
    digest->Update(buffer.get(), static_cast<size_t>(n));
    *size += static_cast<uint64_t>(n);
  }
  *hex = digest->HexDigest();
  if (hex->empty()) return -2;
  // A sync concerns the file and not the handle, so it also covers bytes that were written earlier
  // through another handle, as StageContents does. Doing it here saves opening the file a second
  // time.
  return !sync_data || f.SyncData() == 0 ? 0 : -2;
}

// Brings a store to the current layout in one transaction: adds columns, fills the change log and
// blob names, turns old folder rows into versions, computes missing MD4s, and gives implied
// folders versions of their own. The order matters, since later steps read columns and sync ids
// that earlier ones provide. A failure rolls all of it back, and the next Open starts again from
// the old layout.
int Storage::MigrateLocked() {
  // A store of the current layout has nothing to migrate: no start walks
  // its versions. Every change writes all of its rows (the change, the
  // version with its blob name, MD4 and stored time, the missing parents)
  // in one transaction, so not even a crash leaves a row of this layout to
  // repair; what the steps below fill in only a store of an earlier layout
  // lacks, and they run once, in the transaction that records the layout.
  {
    Stmt q = PrepareLocked("PRAGMA user_version");
    if (!q || sqlite3_step(q.get()) != SQLITE_ROW) return -2;
    // A store with a higher layout number than this code knows is also left as it is.
    if (sqlite3_column_int(q.get(), 0) >= kLayoutVersion) return 0;
  }
  // Columns of the current layout that an earlier store lacks.
  static const std::pair<const char*, const char*> kAdded[] = {
      {"file_type", "TEXT NOT NULL DEFAULT 'file'"}, {"md4", "TEXT NOT NULL DEFAULT ''"},
      {"uid", "INTEGER NOT NULL DEFAULT 0"},         {"gid", "INTEGER NOT NULL DEFAULT 0"},
      {"mode", "INTEGER NOT NULL DEFAULT 1911"},     {"acl", "TEXT NOT NULL DEFAULT ''"},
      {"acl_hash", "TEXT NOT NULL DEFAULT ''"},      {"share_disabled", "INTEGER NOT NULL DEFAULT 0"},
      {"share_deny", "TEXT NOT NULL DEFAULT ''"},    {"share_ro", "TEXT NOT NULL DEFAULT ''"},
      {"share_rw", "TEXT NOT NULL DEFAULT ''"},      {"share_hash", "TEXT NOT NULL DEFAULT ''"},
      {"session", "TEXT NOT NULL DEFAULT ''"},       {"blob_id", "INTEGER NOT NULL DEFAULT 0"},
      {"moved_from", "TEXT NOT NULL DEFAULT ''"},    {"moved_to", "TEXT NOT NULL DEFAULT ''"},
      {"stored_at", "INTEGER NOT NULL DEFAULT 0"},
  };
  // The SQL text above cannot name the constant, so its 1911 is tied to it here. 1911 is 0x777
  // (7*256 + 7*16 + 7), and if the default mode changes, the build stops until the column default
  // is looked at.
  static_assert(ItemAttributes::kDefaultMode == 1911);
  // Adding a column that exists is an error in SQLite, so the present names are collected first; a
  // store may have some of the columns and lack others. The name is column 1 of table_info's rows.
  std::vector<std::string> have;
  {
    Stmt info = PrepareLocked("PRAGMA table_info(versions)");
    if (!info) return -2;
    while (sqlite3_step(info.get()) == SQLITE_ROW) have.push_back(Text(info.get(), 1));
  }
  // IMMEDIATE takes the write lock now, so another process that is writing is met here and not
  // halfway through the work.
  if (ExecLocked("BEGIN IMMEDIATE") != 0) return -2;
  // From here on nothing returns early: each failure only clears `ok`, so that control reaches the
  // COMMIT or ROLLBACK at the end and no transaction stays open.
  bool ok = true;
  for (const auto& [name, type] : kAdded) {
    if (std::find(have.begin(), have.end(), name) != have.end()) continue;
    const std::string sql = std::string("ALTER TABLE versions ADD COLUMN ") + name + " " + type;
    if (ExecLocked(sql.c_str()) != 0) ok = false;
  }
  // Blobs of an earlier store are named by their own version; its versions
  // are in the log before anything below takes a new sync id.
  ok = ok && ExecLocked("INSERT OR IGNORE INTO changes (sync_id, view_id, path, is_dir)"
                        " SELECT sync_id, view_id, path, file_type = 'dir' FROM versions;"
                        "UPDATE versions SET blob_id = sync_id WHERE blob_id = 0 AND is_removed = 0"
                        " AND file_type = 'file';"
                        "CREATE INDEX IF NOT EXISTS versions_by_md4 ON versions (view_id, md4);"
                        // The highest blob name at every start, without a walk.
                        "CREATE INDEX IF NOT EXISTS versions_by_blob ON versions (blob_id);"
                        // Versions stored before the server kept the time.
                        "UPDATE versions SET stored_at = mtime WHERE stored_at = 0;") == 0;
  // Folders were once kept apart, with their change in the log (or none).
  bool had_folders = false;
  if (ok) {
    Stmt q = PrepareLocked("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'folders'");
    had_folders = q && sqlite3_step(q.get()) == SQLITE_ROW;
  }
  if (ok && had_folders) {
    // Three steps that need this order. Folders with no change in the log get one, oldest first;
    // each folder then becomes a version under the first of its folder changes; only then is the
    // old table dropped. The version number continues that of the path, so a folder at a path with
    // versions 1 and 2 becomes version 3.
    ok = ExecLocked("INSERT INTO changes (view_id, path, is_dir) SELECT f.view_id, f.path, 1 FROM folders f"
                    " WHERE NOT EXISTS (SELECT 1 FROM changes c WHERE c.view_id = f.view_id AND c.path = f.path"
                    " AND c.is_dir = 1) ORDER BY f.id;"
                    "INSERT INTO versions (sync_id, view_id, path, version, size, hash, mtime, file_type)"
                    " SELECT (SELECT MIN(c.sync_id) FROM changes c WHERE c.view_id = f.view_id AND c.path = f.path"
                    " AND c.is_dir = 1), f.view_id, f.path, 1 + (SELECT COALESCE(MAX(w.version), 0) FROM versions w"
                    " WHERE w.view_id = f.view_id AND w.path = f.path), 0, '', 0, 'dir' FROM folders f;"
                    "DROP TABLE folders;") == 0;
  }
  // The MD4 of contents stored before it was kept.
  std::vector<FileVersion> missing;
  // The rows are all read before any is updated, so no SELECT is walking the table while its rows
  // change. The same holds for the list of live versions further down.
  if (ok) {
    Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                                 " FROM versions WHERE md4 = '' AND is_removed = 0 AND file_type = 'file'")
                                    .c_str());
    ok = q && ReadRows(q.get(), &missing) == 0;
  }
  for (const FileVersion& v : missing) {
    if (!ok) break;
    std::string md4;
    uint64_t size = 0;
    if (DigestOfFile(BlobPath(v), "md4", &md4, &size) != 0) continue;  // a lost blob stays without one
    Stmt u = PrepareLocked("UPDATE versions SET md4 = ?1 WHERE sync_id = ?2");
    if (!u) {
      ok = false;
      break;
    }
    BindText(u.get(), 1, md4);
    sqlite3_bind_int64(u.get(), 2, static_cast<sqlite3_int64>(v.sync_id));
    ok = sqlite3_step(u.get()) == SQLITE_DONE;
  }
  // Folders that were only implied by the files inside them get versions.
  std::vector<FileVersion> live;
  if (ok) {
    Stmt q = PrepareLocked((std::string("SELECT ") + kColumns + " FROM versions v WHERE v.is_removed = 0 AND" +
                                 kIsNewest + " ORDER BY v.view_id, v.path")
                                    .c_str());
    ok = q && ReadRows(q.get(), &live) == 0;
  }
  // By view and path, siblings come one after another: their parents are
  // looked at once.
  uint64_t ensured_view = 0;
  std::string ensured_parent;
  for (const FileVersion& v : live) {
    int made = 0;
    if (!ok) break;
    const size_t slash = v.path.rfind('/');
    if (slash == std::string::npos) continue;  // at the top: no parent
    const std::string parent = v.path.substr(0, slash);
    // After "a/b/1" has made sure of "a" and "a/b", its sibling "a/b/2" is skipped. Should a
    // parent come up again later, after a subfolder's contents, the repeat costs only lookups,
    // because EnsureParentsLocked passes over live folders.
    if (v.view_id == ensured_view && parent == ensured_parent) continue;
    if (EnsureParentsLocked(v.view_id, v.path, v.mtime, v.attributes, &made) != 0) ok = false;
    ensured_view = v.view_id;
    ensured_parent = parent;
  }
  ok = ok && ExecLocked(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str()) == 0;
  // A COMMIT that fails, as when the database is busy, can leave the transaction open, so it too
  // is followed by a ROLLBACK.
  if (!ok || ExecLocked("COMMIT") != 0) {
    ExecLocked("ROLLBACK");
    return -2;
  }
  return 0;
}

// A row without a blob name is stored under its sync id: blob_id 0 with sync_id 17 gives
// "blobs/17". Only versions of files that are not removed have a blob, so callers check the kind
// before they open the result.
std::string Storage::BlobPath(const FileVersion& version) const {
  return data_dir_ + "/blobs/" + std::to_string(version.blob_id != 0 ? version.blob_id : version.sync_id);
}

// Creates an empty file that only its owner can read, and gives its path to the caller, who then
// has to remove it or pass it on. The exclusive create decides who gets a name, so two uploads can
// never share one.
int Storage::NewStagingFile(std::string* path) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = RandomHex(12);
    if (name.empty()) return -2;
    const std::string candidate = incoming_dir() + "/" + name;
    platform::FileHandle f;
    const int rc = f.CreateExclusive(candidate, 0600);
    // Only a name that is already taken is worth another try; any other failure would come again
    // and ends the call.
    if (rc == -EEXIST) continue;
    if (rc != 0 || f.Close() != 0) return -2;
    *path = candidate;
    return 0;
  }
  return -2;
}

// The one place that writes a version. It needs an open transaction, because it makes several
// writes that belong together. The caller fills in view, path, kind, contents and attributes;
// version, sync_id, blob_id, max_id and stored_at are set here. Tombstones count as versions, so a
// path with versions 1 to 3, the last a removal, goes on with 4.
int Storage::InsertVersionLocked(FileVersion* v) {
  Stmt next = PrepareLocked("SELECT COALESCE(MAX(version), 0) + 1 FROM versions WHERE view_id = ?1 AND path = ?2");
  if (!next) return -2;
  sqlite3_bind_int64(next.get(), 1, static_cast<sqlite3_int64>(v->view_id));
  BindText(next.get(), 2, v->path);
  if (sqlite3_step(next.get()) != SQLITE_ROW) return -2;
  v->version = sqlite3_column_int(next.get(), 0);
  // The change has to come first: its row id becomes the sync id of the version, which keeps both
  // tables in one numbering.
  if (AddChangeLocked(v->view_id, v->path, v->is_dir(), &v->sync_id) != 0) return -2;
  // Folders and tombstones name no blob. A tombstone starts as a copy of the live row, so the name
  // it brought along is cleared here.
  if (v->is_removed || v->file_type != "file") {
    v->blob_id = 0;
  } else if (v->blob_id == 0) {
    v->blob_id = v->sync_id;
  }
  v->max_id = v->sync_id;
  // stored_at goes in as 0 and is set by the statement after this one, which is why there are 24
  // parameters for 25 columns.
  Stmt ins = PrepareLocked((std::string("INSERT INTO versions (") + kColumns +
                                 ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
                                 " ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, 0)")
                                    .c_str());
  if (!ins) return -2;
  const ItemAttributes& a = v->attributes;
  sqlite3_bind_int64(ins.get(), 1, static_cast<sqlite3_int64>(v->sync_id));
  sqlite3_bind_int64(ins.get(), 2, static_cast<sqlite3_int64>(v->view_id));
  BindText(ins.get(), 3, v->path);
  sqlite3_bind_int(ins.get(), 4, v->version);
  BindText(ins.get(), 5, v->file_type);
  sqlite3_bind_int64(ins.get(), 6, static_cast<sqlite3_int64>(v->size));
  BindText(ins.get(), 7, v->hash);
  BindText(ins.get(), 8, v->md4);
  sqlite3_bind_int64(ins.get(), 9, v->mtime);
  sqlite3_bind_int(ins.get(), 10, v->is_removed ? 1 : 0);
  sqlite3_bind_int64(ins.get(), 11, a.uid);
  sqlite3_bind_int64(ins.get(), 12, a.gid);
  sqlite3_bind_int64(ins.get(), 13, a.mode);
  BindText(ins.get(), 14, a.acl);
  BindText(ins.get(), 15, a.acl_hash);
  sqlite3_bind_int(ins.get(), 16, a.share.disabled ? 1 : 0);
  BindText(ins.get(), 17, a.share.deny_list);
  BindText(ins.get(), 18, a.share.ro_list);
  BindText(ins.get(), 19, a.share.rw_list);
  BindText(ins.get(), 20, a.share.hash);
  BindText(ins.get(), 21, a.session);
  sqlite3_bind_int64(ins.get(), 22, static_cast<sqlite3_int64>(v->blob_id));
  BindText(ins.get(), 23, v->moved_from);
  BindText(ins.get(), 24, v->moved_to);
  if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
  // The server's clock when the version was stored (or the version's own
  // time, for a history made at chosen times).
  const bool at_file_time = stored_at_file_time_.load(std::memory_order_relaxed) && v->mtime != 0;
  // strftime returns text; the cast turns it into the integer seconds that ListLatestLocked
  // compares with its `stored_until`.
  Stmt stamp = PrepareLocked(at_file_time ? "UPDATE versions SET stored_at = mtime WHERE sync_id = ?1"
                                          : "UPDATE versions SET stored_at = CAST(strftime('%s', 'now') AS INTEGER)"
                                            " WHERE sync_id = ?1");
  if (!stamp) return -2;
  sqlite3_bind_int64(stamp.get(), 1, static_cast<sqlite3_int64>(v->sync_id));
  if (sqlite3_step(stamp.get()) != SQLITE_DONE) return -2;
  v->stored_at = at_file_time ? v->mtime : static_cast<uint32_t>(::time(nullptr));
  return 0;
}

// Returns 0 for a tombstone as well, so callers have to look at is_removed; kNoSuchPath means that
// the path never had a version. The newest id below a live folder costs another query, so callers
// that only need the kind of the item pass false for `with_max_id`.
int Storage::LatestLocked(uint64_t view_id, const std::string& path, FileVersion* out, bool with_max_id) {
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                               " FROM versions WHERE view_id = ?1 AND path = ?2 ORDER BY version DESC LIMIT 1")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  BindText(q.get(), 2, path);
  const int rc = sqlite3_step(q.get());
  if (rc == SQLITE_DONE) return kNoSuchPath;
  if (rc != SQLITE_ROW) return -2;
  ReadRow(q.get(), out);
  if (with_max_id && out->is_dir() && !out->is_removed) return MaxIdLocked(view_id, path, &out->max_id);
  return 0;
}

// Gives the highest sync id of the path and everything below it, or 0 when there is none.
// Tombstones count, so removing a file raises the id of each folder above it. For "a" the range
// runs from "a/" up to "a0": it holds "a/x" but neither "a.txt" nor "ab". In SQLite || binds
// tighter than >= and <, so the bounds are the joined strings.
int Storage::MaxIdLocked(uint64_t view_id, const std::string& path, uint64_t* max_id) {
  // The path itself and the range below it as two lookups on the
  // (view_id, path, version) index: one condition with an OR scans the
  // whole view, once for every folder of a listing or change page.
  Stmt q = PrepareLocked(path.empty()
                                  ? "SELECT COALESCE(MAX(sync_id), 0) FROM versions WHERE view_id = ?1 AND ?2 = ''"
                                  : "SELECT MAX(COALESCE((SELECT MAX(sync_id) FROM versions WHERE view_id = ?1"
                                    " AND path = ?2), 0), COALESCE((SELECT MAX(sync_id) FROM versions"
                                    " WHERE view_id = ?1 AND path >= ?2 || '/' AND path < ?2 || '0'), 0))");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  BindText(q.get(), 2, path);
  if (sqlite3_step(q.get()) != SQLITE_ROW) return -2;
  *max_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
  return 0;
}

// Lists the newest version of each path at or below `folder`, in path order. A folder sorts before
// its contents ("a" before "a/x"), and Remove, Rename, Export and the migration rely on that. With
// `stored_until` the choice is made among versions stored by then: of two stored at 100 and 200,
// the moment 150 gives the first. A path whose chosen version is a tombstone appears only when
// `with_removed` is set.
int Storage::ListLatestLocked(uint64_t view_id, const std::string& folder, bool with_removed,
                              std::vector<FileVersion>* out, uint64_t stored_until) {
  out->clear();
  // The newest version stored by the moment ?3 (0: now).
  constexpr const char* kNewestThen =
      " v.stored_at <= ?3 AND v.version = (SELECT MAX(w.version) FROM versions w WHERE w.view_id = v.view_id"
      " AND w.path = v.path AND w.stored_at <= ?3)";
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns + " FROM versions v WHERE v.view_id = ?1 AND" +
                               kAtOrBelow + " AND" + (stored_until == 0 ? kIsNewest : kNewestThen) +
                               (with_removed ? "" : " AND v.is_removed = 0") + " ORDER BY v.path")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  BindText(q.get(), 2, folder);
  // With `stored_until` 0 the statement has no ?3. The bind then reports SQLITE_RANGE and changes
  // nothing, so its result is not looked at.
  sqlite3_bind_int64(q.get(), 3, static_cast<sqlite3_int64>(stored_until));
  if (ReadRows(q.get(), out) != 0) return -2;
  for (FileVersion& v : *out) {
    if (v.is_dir() && !v.is_removed && MaxIdLocked(view_id, v.path, &v.max_id) != 0) return -2;
  }
  return 0;
}

// Walks down the folders above `path`, leaving out the path itself: for "a/b/c.txt" it looks at
// "a" and then "a/b". A folder that is missing or removed gets a new version with the given time
// and attributes; a live file in the way ends the walk with kParentIsFile. Folders made before a
// failure go away only through the caller's rollback. `*made` is added to, so callers start it at
// 0.
int Storage::EnsureParentsLocked(uint64_t view_id, const std::string& path, uint32_t mtime,
                                 const ItemAttributes& attributes, int* made) {
  size_t at = 0;
  while ((at = path.find('/', at)) != std::string::npos) {
    const std::string parent = path.substr(0, at);
    // Steps past the slash just found; otherwise the next search would find the same one again. It
    // comes before the `continue` below for that reason.
    ++at;
    FileVersion existing;
    const int rc = LatestLocked(view_id, parent, &existing, /*with_max_id=*/false);
    if (rc == 0 && !existing.is_removed) {
      if (!existing.is_dir()) return kParentIsFile;
      continue;
    }
    if (rc != 0 && rc != kNoSuchPath) return -2;
    FileVersion folder;
    folder.view_id = view_id;
    folder.path = parent;
    folder.file_type = "dir";
    folder.mtime = mtime;
    folder.attributes = attributes;
    if (InsertVersionLocked(&folder) != 0) return -2;
    ++*made;
  }
  return 0;
}

// On success the file at `*staged` belongs to the caller; on a failed write it is removed here.
// Nothing is synced yet, since DigestOfFile does that while it reads the bytes back.
int Storage::StageContents(const std::string& contents, std::string* staged) {
  if (NewStagingFile(staged) != 0) return -2;
  // Not exclusive, because NewStagingFile has already created the file.
  const int fd = platform::OpenForReceiving(*staged, /*exclusive=*/false);
  if (fd < 0) {
    (void)platform::Unlink(*staged);
    return -2;
  }
  platform::FileHandle f(fd);
  // Close is checked too: some file systems report a failed write only then.
  if (f.WriteAll(contents.data(), contents.size()) != 0 || f.Close() != 0) {
    (void)platform::Unlink(*staged);
    return -2;
  }
  return 0;
}

// The path is checked before anything is staged, so a refused path writes no file. Once staged,
// the file is PutFile's to remove or keep.
int Storage::PutVersion(uint64_t view_id, const std::string& path, const std::string& contents, uint32_t mtime,
                        FileVersion* out, const ItemAttributes& attributes) {
  if (!IsCleanPath(path)) return -1;
  std::string staged;
  if (StageContents(contents, &staged) != 0) return -2;
  return PutFile(view_id, path, staged, mtime, attributes, out);
}

// Stores all files in one transaction, so either each of them gets a version or none does. Three
// files of which two have equal contents make two blobs and three versions. The paths are checked
// before the first blob is written.
int Storage::PutFiles(uint64_t view_id, const std::vector<std::pair<std::string, std::string>>& files,
                      uint32_t mtime) {
  for (const auto& file : files) {
    if (!IsCleanPath(file.first)) return -1;
  }
  // Each distinct contents becomes one blob, synced and moved under its
  // name (the folder synced once) before the transaction that names it,
  // as PutFile does for one file.
  std::map<std::string, FileVersion> blobs;  // contents -> size, MD4 and blob name
  std::vector<std::string> moved;            // removed on every way out but a commit
  const larkspan::ScopeGuard drop([&moved] {
    for (const std::string& blob : moved) (void)platform::Unlink(blob);
  });
  for (const auto& file : files) {
    if (blobs.count(file.second) != 0) continue;
    std::string staged;
    if (StageContents(file.second, &staged) != 0) return -2;
    FileVersion v;
    if (DigestOfFile(staged, "md4", &v.md4, &v.size, /*sync_data=*/true) != 0) {
      (void)platform::Unlink(staged);
      return -2;
    }
    // Taken without mu_, as the counter is atomic. A failure after this leaves a gap in the
    // numbers, which nothing minds: names have to be unique, not consecutive.
    v.blob_id = next_blob_id_.fetch_add(1);
    const std::string blob = BlobPath(v);
    if (platform::RenameReplaceUnsynced(staged, blob) != 0) {
      (void)platform::Unlink(staged);
      return -2;
    }
    moved.push_back(blob);
    blobs.emplace(file.second, std::move(v));
  }
  if (!moved.empty() && platform::SyncParentFolder(moved.front()) != 0) return -2;
  const int rc = ChangeInTransaction([&](size_t* made) {
    // Each lookup sees the inserts made before it in the same transaction, so a path listed twice
    // gets two versions, the later entry being the newest.
    for (const auto& [path, contents] : files) {
      FileVersion existing;
      int rc = LatestLocked(view_id, path, &existing, /*with_max_id=*/false);
      if (rc == 0 && !existing.is_removed && existing.is_dir()) return kIsFolder;
      if (rc != 0 && rc != kNoSuchPath) return rc;
      int parents_made = 0;
      if ((rc = EnsureParentsLocked(view_id, path, mtime, ItemAttributes(), &parents_made)) != 0) return rc;
      *made += static_cast<size_t>(parents_made);
      const FileVersion& blob = blobs.at(contents);
      FileVersion v;
      v.view_id = view_id;
      v.path = path;
      v.mtime = mtime;
      v.size = blob.size;
      v.md4 = blob.md4;
      v.blob_id = blob.blob_id;
      if ((rc = InsertVersionLocked(&v)) != 0) return rc;
      ++*made;
    }
    return 0;
  });
  // The committed rows now name these blobs, so the guard must not remove them.
  // ChangeInTransaction returns 0 only after its COMMIT went through.
  if (rc == 0) moved.clear();
  return rc;
}

// Takes over the file at `staged`: it ends as a blob or is removed, even when the path is refused.
// An empty `expected_md4` skips the comparison; otherwise it is a plain text comparison, so the
// letter case of the hex digits counts.
int Storage::PutFile(uint64_t view_id, const std::string& path, const std::string& staged, uint32_t mtime,
                     const ItemAttributes& attributes, FileVersion* out, const std::string& expected_md4,
                     const StagedDigests* known) {
  std::string pending = staged;  // removed on every way out but success
  const larkspan::ScopeGuard drop([&pending] {
    if (!pending.empty()) (void)platform::Unlink(pending);
  });
  if (!IsCleanPath(path)) return -1;
  FileVersion v;
  v.view_id = view_id;
  v.path = path;
  v.mtime = mtime;
  v.attributes = attributes;
  // Read and synced before the lock: a big file keeps no other request
  // waiting. The blob is complete on disk, synced and under its name (the
  // rename syncs the folder) before the row that names it commits: a crash
  // never leaves a row without its bytes.
  if (known != nullptr) {
    // With `known` given, the file is neither read nor synced here, so the caller must have done
    // both: the row's size and MD4 are taken from it as they are.
    v.md4 = known->md4;
    v.size = known->size;
  } else if (DigestOfFile(staged, "md4", &v.md4, &v.size, /*sync_data=*/true) != 0) {
    return -2;
  }
  if (!expected_md4.empty() && expected_md4 != v.md4) return kHashMismatch;
  // `pending` goes along because the file changes its name on the way: it is first the staged
  // file, then the blob, and is emptied once the row is committed.
  return CommitFileLocked(v, staged, &pending, out);
}

// Stores a file without touching any bytes: the new version names the blob of `source` and takes
// over its size and digests. Two rows may therefore share one blob, so a blob must not be removed
// just because one version of it is gone.
int Storage::PutSameContents(uint64_t view_id, const std::string& path, const FileVersion& source, uint32_t mtime,
                             const ItemAttributes& attributes, FileVersion* out) {
  if (!IsCleanPath(path)) return -1;
  if (source.is_removed || source.file_type != "file") return kNoSuchPath;
  FileVersion v = source;
  v.view_id = view_id;
  v.path = path;
  v.mtime = mtime;
  v.attributes = attributes;
  // The fallback to the sync id has to be resolved here, since the new row gets a sync id of its
  // own. A source with blob_id 0 and sync_id 17 gives 17; left at 0, a new row with sync_id 52
  // would look for "blobs/52".
  v.blob_id = source.blob_id != 0 ? source.blob_id : source.sync_id;
  v.moved_from.clear();
  v.moved_to.clear();
  // With no staged file nothing is renamed, so there is nothing to remove on a failure and this
  // stays empty.
  std::string none;
  return CommitFileLocked(v, std::string(), &none, out);
}

// The common end of PutFile and PutSameContents. It locks mu_ itself, so it must be called without
// it: a std::mutex cannot be taken twice by one thread. `v` is a copy, because the blob name,
// version and ids are filled in on the way and reach the caller through `out` only on success.
int Storage::CommitFileLocked(FileVersion v, const std::string& staged, std::string* pending, FileVersion* out) {
  const std::string& path = v.path;
  const uint64_t view_id = v.view_id;
  const uint32_t mtime = v.mtime;
  const ItemAttributes attributes = v.attributes;
  std::string blob;
  if (!staged.empty()) {
    // Synced (by PutFile, as it digested the bytes) and moved under its
    // own name, the folder synced, before the transaction: the row that
    // names the blob is written only once the blob is on the disk, and no
    // other request waits for these syncs.
    v.blob_id = next_blob_id_.fetch_add(1);
    blob = BlobPath(v);
    if (platform::RenameReplaceUnsynced(staged, blob) != 0) return -2;
    *pending = blob;  // removed on every way out but a commit
    // One sync of the blob folder for the moves of every upload that
    // finished meanwhile.
    if (blob_folder_sync_.Wait(blob_folder_sync_.Note(), [&blob] { return platform::SyncParentFolder(blob); }) != 0) {
      return -2;
    }
  }
  int made = 0;
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!db_) return -2;
    if (ExecLocked("BEGIN IMMEDIATE") != 0) return -2;
    int rc = 0;
    // Runs once; it gives every failure a `break` to the single ROLLBACK below, where `rc` still
    // tells what went wrong.
    do {
      FileVersion existing;
      rc = LatestLocked(view_id, path, &existing, /*with_max_id=*/false);
      if (rc == 0 && !existing.is_removed && existing.is_dir()) {
        rc = kIsFolder;
        break;
      }
      if (rc != 0 && rc != kNoSuchPath) break;
      if ((rc = EnsureParentsLocked(view_id, path, mtime, attributes, &made)) != 0) break;
      if ((rc = InsertVersionLocked(&v)) != 0) break;
      if (ExecLocked("COMMIT") != 0) {
        rc = -2;
        break;
      }
      // From the COMMIT on the row names the blob, so the caller's guard must have nothing left to
      // remove. The ticket is taken while mu_ is still held, so that it stands for this commit.
      pending->clear();
      ticket = NoteCommitLocked();
    } while (false);
    if (rc != 0) {
      ExecLocked("ROLLBACK");
      return rc;
    }
  }
  WaitDurable(ticket);
  PublishChange(made + 1);
  if (out != nullptr) *out = v;
  return 0;
}

// Writes the newest live files and folders of a view below `out_dir`. Existing files of the same
// names are overwritten, and others there are left alone. mu_ is held only for the listing, so
// requests go on while the copies are made. The first failure ends the export, and what was
// written until then stays.
int Storage::Export(uint64_t view_id, const std::string& out_dir, std::string* error) {
  std::vector<FileVersion> live;
  if (ListLatest(view_id, "", false, &live) != 0) {
    *error = "cannot read the store";
    return -1;
  }
  std::error_code ec;
  std::filesystem::create_directories(out_dir, ec);
  if (ec) {
    *error = "cannot make " + out_dir + ": " + ec.message();
    return -1;
  }
  for (const FileVersion& v : live) {
    // Stored paths are clean; checked again before one names a local file.
    if (!IsCleanPath(v.path)) {
      *error = "unclean stored path '" + v.path + "'";
      return -1;
    }
    const std::string target = out_dir + "/" + v.path;
    // The list is in path order, so a folder has been made by the time a file inside it is copied.
    if (v.is_dir()) {
      std::filesystem::create_directories(target, ec);
    } else {
      std::filesystem::copy_file(BlobPath(v), target, std::filesystem::copy_options::overwrite_existing, ec);
    }
    if (ec) {
      *error = "cannot write " + target + ": " + ec.message();
      return -1;
    }
  }
  return 0;
}

// Lists the history of a file, oldest first, with its tombstones but without any time the path was
// a folder. A path that never existed gives 0 and an empty list.
int Storage::ListVersions(uint64_t view_id, const std::string& path, std::vector<FileVersion>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                               " FROM versions WHERE view_id = ?1 AND path = ?2 AND file_type != 'dir' ORDER BY version")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  BindText(q.get(), 2, path);
  return ReadRows(q.get(), out);
}

// Reads the contents of any version, old ones included, into memory. -1 means there is nothing to
// read (no such id, a folder or a tombstone); -2 means that the store failed.
int Storage::ReadVersion(uint64_t sync_id, std::string* contents) {
  FileVersion v;
  const int rc = FindBySyncId(sync_id, &v);
  if (rc == kNoSuchPath || (rc == 0 && (v.is_removed || v.file_type != "file"))) return -1;
  if (rc != 0) return -2;
  std::ifstream f(BlobPath(v), std::ios::binary);
  if (!f) return -2;
  std::ostringstream all;
  // For an empty blob this sets the fail bit of `all`, as no character was inserted; str() still
  // gives "", and the size test below passes with 0.
  all << f.rdbuf();
  *contents = all.str();
  // A blob shorter or longer than its row says is reported as a failure, though `*contents` has
  // been filled by then.
  return contents->size() == v.size ? 0 : -2;
}

// Finds any version by its id, whether or not it is still the newest of its path. max_id is just
// the row's own id, for folders too.
int Storage::FindBySyncId(uint64_t sync_id, FileVersion* out) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns + " FROM versions WHERE sync_id = ?1").c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(sync_id));
  const int rc = sqlite3_step(q.get());
  if (rc == SQLITE_DONE) return kNoSuchPath;
  if (rc != SQLITE_ROW) return -2;
  ReadRow(q.get(), out);
  return 0;
}

// Runs `work` between BEGIN and COMMIT with mu_ held, so it may call only ...Locked helpers; a
// public method would try to take mu_ again. A nonzero result from `work` rolls everything back
// and is passed on. `work` adds to `*made` the versions it stored: with 0, as for registrations,
// nobody waiting for a change is woken.
template <typename Work>
int Storage::ChangeInTransaction(Work work) {
  size_t made = 0;
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!db_) return -2;
    if (ExecLocked("BEGIN IMMEDIATE") != 0) return -2;
    const int rc = work(&made);
    // COMMIT is tried only when `work` succeeded. If it is COMMIT that fails, `rc` is still 0, so
    // -2 is returned in its place.
    if (rc != 0 || ExecLocked("COMMIT") != 0) {
      ExecLocked("ROLLBACK");
      return rc != 0 ? rc : -2;
    }
    ticket = NoteCommitLocked();
  }
  WaitDurable(ticket);
  if (made > 0) PublishChange(made);
  return 0;
}

// Gives the sync id of the folder's current version, also when the folder was there before and
// nothing was written.
int Storage::MakeFolder(uint64_t view_id, const std::string& path, uint64_t* node_id) {
  FileVersion v;
  const int rc = MakeFolder(view_id, path, 0, ItemAttributes(), &v);
  if (rc == 0) *node_id = v.sync_id;
  return rc;
}

// Asking for a folder that is there succeeds, stores nothing and returns the existing version, so
// the call can be repeated. Its time and attributes then stay as they were, whatever was passed
// in. A live file at the path gives kPathTaken.
int Storage::MakeFolder(uint64_t view_id, const std::string& path, uint32_t mtime, const ItemAttributes& attributes,
                        FileVersion* out) {
  if (!IsCleanPath(path)) return -1;
  FileVersion v;
  const int rc = ChangeInTransaction([&](size_t* made) {
    int rc = LatestLocked(view_id, path, &v);
    if (rc == 0 && !v.is_removed) return v.is_dir() ? 0 : kPathTaken;  // only a new folder is a change
    if (rc != 0 && rc != kNoSuchPath) return rc;
    int parents_made = 0;
    if ((rc = EnsureParentsLocked(view_id, path, mtime, attributes, &parents_made)) != 0) return rc;
    *made += static_cast<size_t>(parents_made);
    // The lookup may have filled `v` with an old tombstone; a new start keeps its move links and
    // other fields out of the new folder.
    v = FileVersion();
    v.view_id = view_id;
    v.path = path;
    v.file_type = "dir";
    v.mtime = mtime;
    v.attributes = attributes;
    if ((rc = InsertVersionLocked(&v)) != 0) return rc;
    ++*made;
    return 0;
  });
  if (rc != 0) return rc;
  if (out != nullptr) *out = v;
  return 0;
}

// Makes all folders or none. The order of the list does not matter: if "a/b" comes before "a",
// then "a" is made as its parent and skipped when its turn comes, as a duplicate is.
int Storage::MakeFolders(uint64_t view_id, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!IsCleanPath(path)) return -1;
  }
  return ChangeInTransaction([&](size_t* made) {
    for (const std::string& path : paths) {
      FileVersion v;
      int rc = LatestLocked(view_id, path, &v, /*with_max_id=*/false);
      if (rc == 0 && !v.is_removed) {
        if (!v.is_dir()) return kPathTaken;
        continue;
      }
      if (rc != 0 && rc != kNoSuchPath) return rc;
      int parents_made = 0;
      if ((rc = EnsureParentsLocked(view_id, path, 0, ItemAttributes(), &parents_made)) != 0) return rc;
      *made += static_cast<size_t>(parents_made);
      v = FileVersion();
      v.view_id = view_id;
      v.path = path;
      v.file_type = "dir";
      if ((rc = InsertVersionLocked(&v)) != 0) return rc;
      ++*made;
    }
    return 0;
  });
}

// Adds a tombstone for each item of `live`, which has to be in the path order of ListLatestLocked,
// as the walk goes backwards through it. `*last` ends as the tombstone of the first item. `from`
// and `to` are empty for a plain removal and given for a move.
int Storage::BuryLocked(const std::vector<FileVersion>& live, const std::string& session, FileVersion* last,
                        size_t* made, const std::string& from, const std::string& to) {
  // Deepest first, so the first path's own tombstone is the newest change.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    FileVersion gone = *it;
    gone.is_removed = true;
    gone.size = 0;
    gone.hash.clear();
    gone.md4.clear();
    gone.attributes.session = session;
    gone.moved_from.clear();
    // Moving "a" to "b/c" marks the tombstone of "a/x" with "b/c" + "/x", so each item points to
    // its own new place.
    gone.moved_to = to.empty() ? std::string() : to + it->path.substr(from.size());
    if (InsertVersionLocked(&gone) != 0) return -2;
    *last = gone;
    ++*made;
  }
  return 0;
}

// Removes a file, or a folder with everything below it, by adding tombstones; blobs and older
// versions stay readable. `*out` gets the tombstone of `path` itself.
int Storage::Remove(uint64_t view_id, const std::string& path, const std::string& session, FileVersion* out) {
  if (!IsCleanPath(path)) return -1;
  FileVersion last;
  const int rc = ChangeInTransaction([&](size_t* made) {
    std::vector<FileVersion> live;
    if (const int rc = ListLatestLocked(view_id, path, false, &live); rc != 0) return rc;
    // The path sorts before everything below it, so if it is live it is the first entry.
    if (live.empty() || live.front().path != path) return kNoSuchPath;
    return BuryLocked(live, session, &last, made);
  });
  if (rc != 0) return rc;
  if (out != nullptr) *out = last;
  return 0;
}

// A move is stored as new versions under `to` and tombstones under `from`, all in one transaction.
// Each pair is linked by moved_from and moved_to, and no blob is copied or renamed.
int Storage::Rename(uint64_t view_id, const std::string& from, const std::string& to, const std::string& session,
                    FileVersion* out) {
  if (!IsCleanPath(from) || !IsCleanPath(to)) return -1;
  // Moving "a" to "a/b" is refused because the target starts with "a/"; "ab" passes, as the slash
  // is part of the comparison.
  if (to == from || to.compare(0, from.size() + 1, from + "/") == 0) return kIntoItself;
  FileVersion moved;
  const int rc = ChangeInTransaction([&](size_t* made) {
    std::vector<FileVersion> live;
    int rc = ListLatestLocked(view_id, from, false, &live);
    if (rc != 0) return rc;
    if (live.empty() || live.front().path != from) return kNoSuchPath;
    FileVersion taken;
    rc = LatestLocked(view_id, to, &taken, /*with_max_id=*/false);
    // Only a live target is in the way. After a tombstone the moved item simply becomes the next
    // version of that path.
    if (rc == 0 && !taken.is_removed) return kPathTaken;
    if (rc != 0 && rc != kNoSuchPath) return rc;
    // Folders that have to be made above the target take the time and attributes of the moved
    // item, but carry the session of this request.
    ItemAttributes parents = live.front().attributes;
    parents.session = session;
    int parents_made = 0;
    if ((rc = EnsureParentsLocked(view_id, to, live.front().mtime, parents, &parents_made)) != 0) return rc;
    *made += static_cast<size_t>(parents_made);
    // The new paths, parents first, then the tombstones of the old ones,
    // deepest first. Contents stay in their blobs.
    for (const FileVersion& item : live) {
      // The copy keeps size, digests, times and blob name. InsertVersionLocked gives it a new sync
      // id and a version number counted on the new path.
      FileVersion copy = item;
      copy.path = to + item.path.substr(from.size());
      copy.attributes.session = session;
      copy.moved_from = item.path;
      copy.moved_to.clear();
      if ((rc = InsertVersionLocked(&copy)) != 0) return rc;
      if (item.path == from) moved = copy;
      ++*made;
    }
    FileVersion last;
    if ((rc = BuryLocked(live, session, &last, made, from, to)) != 0) return rc;
    // The folder was inserted before its contents, so their ids are higher than its own; max_id is
    // looked up again to include them.
    return moved.is_dir() ? MaxIdLocked(view_id, to, &moved.max_id) : 0;
  });
  if (rc != 0) return rc;
  if (out != nullptr) *out = moved;
  return 0;
}

// The root of a view has no row of its own, so "" is answered without a query. The result may be a
// tombstone, as with LatestLocked.
int Storage::Latest(uint64_t view_id, const std::string& path, FileVersion* out) {
  if (path.empty()) return kNoSuchPath;
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  return LatestLocked(view_id, path, out);
}

int Storage::ListLatest(uint64_t view_id, const std::string& folder, bool with_removed, std::vector<FileVersion>* out,
                        uint64_t stored_until) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  return ListLatestLocked(view_id, folder, with_removed, out, stored_until);
}

// Returns each version above `after` in sync id order, including tombstones and versions replaced
// since. The last id of a page is the `after` of the next.
int Storage::ChangesSince(uint64_t view_id, uint64_t after, size_t limit, std::vector<FileVersion>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                               " FROM versions WHERE view_id = ?1 AND sync_id > ?2 ORDER BY sync_id LIMIT ?3")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_int64(q.get(), 2, static_cast<sqlite3_int64>(after));
  // In SQLite a negative LIMIT means no limit, so 0 asks for everything.
  sqlite3_bind_int64(q.get(), 3, limit == 0 ? -1 : static_cast<sqlite3_int64>(limit));
  return ReadRows(q.get(), out);
}

// Takes a slice of up to `limit` versions but returns only those still newest for their path. Let
// p have the ids 5 and 9 and q the id 6: after 4 with limit 2 the slice is 5 and 6, `*out` holds
// only q, and `*scanned_to` is 6; the next call finds 9. A page can thus be empty before the end
// is reached, so callers go on from `*scanned_to` and not from the last item.
int Storage::NewestChangesSince(uint64_t view_id, uint64_t after, size_t limit, std::vector<FileVersion>* out,
                                uint64_t* scanned_to) {
  out->clear();
  // A limit of 0 would give an empty slice, which looks the same as having reached the end.
  limit = std::max<size_t>(limit, 1);
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  // The slice of the log first, then which of its versions are the newest
  // of their path: both under one hold of mu_, so no change slips between.
  Stmt slice = PrepareLocked("SELECT MAX(sync_id), COUNT(*) FROM (SELECT sync_id FROM versions"
                                  " WHERE view_id = ?1 AND sync_id > ?2 ORDER BY sync_id LIMIT ?3)");
  if (!slice) return -2;
  sqlite3_bind_int64(slice.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_int64(slice.get(), 2, static_cast<sqlite3_int64>(after));
  sqlite3_bind_int64(slice.get(), 3, static_cast<sqlite3_int64>(limit));
  if (sqlite3_step(slice.get()) != SQLITE_ROW) return -2;
  const uint64_t last = static_cast<uint64_t>(sqlite3_column_int64(slice.get(), 0));
  const size_t count = static_cast<size_t>(sqlite3_column_int64(slice.get(), 1));
  // With no rows MAX is NULL and `last` reads as 0, so `after` is given back in its place;
  // otherwise the next call would start from the beginning.
  if (count == 0) {
    *scanned_to = after;
    return 0;
  }
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                               " FROM versions v WHERE v.view_id = ?1 AND v.sync_id > ?2 AND v.sync_id <= ?3 AND" +
                               kIsNewest + " ORDER BY v.sync_id")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_int64(q.get(), 2, static_cast<sqlite3_int64>(after));
  sqlite3_bind_int64(q.get(), 3, static_cast<sqlite3_int64>(last));
  if (ReadRows(q.get(), out) != 0) return -2;
  for (FileVersion& v : *out) {
    if (v.is_dir() && !v.is_removed && MaxIdLocked(view_id, v.path, &v.max_id) != 0) return -2;
  }
  *scanned_to = last;
  return 0;
}

// An empty path asks for the whole view; a path without versions gives 0 and is no error.
int Storage::MaxId(uint64_t view_id, const std::string& path, uint64_t* max_id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  return MaxIdLocked(view_id, path, max_id);
}

// Looks for a live file that holds these contents now; older versions do not count. Of several
// matches the one stored last is returned, and it can serve as the source for PutSameContents. An
// empty MD4 matches nothing, since it only says that no digest is known.
int Storage::FindByMd4(uint64_t view_id, const std::string& md4, uint64_t size, FileVersion* out) {
  if (md4.empty()) return kNoSuchPath;
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked((std::string("SELECT ") + kColumns +
                               " FROM versions v WHERE v.view_id = ?1 AND v.md4 = ?2 AND v.size = ?3 AND"
                               " v.is_removed = 0 AND v.file_type = 'file' AND" + kIsNewest +
                               " ORDER BY v.sync_id DESC LIMIT 1")
                                  .c_str());
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  BindText(q.get(), 2, md4);
  sqlite3_bind_int64(q.get(), 3, static_cast<sqlite3_int64>(size));
  const int rc = sqlite3_step(q.get());
  if (rc == SQLITE_DONE) return kNoSuchPath;
  if (rc != SQLITE_ROW) return -2;
  ReadRow(q.get(), out);
  return 0;
}

// Appends to the log and returns the new row's id as the sync id. The row id is kept per
// connection, so mu_ has to stay held from the insert until it is read.
int Storage::AddChangeLocked(uint64_t view_id, const std::string& path, bool is_dir, uint64_t* sync_id) {
  Stmt ins = PrepareLocked("INSERT INTO changes (view_id, path, is_dir) VALUES (?1, ?2, ?3)");
  if (!ins) return -2;
  sqlite3_bind_int64(ins.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_text(ins.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(ins.get(), 3, is_dir ? 1 : 0);
  if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
  *sync_id = static_cast<uint64_t>(sqlite3_last_insert_rowid(db_.get()));
  return 0;
}

// Called right after a COMMIT, before mu_ is released, so that a later sync is known to cover that
// commit.
uint64_t Storage::NoteCommitLocked() { return log_sync_.Note(); }

void Storage::SyncCommitsLocked() {
  if (!wal_mode_) return;  // synchronous=FULL: the commit synced itself
  (void)log_sync_.Wait(log_sync_.Note(), [this] { return SyncLogFile(); });
}

// Keeps the log open between calls, so the usual sync needs one stat and no open. The stat notices
// when the name has come to mean another file.
int Storage::SyncLogFile() {
  // SQLite keeps the log file while its connection is open, but a log made
  // anew (another process closed the last connection) is reopened.
  const std::string log = data_dir_ + "/nas.db-wal";
  platform::NodeInfo now;
  // A new log under the same name has another inode; syncing the old handle would then flush a
  // file that the database no longer uses.
  if (wal_fd_.fd() < 0 || platform::StatNoFollow(log, &now) != 0 || now.ino != wal_inode_) {
    platform::FileHandle reopened;
    if (reopened.OpenForProbe(log, 3) != 0) {
      // No log file: every commit went to the database file itself.
      platform::FileHandle db;
      return db.OpenForProbe(data_dir_ + "/nas.db", 3) == 0 ? db.Sync() : -2;
    }
    platform::NodeInfo info;
    if (reopened.Stat(&info) != 0) return -2;
    wal_fd_ = std::move(reopened);
    // The inode is read from the opened handle and not from the path, so the number and the handle
    // surely belong to the same file.
    wal_inode_ = info.ino;
  }
  return wal_fd_.SyncData();
}

void Storage::WaitDurable(uint64_t ticket) {
  if (!wal_mode_) return;
  // A failed sync does not undo the commit; the change stands, as a move
  // does after a failed folder sync.
  const int rc = log_sync_.Wait(ticket, [this] { return SyncLogFile(); });
  if (rc != 0) std::fprintf(stderr, "nas-server: cannot sync the database log (%d)\n", rc);
}

// The number grows under change_mu_, so a waiter cannot miss it between testing the number and
// going to sleep. The callers have released mu_ by now, so the two locks are never held together
// here.
void Storage::PublishChange(size_t changes) {
  if (changes == 0) return;
  {
    std::lock_guard<std::mutex> lock(change_mu_);
    change_generation_ += changes;
  }
  change_cv_.notify_all();
}

uint64_t Storage::ChangeGeneration() {
  std::lock_guard<std::mutex> lock(change_mu_);
  return change_generation_;
}

// Returns at once if the number already differs from `seen`. A caller that takes ChangeGeneration
// before it reads the store therefore loses no change made in between. A result equal to `seen`
// means the time ran out. The number covers all views, so a waiter has to check whether its own
// view changed.
uint64_t Storage::WaitForChange(uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(change_mu_);
  change_cv_.wait_for(lock, timeout, [&] { return change_generation_ != seen; });
  return change_generation_;
}

// Answers from the change log, whose index by view makes this a single lookup; a view without
// changes gives 0.
int Storage::NewestSyncId(uint64_t view_id, uint64_t* sync_id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked("SELECT COALESCE(MAX(sync_id), 0) FROM changes WHERE view_id = ?1");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  if (sqlite3_step(q.get()) != SQLITE_ROW) return -2;
  *sync_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
  return 0;
}

// Gives the id of an existing view or makes it, so repeated calls with the same owner and name
// return the same id. Lookup and insert share one hold of mu_, which keeps two callers from both
// trying to insert.
int Storage::EnsureView(const std::string& owner, const std::string& name, uint64_t* view_id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  // Looked up first: an ignored insert would still use up an id.
  Stmt get = PrepareLocked("SELECT view_id FROM views WHERE owner = ?1 AND name = ?2");
  if (!get) return -2;
  sqlite3_bind_text(get.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(get.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(get.get());
  if (rc == SQLITE_ROW) {
    *view_id = static_cast<uint64_t>(sqlite3_column_int64(get.get(), 0));
    return 0;
  }
  if (rc != SQLITE_DONE) return -2;
  Stmt ins = PrepareLocked("INSERT INTO views (owner, name) VALUES (?1, ?2)");
  if (!ins) return -2;
  sqlite3_bind_text(ins.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
  *view_id = static_cast<uint64_t>(sqlite3_last_insert_rowid(db_.get()));
  return 0;
}

// Makes sure that each view listed in views.conf exists; without that file there is nothing to do.
// It returns -1 for a bad line and -2 when the store fails, and views from earlier lines stay in
// either case. Taking a line out of the file does not remove its view.
int Storage::LoadViewsFile(const std::vector<std::string>& known_users, std::string* error) {
  std::ifstream in(data_dir_ + "/views.conf");
  if (!in) return 0;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the '\r' of a CRLF line; without this an empty line would count as a bad
    // entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string user, name, extra;
    // Exactly two words are accepted: if a third can be read, as in "user1 My Files", the line is
    // refused rather than cut to "My".
    if (!(words >> user >> name) || (words >> extra)) {
      *error = "views.conf line " + std::to_string(number) + ": expected \"<user> <view name>\"";
      return -1;
    }
    if (std::find(known_users.begin(), known_users.end(), user) == known_users.end()) {
      *error = "views.conf line " + std::to_string(number) + ": unknown user '" + user + "'";
      return -1;
    }
    uint64_t id = 0;
    if (EnsureView(user, name, &id) != 0) {
      *error = "views.conf line " + std::to_string(number) + ": cannot store the view";
      return -2;
    }
  }
  return 0;
}

// Returns -1 for an unknown view and -2 when the store fails.
int Storage::ViewOwner(uint64_t view_id, std::string* owner) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  // Asked for every request; a view keeps its owner for good and is never
  // removed, so each answer found is kept.
  if (auto it = view_owners_.find(view_id); it != view_owners_.end()) {
    *owner = it->second;
    return 0;
  }
  Stmt q = PrepareLocked("SELECT owner FROM views WHERE view_id = ?1");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  const int rc = sqlite3_step(q.get());
  // An unknown id is not cached, so a view made later under that id is found.
  if (rc == SQLITE_DONE) return -1;
  if (rc != SQLITE_ROW) return -2;
  *owner = Text(q.get(), 0);
  view_owners_[view_id] = *owner;
  return 0;
}

// An owner without views gets 0 and an empty list. Ids only grow, so the order is that of
// creation.
int Storage::ListViews(const std::string& owner, std::vector<View>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked("SELECT view_id, name FROM views WHERE owner = ?1 ORDER BY view_id");
  if (!q) return -2;
  sqlite3_bind_text(q.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    View v;
    v.view_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
    v.owner = owner;
    v.name = Text(q.get(), 1);
    out->push_back(v);
  }
  return rc == SQLITE_DONE ? 0 : -2;
}

// Replaces the whole set of `holder`. Delete and inserts share a transaction, so ListRegistrations
// never sees half a set and a failure brings the old one back. Empty `targets` leave the holder
// with none.
int Storage::SetRegistrations(const std::string& holder, const std::string& owner, const std::string& client,
                              const std::vector<std::pair<uint64_t, std::string>>& targets) {
  return ChangeInTransaction([&](size_t*) {
    Stmt drop = PrepareLocked("DELETE FROM registrations WHERE holder = ?1");
    if (!drop) return -2;
    BindText(drop.get(), 1, holder);
    if (sqlite3_step(drop.get()) != SQLITE_DONE) return -2;
    for (const auto& [view_id, path] : targets) {
      Stmt ins = PrepareLocked("INSERT INTO registrations (holder, owner, client, view_id, relative_path)"
                               " VALUES (?1, ?2, ?3, ?4, ?5)");
      if (!ins) return -2;
      BindText(ins.get(), 1, holder);
      BindText(ins.get(), 2, owner);
      BindText(ins.get(), 3, client);
      sqlite3_bind_int64(ins.get(), 4, static_cast<sqlite3_int64>(view_id));
      BindText(ins.get(), 5, path);
      if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
    }
    return 0;
  });
}

// Paths come in the order they were registered, and one registered by two holders appears twice.
int Storage::ListRegistrations(uint64_t view_id, std::vector<std::string>* paths) {
  paths->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = PrepareLocked("SELECT relative_path FROM registrations WHERE view_id = ?1 ORDER BY id");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) paths->push_back(Text(q.get(), 0));
  return rc == SQLITE_DONE ? 0 : -2;
}

// Succeeds as well when the holder has no registrations.
int Storage::DropRegistrations(const std::string& holder) {
  return ChangeInTransaction([&](size_t*) {
    Stmt drop = PrepareLocked("DELETE FROM registrations WHERE holder = ?1");
    if (!drop) return -2;
    BindText(drop.get(), 1, holder);
    return sqlite3_step(drop.get()) == SQLITE_DONE ? 0 : -2;
  });
}

// Hands registrations over to another holder, but only those made for `owner`; others under `from`
// stay there. What `to` already holds is kept beside them.
int Storage::MoveRegistrations(const std::string& from, const std::string& to, const std::string& owner) {
  return ChangeInTransaction([&](size_t*) {
    Stmt move = PrepareLocked("UPDATE registrations SET holder = ?2 WHERE holder = ?1 AND owner = ?3");
    if (!move) return -2;
    BindText(move.get(), 1, from);
    BindText(move.get(), 2, to);
    BindText(move.get(), 3, owner);
    return sqlite3_step(move.get()) == SQLITE_DONE ? 0 : -2;
  });
}

// Splits the newest versions of a view in two: `latest` gets the files, tombstones included, and
// `folders` the live folders with their sync ids. Removed folders are in neither. `stored_until` 0
// means now, as in ListLatest.
int Storage::ListTree(uint64_t view_id, std::vector<FileVersion>* latest,
                      std::vector<std::pair<uint64_t, std::string>>* folders, uint64_t stored_until) {
  latest->clear();
  folders->clear();
  std::vector<FileVersion> all;
  if (ListLatest(view_id, "", true, &all, stored_until) != 0) return -2;
  for (FileVersion& v : all) {
    if (!v.is_dir()) {
      latest->push_back(std::move(v));
    } else if (!v.is_removed) {
      folders->emplace_back(v.sync_id, v.path);
    }
  }
  return 0;
}

}  // namespace nas
