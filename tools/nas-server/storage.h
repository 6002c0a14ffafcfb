// Persistent storage of the stand-in NAS in its data folder: "nas.db"
// (SQLite: the server's identity and one row per stored file version) and
// "blobs/<sync id>" (the bytes of each version). Client paths never become
// file-system paths: they are keys in the database, checked to be relative,
// "/"-separated and free of "." and ".." parts; contents are named by
// their sync id, so nothing can be written outside the data folder.
// A version is written to a temporary blob, renamed into place and then
// recorded, so a failure leaves no half-written version behind.
// Thread-safe: every public method takes mu_.
#pragma once

#include <sqlite3.h>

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

  // True for a relative "/"-separated path without empty, "." or ".."
  // parts, backslashes or NUL bytes.
  static bool IsCleanPath(const std::string& path);

 private:
  struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };

  int ExecLocked(const char* sql);
  int MetaLocked(const char* key, std::string* value, std::string* error);

  std::mutex mu_;
  std::string data_dir_;                       // fixed after Open
  std::unique_ptr<sqlite3, DbClose> db_;       // guarded by mu_
  std::string database_id_;                    // fixed after Open
  std::string server_id_;                      // fixed after Open
};

}  // namespace nas
