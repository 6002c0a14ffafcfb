#include "tools/nas-server/storage.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/hex.h"
#include "lib/platform/fs.h"

namespace nas {
namespace {

struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return nullptr;
  return Stmt(s);
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> b(bytes);
  if (RAND_bytes(b.data(), static_cast<int>(bytes)) != 1) return {};
  return larkspan::ToHex(b.data(), b.size());
}

std::string Md5Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), md, &n, EVP_md5(), nullptr) != 1) return {};
  return larkspan::ToHex(md, n);
}

std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
}

}  // namespace

Storage::~Storage() = default;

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
  return count > 0 && path.back() != '/';
}

int Storage::ExecLocked(const char* sql) {
  return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1;
}

int Storage::MetaLocked(const char* key, std::string* value, std::string* error) {
  Stmt get = Prepare(db_.get(), "SELECT value FROM meta WHERE key = ?1");
  if (!get) return -1;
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
  Stmt put = Prepare(db_.get(), "INSERT INTO meta (key, value) VALUES (?1, ?2)");
  if (!put) return -1;
  sqlite3_bind_text(put.get(), 1, key, -1, SQLITE_STATIC);
  sqlite3_bind_text(put.get(), 2, value->c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(put.get()) == SQLITE_DONE ? 0 : -1;
}

int Storage::Open(const std::string& data_dir, std::string* error) {
  std::lock_guard<std::mutex> lock(mu_);
  data_dir_ = data_dir;
  std::error_code ec;
  std::filesystem::create_directories(data_dir + "/blobs", ec);
  if (ec) {
    *error = "cannot make " + data_dir + "/blobs: " + ec.message();
    return -1;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2((data_dir + "/nas.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  db_.reset(db);
  if (rc != SQLITE_OK) {
    *error = std::string("cannot open nas.db: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    db_.reset();
    return -1;
  }
  sqlite3_busy_timeout(db_.get(), 5000);
  if (ExecLocked("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE IF NOT EXISTS versions ("
                 " sync_id INTEGER PRIMARY KEY AUTOINCREMENT, view_id INTEGER NOT NULL, path TEXT NOT NULL,"
                 " version INTEGER NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL, mtime INTEGER NOT NULL,"
                 " is_removed INTEGER NOT NULL DEFAULT 0, UNIQUE (view_id, path, version));"
                 "CREATE TABLE IF NOT EXISTS folders (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " view_id INTEGER NOT NULL, path TEXT NOT NULL, UNIQUE (view_id, path));"
                 "CREATE TABLE IF NOT EXISTS views (view_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " owner TEXT NOT NULL, name TEXT NOT NULL, UNIQUE (owner, name));"
                 "CREATE TABLE IF NOT EXISTS changes (sync_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " view_id INTEGER NOT NULL, path TEXT NOT NULL, is_dir INTEGER NOT NULL);"
                 "CREATE INDEX IF NOT EXISTS changes_by_view ON changes (view_id, sync_id);"
                 // A store from before the change log: its versions become
                 // the log's first entries, so new sync ids follow theirs.
                 "INSERT OR IGNORE INTO changes (sync_id, view_id, path, is_dir)"
                 " SELECT sync_id, view_id, path, 0 FROM versions;") != 0 ||
      MetaLocked("database_id", &database_id_, error) != 0 || MetaLocked("server_id", &server_id_, error) != 0) {
    if (error->empty()) *error = std::string("database set-up failed: ") + sqlite3_errmsg(db_.get());
    db_.reset();
    return -1;
  }
  return 0;
}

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
    Stmt put = Prepare(db_.get(), "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)");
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
  if (!server_id.empty()) server_id_ = server_id;
  if (!database_id.empty()) database_id_ = database_id;
  return 0;
}

int Storage::PutVersion(uint64_t view_id, const std::string& path, const std::string& contents, uint32_t mtime,
                        FileVersion* out) {
  if (!IsCleanPath(path)) return -1;
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  if (ExecLocked("BEGIN IMMEDIATE") != 0) return -2;
  FileVersion v;
  v.view_id = view_id;
  v.path = path;
  v.size = contents.size();
  v.hash = Md5Hex(contents);
  v.mtime = mtime;
  bool ok = false;
  std::string tmp;
  do {
    Stmt next = Prepare(db_.get(), "SELECT COALESCE(MAX(version), 0) + 1 FROM versions WHERE view_id = ?1 AND path = ?2");
    if (!next) break;
    sqlite3_bind_int64(next.get(), 1, static_cast<sqlite3_int64>(view_id));
    sqlite3_bind_text(next.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(next.get()) != SQLITE_ROW) break;
    v.version = sqlite3_column_int(next.get(), 0);
    if (AddChangeLocked(view_id, path, false, &v.sync_id) != 0) break;
    Stmt ins = Prepare(db_.get(),
                       "INSERT INTO versions (sync_id, view_id, path, version, size, hash, mtime)"
                       " VALUES (?7, ?1, ?2, ?3, ?4, ?5, ?6)");
    if (!ins) break;
    sqlite3_bind_int64(ins.get(), 1, static_cast<sqlite3_int64>(view_id));
    sqlite3_bind_text(ins.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins.get(), 3, v.version);
    sqlite3_bind_int64(ins.get(), 4, static_cast<sqlite3_int64>(v.size));
    sqlite3_bind_text(ins.get(), 5, v.hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins.get(), 6, mtime);
    sqlite3_bind_int64(ins.get(), 7, static_cast<sqlite3_int64>(v.sync_id));
    if (sqlite3_step(ins.get()) != SQLITE_DONE) break;
    // The blob is complete on disk, synced and under its name (the rename
    // syncs the folder) before the row that names it commits: a crash
    // never leaves a row without its bytes.
    const std::string blob = data_dir_ + "/blobs/" + std::to_string(v.sync_id);
    tmp = blob + ".part";
    (void)platform::Unlink(tmp);
    {
      platform::FileHandle f;
      if (f.CreateExclusive(tmp, 0600) != 0 || f.WriteAll(contents.data(), contents.size()) != 0 ||
          f.Sync() != 0 || f.Close() != 0) {
        break;
      }
    }
    if (platform::RenameReplace(tmp, blob) != 0) break;
    tmp.clear();
    std::error_code ec;
    if (ExecLocked("COMMIT") != 0) {
      std::filesystem::remove(blob, ec);
      break;
    }
    ok = true;
  } while (false);
  if (!ok) {
    std::error_code ec;
    if (!tmp.empty()) std::filesystem::remove(tmp, ec);
    ExecLocked("ROLLBACK");
    return -2;
  }
  PublishChange();
  if (out != nullptr) *out = v;
  return 0;
}

int Storage::ListVersions(uint64_t view_id, const std::string& path, std::vector<FileVersion>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(),
                   "SELECT sync_id, version, size, hash, mtime, is_removed FROM versions"
                   " WHERE view_id = ?1 AND path = ?2 ORDER BY version");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_text(q.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    FileVersion v;
    v.sync_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
    v.view_id = view_id;
    v.path = path;
    v.version = sqlite3_column_int(q.get(), 1);
    v.size = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 2));
    v.hash = Text(q.get(), 3);
    v.mtime = static_cast<uint32_t>(sqlite3_column_int64(q.get(), 4));
    v.is_removed = sqlite3_column_int(q.get(), 5) != 0;
    out->push_back(v);
  }
  return rc == SQLITE_DONE ? 0 : -2;
}

