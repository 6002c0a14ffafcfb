// Persistent storage of the stand-in NAS in its data folder: "nas.db"
// (SQLite: the server's identity, the views and their owners, one row per
// version of every file and folder, removals included, the change log and
// the clients' registered backup targets), "blobs/<blob id>" (the bytes of each file version) and "incoming/"
// (contents being received, staged before they become a version).
//
// Views: every view belongs to one account. Each account has its "home"
// view, made at its first start in the order of accounts.conf (so the
// first account's home is view 1, which on a store from before views holds
// the files it had); further views come from "views.conf" (lines "<user>
// <view name>", '#' starts a comment). A view keeps its id for good.
//
// Change log: every change of a view (a new file version, a new folder, a
// removal, each path of a move) takes the next sync id of one server-wide
// growing sequence; a version's sync id is its change's. A removal stays
// as a tombstone version of its own. Waiters (the long poll) learn of a
// committed change through ChangeGeneration and WaitForChange. Client paths never become
// file-system paths: they are keys in the database, checked to be relative,
// "/"-separated and free of "." and ".." parts; contents are named by
// their sync id, so nothing can be written outside the data folder.
// A version is written to a temporary blob, synced, renamed into place
// under a new blob name (the folder synced) and then recorded, so a failure
// leaves no half-written version behind. "nas.db" keeps a write-ahead log:
// a change commits under mu_ without a sync, and the call that made it
// returns once the log is synced (one sync for every change committed
// before it, whichever request thread runs it), so no request waits under
// mu_ for the disk and a change a client was told of survives a crash.
// Thread-safe: every public method takes mu_.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/platform/fs.h"
#include "lib/sqlite-statement-cache.h"
#include "tools/nas-server/group-sync.h"

namespace nas {

// The share privilege of an item: texts as the NAS keeps them.
struct SharePrivilege {
  bool disabled = false;
  std::string deny_list, ro_list, rw_list, hash;
};

// What a change records beside the contents: owner, group and mode (the
// access layout in hexadecimal digits: owner 0x700 with read 0x400, write
// 0x200, execute 0x100; group 0x070; others 0x007), the access list and its
// hash, the share privilege and the session token that committed it.
struct ItemAttributes {
  static constexpr uint32_t kDefaultMode = 0x777;
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t mode = kDefaultMode;
  std::string acl, acl_hash;
  SharePrivilege share;
  std::string session;
};

// One version of a path: a file's contents, a folder, or a removal (a
// tombstone, with the type of what it removed).
struct FileVersion {
  uint64_t sync_id = 0;   // unique over the whole server, from 1
  uint64_t view_id = 0;
  std::string path;       // relative, "/"-separated
  int32_t version = 0;    // 1 for the first version of a path
  std::string file_type = "file";  // "file", "dir" or "symlink"
  uint64_t size = 0;
  // The md5 of the contents (lower-case hex), kept by versions stored
  // before MD4s were, which know no other; empty for every later version.
  std::string hash;
  std::string md4;        // MD4 of the contents, lower-case hex ("" for folders)
  uint32_t mtime = 0;
  bool is_removed = false;
  ItemAttributes attributes;
  // Whose bytes these are: the name of the blob that the version which
  // stored them received (the sync id, for a version of an earlier store;
  // a moved file keeps the blob of its version before the move).
  uint64_t blob_id = 0;
  // The highest sync id at or below the path: its own for a file, the
  // newest change inside it for a folder.
  uint64_t max_id = 0;
  // A move links both ends: the new version at the destination names the
  // path it came from, the tombstone at the old path names where it went.
  // Empty for every other version.
  std::string moved_from;
  std::string moved_to;
  // The server's clock when the version was stored (seconds since 1970;
  // a version of an earlier store counts as stored at its mtime).
  uint32_t stored_at = 0;

