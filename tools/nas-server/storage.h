// Persistent storage of the stand-in NAS in its data folder: "nas.db"
// (SQLite: the server's identity, the views and their owners, one row per
// stored file version, the folders made by clients and the change log) and
// "blobs/<sync id>" (the bytes of each version).
//
// Views: every view belongs to one account. Each account has its "home"
// view, made at its first start in the order of accounts.conf (so the
// first account's home is view 1, which on a store from before views holds
// the files it had); further views come from "views.conf" (lines "<user>
// <view name>", '#' starts a comment). A view keeps its id for good.
//
// Change log: every change of a view (a new file version, a new folder)
// takes the next sync id of one server-wide growing sequence; a file
// version's sync id is its change's. Waiters (the long poll) learn of a
// committed change through ChangeGeneration and WaitForChange. Client paths never become
// file-system paths: they are keys in the database, checked to be relative,
// "/"-separated and free of "." and ".." parts; contents are named by
// their sync id, so nothing can be written outside the data folder.
// A version is written to a temporary blob, renamed into place and then
// recorded, so a failure leaves no half-written version behind.
// Thread-safe: every public method takes mu_.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace nas {

struct FileVersion {
  uint64_t sync_id = 0;   // unique over the whole server, from 1
  uint64_t view_id = 0;
  std::string path;       // relative, "/"-separated
  int32_t version = 0;    // 1 for the first version of a path
  uint64_t size = 0;
  std::string hash;       // md5 of the contents, lower-case hex
  uint32_t mtime = 0;
  bool is_removed = false;
};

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

  // Opens (creating on first use) the storage in `data_dir`, which must
  // exist. The identity (database id, server id) is made at first start
  // and kept. 0, or -1 with `*error` set.
  [[nodiscard]] int Open(const std::string& data_dir, std::string* error);

  // Replaces the stored identity (an empty value keeps its part); called
  // after Open, before the server serves. 0, or -1 with `*error` set.
  [[nodiscard]] int SetIdentity(const std::string& server_id, const std::string& database_id, std::string* error);

  const std::string& database_id() const { return database_id_; }
  const std::string& server_id() const { return server_id_; }

  // Stores `contents` as the next version of `path` in `view_id`. 0 and
  // `*out`, or -1 for a path that is not a clean relative path, -2 on a
  // storage failure (nothing recorded).
  [[nodiscard]] int PutVersion(uint64_t view_id, const std::string& path, const std::string& contents,
                               uint32_t mtime, FileVersion* out);
  // All versions of `path`, oldest first, into `*out` (cleared first).
  // 0, or -2.
  [[nodiscard]] int ListVersions(uint64_t view_id, const std::string& path, std::vector<FileVersion>* out);
  // The bytes of one version. 0, -1 unknown sync id, -2 storage failure.
  [[nodiscard]] int ReadVersion(uint64_t sync_id, std::string* contents);

  // Folders made by clients have node ids from kFolderNodeBase up, so they
  // never meet a file's sync id.
  static constexpr uint64_t kFolderNodeBase = uint64_t{1} << 32;
  // Records the folder `path` (once; again gives the same id). 0 and
  // `*node_id`, -1 for a path that is not clean, -2 on a storage failure.
  [[nodiscard]] int MakeFolder(uint64_t view_id, const std::string& path, uint64_t* node_id);
  // The newest version of every path of `view_id` and the folders made by
  // clients, both by path. 0, or -2.
  [[nodiscard]] int ListTree(uint64_t view_id, std::vector<FileVersion>* latest,
                             std::vector<std::pair<uint64_t, std::string>>* folders);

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
  struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };

  int ExecLocked(const char* sql);
  // Appends a change of `path` in `view_id` to the log; 0 and `*sync_id`,
  // or -2. Caller holds mu_ inside a transaction.
  int AddChangeLocked(uint64_t view_id, const std::string& path, bool is_dir, uint64_t* sync_id);
  // One more committed change: wakes every WaitForChange.
  void PublishChange();
  int MetaLocked(const char* key, std::string* value, std::string* error);

  std::mutex mu_;
  std::string data_dir_;                       // fixed after Open
  std::unique_ptr<sqlite3, DbClose> db_;       // guarded by mu_
  std::string database_id_;                    // fixed after Open
  std::string server_id_;                      // fixed after Open

  // Taken after mu_ when both are held; never held across SQLite calls.
  std::mutex change_mu_;
  std::condition_variable change_cv_;          // a change was published
  uint64_t change_generation_ = 0;             // guarded by change_mu_
};

}  // namespace nas