int Storage::ReadVersion(uint64_t sync_id, std::string* contents) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(), "SELECT size FROM versions WHERE sync_id = ?1");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(sync_id));
  if (sqlite3_step(q.get()) != SQLITE_ROW) return -1;
  std::ifstream f(data_dir_ + "/blobs/" + std::to_string(sync_id), std::ios::binary);
  if (!f) return -2;
  std::ostringstream all;
  all << f.rdbuf();
  *contents = all.str();
  return contents->size() == static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0)) ? 0 : -2;
}

int Storage::MakeFolder(uint64_t view_id, const std::string& path, uint64_t* node_id) {
  if (!IsCleanPath(path)) return -1;
  bool made = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!db_) return -2;
    if (ExecLocked("BEGIN IMMEDIATE") != 0) return -2;
    bool ok = false;
    do {
      Stmt ins = Prepare(db_.get(), "INSERT OR IGNORE INTO folders (view_id, path) VALUES (?1, ?2)");
      Stmt get = Prepare(db_.get(), "SELECT id FROM folders WHERE view_id = ?1 AND path = ?2");
      if (!ins || !get) break;
      sqlite3_bind_int64(ins.get(), 1, static_cast<sqlite3_int64>(view_id));
      sqlite3_bind_text(ins.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(ins.get()) != SQLITE_DONE) break;
      // Only a folder new to the view is a change.
      made = sqlite3_changes(db_.get()) > 0;
      uint64_t sync_id = 0;
      if (made && AddChangeLocked(view_id, path, true, &sync_id) != 0) break;
      sqlite3_bind_int64(get.get(), 1, static_cast<sqlite3_int64>(view_id));
      sqlite3_bind_text(get.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(get.get()) != SQLITE_ROW) break;
      *node_id = kFolderNodeBase + static_cast<uint64_t>(sqlite3_column_int64(get.get(), 0));
      ok = ExecLocked("COMMIT") == 0;
    } while (false);
    if (!ok) {
      ExecLocked("ROLLBACK");
      return -2;
    }
  }
  if (made) PublishChange();
  return 0;
}