  bool is_dir() const { return file_type == "dir"; }
  // The content hash the engine compares with its own records: the MD4
  // (the md5 only for a version stored before MD4s were kept).
  const std::string& content_hash() const { return md4.empty() ? hash : md4; }
};

// The digest `algorithm` ("md4", "md5") of the file at `path`, in
// lower-case hex, and its size; with `sync_data`, its bytes are then synced
// to the disk through the descriptor that read them. 0, or -2.
[[nodiscard]] int DigestOfFile(const std::string& path, const char* algorithm, std::string* hex, uint64_t* size,
                               bool sync_data = false);

struct View {
  uint64_t view_id = 0;
  std::string owner;  // the account's user name
  std::string name;   // "home", or the name in views.conf
};

class Storage {
 public:
  Storage() = default;
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // With `on`, a version stored from now on counts as stored at its own
  // modification time (a version without one, at the clock's time) rather
  // than at the server's clock: a history made at chosen times. Off by
  // default.
  void SetStoredAtFileTime(bool on) { stored_at_file_time_.store(on, std::memory_order_relaxed); }

  // Opens (creating on first use) the storage in `data_dir`, which must
  // exist. The identity (database id, server id) is made at first start
  // and kept. The server's own open (`sweep_incoming`) drops contents
  // whose upload never finished; another process reading the same store
  // leaves them. A store of an earlier layout is brought to the current
  // one by the first open that meets it (PRAGMA user_version records the
  // layout); every later open reads a few pages, however many versions the
  // store holds. 0, or -1 with `*error` set.
  [[nodiscard]] int Open(const std::string& data_dir, std::string* error, bool sweep_incoming = true);

  // Replaces the stored identity (an empty value keeps its part); called
  // after Open, before the server serves. 0, or -1 with `*error` set.
  [[nodiscard]] int SetIdentity(const std::string& server_id, const std::string& database_id, std::string* error);

  const std::string& database_id() const { return database_id_; }
  const std::string& server_id() const { return server_id_; }

  // Errors of the item operations below, beside -1 (a path that is not
  // clean) and -2 (a storage failure, nothing recorded).
  static constexpr int kParentIsFile = -3;   // a parent of the path is a file
  static constexpr int kNoSuchPath = -4;     // nothing lives at the path
  static constexpr int kPathTaken = -5;      // the destination already lives
  static constexpr int kIntoItself = -6;     // a folder moved below itself
  static constexpr int kIsFolder = -7;       // a file version over a folder
  static constexpr int kHashMismatch = -8;   // the contents are not the MD4 expected

  // The folder where received contents are staged before they become a
  // version (inside the data folder, so a staged file is renamed, never
  // copied, into the blobs).
  std::string incoming_dir() const { return data_dir_ + "/incoming"; }
  // A fresh empty file in incoming_dir(), created exclusively. 0 and
  // `*path`, or -2.
  [[nodiscard]] int NewStagingFile(std::string* path);

  // What is known of a staged file from its receive: its size and MD4
  // (lower-case hex), and that its bytes are on the disk already.
  struct StagedDigests {
    uint64_t size = 0;
    std::string md4;
  };

  // Makes the staged file `staged` (in incoming_dir()) the next version of
  // the file `path` in `view_id`: its MD4 is computed by reading
  // it (or taken from `known`, for a file received whole and synced), it
  // is synced and moved under its sync id, and the missing parent folders
  // are made (owned like the file). The staged file is gone afterwards in
  // every case. 0 and `*out`, or -1, -2, kParentIsFile, kIsFolder (a
  // folder lives at the path).
  // With `expected_md4` set, contents of another MD4 are refused with
  // kHashMismatch (nothing recorded).
  [[nodiscard]] int PutFile(uint64_t view_id, const std::string& path, const std::string& staged, uint32_t mtime,
                            const ItemAttributes& attributes, FileVersion* out,
                            const std::string& expected_md4 = std::string(),
                            const StagedDigests* known = nullptr);
  // The next version of `path` with the contents of the stored version
  // `source` (its blob is shared, nothing is copied). As PutFile.
  [[nodiscard]] int PutSameContents(uint64_t view_id, const std::string& path, const FileVersion& source,
                                    uint32_t mtime, const ItemAttributes& attributes, FileVersion* out);
  // Writes the live tree of `view_id` below the folder `out_dir` (made
  // when missing): folders, and files copied from their blobs. 0, or -1
  // with `*error` set.
  [[nodiscard]] int Export(uint64_t view_id, const std::string& out_dir, std::string* error);
  // PutFile of `contents`.
  [[nodiscard]] int PutVersion(uint64_t view_id, const std::string& path, const std::string& contents,
                               uint32_t mtime, FileVersion* out, const ItemAttributes& attributes = ItemAttributes());
  // All versions of `path`, oldest first, into `*out` (cleared first).
  // 0, or -2.
  [[nodiscard]] int ListVersions(uint64_t view_id, const std::string& path, std::vector<FileVersion>* out);
  // Records each file of `files` (its path and contents, in order) as the
  // next version of its path, with `mtime`, the default attributes and the
  // missing parents, in one transaction: a large store for tests and
  // benchmarks at the cost of one commit. Files of the same contents share
  // one blob. 0, or as PutFile (nothing recorded on failure).
  [[nodiscard]] int PutFiles(uint64_t view_id, const std::vector<std::pair<std::string, std::string>>& files,
                             uint32_t mtime = 0);
  // The bytes of one version. 0, -1 unknown sync id, -2 storage failure.
  [[nodiscard]] int ReadVersion(uint64_t sync_id, std::string* contents);
  // Where the bytes of `version` are, for streaming them.
  std::string BlobPath(const FileVersion& version) const;

  // Records the folder `path` and its missing parents. An existing folder
  // is no change and gives its own sync id. 0 and `*out`, or -1, -2,
  // kParentIsFile, kPathTaken (a file lives there).
  [[nodiscard]] int MakeFolder(uint64_t view_id, const std::string& path, uint32_t mtime,
                               const ItemAttributes& attributes, FileVersion* out);
  // Records every folder of `paths` (in order) and their missing parents
  // in one transaction, with the default attributes: a large tree for
  // tests and benchmarks at the cost of one commit. 0, or as MakeFolder
  // (nothing recorded on failure).
  [[nodiscard]] int MakeFolders(uint64_t view_id, const std::vector<std::string>& paths);
  // The same with the default attributes; `*node_id` is the folder's sync id.
  [[nodiscard]] int MakeFolder(uint64_t view_id, const std::string& path, uint64_t* node_id);

  // Removes what lives at `path`: a tombstone with a new sync id for it
  // and for everything alive below it (deepest first, the path itself
  // last). 0 and `*out` (the path's tombstone, max_id its sync id), or -1,
  // -2, kNoSuchPath.
  [[nodiscard]] int Remove(uint64_t view_id, const std::string& path, const std::string& session, FileVersion* out);
  // Moves what lives at `from` and everything alive below it to `to`: a
  // tombstone at each old path and a new version (same contents and
  // attributes, the committing session `session`) at each new one, all
  // with new sync ids; missing parents of `to` are made. 0 and `*out` (the
  // moved item at `to`, with its max_id), or -1, -2, kNoSuchPath,
  // kPathTaken, kIntoItself, kParentIsFile.
  [[nodiscard]] int Rename(uint64_t view_id, const std::string& from, const std::string& to,
                           const std::string& session, FileVersion* out);

  // The newest version of `path` (a tombstone too; "" is no path). 0 and
  // `*out`, kNoSuchPath when the path never had one, -2.
  [[nodiscard]] int Latest(uint64_t view_id, const std::string& path, FileVersion* out);
  // The version with `sync_id` in any view. 0, kNoSuchPath, -2.
  [[nodiscard]] int FindBySyncId(uint64_t sync_id, FileVersion* out);
  // The newest version of every path at and below `folder` ("" for the
  // whole view), by path, with their max_id; tombstones only when
  // `with_removed`. 0, or -2.
  [[nodiscard]] int ListLatest(uint64_t view_id, const std::string& folder, bool with_removed,
                               std::vector<FileVersion>* out, uint64_t stored_until = 0);
  // Every version with a sync id above `after`, in sync-id order, at most
  // `limit` of them (0: all). 0, or -2.
  [[nodiscard]] int ChangesSince(uint64_t view_id, uint64_t after, size_t limit, std::vector<FileVersion>* out);
  // The versions among the next `limit` (at least 1) with a sync id above
  // `after` that are still the newest of their path, in sync-id order,
  // folders with their max_id; `*scanned_to` is the sync id up to which
  // the log was read (the view's newest when it was read to its end). 0,
  // or -2.
  [[nodiscard]] int NewestChangesSince(uint64_t view_id, uint64_t after, size_t limit, std::vector<FileVersion>* out,
                                       uint64_t* scanned_to);
  // The highest sync id at or below `path` ("" for the view), 0 when none.
  // 0, or -2.
  [[nodiscard]] int MaxId(uint64_t view_id, const std::string& path, uint64_t* max_id);
  // A live file of `view_id` whose newest version has the MD4 `md4` and
  // `size` bytes (the index that lets a client skip sending known
  // contents). 0 and `*out`, kNoSuchPath, -2.
  [[nodiscard]] int FindByMd4(uint64_t view_id, const std::string& md4, uint64_t size, FileVersion* out);