int Storage::AddChangeLocked(uint64_t view_id, const std::string& path, bool is_dir, uint64_t* sync_id) {
  Stmt ins = Prepare(db_.get(), "INSERT INTO changes (view_id, path, is_dir) VALUES (?1, ?2, ?3)");
  if (!ins) return -2;
  sqlite3_bind_int64(ins.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_text(ins.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(ins.get(), 3, is_dir ? 1 : 0);
  if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
  *sync_id = static_cast<uint64_t>(sqlite3_last_insert_rowid(db_.get()));
  return 0;
}

void Storage::PublishChange() {
  {
    std::lock_guard<std::mutex> lock(change_mu_);
    ++change_generation_;
  }
  change_cv_.notify_all();
}

uint64_t Storage::ChangeGeneration() {
  std::lock_guard<std::mutex> lock(change_mu_);
  return change_generation_;
}

uint64_t Storage::WaitForChange(uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(change_mu_);
  change_cv_.wait_for(lock, timeout, [&] { return change_generation_ != seen; });
  return change_generation_;
}

int Storage::NewestSyncId(uint64_t view_id, uint64_t* sync_id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(), "SELECT COALESCE(MAX(sync_id), 0) FROM changes WHERE view_id = ?1");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  if (sqlite3_step(q.get()) != SQLITE_ROW) return -2;
  *sync_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
  return 0;
}

int Storage::EnsureView(const std::string& owner, const std::string& name, uint64_t* view_id) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  // Looked up first: an ignored insert would still use up an id.
  Stmt get = Prepare(db_.get(), "SELECT view_id FROM views WHERE owner = ?1 AND name = ?2");
  if (!get) return -2;
  sqlite3_bind_text(get.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(get.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(get.get());
  if (rc == SQLITE_ROW) {
    *view_id = static_cast<uint64_t>(sqlite3_column_int64(get.get(), 0));
    return 0;
  }
  if (rc != SQLITE_DONE) return -2;
  Stmt ins = Prepare(db_.get(), "INSERT INTO views (owner, name) VALUES (?1, ?2)");
  if (!ins) return -2;
  sqlite3_bind_text(ins.get(), 1, owner.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(ins.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(ins.get()) != SQLITE_DONE) return -2;
  *view_id = static_cast<uint64_t>(sqlite3_last_insert_rowid(db_.get()));
  return 0;
}

int Storage::LoadViewsFile(const std::vector<std::string>& known_users, std::string* error) {
  std::ifstream in(data_dir_ + "/views.conf");
  if (!in) return 0;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string user, name, extra;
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

int Storage::ViewOwner(uint64_t view_id, std::string* owner) {
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(), "SELECT owner FROM views WHERE view_id = ?1");
  if (!q) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  const int rc = sqlite3_step(q.get());
  if (rc == SQLITE_DONE) return -1;
  if (rc != SQLITE_ROW) return -2;
  *owner = Text(q.get(), 0);
  return 0;
}

int Storage::ListViews(const std::string& owner, std::vector<View>* out) {
  out->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(), "SELECT view_id, name FROM views WHERE owner = ?1 ORDER BY view_id");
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

int Storage::ListTree(uint64_t view_id, std::vector<FileVersion>* latest,
                      std::vector<std::pair<uint64_t, std::string>>* folders) {
  latest->clear();
  folders->clear();
  std::lock_guard<std::mutex> lock(mu_);
  if (!db_) return -2;
  Stmt q = Prepare(db_.get(),
                   "SELECT v.sync_id, v.path, v.version, v.size, v.hash, v.mtime, v.is_removed FROM versions v"
                   " WHERE v.view_id = ?1 AND v.version ="
                   " (SELECT MAX(version) FROM versions w WHERE w.view_id = v.view_id AND w.path = v.path)"
                   " ORDER BY v.path");
  Stmt f = Prepare(db_.get(), "SELECT id, path FROM folders WHERE view_id = ?1 ORDER BY path");
  if (!q || !f) return -2;
  sqlite3_bind_int64(q.get(), 1, static_cast<sqlite3_int64>(view_id));
  sqlite3_bind_int64(f.get(), 1, static_cast<sqlite3_int64>(view_id));
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    FileVersion v;
    v.sync_id = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 0));
    v.view_id = view_id;
    v.path = Text(q.get(), 1);
    v.version = sqlite3_column_int(q.get(), 2);
    v.size = static_cast<uint64_t>(sqlite3_column_int64(q.get(), 3));
    v.hash = Text(q.get(), 4);
    v.mtime = static_cast<uint32_t>(sqlite3_column_int64(q.get(), 5));
    v.is_removed = sqlite3_column_int(q.get(), 6) != 0;
    latest->push_back(v);
  }
  if (rc != SQLITE_DONE) return -2;
  while ((rc = sqlite3_step(f.get())) == SQLITE_ROW) {
    folders->emplace_back(kFolderNodeBase + static_cast<uint64_t>(sqlite3_column_int64(f.get(), 0)),
                          Text(f.get(), 1));
  }
  return rc == SQLITE_DONE ? 0 : -2;
}

}  // namespace nas