  // Folders and tombstones have sync ids of their own, so node ids of
  // folders and files never meet.
  // The newest version of every file path of `view_id` (removed ones
  // too) and the live folders (sync id, path), both by path. 0, or -2.
  // With `stored_until` (seconds since 1970, 0: now) both as they stood
  // then: each path's newest version stored by that moment (each version
  // keeps the server's clock when it was stored; versions of an earlier
  // store count as stored at their mtime).
  [[nodiscard]] int ListTree(uint64_t view_id, std::vector<FileVersion>* latest,
                             std::vector<std::pair<uint64_t, std::string>>* folders, uint64_t stored_until = 0);

  // The view `name` of `owner`, made when missing. 0 and `*view_id`, or -2.
  [[nodiscard]] int EnsureView(const std::string& owner, const std::string& name, uint64_t* view_id);
  // Makes each view of "views.conf" in the data folder for the users in
  // `known_users`. 0 (also without the file), or -1 with `*error` naming a
  // malformed line or an unknown user, -2 on a storage failure.
  [[nodiscard]] int LoadViewsFile(const std::vector<std::string>& known_users, std::string* error);
  // 0 with `*owner` set, -1 for a view that does not exist, -2.
  [[nodiscard]] int ViewOwner(uint64_t view_id, std::string* owner);
  // The views of `owner` by id into `*out` (cleared first). 0, or -2.
  [[nodiscard]] int ListViews(const std::string& owner, std::vector<View>* out);

  // Backup targets: the folders (view id, relative path) that a client's
  // connection registered, kept for good under `holder`, a key of its
  // session (never the session's token itself, which the store must not
  // hold), with the account `owner` and the client name it signed in with.
  // Replaces the targets of `holder` with `targets`, durable once it
  // returns. 0, or -2 (nothing changed).
  [[nodiscard]] int SetRegistrations(const std::string& holder, const std::string& owner, const std::string& client,
                                     const std::vector<std::pair<uint64_t, std::string>>& targets);
  // The relative paths registered on `view_id` by every holder, oldest
  // first, into `*paths` (cleared first). 0, or -2.
  [[nodiscard]] int ListRegistrations(uint64_t view_id, std::vector<std::string>* paths);
  // Forgets the targets of `holder`. 0, or -2.
  [[nodiscard]] int DropRegistrations(const std::string& holder);
  // Hands the targets of `from` to `to`, when they are `owner`'s. 0, or -2.
  [[nodiscard]] int MoveRegistrations(const std::string& from, const std::string& to, const std::string& owner);

  // The newest sync id of the view's change log (0 when it has none).
  // 0, or -2.
  [[nodiscard]] int NewestSyncId(uint64_t view_id, uint64_t* sync_id);
  // How many changes have committed since Open; grows by one per change.
  uint64_t ChangeGeneration();
  // Waits until ChangeGeneration() differs from `seen` or `timeout` has
  // passed (spurious wake-ups allowed); returns the generation then.
  uint64_t WaitForChange(uint64_t seen, std::chrono::milliseconds timeout);

  // True for a relative "/"-separated path without empty, "." or ".."
  // parts, backslashes or NUL bytes.
  static bool IsCleanPath(const std::string& path);

 private:
  std::atomic<bool> stored_at_file_time_{false};  // set before the server serves

  struct DbClose {
    // Closed once the statements kept in statements_ are finalized too.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };

  // The statement of `sql` on db_, kept for the next request that runs it;
  // empty when it cannot be prepared. Caller holds mu_.
  SqliteStatementCache::Statement PrepareLocked(const std::string& sql);

  int ExecLocked(const char* sql);
  // Writes `contents` into a fresh staging file: 0 and `*staged`, or -2.
  int StageContents(const std::string& contents, std::string* staged);
  // Takes mu_ and runs `work(&made)` between BEGIN IMMEDIATE and COMMIT,
  // rolling back when it fails (its code) or the commit does (-2); then
  // publishes the `made` changes. 0, or the failure's code.
  template <typename Work>
  int ChangeInTransaction(Work work);
  // Appends a change of `path` in `view_id` to the log; 0 and `*sync_id`,
  // or -2. Caller holds mu_ inside a transaction.
  int AddChangeLocked(uint64_t view_id, const std::string& path, bool is_dir, uint64_t* sync_id);
  // Writes `*v` as the next version of its path with a new sync id (set in
  // `*v`, with its version number). Caller holds mu_ inside a transaction.
  int InsertVersionLocked(FileVersion* v);
  // Records the file version `v` (its path, view, mtime, attributes and
  // contents set), moving `staged` (when not empty, its bytes already
  // synced) under its sync id; takes mu_. `*pending` is cleared once the
  // staged file is moved.
  int CommitFileLocked(FileVersion v, const std::string& staged, std::string* pending, FileVersion* out);
  // Tombstones for `live` (by path), deepest first; `*last` is the last
  // made. For a move of `from` to `to` (both set) each tombstone names its
  // item's new path. Caller holds mu_ inside a transaction. 0, or -2.
  int BuryLocked(const std::vector<FileVersion>& live, const std::string& session, FileVersion* last, size_t* made,
                 const std::string& from = std::string(), const std::string& to = std::string());
  // The newest version of `path`; a live folder's max_id only
  // `with_max_id` (it reads every version below the folder).
  int LatestLocked(uint64_t view_id, const std::string& path, FileVersion* out, bool with_max_id = true);
  int ListLatestLocked(uint64_t view_id, const std::string& folder, bool with_removed, std::vector<FileVersion>* out,
                       uint64_t stored_until = 0);
  int MaxIdLocked(uint64_t view_id, const std::string& path, uint64_t* max_id);
  // Makes every missing folder above `path`; `*made` counts them.
  // kParentIsFile when one is a file. Caller holds mu_ inside a transaction.
  int EnsureParentsLocked(uint64_t view_id, const std::string& path, uint32_t mtime, const ItemAttributes& attributes,
                          int* made);
  // The layout that PRAGMA user_version records once a store has it.
  static constexpr int kLayoutVersion = 1;
  // Brings a store of an earlier layout to the current one, once: a store
  // that records kLayoutVersion is left as it is. Caller holds mu_.
  int MigrateLocked();
  // `changes` more committed changes: wakes every WaitForChange.
  void PublishChange(size_t changes);
  // Counts a commit just written; its ticket for WaitDurable. Caller holds mu_.
  uint64_t NoteCommitLocked();
  // Returns once every commit up to `ticket` is on the disk (0: nothing to
  // wait for). Caller does not hold mu_.
  void WaitDurable(uint64_t ticket);
  // The same for every commit so far, at Open. Caller holds mu_.
  void SyncCommitsLocked();
  // fdatasync(2) of the log file (fsync(2) of the database file when there
  // is none). 0 or a negative errno value. Run by one thread at a time:
  // the one running a round of log_sync_.
  int SyncLogFile();
  int MetaLocked(const char* key, std::string* value, std::string* error);

  std::mutex mu_;
  std::string data_dir_;                       // fixed after Open
  std::unique_ptr<sqlite3, DbClose> db_;       // guarded by mu_
  SqliteStatementCache statements_;            // guarded by mu_; of db_ (attached at its first statement)
  std::unordered_map<uint64_t, std::string> view_owners_;  // guarded by mu_; views looked up so far
  std::string database_id_;                    // fixed after Open
  std::string server_id_;                      // fixed after Open

  bool wal_mode_ = false;                      // fixed after Open
  std::atomic<uint64_t> next_blob_id_{1};      // the next blob name
  GroupSync log_sync_;                         // of the log, per commit
  GroupSync blob_folder_sync_;                 // of "blobs", per blob moved in
  // Used by the thread that runs a round of log_sync_ (or Open).
  platform::FileHandle wal_fd_;
  uint64_t wal_inode_ = 0;                     // of wal_fd_

  // Taken after mu_ when both are held; never held across SQLite calls.
  std::mutex change_mu_;
  std::condition_variable change_cv_;          // a change was published
  uint64_t change_generation_ = 0;             // guarded by change_mu_
};

}  // namespace nas
