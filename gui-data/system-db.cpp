/*
 * Keeps connections, sync sessions, server views and settings in one SQLite file, which the whole
 * process shares through a single handle, g_db. initialize opens the file and runs the creation
 * script; before that, and again after deinitialize, calls that need the database fail with
 * SQLITE_MISUSE. A typical call brings its arguments into stored form, takes g_mutex, prepares,
 * binds and steps through PrepareLocked and Binder, copies the result into locals, lets the mutex
 * go and only then logs. Changes that must land together are listed as ChangeStep values and run
 * by ExecTransactionLocked. Connection secrets are scrambled before the mutex is taken and turned
 * back after it is released, so a connection row is read in two stages.
 */
#include "gui-data/system-db.h"
#include "gui-data/sqlite-support.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/utility.h"

namespace {

constexpr const char* kLog = "system_db_debug";
// This is how long a statement waits for a lock that another connection to the file holds. 300000
// ms is five minutes, and g_mutex stays held meanwhile, so other threads that need the database
// wait along with it.
constexpr int kBusyTimeoutMs = 300000;

// The creation script. Every object is made only when missing and the two
// rows are put in only when their keys are missing, so an existing file
// keeps its tables and values.
constexpr const char* kCreationScript =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS connection_table ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "conn_mode INTEGER DEFAULT 0, "
    "server_name TEXT DEFAULT '', "
    "server_ip TEXT DEFAULT '', "
    "server_port INTEGER DEFAULT 0, "
    "fernconn_mode TEXT DEFAULT '', "
    "username TEXT DEFAULT '' COLLATE NOCASE, "
    "bh_id TEXT DEFAULT '', "
    "session TEXT DEFAULT '' NOT NULL, "
    "protocol_version INTEGER DEFAULT 0, "
    "computer_name TEXT DEFAULT '', "
    "use_ssl INTEGER DEFAULT 0, "
    "use_proxy INTEGER DEFAULT 0, "
    "use_system_proxy INTEGER DEFAULT 0, "
    "proxy_ip TEXT DEFAULT '', "
    "proxy_port INTEGER DEFAULT 0, "
    "proxy_username TEXT DEFAULT '', "
    "proxy_password TEXT DEFAULT '', "
    "proxy_domain TEXT DEFAULT '', "
    "proxy_host TEXT DEFAULT '', "
    "use_tunnel INTEGER DEFAULT 0, "
    "tunnel_ip TEXT DEFAULT '', "
    "tunnel_port INTEGER DEFAULT 0, "
    "linked INTEGER DEFAULT 0, "
    "status INTEGER DEFAULT 0, "
    "error INTEGER DEFAULT 0, "
    "package_version INTEGER DEFAULT 0, "
    "major INTEGER DEFAULT 0, "
    "minor INTEGER DEFAULT 0, "
    "ssl_allow_untrust INTEGER DEFAULT 0, "
    "user_uid INTEGER DEFAULT 0, "
    "user_gid INTEGER DEFAULT 0, "
    "user_is_admin INTEGER DEFAULT 1, "
    "ssl_signature TEXT DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS session_table ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "conn_id INTEGER DEFAULT 0, "
    "share_name TEXT DEFAULT '' COLLATE NOCASE, "
    "remote_path TEXT DEFAULT '', "
    "ctime DATATIME DEFAULT (strftime('%s','now')), "
    "view_id INTEGER DEFAULT 0, "
    "node_id INTEGER DEFAULT 0, "
    "status INTEGER DEFAULT 0, "
    "error INTEGER DEFAULT 0, "
    "share_version INTEGER DEFAULT 0, "
    "sync_folder TEXT DEFAULT '', "
    "perm_mode INTEGER DEFAULT 0, "
    "is_read_only INTEGER DEFAULT 0, "
    "is_daemon_enable INTEGER DEFAULT 0, "
    "sync_direction INTEGER DEFAULT 0, "
    "ignore_local_remove INTEGER DEFAULT 0, "
    "conflict_policy TEXT DEFAULT 'compare_mtime', "
    "rename_conflict INTEGER DEFAULT 1, "
    "is_encryption INTEGER DEFAULT 0, "
    "is_mounted INTEGER DEFAULT 1, "
    "attribute_check_strength INTEGER DEFAULT 0, "
    "sync_temp_file INTEGER DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS server_view_table ("
    "view_id INTEGER DEFAULT 0, "
    "node_id INTEGER DEFAULT 0, "
    "conn_id INTEGER DEFAULT 0, "
    "privilege INTEGER DEFAULT 0, "
    "name TEXT DEFAULT '' COLLATE NOCASE, "
    "share_version INTEGER DEFAULT 0, "
    "share_priv_disabled INTEGER DEFAULT 0, "
    "is_encryption INTEGER DEFAULT 0, "
    "is_mount INTEGER DEFAULT 1, "
    "PRIMARY KEY (view_id, conn_id) ON CONFLICT REPLACE);"
    "CREATE TABLE IF NOT EXISTS system_table ("
    "key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, "
    "value VARCHAR NOT NULL);"
    "CREATE INDEX IF NOT EXISTS session_table_name_idx ON session_table(share_name);"
    "CREATE INDEX IF NOT EXISTS session_table_view_idx ON session_table(view_id);"
    "INSERT OR IGNORE INTO system_table VALUES('release_version', 22);"
    "INSERT OR IGNORE INTO system_table VALUES('sync_temp_file', 0);"
    "COMMIT;";

// The 34 columns every whole-row reader selects, in readConnectionEntryRow's
// order.
#define LK_CONNECTION_COLUMNS                                                                       \
  "id, conn_mode, server_name, server_ip, server_port, fernconn_mode, username, bh_id, session, "  \
  "protocol_version, computer_name, use_ssl, use_proxy, use_system_proxy, proxy_ip, proxy_port, "  \
  "proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, tunnel_ip, tunnel_port, " \
  "linked, status, error, package_version, major, minor, ssl_allow_untrust, user_uid, user_gid, "  \
  "user_is_admin, ssl_signature"

// The process-wide state. The mutex guards the handle and every use of it;
// it is held around SQLite work only (nothing is logged under it) and no
// other lock is taken while it is held.
cat::ThreadMutex g_mutex;
sqlite3* g_db = nullptr;  // guarded by g_mutex; null while closed

// Failures are kept so that they are logged after the mutex is released.
using gui_data::DbFailure;
using gui_data::FailureOf;
using gui_data::Statement;

// Prepares `sql` on the open handle; the caller holds g_mutex.
int PrepareLocked(const char* sql, Statement* out, DbFailure* failure) {
  // This test is what makes a call before initialize or after deinitialize end in -1. Helpers that
  // prepare through here need no test of their own; code that calls sqlite3_exec on g_db directly
  // has to make it itself.
  if (g_db == nullptr) {
    *failure = DbFailure{SQLITE_MISUSE, "database is not open"};
    return -1;
  }
  sqlite3_stmt* raw = nullptr;
  // The tail pointer is null, so only the first statement in `sql` is compiled. Scripts of several
  // statements have to go through sqlite3_exec.
  const int rc = sqlite3_prepare_v2(g_db, sql, -1, &raw, nullptr);
  // The owner takes the pointer before the result code is looked at, so no return below can lose
  // it.
  out->reset(raw);
  if (rc != SQLITE_OK) {
    *failure = FailureOf(g_db, rc);
    out->reset();
    return -1;
  }
  return 0;
}

// Binds values to the parameters 1, 2, ... in the order given; the first
// failure is kept and later binds are skipped.
class Binder {
 public:
  // The statement is borrowed and must outlive the binder. Counting starts at parameter 1, so one
  // binder has to supply all the values of a statement.
  explicit Binder(sqlite3_stmt* stmt) : stmt_(stmt) {}
  Binder& Int(int64_t value) {
    // The index moves only when a bind is tried, so the values land on 1, 2, 3 in call order. SQL
    // that writes ?3 or ?4 by number relies on the same count.
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(stmt_, ++index_, value);
    return *this;
  }
  Binder& Text(const std::string& value) {
    if (rc_ == SQLITE_OK) {
      // SQLITE_TRANSIENT makes SQLite take its own copy. Many callers pass temporaries such as
      // conn.server_name.str(), which are gone before the statement is stepped. The length is
      // given, so the text need not end at its first zero byte, and an empty string is bound as ''
      // rather than NULL, which the NOT NULL columns need.
      rc_ = sqlite3_bind_text(stmt_, ++index_, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    return *this;
  }
  // To be checked before the step: SQLite treats a parameter that was never bound as NULL and
  // would run the statement with it.
  int rc() const { return rc_; }

 private:
  sqlite3_stmt* stmt_;
  int index_ = 0;
  int rc_ = SQLITE_OK;
};

// A NULL text column reads as empty.
std::string ColumnText(sqlite3_stmt* stmt, int column) {
  // The text is asked for before its length, because the call may convert the value and
  // sqlite3_column_bytes then counts the converted form. SQLite's buffer lasts only until the next
  // step or the end of the statement, hence the copy that is returned.
  const unsigned char* text = sqlite3_column_text(stmt, column);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

// ---- stored forms of the secrets and the pin ----

// The stored form of a server session: empty stays empty, anything else is
// the marker and its scrambled form. False when it cannot be scrambled.
// The scrambling keeps a session out of a casual look at the file and no
// more: its key is built in (or a setting beside it), so anyone who can
// read the file can turn it back. What keeps the sessions the user's is
// that only the user can read the file or reach its folder: the file is
// made 0600 and the folders 0700, and a file or folder another user
// could have put there is refused (PrepareOwnerOnlyFile).
bool ProtectSession(const ustring& session, std::string* out) {
  // Cleared at the start, so an empty session and a failed scramble both leave an empty string
  // behind.
  out->clear();
  if (session.empty()) return true;
  std::string scrambled;
  // An empty result counts as a failure. Otherwise the bare marker would be stored and the session
  // would be lost without a word.
  if (!SyncPassEnc(session.str(), &scrambled) || scrambled.empty()) return false;
  *out = std::string(kProtectedSessionMarker) + scrambled;
  return true;
}

// The session of a stored value: a protected value is turned back, one
// without the marker (an earlier release's) is used as it stands.
ustring SessionFromStored(const std::string& stored) {
  const size_t marker_bytes = std::strlen(kProtectedSessionMarker);
  // An empty value, or one shorter than the marker, does not compare equal and is taken as it
  // stands. The marker is therefore part of the file format: with a different one, rows already
  // protected would be read back as plain sessions.
  if (stored.compare(0, marker_bytes, kProtectedSessionMarker) != 0) return ustring(stored);
  std::string session;
  SyncPassDec(stored.substr(marker_bytes), &session);
  return ustring(session);
}

// The ssl_signature column of a pin. The signature alone when there is no
// hash and the signature holds no separator; else both, split at the last
// separator (a hash never holds one). False for a hash that does.
bool PackPin(const ustring& signature, const ustring& sha256, std::string* out) {
  const std::string sig = signature.str();
  const std::string hash = sha256.str();
  // UnpackPin cuts at the last separator, so a hash that held one would come back with its front
  // part moved into the signature.
  if (hash.find(kPinSeparator) != std::string::npos) return false;
  // With | for the separator: signature ab without a hash is stored as ab, but a|b without a hash
  // is stored as a|b| so that the last separator is the added one. The cut then gives back a|b and
  // an empty hash; without the added one, b would be read as the hash.
  if (hash.empty() && sig.find(kPinSeparator) == std::string::npos) {
    *out = sig;
  } else {
    *out = sig + kPinSeparator + hash;
  }
  return true;
}

// The inverse of PackPin. Both fields are set in either case, so a hash left in *conn from an
// earlier row does not survive a value that has none.
void UnpackPin(const std::string& stored, ConnectionInfo* conn) {
  const size_t at = stored.rfind(kPinSeparator);
  if (at == std::string::npos) {
    conn->ssl_signature = ustring(stored);
    conn->ssl_certificate_sha256 = ustring();
    return;
  }
  conn->ssl_signature = ustring(stored.substr(0, at));
  conn->ssl_certificate_sha256 = ustring(stored.substr(at + 1));
}

// The values of one row as both writers store them.
struct StoredSecrets {
  std::string session;
  std::string proxy_password;
  std::string pin;
};

// Scrambles before the mutex is taken. False (nothing to store) when a
// secret is too long for the scrambler or the pin's hash is malformed.
bool PrepareSecrets(const ConnectionInfo& conn, const ProxyInfo& proxy, StoredSecrets* out, const char** what) {
  // The first value that cannot be stored ends the call, and *out may then be partly filled; both
  // writers return without using it. *what names the kind of value and not its content, so it can
  // go into the log.
  if (!SyncPassEnc(proxy.password, &out->proxy_password)) {
    *what = "proxy password";
    return false;
  }
  if (!ProtectSession(conn.session, &out->session)) {
    *what = "session";
    return false;
  }
  if (!PackPin(conn.ssl_signature, conn.ssl_certificate_sha256, &out->pin)) {
    *what = "certificate hash";
    return false;
  }
  return true;
}

// The stored forms of a row's secrets, read under the mutex and turned
// back after it is released: the scrambler's key schedule is most of a
// read's time.
struct StoredRowSecrets {
  std::string session;
  std::string proxy_password;
};

// Fills `entry` from a stepped row of the 34-column select, all but the two
// secrets, whose stored forms go to `*secrets`; the caller holds g_mutex.
// find_connection and auth_type keep their values.
void readConnectionEntryRow(sqlite3_stmt* stmt, ConnectionEntry* entry, StoredRowSecrets* secrets) {
  // The numbers below are positions in LK_CONNECTION_COLUMNS, and LK_JOINED_CONNECTION_COLUMNS
  // repeats the same order for the join. A column that is added or moved has to change in both
  // lists and here together, or fields silently take their neighbours' values.
  ConnectionInfo& c = entry->conn_info;
  ProxyInfo& p = entry->proxy_info;
  TunnelInfo& t = entry->tunnel_info;
  c.conn_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
  // The stored number is cast without a range check, so the numbers of the enum are part of the
  // file format and cannot be reassigned without misreading old rows.
  c.c_mode = static_cast<AutoConnectResult::ConnectMethod>(static_cast<uint32_t>(sqlite3_column_int(stmt, 1)));
  c.server_name = ustring(ColumnText(stmt, 2));
  c.server_ip = ustring(ColumnText(stmt, 3));
  c.server_port = sqlite3_column_int(stmt, 4);
  // Position 5, fernconn_mode, is passed over: both writers store it as an empty string.
  c.username = ustring(ColumnText(stmt, 6));
  c.bh_id = ustring(ColumnText(stmt, 7));
  secrets->session = ColumnText(stmt, 8);
  c.protocol_version = sqlite3_column_int(stmt, 9);
  c.computer_name = ustring(ColumnText(stmt, 10));
  c.use_ssl = sqlite3_column_int(stmt, 11) != 0;
  p.use_proxy = sqlite3_column_int(stmt, 12) != 0;
  p.use_sys_proxy = sqlite3_column_int(stmt, 13) != 0;
  p.proxy_ip = ColumnText(stmt, 14);
  // Ports are narrowed to 16 bits on the way out, so a number above 65535 in the file wraps: 70000
  // is read as 4464.
  p.proxy_port = static_cast<uint16_t>(sqlite3_column_int(stmt, 15));
  p.user_name = ColumnText(stmt, 16);
  secrets->proxy_password = ColumnText(stmt, 17);
  p.domain = ColumnText(stmt, 18);
  p.host = ColumnText(stmt, 19);
  t.use_tunnel = sqlite3_column_int(stmt, 20) != 0;
  t.tunnel_ip = ColumnText(stmt, 21);
  t.tunnel_port = static_cast<uint16_t>(sqlite3_column_int(stmt, 22));
  c.linked = sqlite3_column_int(stmt, 23);
  c.status = sqlite3_column_int(stmt, 24);
  c.error = sqlite3_column_int(stmt, 25);
  c.version_info.build_number = sqlite3_column_int(stmt, 26);
  c.version_info.major = sqlite3_column_int(stmt, 27);
  c.version_info.minor = sqlite3_column_int(stmt, 28);
  c.ssl_allow_untrust = sqlite3_column_int(stmt, 29) != 0;
  // The ids are bound as 64-bit numbers, while sqlite3_column_int returns the low 32 bits as a
  // signed value. The cast restores them: 4294967294 is stored as it is, read as -2 and turned
  // into 4294967294 again.
  c.user_uid = static_cast<uint32_t>(sqlite3_column_int(stmt, 30));
  c.user_gid = static_cast<uint32_t>(sqlite3_column_int(stmt, 31));
  c.user_is_admin = sqlite3_column_int(stmt, 32) != 0;
  UnpackPin(ColumnText(stmt, 33), &c);
  // The table has no column for this password. It is emptied so that one already in *entry is not
  // taken for this row's.
  c.password = ustring();
}

// Puts the secrets of a row read by readConnectionEntryRow in place; runs
// without the mutex.
void RevealSecrets(const StoredRowSecrets& secrets, ConnectionEntry* entry) {
  // Until this runs, the entry still has the session and proxy password it held before the read.
  // Code that reads whole connection rows has to call it for the rows it hands out.
  entry->conn_info.session = SessionFromStored(secrets.session);
  SyncPassDec(secrets.proxy_password, &entry->proxy_info.password);
}

// Runs one change statement with `bind` applied; the caller holds g_mutex.
template <typename Bind>
int ExecChangeLocked(const char* sql, Bind bind, DbFailure* failure) {
  Statement stmt;
  if (PrepareLocked(sql, &stmt, failure) != 0) return -1;
  Binder binder(stmt.get());
  bind(binder);
  // `bind` has no way to report a failure, so the code that Binder kept is looked at here, before
  // the step. Stepping anyway would write NULL for the values that were not bound.
  if (binder.rc() != SQLITE_OK) {
    *failure = FailureOf(g_db, binder.rc());
    return -1;
  }
  // A change yields no rows, so SQLITE_DONE is the one good answer. An UPDATE or DELETE that
  // matches nothing ends in SQLITE_DONE as well: a result of 0 tells that the statement ran, not
  // that a row was changed.
  const int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_DONE) {
    *failure = FailureOf(g_db, rc);
    return -1;
  }
  return 0;
}

// A single-column change of the row `conn_id`, logged as
// "<name> fail ret = %d %s" on failure.
template <typename Bind>
int ChangeRow(const char* name, const char* sql, Bind bind) {
  DbFailure failure;
  int rc;
  {
    // The inner scope ends before the log call. `failure` has its own copy of the message by then,
    // as another thread may already be using the handle and replacing its text.
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked(sql, bind, &failure);
  }
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "%s fail ret = %d %s\n", name, failure.code, failure.message.c_str());
  return rc;
}

// Steps a prepared select of whole rows into `*out` (one entry per row).
// 0 at the end of the rows, -1 on a failed step; the caller holds g_mutex.
// `secrets` gets the stored secrets of each entry, in the same order.
int ReadEntryListLocked(sqlite3_stmt* stmt, QList<ConnectionEntry>* out, std::vector<StoredRowSecrets>* secrets,
                        DbFailure* failure) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return 0;
    if (rc != SQLITE_ROW) {
      *failure = FailureOf(g_db, rc);
      return -1;
    }
    // A new entry for each row: readConnectionEntryRow leaves find_connection and auth_type alone,
    // so a reused one would carry values from row to row.
    ConnectionEntry entry;
    StoredRowSecrets stored;
    readConnectionEntryRow(stmt, &entry, &stored);
    // Entry and secrets are added as a pair, so both lists have the same length on success and
    // after a failed step. ReadEntryList relies on that when it matches them by index.
    out->append(entry);
    secrets->push_back(std::move(stored));
  }
}

}  // namespace

// Creating or destroying an object neither opens nor closes the file. The handle belongs to the
// process, so all objects of the class work on the same database.
SystemDB::SystemDB() { LK_LOG(Logger::L_DEBUG, kLog, "SystemDB constructed\n"); }
SystemDB::~SystemDB() { LK_LOG(Logger::L_DEBUG, kLog, "SystemDB deconstructed\n"); }

// The first call that succeeds decides the file. A later call changes nothing and returns 0, even
// with another path, until deinitialize has run. A failed call leaves g_db null, so it can be
// repeated.
int SystemDB::initialize(const ustring& path) {
  const std::string file = path.str();
  enum class Outcome { kOpened, kAlreadyOpen, kOpenFailed, kScriptFailed } outcome;
  DbFailure failure;
  std::string script_error;
  {
    // Held across the whole opening, so that two racing calls cannot both
    // open; nothing is logged under it.
    cat::LockGuard hold(g_mutex);
    if (g_db != nullptr) {
      outcome = Outcome::kAlreadyOpen;
    } else if (gui_data::PrepareOwnerOnlyFile(file, &failure) < 0) {
      outcome = Outcome::kOpenFailed;
    } else {
      // The open below does not pass SQLITE_OPEN_CREATE, so SQLite makes no file of its own: the
      // file has to exist once PrepareOwnerOnlyFile has returned.
      sqlite3* db = nullptr;
      // No SQLITE_OPEN_NOFOLLOW: it refuses a link anywhere in the path,
      // and a data root below a linked home folder is the user's choice.
      // PrepareOwnerOnlyFile has refused a link in the last place.
      int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kOpenFailed;
        // SQLite can return a handle even when opening fails. That handle carries the error
        // message, so it is read first, and it still has to be closed.
        failure = FailureOf(db, rc);
        sqlite3_close(db);
      } else {
        // Set before the script runs, because the script's BEGIN IMMEDIATE may already have to
        // wait for another process that is writing to the file.
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        char* error_text = nullptr;
        rc = sqlite3_exec(db, kCreationScript, nullptr, nullptr, &error_text);
        if (rc != SQLITE_OK) {
          outcome = Outcome::kScriptFailed;
          failure = FailureOf(db, rc);
          // Copied because SQLite owns the text and it is freed on the next line, long before it
          // is logged.
          script_error = error_text != nullptr ? error_text : "";
          sqlite3_free(error_text);
          sqlite3_close(db);  // rolls back what the script began
        } else {
          outcome = Outcome::kOpened;
          // The handle is published only after the script has gone through, so no other call can
          // get hold of a database whose tables are not there yet.
          g_db = db;
        }
      }
    }
  }
  switch (outcome) {
    case Outcome::kAlreadyOpen:
      LK_LOG(Logger::L_INFO, kLog, "SystemDB has been initialized (no-op)\n");
      return 0;
    case Outcome::kOpenFailed:
      LK_LOG(Logger::L_ERR, kLog, "SystemDB: Failed to open database at '%s'. [%d] %s\n", file.c_str(),
             failure.code, failure.message.c_str());
      return -1;
    case Outcome::kScriptFailed:
      LK_LOG(Logger::L_ERR, kLog, "SystemDB: Failed to initialize database at '%s'. [%d] %s\n", file.c_str(),
             failure.code, failure.message.c_str());
      LK_LOG(Logger::L_ERR, kLog, "initialize fail %s\n", script_error.c_str());
      return -1;
    case Outcome::kOpened:
      break;
  }
  LK_LOG(Logger::L_INFO, kLog, "SystemDB has been initialized with location '%s'\n", file.c_str());
  return 0;
}

// Calling this on a closed database does nothing but log. Afterwards initialize may open a file
// again, and this time the path counts.
void SystemDB::deinitialize() {
  bool was_open = false;
  {
    cat::LockGuard hold(g_mutex);
    if (g_db != nullptr) {
      // Unlike sqlite3_close, this form does not refuse when a statement is still unfinished. The
      // statements used here live inside a hold of g_mutex, so no other thread is in the middle of
      // one at this point.
      sqlite3_close_v2(g_db);
      // Cleared in the same hold as the close, since PrepareLocked tells an open database from a
      // closed one by this pointer alone.
      g_db = nullptr;
      was_open = true;
    }
  }
  if (was_open) {
    LK_LOG(Logger::L_INFO, kLog, "SystemDB has been deinitialzed\n");
  } else {
    LK_LOG(Logger::L_INFO, kLog, "SystemDB has been deinitialzed (no-op)\n");
  }
}

// Empties connections, sessions and settings in one transaction. The release_version row stays and
// server_view_table is not touched. The sync_temp_file row goes as well and is missing until
// setSyncTempFile or the script of the next opening puts it back. The ids are AUTOINCREMENT, so
// rows added later continue from the old numbers instead of starting at 1 again.
int SystemDB::clearSystemDB() {
  LK_LOG(Logger::L_DEBUG, kLog, "clear System DB \n");
  DbFailure failure;
  int rc = 0;
  {
    cat::LockGuard hold(g_mutex);
    // Tested here because the script is run with sqlite3_exec and does not pass through
    // PrepareLocked.
    if (g_db == nullptr) {
      failure = DbFailure{SQLITE_MISUSE, "database is not open"};
      rc = -1;
    } else {
      char* error_text = nullptr;
      const int code = sqlite3_exec(g_db,
                                    "BEGIN IMMEDIATE;"
                                    "DELETE FROM connection_table;"
                                    "DELETE FROM session_table;"
                                    "DELETE FROM system_table WHERE key != 'release_version';"
                                    "COMMIT;",
                                    nullptr, nullptr, &error_text);
      if (code != SQLITE_OK) {
        failure = DbFailure{code, error_text != nullptr ? error_text : sqlite3_errstr(code)};
        rc = -1;
        // Autocommit is off only while a transaction is open, that is, when something after BEGIN
        // has failed. Left open, the transaction would take in later writes, and they would be
        // lost if it never committed. If BEGIN itself failed there is nothing to undo.
        if (!sqlite3_get_autocommit(g_db)) {
          (void)sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
      }
      // Freed only after its text has been copied into `failure`. sqlite3_free accepts the null
      // pointer that a successful run leaves.
      sqlite3_free(error_text);
    }
  }
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "clearSystemDB fail ret = %d %s\n", failure.code, failure.message.c_str());
  return rc;
}

// Without a 'linked' row the answer is 0 and the call still succeeds, so a new or cleared database
// counts as not linked. *linked keeps its old value only when -1 is returned.
int SystemDB::checkLinked(int* linked) {
  DbFailure failure;
  // Names the stage for the log line: the prepare, unless the step turns out to be what failed.
  const char* step_name = "sqlite3_prepare_v2";
  int rc = -1;
  {
    cat::LockGuard hold(g_mutex);
    // Declared after the guard and therefore destroyed before it, so the statement is ended while
    // the mutex is still held. The other functions that take the guard and prepare a statement
    // keep the same order.
    Statement stmt;
    if (PrepareLocked("SELECT value FROM system_table WHERE key = 'linked';", &stmt, &failure) == 0) {
      const int step = sqlite3_step(stmt.get());
      if (step == SQLITE_ROW) {
        *linked = sqlite3_column_int(stmt.get(), 0);
        rc = 0;
      } else if (step == SQLITE_DONE) {
        *linked = 0;
        rc = 0;
      } else {
        step_name = "sqlite3_step";
        failure = FailureOf(g_db, step);
      }
    }
  }
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "checkLinked: %s: %s (%d)\n", step_name, failure.message.c_str(), failure.code);
  return rc;
}

// ---- connection_table ----

int SystemDB::setConnectionEntry(ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel) {
  // Adds a row on each successful call: the INSERT names no id, and the table has no other unique
  // column for OR REPLACE to act on. Columns that are not listed take their defaults, so linked,
  // status and error start at 0 and user_is_admin at 1.
  StoredSecrets secrets;
  const char* what = "";
  if (!PrepareSecrets(conn, proxy, &secrets, &what)) {
    LK_LOG(Logger::L_ERR, kLog, "setConnectionEntry: the %s cannot be stored\n", what);
    return -1;
  }
  DbFailure failure;
  int rc;
  int64_t new_id = 0;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked(
        "INSERT OR REPLACE INTO connection_table (conn_mode, server_name, server_ip, server_port, fernconn_mode, "
        "username, bh_id, session, protocol_version, computer_name, use_ssl, package_version, major, minor, "
        "ssl_allow_untrust, ssl_signature, use_proxy, use_system_proxy, proxy_ip, proxy_port, proxy_username, "
        "proxy_password, proxy_domain, proxy_host, use_tunnel, tunnel_ip, tunnel_port) VALUES (?, ?, ?, ?, '', "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        [&](Binder& b) {
          // The 26 binds follow the column list of the INSERT with fernconn_mode left out, as its
          // value is written into the SQL. A new column needs its name, its ? and its bind at the
          // same place in all three lists.
          b.Int(static_cast<int32_t>(conn.c_mode))
              .Text(conn.server_name.str())
              .Text(conn.server_ip.str())
              .Int(conn.server_port)
              .Text(conn.username.str())
              .Text(conn.bh_id.str())
              .Text(secrets.session)
              .Int(conn.protocol_version)
              .Text(conn.computer_name.str())
              .Int(conn.use_ssl ? 1 : 0)
              .Int(conn.version_info.build_number)
              .Int(conn.version_info.major)
              .Int(conn.version_info.minor)
              .Int(conn.ssl_allow_untrust ? 1 : 0)
              .Text(secrets.pin)
              .Int(proxy.use_proxy ? 1 : 0)
              .Int(proxy.use_sys_proxy ? 1 : 0)
              .Text(proxy.proxy_ip)
              .Int(proxy.proxy_port)
              .Text(proxy.user_name)
              .Text(secrets.proxy_password)
              .Text(proxy.domain)
              .Text(proxy.host)
              .Int(tunnel.use_tunnel ? 1 : 0)
              .Text(tunnel.tunnel_ip)
              .Int(tunnel.tunnel_port);
        },
        &failure);
    // Read in the same hold as the INSERT. SQLite keeps one last rowid for each connection, and
    // another thread's insert through the shared handle would replace it.
    if (rc == 0) new_id = sqlite3_last_insert_rowid(g_db);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "setConnectionEntry fail ret = %d %s\n", failure.code, failure.message.c_str());
    return -1;
  }
  // Set only at the end, so a failed call leaves `conn` as it was.
  conn.conn_id = static_cast<uint64_t>(new_id);
  return 0;
}

// The row is found by bh_id. Neither bh_id nor username is rewritten, and linked, status, error
// and the user columns keep their values. conn.conn_id is an output here: what it holds on entry
// is not used.
int SystemDB::updateConnectionEntry(ConnectionInfo& conn, const ProxyInfo& proxy, const TunnelInfo& tunnel) {
  StoredSecrets secrets;
  const char* what = "";
  if (!PrepareSecrets(conn, proxy, &secrets, &what)) {
    LK_LOG(Logger::L_ERR, kLog, "updateConnectionEntry: the %s cannot be stored\n", what);
    return -1;
  }
  const std::string bh_id = conn.bh_id.str();
  DbFailure failure;
  enum class Outcome { kUpdated, kChangeFailed, kPrepareFailed, kStepFailed, kNoRow } outcome;
  uint64_t id = 0;
  {
    cat::LockGuard hold(g_mutex);
    const int rc = ExecChangeLocked(
        "UPDATE connection_table SET conn_mode = ?, server_name = ?, server_ip = ?, server_port = ?, "
        "fernconn_mode = '', session = ?, protocol_version = ?, computer_name = ?, use_ssl = ?, "
        "package_version = ?, major = ?, minor = ?, ssl_allow_untrust = ?, ssl_signature = ?, use_proxy = ?, "
        "use_system_proxy = ?, proxy_ip = ?, proxy_port = ?, proxy_username = ?, proxy_password = ?, "
        "proxy_domain = ?, proxy_host = ?, use_tunnel = ?, tunnel_ip = ?, tunnel_port = ? WHERE bh_id = ?;",
        [&](Binder& b) {
          // The same fields as in setConnectionEntry without username and bh_id, in the order of
          // the SET list. bh_id comes last because its ? stands in the WHERE clause.
          b.Int(static_cast<int32_t>(conn.c_mode))
              .Text(conn.server_name.str())
              .Text(conn.server_ip.str())
              .Int(conn.server_port)
              .Text(secrets.session)
              .Int(conn.protocol_version)
              .Text(conn.computer_name.str())
              .Int(conn.use_ssl ? 1 : 0)
              .Int(conn.version_info.build_number)
              .Int(conn.version_info.major)
              .Int(conn.version_info.minor)
              .Int(conn.ssl_allow_untrust ? 1 : 0)
              .Text(secrets.pin)
              .Int(proxy.use_proxy ? 1 : 0)
              .Int(proxy.use_sys_proxy ? 1 : 0)
              .Text(proxy.proxy_ip)
              .Int(proxy.proxy_port)
              .Text(proxy.user_name)
              .Text(secrets.proxy_password)
              .Text(proxy.domain)
              .Text(proxy.host)
              .Int(tunnel.use_tunnel ? 1 : 0)
              .Text(tunnel.tunnel_ip)
              .Int(tunnel.tunnel_port)
              .Text(bh_id);
        },
        &failure);
    if (rc != 0) {
      outcome = Outcome::kChangeFailed;
    } else {
      // The UPDATE succeeds even when no row has this bh_id, so the lookup does two things: it
      // fetches the id and it tells a real update from one that hit nothing. Both run in one hold,
      // so no other thread can add or delete the row in between. The UPDATE has been committed by
      // then, so a failure from here on returns -1 with the row already changed.
      Statement stmt;
      if (PrepareLocked("SELECT id FROM connection_table WHERE bh_id = ? ;", &stmt, &failure) != 0) {
        outcome = Outcome::kPrepareFailed;
      } else if (Binder(stmt.get()).Text(bh_id).rc() != SQLITE_OK) {
        failure = FailureOf(g_db, SQLITE_RANGE);
        outcome = Outcome::kPrepareFailed;
      } else {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_ROW) {
          id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
          outcome = Outcome::kUpdated;
        } else if (step == SQLITE_DONE) {
          outcome = Outcome::kNoRow;
        } else {
          failure = FailureOf(g_db, step);
          outcome = Outcome::kStepFailed;
        }
      }
    }
  }
  switch (outcome) {
    case Outcome::kUpdated:
      // The caller's object is touched only for this outcome; the others leave conn_id as it was.
      conn.conn_id = id;
      LK_LOG(Logger::L_DEBUG, kLog, "update conn id %llu\n", static_cast<unsigned long long>(id));
      return 0;
    case Outcome::kChangeFailed:
      LK_LOG(Logger::L_ERR, kLog, "updateConnectionEntry fail ret = %d %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "updateConnectionEntry: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(),
             failure.code);
      return -1;
    case Outcome::kStepFailed:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kNoRow:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "cannnot get id for last update connection\n");
  return -1;
}

int SystemDB::setConnectionStatus(uint64_t conn_id, int status) {
  return ChangeRow("setConnectionStatus", "UPDATE connection_table SET status = ? WHERE id = ?;",
                   [&](Binder& b) { b.Int(status).Int(static_cast<int64_t>(conn_id)); });
}

int SystemDB::setConnectionErr(uint64_t conn_id, int error) {
  return ChangeRow("setConnectionErr", "UPDATE connection_table SET error = ? WHERE id = ?;",
                   [&](Binder& b) { b.Int(error).Int(static_cast<int64_t>(conn_id)); });
}

// getLinkedConnectionEntryList selects rows where this column is exactly 1. Other numbers are
// stored too, but leave the connection out of that list.
int SystemDB::setLinkByConnection(uint64_t conn_id, int linked) {
  return ChangeRow("setLinkByConnection", "UPDATE connection_table SET linked = ? WHERE id = ?;",
                   [&](Binder& b) { b.Int(linked).Int(static_cast<int64_t>(conn_id)); });
}

int SystemDB::setPackageVersion(uint64_t conn_id, const VersionInfo& version) {
  return ChangeRow("setPackageVersion",
                   "UPDATE connection_table SET package_version = ?, major = ?, minor = ? WHERE id = ?;",
                   [&](Binder& b) {
                     // build_number goes to the package_version column, which is also the number
                     // that getPackageVersionList collects.
                     b.Int(version.build_number).Int(version.major).Int(version.minor).Int(static_cast<int64_t>(conn_id));
                   });
}

int SystemDB::setConnectionUserInfo(uint64_t conn_id, uint32_t uid, uint32_t gid, bool is_admin) {
  DbFailure failure;
  int rc;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked("UPDATE connection_table SET user_uid = ?, user_gid = ?, user_is_admin = ? WHERE id = ?;",
                          [&](Binder& b) {
                            b.Int(uid).Int(gid).Int(is_admin ? 1 : 0).Int(static_cast<int64_t>(conn_id));
                          },
                          &failure);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "update user info of #%llu failed (%d)\n", static_cast<unsigned long long>(conn_id),
           failure.code);
  }
  return rc;
}

int SystemDB::setConnectionUseSSL(uint64_t conn_id, bool use_ssl) {
  DbFailure failure;
  int rc;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked("UPDATE connection_table SET use_ssl = ? WHERE id = ?;",
                          [&](Binder& b) { b.Int(use_ssl ? 1 : 0).Int(static_cast<int64_t>(conn_id)); }, &failure);
  }
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "sqlite3_exec failed: ret = %d [%s]\n", failure.code, failure.message.c_str());
  return rc;
}

// Removes this one row. The tables declare no foreign keys, so sessions and server views of the
// connection stay until deleteSession and deleteServerViewList are called for them.
int SystemDB::deleteConnection(uint64_t conn_id) {
  LK_LOG(Logger::L_DEBUG, kLog, "deleteConnection. id:[%llu]\n", static_cast<unsigned long long>(conn_id));
  return ChangeRow("deleteConnection", "DELETE FROM connection_table WHERE id = ?;",
                   [&](Binder& b) { b.Int(static_cast<int64_t>(conn_id)); });
}

namespace {

// kMissing is kept apart from the failures because callers log it with their own level and wording
// and have no SQLite message to show. kPrepareFailed also covers a failed bind.
enum class RowRead { kFound, kMissing, kPrepareFailed, kStepFailed };

// The first row that `sql` with `bind` selects, under the mutex.
template <typename Bind>
RowRead ReadOneEntryHeld(const char* sql, Bind bind, ConnectionEntry* entry, StoredRowSecrets* secrets,
                         DbFailure* failure) {
  cat::LockGuard hold(g_mutex);
  Statement stmt;
  if (PrepareLocked(sql, &stmt, failure) != 0) return RowRead::kPrepareFailed;
  Binder binder(stmt.get());
  bind(binder);
  if (binder.rc() != SQLITE_OK) {
    *failure = FailureOf(g_db, binder.rc());
    return RowRead::kPrepareFailed;
  }
  // One step is enough: an id matches at most one row. If several rows shared a bh_id, the result
  // would be whichever one SQLite reaches first, as the query sets no order.
  const int step = sqlite3_step(stmt.get());
  if (step == SQLITE_DONE) return RowRead::kMissing;
  if (step != SQLITE_ROW) {
    *failure = FailureOf(g_db, step);
    return RowRead::kStepFailed;
  }
  // Has to happen while the statement stands on its row. The secrets leave this function still
  // scrambled.
  readConnectionEntryRow(stmt.get(), entry, secrets);
  return RowRead::kFound;
}

// Reads the first row that `sql` with `bind` selects into `*entry`.
template <typename Bind>
RowRead ReadOneEntry(const char* sql, Bind bind, ConnectionEntry* entry, DbFailure* failure) {
  StoredRowSecrets secrets;
  // The guard lives inside ReadOneEntryHeld, so the mutex is free again when this call returns and
  // the unscrambling below holds up no other thread. Merging the two functions would lose that.
  const RowRead read = ReadOneEntryHeld(sql, bind, entry, &secrets, failure);
  if (read == RowRead::kFound) RevealSecrets(secrets, entry);
  return read;
}

}  // namespace

int SystemDB::getConnectionEntryByConnID(uint64_t conn_id, ConnectionEntry* out) {
  DbFailure failure;
  // Read into a copy, so that `*out` is unchanged on every failure.
  ConnectionEntry entry = *out;
  // find_connection and auth_type are not stored in the table. As `entry` began as a copy of *out,
  // they reach the caller unchanged along with the new values.
  const RowRead read = ReadOneEntry("SELECT " LK_CONNECTION_COLUMNS " FROM connection_table WHERE id = ?;",
                                    [&](Binder& b) { b.Int(static_cast<int64_t>(conn_id)); }, &entry, &failure);
  switch (read) {
    case RowRead::kFound:
      *out = entry;
      return 0;
    case RowRead::kMissing:
      LK_LOG(Logger::L_INFO, kLog, "connection %llu does not exit\n", static_cast<unsigned long long>(conn_id));
      return -1;
    case RowRead::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "getConnectionEntryByConnID: sqlite3_prepare_v2: %s (%d)\n",
             failure.message.c_str(), failure.code);
      return -1;
    case RowRead::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
  return -1;
}

int SystemDB::getConnectionInfoByConnID(uint64_t conn_id, ConnectionInfo* out) {
  // Begins with a default entry, since only conn_info is handed on. On failure *out is not
  // written.
  ConnectionEntry entry;
  const int rc = getConnectionEntryByConnID(conn_id, &entry);
  if (rc == 0) *out = entry.conn_info;
  return rc;
}

int SystemDB::getConnectionInfoByBHID(const ustring& bh_id, ConnectionInfo* out) {
  DbFailure failure;
  ConnectionEntry entry;
  const std::string key = bh_id.str();
  // bh_id has no NOCASE collation, unlike username, so the comparison tells upper from lower case.
  const RowRead read = ReadOneEntry("SELECT " LK_CONNECTION_COLUMNS " FROM connection_table WHERE bh_id = ?;",
                                    [&](Binder& b) { b.Text(key); }, &entry, &failure);
  switch (read) {
    case RowRead::kFound:
      *out = entry.conn_info;
      return 0;
    case RowRead::kMissing:
      LK_LOG(Logger::L_INFO, kLog, "bh_id %s is not found\n", key.c_str());
      return -1;
    case RowRead::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "getConnectionInfoByBHID: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(),
             failure.code);
      return -1;
    case RowRead::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
  return -1;
}

namespace {

// The caller's list is emptied at the start, so its old content is gone even when the prepare
// fails. After a failed step it holds the rows read up to then, and the result is -1. A table
// without matching rows gives an empty list and 0.
int ReadEntryList(const char* name, const char* sql, QList<ConnectionEntry>* out) {
  LK_LOG(Logger::L_DEBUG, kLog, "%s\n", name);
  out->clear();
  DbFailure failure;
  bool prepared = false;
  int rc = -1;
  std::vector<StoredRowSecrets> secrets;
  {
    cat::LockGuard hold(g_mutex);
    Statement stmt;
    if (PrepareLocked(sql, &stmt, &failure) == 0) {
      // Both kinds of failure leave rc at -1; this flag is what selects the right log line for
      // them below.
      prepared = true;
      rc = ReadEntryListLocked(stmt.get(), out, &secrets, &failure);
    }
  }
  // Runs for a partial result too, so the rows that are handed out have their secrets in place.
  // Index i means the same row in both lists.
  for (size_t i = 0; i < secrets.size(); ++i) RevealSecrets(secrets[i], &(*out)[static_cast<int>(i)]);
  if (rc != 0) {
    if (!prepared) {
      LK_LOG(Logger::L_ERR, kLog, "%s: sqlite3_prepare_v2: %s (%d)\n", name, failure.message.c_str(), failure.code);
    } else {
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
    }
  }
  return rc;
}

}  // namespace

int SystemDB::getConnectionEntryList(QList<ConnectionEntry>* out) {
  return ReadEntryList("getConnectionEntryList", "SELECT " LK_CONNECTION_COLUMNS " FROM connection_table;", out);
}

int SystemDB::getLinkedConnectionEntryList(QList<ConnectionEntry>* out) {
  return ReadEntryList("getLinkedConnectionEntryList",
                       "SELECT " LK_CONNECTION_COLUMNS " FROM connection_table WHERE linked = 1;", out);
}

namespace {

// Reads the integer columns of the row `conn_id` that `sql` selects into
// `values` (column i into *values[i]) only when the row exists.
RowRead ReadRowInts(const char* sql, uint64_t conn_id, std::initializer_list<int*> values, DbFailure* failure) {
  cat::LockGuard hold(g_mutex);
  Statement stmt;
  if (PrepareLocked(sql, &stmt, failure) != 0) return RowRead::kPrepareFailed;
  if (const int rc = Binder(stmt.get()).Int(static_cast<int64_t>(conn_id)).rc(); rc != SQLITE_OK) {
    *failure = FailureOf(g_db, rc);
    return RowRead::kPrepareFailed;
  }
  const int step = sqlite3_step(stmt.get());
  if (step == SQLITE_DONE) return RowRead::kMissing;
  if (step != SQLITE_ROW) {
    *failure = FailureOf(g_db, step);
    return RowRead::kStepFailed;
  }
  int column = 0;
  // `values` has to name as many integers as the SELECT has columns, in the same order. They are
  // written only here, so the other outcomes leave them untouched.
  for (int* value : values) *value = sqlite3_column_int(stmt.get(), column++);
  return RowRead::kFound;
}

// Turns the outcome into 0 or -1 and does the logging, which has to wait until ReadRowInts has
// released the mutex. A missing row is only a warning here; getPackageVersion reports it as an
// error and so has a switch of its own.
int LogStatusRead(const char* name, RowRead read, uint64_t conn_id, const DbFailure& failure) {
  switch (read) {
    case RowRead::kFound:
      return 0;
    case RowRead::kMissing:
      LK_LOG(Logger::L_WARNING, kLog, "%s: no connection %llu\n", name, static_cast<unsigned long long>(conn_id));
      return -1;
    case RowRead::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "%s: sqlite3_prepare_v2: %s (%d)\n", name, failure.message.c_str(), failure.code);
      return -1;
    case RowRead::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", failure.message.c_str(), failure.code);
  return -1;
}

}  // namespace

int SystemDB::getConnectionStatus(uint64_t conn_id, int* status, int* error) {
  DbFailure failure;
  // The values go into locals first, so that both outputs change together or not at all.
  int read_status = 0;
  int read_error = 0;
  const RowRead read = ReadRowInts("SELECT status, error FROM connection_table WHERE id = ?;", conn_id,
                                   {&read_status, &read_error}, &failure);
  if (read == RowRead::kFound) {
    *status = read_status;
    *error = read_error;
  }
  return LogStatusRead("getConnectionStatus", read, conn_id, failure);
}

int SystemDB::getConnectionErr(uint64_t conn_id, int* error) {
  DbFailure failure;
  int read_error = 0;
  const RowRead read =
      ReadRowInts("SELECT error FROM connection_table WHERE id = ?;", conn_id, {&read_error}, &failure);
  if (read == RowRead::kFound) *error = read_error;
  return LogStatusRead("getConnectionErr", read, conn_id, failure);
}

int SystemDB::getPackageVersion(uint64_t conn_id, VersionInfo* out) {
  DbFailure failure;
  // Filled by ReadRowInts through pointers to its members. The caller's version is replaced as a
  // whole, and only when the row was found.
  VersionInfo read_version;
  const RowRead read =
      ReadRowInts("SELECT package_version, major, minor FROM connection_table WHERE id = ?;", conn_id,
                  {&read_version.build_number, &read_version.major, &read_version.minor}, &failure);
  switch (read) {
    case RowRead::kFound:
      *out = read_version;
      LK_LOG(Logger::L_DEBUG, kLog, "package build number: [%ld]\n", static_cast<long>(read_version.build_number));
      LK_LOG(Logger::L_DEBUG, kLog, "package major: [%d]\n", read_version.major);
      LK_LOG(Logger::L_DEBUG, kLog, "package minor: [%d]\n", read_version.minor);
      return 0;
    case RowRead::kMissing:
      LK_LOG(Logger::L_ERR, kLog, "cannnot get package_version for conn_id [%llu].\n",
             static_cast<unsigned long long>(conn_id));
      return -1;
    case RowRead::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "getPackageVersion: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(),
             failure.code);
      return -1;
    case RowRead::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
  return -1;
}

int SystemDB::getPackageVersionList(QList<int32_t>* out) {
  DbFailure failure;
  bool prepared = false;
  int rc = -1;
  // The rows arrive lowest first and each one is put at the front, so 5, 9, 12 becomes 12, 9, 5.
  // There is one number for each connection, so equal versions appear more than once.
  QList<int32_t> highest_first;
  {
    cat::LockGuard hold(g_mutex);
    Statement stmt;
    if (PrepareLocked("SELECT package_version FROM connection_table ORDER BY package_version ASC;", &stmt,
                      &failure) == 0) {
      prepared = true;
      for (;;) {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_DONE) {
          rc = 0;
          break;
        }
        if (step != SQLITE_ROW) {
          failure = FailureOf(g_db, step);
          break;
        }
        highest_first.prepend(sqlite3_column_int(stmt.get(), 0));
      }
    }
  }
  if (rc != 0) {
    if (!prepared) {
      LK_LOG(Logger::L_ERR, kLog, "getPackageVersionList: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(),
             failure.code);
    } else {
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
    }
    return -1;
  }
  for (int32_t version : highest_first) LK_LOG(Logger::L_DEBUG, kLog, "version add %ld\n", static_cast<long>(version));
  // Swapped in only on success. On failure the caller's list keeps what it had, unlike the entry
  // and session lists, which are cleared before the query.
  out->swap(highest_first);
  return 0;
}

// ---- session_table ----

namespace {

// The 22 columns every whole-row reader selects, in readSessionInfoRow's
// order.
#define LK_SESSION_COLUMNS                                                                                 \
  "id, conn_id, share_name, ctime, view_id, status, error, share_version, sync_folder, perm_mode, "      \
  "is_read_only, is_daemon_enable, node_id, sync_direction, ignore_local_remove, conflict_policy, "     \
  "rename_conflict, remote_path, is_encryption, is_mounted, attribute_check_strength, sync_temp_file"

// The connection columns of LK_CONNECTION_COLUMNS, of the join's "c".
#define LK_JOINED_CONNECTION_COLUMNS                                                                      \
  "c.id, c.conn_mode, c.server_name, c.server_ip, c.server_port, c.fernconn_mode, c.username, c.bh_id, " \
  "c.session, c.protocol_version, c.computer_name, c.use_ssl, c.use_proxy, c.use_system_proxy, "        \
  "c.proxy_ip, c.proxy_port, c.proxy_username, c.proxy_password, c.proxy_domain, c.proxy_host, "         \
  "c.use_tunnel, c.tunnel_ip, c.tunnel_port, c.linked, c.status, c.error, c.package_version, c.major, "  \
  "c.minor, c.ssl_allow_untrust, c.user_uid, c.user_gid, c.user_is_admin, c.ssl_signature"

// The stored forms. The folder separator is "/": with any other character
// a stored folder would be no prefix of the stored form of a folder below
// it, and every conflict test and path lookup would miss.
constexpr char kFolderSeparator = '/';

// The separator is added without a look at the end of the text, so the folder has to come without
// one: /home/a is stored as /home/a/. That ending makes prefix tests stop at whole names: /home/a/
// is not a prefix of /home/ab/, while /home/a would be.
std::string StoredSyncFolder(const ustring& folder) { return folder.str() + kFolderSeparator; }

std::string StoredRemotePath(const ustring& path) {
  std::string stored = path.str();
  // The root is its own stored form: / stays /, /docs becomes /docs/, and an empty path becomes /
  // as well.
  if (stored != "/") stored += '/';
  return stored;
}

// Removes the whole run of `c` at the end, so a text made of nothing else ends up empty. A caller
// that wants to keep a lone / has to test for it first.
std::string WithoutTrailing(std::string text, char c) {
  while (!text.empty() && text.back() == c) text.pop_back();
  return text;
}

// Undoes the one separator that StoredSyncFolder adds. It drops the last character whatever it is,
// so it fits stored folders only; the / of a reset session becomes empty.
std::string WithoutLastCharacter(std::string text) {
  if (!text.empty()) text.pop_back();
  return text;
}

// A LIKE pattern that matches `text` literally under ESCAPE '\'.
std::string LikeLiteral(const std::string& text) {
  // For example /a_b%/ becomes /a\_b\%/, which matches that name only and not /axb1/.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The backslash is escaped too. Otherwise one that is part of a name would be taken as the
    // escape for the character after it.
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  return out;
}

// Fills `out` from a stepped row of the 22-column select; the caller holds
// g_mutex.
void readSessionInfoRow(sqlite3_stmt* stmt, SessionInfo* out) {
  // The positions follow LK_SESSION_COLUMNS and have to change together with it. Positions 3, 5
  // and 6, ctime, status and error, are selected but not copied; status and error are read with
  // getSessionStatus and getSessionErr.
  out->id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
  out->conn_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 1));
  out->share_name = ustring(ColumnText(stmt, 2));
  out->view_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 4));
  out->share_version = sqlite3_column_int(stmt, 7);
  // The stored form ends in a separator and callers get the folder without it. The / that
  // resetSession writes comes out as an empty folder.
  out->sync_folder = ustring(WithoutTrailing(ColumnText(stmt, 8), kFolderSeparator));
  out->perm_mode = sqlite3_column_int(stmt, 9);
  out->is_read_only = sqlite3_column_int64(stmt, 10) != 0;
  out->is_daemon_enable = sqlite3_column_int64(stmt, 11) != 0;
  out->node_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 12));
  out->sync_direction = sqlite3_column_int(stmt, 13);
  out->ignore_local_remove = sqlite3_column_int64(stmt, 14) != 0;
  out->conflict_policy = ustring(ColumnText(stmt, 15));
  out->rename_conflict = sqlite3_column_int64(stmt, 16) != 0;
  std::string remote = ColumnText(stmt, 17);
  // Stripping the root would leave an empty path, so / is kept as it is: /docs/ becomes /docs and
  // / stays /.
  if (remote != "/") remote = WithoutTrailing(remote, '/');
  out->remote_path = ustring(remote);
  // This flag, is_mounted and sync_temp_file are true for exactly 1, while the flags above are
  // true for any number but 0. The writers here store 0 or 1, for which both tests agree.
  out->is_encryption = sqlite3_column_int64(stmt, 18) == 1;
  out->is_mounted = sqlite3_column_int64(stmt, 19) == 1;
  out->attribute_check_strength = sqlite3_column_int(stmt, 20);
  out->sync_temp_file = sqlite3_column_int64(stmt, 21) == 1;
}

// kNoRow means that the query ran and found nothing; each caller decides whether that is an error.
// Code that reads all the rows ends in kRow even when there were none.
enum class Query { kRow, kNoRow, kPrepareFailed, kStepFailed };

// Prepares `sql`, binds, steps once and, on a row, calls `read(stmt)`; all
// under the mutex.
template <typename Bind, typename Read>
Query QueryFirstRow(const char* sql, Bind bind, Read read, DbFailure* failure) {
  cat::LockGuard hold(g_mutex);
  Statement stmt;
  if (PrepareLocked(sql, &stmt, failure) != 0) return Query::kPrepareFailed;
  Binder binder(stmt.get());
  bind(binder);
  if (binder.rc() != SQLITE_OK) {
    *failure = FailureOf(g_db, binder.rc());
    return Query::kPrepareFailed;
  }
  const int step = sqlite3_step(stmt.get());
  if (step == SQLITE_DONE) return Query::kNoRow;
  if (step != SQLITE_ROW) {
    *failure = FailureOf(g_db, step);
    return Query::kStepFailed;
  }
  // `read` runs with the mutex held and the statement on its row. It should only copy columns out:
  // text buffers end with the statement, and logging has to wait until the mutex is free.
  read(stmt.get());
  return Query::kRow;
}

// Logs a failed query: the prepare as "<name>: sqlite3_prepare_v2: %s (%d)"
// (no name when `name` is empty), the step as "sqlite3_step: [%d] %s".
// 0 for a row, -1 otherwise (a missing row is logged by the caller).
int LogQuery(const char* name, Query q, const DbFailure& failure) {
  switch (q) {
    case Query::kRow:
      return 0;
    case Query::kNoRow:
      return -1;
    case Query::kPrepareFailed:
      // An empty name, not a null one, asks for the line without a prefix: the first character is
      // read in any case.
      if (name[0] != '\0') {
        LK_LOG(Logger::L_ERR, kLog, "%s: sqlite3_prepare_v2: %s (%d)\n", name, failure.message.c_str(), failure.code);
      } else {
        LK_LOG(Logger::L_ERR, kLog, "sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(), failure.code);
      }
      return -1;
    case Query::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
  return -1;
}

// A change logged as "sqlite3_exec failed: ret = %d [%s]".
template <typename Bind>
int ChangeRowPlain(const char* sql, Bind bind) {
  DbFailure failure;
  int rc;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked(sql, bind, &failure);
  }
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "sqlite3_exec failed: ret = %d [%s]\n", failure.code, failure.message.c_str());
  return rc;
}

}  // namespace

int SystemDB::addNewSessionInfo(SessionInfo& s) {
  // Both paths are brought into stored form before they are written. updateSessionInfo, the folder
  // lookup and the conflict tests build their keys with the same helpers, so a row written in
  // another form would not be found by them.
  const std::string folder = StoredSyncFolder(s.sync_folder);
  const std::string remote = StoredRemotePath(s.remote_path);
  DbFailure failure;
  int rc;
  int64_t new_id = 0;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecChangeLocked(
        "INSERT OR REPLACE INTO session_table (conn_id, share_name, remote_path, view_id, node_id, sync_folder, "
        "perm_mode, share_version, is_read_only, is_daemon_enable, sync_direction, ignore_local_remove, "
        "conflict_policy, rename_conflict, is_encryption, is_mounted, attribute_check_strength, sync_temp_file) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
        [&](Binder& b) {
          // status, error and ctime are not listed in the INSERT, so a new session starts with
          // status 0, error 0 and the current time. The binds follow the column list in order,
          // folder and remote in their stored forms.
          b.Int(static_cast<int64_t>(s.conn_id))
              .Text(s.share_name.str())
              .Text(remote)
              .Int(static_cast<int64_t>(s.view_id))
              .Int(static_cast<int64_t>(s.node_id))
              .Text(folder)
              .Int(s.perm_mode)
              .Int(s.share_version)
              .Int(s.is_read_only ? 1 : 0)
              .Int(s.is_daemon_enable ? 1 : 0)
              .Int(s.sync_direction)
              .Int(s.ignore_local_remove ? 1 : 0)
              .Text(s.conflict_policy.str())
              .Int(s.rename_conflict ? 1 : 0)
              .Int(s.is_encryption ? 1 : 0)
              .Int(s.is_mounted ? 1 : 0)
              .Int(s.attribute_check_strength)
              .Int(s.sync_temp_file ? 1 : 0);
        },
        &failure);
    if (rc == 0) new_id = sqlite3_last_insert_rowid(g_db);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "addNewSessionInfo fail ret = %d %s\n", failure.code, failure.message.c_str());
    return -1;
  }
  s.id = static_cast<uint64_t>(new_id);
  return 0;
}

// view_id, conn_id and the stored remote path together choose the row; s.id is filled in on
// success and not read. node_id, status, error and ctime are not among the updated columns.
int SystemDB::updateSessionInfo(SessionInfo& s) {
  const std::string folder = StoredSyncFolder(s.sync_folder);
  const std::string remote = StoredRemotePath(s.remote_path);
  DbFailure failure;
  enum class Outcome { kUpdated, kChangeFailed, kPrepareFailed, kStepFailed, kNoRow } outcome;
  uint64_t id = 0;
  {
    cat::LockGuard hold(g_mutex);
    // The row is looked up first, so that "no such row" changes nothing.
    if (g_db == nullptr) {
      // PrepareLocked would notice the closed database too, but as a failed prepare. Testing first
      // makes the log line speak of a failed change.
      failure = DbFailure{SQLITE_MISUSE, "database is not open"};
      outcome = Outcome::kChangeFailed;
    } else {
      Statement stmt;
      if (PrepareLocked("SELECT id FROM session_table WHERE view_id = ? AND conn_id = ? AND remote_path = ?;", &stmt,
                        &failure) != 0) {
        outcome = Outcome::kPrepareFailed;
      } else if (const int bind = Binder(stmt.get())
                                      .Int(static_cast<int64_t>(s.view_id))
                                      .Int(static_cast<int64_t>(s.conn_id))
                                      .Text(remote)
                                      .rc();
                 bind != SQLITE_OK) {
        failure = FailureOf(g_db, bind);
        outcome = Outcome::kPrepareFailed;
      } else {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_ROW) {
          id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
          // Provisional: it only tells that the row exists. If the UPDATE below fails, the outcome
          // becomes kChangeFailed.
          outcome = Outcome::kUpdated;
        } else if (step == SQLITE_DONE) {
          outcome = Outcome::kNoRow;
        } else {
          failure = FailureOf(g_db, step);
          outcome = Outcome::kStepFailed;
        }
      }
      // The lookup stopped on its row and has not run to its end, so its read is still open. It is
      // ended here, before the write begins.
      stmt.reset();
      if (outcome == Outcome::kUpdated) {
        const int rc = ExecChangeLocked(
            "UPDATE session_table SET share_name = ?, sync_folder = ?, perm_mode = ?, share_version = ?, "
            "is_read_only = ?, is_daemon_enable = ?, sync_direction = ?, ignore_local_remove = ?, "
            "conflict_policy = ?, rename_conflict = ?, is_encryption = ?, is_mounted = ?, "
            "attribute_check_strength = ?, sync_temp_file = ? WHERE view_id = ? AND conn_id = ? AND remote_path = ?;",
            [&](Binder& b) {
              // The last three binds repeat the key of the lookup, with the remote path again in
              // stored form, so the UPDATE reaches the row that was just found.
              b.Text(s.share_name.str())
                  .Text(folder)
                  .Int(s.perm_mode)
                  .Int(s.share_version)
                  .Int(s.is_read_only ? 1 : 0)
                  .Int(s.is_daemon_enable ? 1 : 0)
                  .Int(s.sync_direction)
                  .Int(s.ignore_local_remove ? 1 : 0)
                  .Text(s.conflict_policy.str())
                  .Int(s.rename_conflict ? 1 : 0)
                  .Int(s.is_encryption ? 1 : 0)
                  .Int(s.is_mounted ? 1 : 0)
                  .Int(s.attribute_check_strength)
                  .Int(s.sync_temp_file ? 1 : 0)
                  .Int(static_cast<int64_t>(s.view_id))
                  .Int(static_cast<int64_t>(s.conn_id))
                  .Text(remote);
            },
            &failure);
        if (rc != 0) outcome = Outcome::kChangeFailed;
      }
    }
  }
  switch (outcome) {
    case Outcome::kUpdated:
      s.id = id;
      LK_LOG(Logger::L_DEBUG, kLog, "update row id %llu\n", static_cast<unsigned long long>(id));
      return 0;
    case Outcome::kChangeFailed:
      LK_LOG(Logger::L_ERR, kLog, "updateSessionInfo fail ret = %d %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "updateSessionInfo: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(),
             failure.code);
      return -1;
    case Outcome::kStepFailed:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kNoRow:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "cannnot get id for last update session\n");
  return -1;
}

int SystemDB::setSessionStatus(uint64_t id, int status) {
  return ChangeRow("setSessionStatus", "UPDATE session_table SET status = ? WHERE id = ?;",
                   [&](Binder& b) { b.Int(status).Int(static_cast<int64_t>(id)); });
}

int SystemDB::setSessionErr(uint64_t id, int error) {
  return ChangeRow("setSessionErr", "UPDATE session_table SET error = ? WHERE id = ?;",
                   [&](Binder& b) { b.Int(error).Int(static_cast<int64_t>(id)); });
}

// Keeps the row but detaches it from its folder. The value '/' is not the stored form of a usual
// folder: the path lookup and isSyncFolderConflict leave it out, and readers hand it over as an
// empty folder.
int SystemDB::resetSession(uint64_t id) {
  LK_LOG(Logger::L_DEBUG, kLog, "resetSession. id:[%llu]\n", static_cast<unsigned long long>(id));
  return ChangeRow("resetSession",
                   "UPDATE session_table SET status = 0, error = 0, is_daemon_enable = 0, sync_folder = '/', "
                   "perm_mode = 2 WHERE id = ?;",
                   [&](Binder& b) { b.Int(static_cast<int64_t>(id)); });
}

int SystemDB::deleteSession(uint64_t id) {
  LK_LOG(Logger::L_DEBUG, kLog, "deleteSession. id:[%llu]\n", static_cast<unsigned long long>(id));
  return ChangeRow("deleteSession", "DELETE FROM session_table WHERE id = ?;",
                   [&](Binder& b) { b.Int(static_cast<int64_t>(id)); });
}

// Deletes the rows of all sessions. It does not just clear is_daemon_enable, as disableSession
// does for one session, so their settings are gone afterwards.
int SystemDB::disableAllSession() {
  LK_LOG(Logger::L_DEBUG, kLog, "disableAllSession \n");
  return ChangeRow("disableAllSession", "DELETE FROM session_table;", [](Binder&) {});
}

// There is no return value: ChangeRowPlain logs a failure and the caller does not learn of it.
void SystemDB::resetAllSessionReadOnly() {
  (void)ChangeRowPlain("UPDATE session_table SET is_read_only = 0;", [](Binder&) {});
}

int SystemDB::setSessionReadOnly(uint64_t id) {
  return ChangeRowPlain("UPDATE session_table SET is_read_only = 1 WHERE id = ?;",
                        [&](Binder& b) { b.Int(static_cast<int64_t>(id)); });
}

int SystemDB::clearSessionReadOnly(uint64_t id) {
  return ChangeRowPlain("UPDATE session_table SET is_read_only = 0 WHERE id = ?;",
                        [&](Binder& b) { b.Int(static_cast<int64_t>(id)); });
}

// `error` comes before `status` here, while getSessionStatus hands them out the other way round.
// Both are int, so swapped arguments compile without complaint.
int SystemDB::disableSession(uint64_t id, int error, int status) {
  return ChangeRowPlain("UPDATE session_table SET is_daemon_enable = 0, error = ?, status = ? WHERE id = ?;",
                        [&](Binder& b) { b.Int(error).Int(status).Int(static_cast<int64_t>(id)); });
}

int SystemDB::setSessionPermMode(uint64_t id, int perm_mode) {
  return ChangeRowPlain("UPDATE session_table SET perm_mode = ? WHERE id = ?;",
                        [&](Binder& b) { b.Int(perm_mode).Int(static_cast<int64_t>(id)); });
}

int SystemDB::setSessionSyncDirection(uint64_t id, int sync_direction) {
  return ChangeRowPlain("UPDATE session_table SET sync_direction = ? WHERE id = ?;",
                        [&](Binder& b) { b.Int(sync_direction).Int(static_cast<int64_t>(id)); });
}

int SystemDB::setSessionAttributeCheckStrength(uint64_t id, int strength) {
  return ChangeRowPlain("UPDATE session_table SET attribute_check_strength = ? WHERE id = ?;",
                        [&](Binder& b) { b.Int(strength).Int(static_cast<int64_t>(id)); });
}

int SystemDB::setSessionEncryptionAndMount(uint64_t id, bool is_encryption, bool is_mounted) {
  return ChangeRowPlain("UPDATE session_table SET is_encryption = ?, is_mounted = ? WHERE id = ?;", [&](Binder& b) {
    b.Int(is_encryption ? 1 : 0).Int(is_mounted ? 1 : 0).Int(static_cast<int64_t>(id));
  });
}

int SystemDB::setSessionSyncTempFile(uint64_t id, bool sync_temp_file) {
  return ChangeRowPlain("UPDATE session_table SET sync_temp_file = ? WHERE id = ?;",
                        [&](Binder& b) { b.Int(sync_temp_file ? 1 : 0).Int(static_cast<int64_t>(id)); });
}

// 0 is returned both for a row that was found and for an id that does not exist; in the second
// case *out is left as it was and nothing is logged. A caller that must tell them apart can look
// at whether *out changed. -1 is for a failed query.
int SystemDB::getSessionInfoBySessionID(uint64_t id, SessionInfo* out) {
  DbFailure failure;
  SessionInfo read;
  const Query q = QueryFirstRow("SELECT " LK_SESSION_COLUMNS " FROM session_table WHERE id = ?;",
                                [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
                                [&](sqlite3_stmt* stmt) { readSessionInfoRow(stmt, &read); }, &failure);
  if (q == Query::kRow) *out = read;
  if (q == Query::kNoRow) return 0;
  return LogQuery("getSessionInfoBySessionID", q, failure);
}

// Returns 1 when a session has this folder, 0 when none has and -1 on failure; *out is written
// only for 1. The folder must match as a whole, so /home/a finds the row stored as /home/a/, but a
// path below it does not. For those there is getConnectionEntryAndViewIdByPath.
signed char SystemDB::getSessionInfoBySyncFolder(const ustring& folder, SessionInfo* out) {
  DbFailure failure;
  SessionInfo read;
  const std::string stored = StoredSyncFolder(folder);
  const Query q = QueryFirstRow("SELECT " LK_SESSION_COLUMNS " FROM session_table WHERE sync_folder = ?;",
                                [&](Binder& b) { b.Text(stored); },
                                [&](sqlite3_stmt* stmt) { readSessionInfoRow(stmt, &read); }, &failure);
  if (q == Query::kRow) {
    *out = read;
    return 1;
  }
  if (q == Query::kNoRow) return 0;
  (void)LogQuery("", q, failure);
  return -1;
}

namespace {

// The list is cleared first and filled as the rows are stepped, so after a failed step it holds
// the rows before the failure. No matching rows means an empty list and 0.
template <typename Bind>
int ReadSessionList(const char* name, const char* sql, Bind bind, QList<SessionInfo>* out) {
  LK_LOG(Logger::L_DEBUG, kLog, "%s\n", name);
  out->clear();
  DbFailure failure;
  // Starts as kRow, so the loop runs only if the prepare and the binds went well. Reaching the end
  // of the rows leaves it at kRow, which LogQuery turns into 0.
  Query q = Query::kRow;
  {
    cat::LockGuard hold(g_mutex);
    Statement stmt;
    if (PrepareLocked(sql, &stmt, &failure) != 0) {
      q = Query::kPrepareFailed;
    } else {
      Binder binder(stmt.get());
      bind(binder);
      if (binder.rc() != SQLITE_OK) {
        failure = FailureOf(g_db, binder.rc());
        q = Query::kPrepareFailed;
      }
      while (q == Query::kRow) {
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_DONE) break;
        if (step != SQLITE_ROW) {
          failure = FailureOf(g_db, step);
          q = Query::kStepFailed;
          break;
        }
        SessionInfo s;
        readSessionInfoRow(stmt.get(), &s);
        out->append(s);
      }
    }
  }
  return LogQuery(name, q, failure);
}

}  // namespace

int SystemDB::getSessionListByConnectionID(QList<SessionInfo>* out, uint64_t conn_id) {
  return ReadSessionList("getSessionListByConnectionID",
                         "SELECT " LK_SESSION_COLUMNS " FROM session_table WHERE conn_id = ?;",
                         [&](Binder& b) { b.Int(static_cast<int64_t>(conn_id)); }, out);
}

// There is no filter: every row of session_table is returned, disabled and reset sessions among
// them.
int SystemDB::getUsedSession(QList<SessionInfo>* out) {
  return ReadSessionList("getUsedSession", "SELECT " LK_SESSION_COLUMNS " FROM session_table;", [](Binder&) {}, out);
}

int SystemDB::getEnabledSession(QList<SessionInfo>* out, uint64_t conn_id) {
  // 0 stands for all connections. It does not clash with a real one, as SQLite hands out
  // AUTOINCREMENT ids from 1 up.
  if (conn_id == 0) {
    return ReadSessionList("getEnabledSession",
                           "SELECT " LK_SESSION_COLUMNS " FROM session_table WHERE is_daemon_enable = 1;",
                           [](Binder&) {}, out);
  }
  return ReadSessionList("getEnabledSession",
                         "SELECT " LK_SESSION_COLUMNS " FROM session_table WHERE is_daemon_enable = 1 AND conn_id = ?;",
                         [&](Binder& b) { b.Int(static_cast<int64_t>(conn_id)); }, out);
}

// 0 is the answer for an empty table and for a failed query alike; only the log tells them apart.
uint64_t SystemDB::getMaxSessionId() {
  DbFailure failure;
  uint64_t max_id = 0;
  bool is_null = true;
  const Query q = QueryFirstRow(
      "SELECT MAX(id) FROM session_table;", [](Binder&) {},
      [&](sqlite3_stmt* stmt) {
        // MAX over an empty table still yields one row, whose value is NULL and would be read as
        // the number 0. So kRow alone does not show that there is a session, and the type is asked
        // before the value is converted.
        is_null = sqlite3_column_type(stmt, 0) == SQLITE_NULL;
        max_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
      },
      &failure);
  if (q == Query::kRow && !is_null) {
    LK_LOG(Logger::L_DEBUG, kLog, "getMaxSessionId: get max id = [%llu]\n", static_cast<unsigned long long>(max_id));
    return max_id;
  }
  if (q == Query::kRow || q == Query::kNoRow) {
    LK_LOG(Logger::L_INFO, kLog, "getMaxSessionId: Cannnot get max session id, empty table maybe ?\n");
    return 0;
  }
  (void)LogQuery("getMaxSessionId", q, failure);
  return 0;
}

int SystemDB::getSyncFolder(const ustring& share_name, ustring* out) {
  LK_LOG(Logger::L_DEBUG, kLog, "getSyncFolder\n");
  DbFailure failure;
  std::string folder;
  const std::string name = share_name.str();
  // share_name is declared NOCASE, so ASCII upper and lower case compare equal. When several
  // sessions have the name, the query sets no order and the first row reached is used.
  const Query q = QueryFirstRow("SELECT sync_folder FROM session_table WHERE share_name = ?;",
                                [&](Binder& b) { b.Text(name); },
                                [&](sqlite3_stmt* stmt) { folder = ColumnText(stmt, 0); }, &failure);
  if (q == Query::kRow) {
    *out = ustring(WithoutLastCharacter(folder));
    return 0;
  }
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_ERR, kLog, "cannnot get home share sync folder QQ\n");
    return -1;
  }
  return LogQuery("getSyncFolder", q, failure);
}

// An id that does not exist also returns 0, with both outputs left alone and nothing logged.
// Callers should give the outputs a known value first if they need to notice that.
int SystemDB::getFolderInfoByRowID(uint64_t id, ustring* share_name, ustring* folder) {
  LK_LOG(Logger::L_DEBUG, kLog, "getSystemInfo\n");
  DbFailure failure;
  bool has_name = false, has_folder = false;
  std::string name, stored;
  const Query q = QueryFirstRow(
      "SELECT share_name, sync_folder FROM session_table WHERE id = ?;",
      [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
      [&](sqlite3_stmt* stmt) {
        // ColumnText turns NULL into an empty string, so a NULL has to be remembered separately to
        // leave the caller's value in place. The type is asked first, because reading the text may
        // convert the value and the reported type is then undefined.
        has_name = sqlite3_column_type(stmt, 0) != SQLITE_NULL;
        has_folder = sqlite3_column_type(stmt, 1) != SQLITE_NULL;
        name = ColumnText(stmt, 0);
        stored = ColumnText(stmt, 1);
      },
      &failure);
  if (q == Query::kNoRow) return 0;
  if (q == Query::kRow) {
    if (has_name) *share_name = ustring(name);
    if (has_folder) *folder = ustring(WithoutLastCharacter(stored));
    return 0;
  }
  return LogQuery("getFolderInfoByRowID", q, failure);
}

int SystemDB::getSessionStatus(uint64_t id, int* status, int* error) {
  DbFailure failure;
  // The locals are filled while the mutex is held and handed over only when the row was found, so
  // a missing session leaves both outputs unchanged.
  int s = 0, e = 0;
  const Query q = QueryFirstRow("SELECT status, error FROM session_table WHERE id = ?;",
                                [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
                                [&](sqlite3_stmt* stmt) {
                                  s = sqlite3_column_int(stmt, 0);
                                  e = sqlite3_column_int(stmt, 1);
                                },
                                &failure);
  switch (q) {
    case Query::kRow:
      *status = s;
      *error = e;
      return 0;
    case Query::kNoRow:
      LK_LOG(Logger::L_WARNING, kLog, "cannnot get status for session %llu\n", static_cast<unsigned long long>(id));
      return -1;
    case Query::kPrepareFailed:
      // The empty name gives the log line without a prefix.
      return LogQuery("", q, failure);
    case Query::kStepFailed:
      break;
  }
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", failure.message.c_str(), failure.code);
  return -1;
}

int SystemDB::getSessionErr(uint64_t id, int* error) {
  DbFailure failure;
  int e = 0;
  const Query q = QueryFirstRow("SELECT error FROM session_table WHERE id = ?;",
                                [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
                                [&](sqlite3_stmt* stmt) { e = sqlite3_column_int(stmt, 0); }, &failure);
  if (q == Query::kRow) *error = e;
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_WARNING, kLog, "cannnot get error code for session %llu\n", static_cast<unsigned long long>(id));
    return -1;
  }
  return LogQuery("getSessionErr", q, failure);
}

int SystemDB::getPermSyncModeBySession(uint64_t id, int* perm_mode) {
  DbFailure failure;
  int m = 0;
  const Query q = QueryFirstRow("SELECT perm_mode FROM session_table WHERE id = ?;",
                                [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
                                [&](sqlite3_stmt* stmt) { m = sqlite3_column_int(stmt, 0); }, &failure);
  if (q == Query::kRow) *perm_mode = m;
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_ERR, kLog, "cannnot get perm mode for session %llu\n", static_cast<unsigned long long>(id));
    return -1;
  }
  return LogQuery("getPermSyncModeBySession", q, failure);
}

int SystemDB::getSessionStatusAndErr(uint64_t id, int* status, int* error, int* conn_status, int* conn_error) {
  LK_LOG(Logger::L_DEBUG, kLog, "getSessionStatusAndErr\n");
  DbFailure failure;
  int v[4] = {0, 0, 0, 0};
  // The inner join needs both rows: a session whose conn_id has no row in connection_table is
  // treated like a missing session and returns -1.
  const Query q = QueryFirstRow(
      "SELECT s.status, s.error, c.status, c.error FROM session_table s JOIN connection_table c "
      "ON s.conn_id = c.id WHERE s.id = ?;",
      [&](Binder& b) { b.Int(static_cast<int64_t>(id)); },
      [&](sqlite3_stmt* stmt) {
        // The four numbers come in the order of the SELECT: session status, session error,
        // connection status, connection error.
        for (int i = 0; i < 4; ++i) v[i] = sqlite3_column_int(stmt, i);
      },
      &failure);
  if (q == Query::kRow) {
    *status = v[0];
    *error = v[1];
    *conn_status = v[2];
    *conn_error = v[3];
  }
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_DEBUG, kLog, "cannnot get getSessionStatusAndErr %llu\n", static_cast<unsigned long long>(id));
    return -1;
  }
  return LogQuery("getSessionStatusAndErr", q, failure);
}

// Finds the enabled session whose folder contains `path` and splits the path there. With the
// stored folder /home/u/Docs/, the path /home/u/Docs/a/b.txt gives the relative path a/b.txt.
// /home/u/Docs itself, without a separator at its end, does not match, as the stored form is one
// character longer. *remote_path comes back in stored form, with its trailing slash.
int SystemDB::getConnectionEntryAndViewIdByPath(const ustring& path, ConnectionEntry* entry, uint64_t* view_id,
                                                 ustring* remote_path, ustring* relative_path) {
  const std::string local = path.str();
  // An exact prefix: LIKE would take "%" and "_" in a stored folder for
  // wildcards and fold ASCII case, and map a file to a task that does not
  // hold it. '' and '/' (a reset task's) are no folder's stored form and
  // would be a prefix of every path.
  static const char kSql[] =
      "SELECT " LK_JOINED_CONNECTION_COLUMNS ", s.view_id, s.sync_folder, s.remote_path "
      "FROM session_table s JOIN connection_table c ON s.conn_id = c.id "
      "WHERE s.is_daemon_enable = 1 AND s.sync_folder NOT IN ('', '/') "
      "AND substr(?1, 1, length(s.sync_folder)) = s.sync_folder;";
  LK_LOG(Logger::L_DEBUG, kLog, "Getting ConnectionEntry and view id by [%s].\n", local.c_str());
  LK_LOG(Logger::L_DEBUG, kLog, "Getting ConnectionEntry and view id. [%s]\n", kSql);
  DbFailure failure;
  ConnectionEntry read = *entry;
  StoredRowSecrets secrets;
  uint64_t view = 0;
  std::string folder, remote;
  const Query q = QueryFirstRow(
      kSql, [&](Binder& b) { b.Text(local); },
      [&](sqlite3_stmt* stmt) {
        readConnectionEntryRow(stmt, &read, &secrets);
        // The 34 connection columns take up positions 0 to 33, so the three session columns start
        // at 34. Growing the connection list shifts these numbers.
        view = static_cast<uint64_t>(sqlite3_column_int64(stmt, 34));
        folder = ColumnText(stmt, 35);
        remote = ColumnText(stmt, 36);
      },
      &failure);
  // SQLite's length() and substr() count characters, while std::string counts bytes. The prefix is
  // tested once more in bytes, because the relative path is cut with substr(folder.size()), which
  // throws when the position lies beyond the end.
  if (q == Query::kRow && folder.size() <= local.size() && local.compare(0, folder.size(), folder) == 0) {
    RevealSecrets(secrets, &read);
    // Not read by this lookup: they keep the caller's values.
    const ConnectionInfo& kept = entry->conn_info;
    // `kept` refers to the caller's own entry, so these six copies have to be made before *entry
    // is overwritten.
    read.conn_info.linked = kept.linked;
    read.conn_info.status = kept.status;
    read.conn_info.error = kept.error;
    read.conn_info.user_uid = kept.user_uid;
    read.conn_info.user_gid = kept.user_gid;
    read.conn_info.user_is_admin = kept.user_is_admin;
    *entry = read;
    *view_id = view;
    *remote_path = ustring(remote);
    *relative_path = ustring(local.substr(folder.size()));
    return 0;
  }
  // A row whose prefix did not hold in bytes is treated like no row at all. Neither is logged,
  // since a path outside the synced folders is an ordinary answer.
  if (q == Query::kRow || q == Query::kNoRow) return -1;
  LK_LOG(Logger::L_ERR, kLog, "getConnectionEntryAndViewIdByPath: [%s]\n", failure.message.c_str());
  return -1;
}

// Two remote paths conflict when they are equal or one lies above the other, within the same
// connection and view. /docs/ conflicts with /docs/a/ but not with /docs2/, because the stored
// forms end in a slash. ASCII case is ignored, so /Docs and /docs conflict too. *conflict is
// written only when the query ran.
int SystemDB::isRemotePathConflict(uint64_t conn_id, uint64_t view_id, const ustring& remote_path, bool* conflict) {
  const std::string stored = StoredRemotePath(remote_path);
  const std::string pattern = LikeLiteral(stored) + "%";
  DbFailure failure;
  // LIKE for its ASCII case folding, with every "%", "_" and "\" of both
  // paths escaped so that they match only themselves.
  const Query q = QueryFirstRow(
      "SELECT 1 FROM session_table WHERE conn_id = ? AND view_id = ? AND ("
      "?3 LIKE replace(replace(replace(remote_path, '\\', '\\\\'), '%', '\\%'), '_', '\\_') || '%' ESCAPE '\\' "
      "OR remote_path LIKE ?4 ESCAPE '\\');",
      [&](Binder& b) {
        // The order has to stay like this: the two plain ? are parameters 1 and 2, so the third
        // and fourth values reach ?3 and ?4. The stored path is matched against patterns made from
        // the rows, the pattern against the rows' paths.
        b.Int(static_cast<int64_t>(conn_id)).Int(static_cast<int64_t>(view_id)).Text(stored).Text(pattern);
      },
      [](sqlite3_stmt*) {}, &failure);
  // Both outcomes are answers: any row is a conflict, no row means none.
  if (q == Query::kRow || q == Query::kNoRow) {
    *conflict = q == Query::kRow;
    return 0;
  }
  return LogQuery("isRemotePathConflict", q, failure);
}

// Tests `folder` against the sessions of all connections, in both directions. With /home/a/ as the
// new folder, a row /home/a/b/ conflicts, since its first 8 characters are /home/a/; a row
// /home/ab/ does not, as its first 8 are /home/ab. Upper and lower case differ here, unlike in
// isRemotePathConflict. Sessions whose ids are in `excluded` are not compared, which lets a
// session be left out of its own test.
int SystemDB::isSyncFolderConflict(const ustring& folder, bool* conflict, const QList<uint64_t>& excluded) {
  const std::string stored = StoredSyncFolder(folder);
  // The exclusion clause holds decimal numbers only. A reset task's '/'
  // (and an empty value) would be a prefix of every folder: left out.
  const std::string sql =
      "SELECT 1 FROM session_table WHERE sync_folder NOT IN ('', '/') AND ("
      "substr(?1, 1, length(sync_folder)) = sync_folder OR substr(sync_folder, 1, length(?1)) = ?1) AND " +
      buildIdExclusionClause(excluded) + ";";
  DbFailure failure;
  // `sql` is put together at run time, so the string has to live until this call has returned; the
  // folder itself is bound and is not part of the text.
  const Query q = QueryFirstRow(sql.c_str(), [&](Binder& b) { b.Text(stored); }, [](sqlite3_stmt*) {}, &failure);
  if (q == Query::kRow || q == Query::kNoRow) {
    *conflict = q == Query::kRow;
    return 0;
  }
  return LogQuery("isSyncFolderConflict", q, failure);
}

// The closing 1 completes the last AND: the errors 3 and 5 give (error <> 3 AND error <> 5 AND 1).
// An empty list gives (1), which is true for every row, so the result can be joined to any
// condition.
std::string SystemDB::buildErrorExclusionClause(const QList<int>& errors) {
  std::string out = "(";
  for (int e : errors) out += "error <> " + std::to_string(e) + " AND ";
  return out + "1)";
}

// Works like buildErrorExclusionClause, on the id column: 4 and 7 give (id <> 4 AND id <> 7 AND
// 1), and an empty list gives (1).
std::string SystemDB::buildIdExclusionClause(const QList<uint64_t>& ids) {
  std::string out = "(";
  for (uint64_t id : ids) out += "id <> " + std::to_string(id) + " AND ";
  return out + "1)";
}

// ---- system_table ----

namespace {

using BindFn = std::function<void(Binder&)>;

// One statement of a transaction.
struct ChangeStep {
  // Only the pointer is kept, so the text has to outlive the step; the callers here pass literals
  // and constants.
  const char* sql;
  // A std::function rather than a template parameter, because the steps of one vector come with
  // different lambdas. What a lambda captures by reference must still exist when the transaction
  // runs.
  BindFn bind;
};

// Runs `steps` in one transaction; the caller holds g_mutex. On failure
// the transaction is rolled back explicitly (a failed statement or COMMIT
// leaves it open, and later writes would land in it) and nothing of it
// stays.
int ExecTransactionLocked(const std::vector<ChangeStep>& steps, DbFailure* failure) {
  if (g_db == nullptr) {
    *failure = DbFailure{SQLITE_MISUSE, "database is not open"};
    return -1;
  }
  // IMMEDIATE asks for the write lock at once. Waiting for another writer then happens here,
  // before the first change, and not between two steps.
  int rc = sqlite3_exec(g_db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *failure = FailureOf(g_db, rc);
    return -1;
  }
  int result = 0;
  for (const ChangeStep& step : steps) {
    // The first step that fails ends the run, and `failure` keeps its message; the rollback
    // further down does not overwrite it.
    if (ExecChangeLocked(step.sql, step.bind, failure) != 0) {
      result = -1;
      break;
    }
  }
  if (result == 0) {
    rc = sqlite3_exec(g_db, "COMMIT;", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      *failure = FailureOf(g_db, rc);
      result = -1;
    }
  }
  // SQLite rolls some errors back by itself, a full disk for instance, and a second ROLLBACK would
  // then have no transaction to end. Autocommit being off shows that one is still open.
  if (result != 0 && !sqlite3_get_autocommit(g_db)) (void)sqlite3_exec(g_db, "ROLLBACK;", nullptr, nullptr, nullptr);
  return result;
}

// The OR REPLACE of the statement overrides the ON CONFLICT IGNORE that the key column was
// declared with. With a plain INSERT, writing a key that exists would keep the old value and still
// report success.
constexpr const char* kSetKeySql = "INSERT OR REPLACE INTO system_table (key, value) VALUES (?, ?);";

// The value column was declared VARCHAR and so has text affinity: the number 1 is stored as '1'
// and turned back when it is read as an integer. `key` is captured as a pointer and has to be a
// literal or live as long.
ChangeStep SetIntKey(const char* key, int64_t value) {
  return ChangeStep{kSetKeySql, [key, value](Binder& b) { b.Text(key).Int(value); }};
}

// The closure owns the value, so the caller's string may be gone by the time the step runs.
ChangeStep SetTextKey(const char* key, std::string value) {
  return ChangeStep{kSetKeySql, [key, value = std::move(value)](Binder& b) { b.Text(key).Text(value); }};
}

// Runs `steps` as one transaction and logs a failure with `failure_format`
// (its "%d" SQLite's code, its "%s" the message).
int WriteSettings(const char* failure_format, const std::vector<ChangeStep>& steps) {
  DbFailure failure;
  int rc;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecTransactionLocked(steps, &failure);
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // The format is not a literal, so the compiler cannot check it. Each caller has to pass one that
  // takes an int and then a string, in this order.
  if (rc != 0) LK_LOG(Logger::L_ERR, kLog, failure_format, failure.code, failure.message.c_str());
#pragma GCC diagnostic pop
  return rc;
}

// Steps through every row of system_table, calling `row(key_is_null, key,
// stmt)` for each (the value is column 1); all under the mutex.
template <typename Row>
Query ReadAllSettings(Row row, DbFailure* failure) {
  cat::LockGuard hold(g_mutex);
  Statement stmt;
  // The columns come in the order of the creation script, key and then value. No row order is
  // asked for, so callers must not depend on one key being seen before another.
  if (PrepareLocked("SELECT * FROM system_table;", &stmt, failure) != 0) return Query::kPrepareFailed;
  for (;;) {
    const int step = sqlite3_step(stmt.get());
    // The end of the rows is reported as kRow, for an empty table too. Which keys were there is
    // something only the callback can tell.
    if (step == SQLITE_DONE) return Query::kRow;
    if (step != SQLITE_ROW) {
      *failure = FailureOf(g_db, step);
      return Query::kStepFailed;
    }
    // SQLite allows NULL in a primary key that is not an INTEGER one, and ColumnText would make it
    // an empty string. The flag keeps the two apart.
    row(sqlite3_column_type(stmt.get(), 0) == SQLITE_NULL, ColumnText(stmt.get(), 0), stmt.get());
  }
}

// The value of `key`, read by `read(stmt)` (column 0) when the row exists.
template <typename Read>
Query ReadSetting(const char* key, Read read, DbFailure* failure) {
  // A key that is not there gives kNoRow and `read` is not called, so the caller's local keeps the
  // default it was set up with.
  return QueryFirstRow("SELECT value FROM system_table WHERE key = ?;", [key](Binder& b) { b.Text(key); }, read,
                       failure);
}

// True for exactly 1. A NULL, or text that is not a number, converts to 0 and so counts as false.
bool IsOne(sqlite3_stmt* stmt, int column) { return sqlite3_column_int64(stmt, column) == 1; }

}  // namespace

int SystemDB::setComputername(const ustring& name, uint64_t conn_id) {
  LK_LOG(Logger::L_DEBUG, kLog, "set computer name %s\n", name.c_str_utf8());
  const std::string text = name.str();
  // The setting and the connection's column are written in one transaction, so they cannot come
  // apart. A conn_id without a row does not fail the call: the setting is stored and the UPDATE
  // changes nothing.
  return WriteSettings("setComputername fail ret = %d %s\n",
                       {SetTextKey("computer_name", text),
                        {"UPDATE connection_table SET computer_name = ? WHERE id = ?;",
                         [&](Binder& b) { b.Text(text).Int(static_cast<int64_t>(conn_id)); }}});
}

int SystemDB::setGeneralOptions(const GeneralOptions& o) {
  LK_LOG(Logger::L_DEBUG, kLog, "%d, %d, %d, %d, %d, %d, %d, %d, '%s'\n", o.enable_desktop_notification,
         o.enable_iconoverlay, o.enable_filtered_iconoverlay, o.enable_context_menu, o.enable_startup,
         o.use_black_white_icon, o.show_tutorial, o.sync_mode, o.open_folder.c_str_utf8());
  // getGeneralOptions looks for the same key names. A key changed or added on one side only would
  // be stored and never read, or the other way round.
  return WriteSettings("setGeneralOptions fail ret = %d %s\n",
                       {SetIntKey("enable_desktop_notification", o.enable_desktop_notification ? 1 : 0),
                        SetIntKey("enable_iconoverlay", o.enable_iconoverlay ? 1 : 0),
                        SetIntKey("enable_filtered_iconoverlay", o.enable_filtered_iconoverlay ? 1 : 0),
                        SetIntKey("enable_context_menu", o.enable_context_menu ? 1 : 0),
                        SetIntKey("enable_startup", o.enable_startup ? 1 : 0),
                        SetIntKey("use_black_white_icon", o.use_black_white_icon ? 1 : 0),
                        SetIntKey("show_tutorial", o.show_tutorial ? 1 : 0), SetIntKey("sync_mode", o.sync_mode),
                        SetTextKey("open_folder", o.open_folder.str())});
}

int SystemDB::getGeneralOptions(GeneralOptions* o) {
  LK_LOG(Logger::L_DEBUG, kLog, "getGeneralOptions\n");
  DbFailure failure;
  // Starts from the caller's values, so an option without a row keeps what *o came with. Callers
  // put their defaults there before the call.
  GeneralOptions read = *o;
  // Pairs each key with the flag it sets, so a further flag needs one line here and a matching
  // SetIntKey in setGeneralOptions. sync_mode and open_folder are no flags and are handled after
  // the loop.
  const struct {
    const char* key;
    bool GeneralOptions::*member;
  } kFlags[] = {
      {"enable_desktop_notification", &GeneralOptions::enable_desktop_notification},
      {"enable_iconoverlay", &GeneralOptions::enable_iconoverlay},
      {"enable_filtered_iconoverlay", &GeneralOptions::enable_filtered_iconoverlay},
      {"enable_context_menu", &GeneralOptions::enable_context_menu},
      {"enable_startup", &GeneralOptions::enable_startup},
      {"use_black_white_icon", &GeneralOptions::use_black_white_icon},
      {"show_tutorial", &GeneralOptions::show_tutorial},
  };
  const Query q = ReadAllSettings(
      [&](bool, const std::string& key, sqlite3_stmt* stmt) {
        for (const auto& flag : kFlags) {
          if (key == flag.key) read.*flag.member = IsOne(stmt, 1);
        }
        if (key == "sync_mode") read.sync_mode = sqlite3_column_int(stmt, 1);
        if (key == "open_folder") read.open_folder = ustring(ColumnText(stmt, 1));
      },
      &failure);
  *o = read;
  // *o has been replaced at this point whatever the result. After a failed step it holds the
  // values read so far over the caller's own.
  return LogQuery("getGeneralOptions", q, failure);
}

int SystemDB::setLanguageOptions(const ustring& code) {
  LK_LOG(Logger::L_DEBUG, kLog, "set setLanguageOptions\n");
  return WriteSettings("setLanguageOptions fail ret = %d %s\n", {SetTextKey("language", code.str())});
}

int SystemDB::setProxyInfo(const ProxyInfo& p) {
  LK_LOG(Logger::L_DEBUG, kLog, "set setUserProxyInfo\n");
  LK_LOG(Logger::L_DEBUG, kLog, "ip %s\n", p.proxy_ip.c_str());
  LK_LOG(Logger::L_DEBUG, kLog, "proxy_port %d\n", p.proxy_port);
  LK_LOG(Logger::L_DEBUG, kLog, "user_name %s\n", p.user_name.c_str());
  std::string stored_password;
  // Scrambled before anything is written, so a password that cannot be stored leaves all the proxy
  // settings as they were. The log lines above leave the password out.
  if (!SyncPassEnc(p.password, &stored_password)) {
    LK_LOG(Logger::L_ERR, kLog, "setProxyInfo: the proxy password cannot be stored\n");
    return -1;
  }
  // All eight keys go in one transaction, so a reader never finds the address of one proxy with
  // the user of another.
  return WriteSettings("setProxyInfo fail ret = %d %s\n",
                       {SetIntKey("user_use_proxy", p.use_proxy ? 1 : 0),
                        SetIntKey("user_use_sys_proxy", p.use_sys_proxy ? 1 : 0), SetTextKey("user_proxy_ip", p.proxy_ip),
                        SetIntKey("user_proxy_port", p.proxy_port), SetTextKey("user_proxy_domain", p.domain),
                        SetTextKey("user_proxy_host", p.host), SetTextKey("user_proxy_user", p.user_name),
                        SetTextKey("user_proxy_pass", stored_password)});
}

int SystemDB::getUserProxyInfo(ProxyInfo* proxy) {
  LK_LOG(Logger::L_DEBUG, kLog, "getUserProxyInfo\n");
  DbFailure failure;
  // Starts from the caller's values: a setting that has no row keeps them.
  ProxyInfo read = *proxy;
  std::string stored_password;
  bool has_password = false;
  // Counted rather than logged on the spot, because the callback runs while g_mutex is held.
  int null_keys = 0;
  const Query q = ReadAllSettings(
      [&](bool key_is_null, const std::string& key, sqlite3_stmt* stmt) {
        // A row with a NULL key puts everything read so far back to defaults, the password
        // included. Rows that come after it are still taken.
        if (key_is_null) {
          ++null_keys;
          read = ProxyInfo();
          has_password = false;
          return;
        }
        if (key == "user_use_proxy") read.use_proxy = IsOne(stmt, 1);
        if (key == "user_use_sys_proxy") read.use_sys_proxy = IsOne(stmt, 1);
        if (key == "user_proxy_ip") read.proxy_ip = ColumnText(stmt, 1);
        if (key == "user_proxy_port") read.proxy_port = static_cast<uint16_t>(sqlite3_column_int(stmt, 1));
        if (key == "user_proxy_domain") read.domain = ColumnText(stmt, 1);
        if (key == "user_proxy_host") read.host = ColumnText(stmt, 1);
        if (key == "user_proxy_user") read.user_name = ColumnText(stmt, 1);
        if (key == "user_proxy_pass") {
          stored_password = ColumnText(stmt, 1);
          has_password = true;
        }
      },
      &failure);
  for (int i = 0; i < null_keys; ++i) LK_LOG(Logger::L_ERR, kLog, "get proxy info failed, use default setting\n");
  // If the query could not start, the result is the default settings and not the caller's own.
  // After a failed step, what was read until then is kept.
  if (q == Query::kPrepareFailed) read = ProxyInfo();
  // Done after the scan, when the mutex is free again. Without a stored password the one in `read`
  // is left alone.
  if (has_password) SyncPassDec(stored_password, &read.password);
  *proxy = read;
  return LogQuery("getUserProxyInfo", q, failure);
}

int SystemDB::setTargetClientVersion(int version) {
  LK_LOG(Logger::L_DEBUG, kLog, "set setTargetClientVersion\n");
  return WriteSettings("setTargetClientVersion fail ret = %d %s\n", {SetIntKey("target_client_version", version)});
}

int SystemDB::getTargetClientVersion(int* version) {
  LK_LOG(Logger::L_DEBUG, kLog, "getTargetClientVersion\n");
  DbFailure failure;
  int read = 0;
  const Query q =
      ReadSetting("target_client_version", [&](sqlite3_stmt* stmt) { read = sqlite3_column_int(stmt, 0); }, &failure);
  if (q == Query::kRow) *version = read;
  // LogQuery returns -1 for a missing row without logging it, so the message is written here.
  // *version is unchanged in that case.
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_ERR, kLog, "cannnot get getTargetClientVersion\n");
    return -1;
  }
  return LogQuery("getTargetClientVersion", q, failure);
}

int SystemDB::setLastQueryTime(const ustring& time) {
  return WriteSettings("sqlite3_exec failed: ret = %d [%s]\n", {SetTextKey("last_query_time", time.str())});
}

// A time that was never stored is no error: the result is 0 and *time becomes empty. Only a failed
// query returns -1, and it leaves *time as it was.
int SystemDB::getLastQueryTime(ustring* time) {
  DbFailure failure;
  std::string read;
  const Query q = ReadSetting("last_query_time", [&](sqlite3_stmt* stmt) { read = ColumnText(stmt, 0); }, &failure);
  if (q == Query::kRow || q == Query::kNoRow) {
    *time = ustring(read);
    return 0;
  }
  return LogQuery("", q, failure);
}

int SystemDB::setWinRestartExplorer(bool restarted) {
  return WriteSettings("setWinRestartExplorer fail ret = %d [%s]\n",
                       {SetIntKey("win_restarted_explorer", restarted ? 1 : 0)});
}

int SystemDB::getWinRestartExplorer(bool* restarted, bool default_value) {
  DbFailure failure;
  // The default applies when the key has no row. A row with a value other than 1 gives false,
  // whatever the default is.
  bool read = default_value;
  const Query q = ReadSetting("win_restarted_explorer", [&](sqlite3_stmt* stmt) { read = IsOne(stmt, 0); }, &failure);
  if (q == Query::kRow || q == Query::kNoRow) {
    *restarted = read;
    return 0;
  }
  return LogQuery("getWinRestartExplorer", q, failure);
}

int SystemDB::setBackupRemotePath(const ustring& path) {
  return WriteSettings("setBackupRemotePath failed. ret = %d %s\n", {SetTextKey("backup_remote_path", path.str())});
}

// *path is emptied before the query, so after a failure it does not show the caller's old text. A
// setting that has no row gives an empty path and 0.
int SystemDB::getBackupRemotePath(ustring* path) {
  *path = ustring();
  DbFailure failure;
  std::string read;
  const Query q = ReadAllSettings(
      [&](bool, const std::string& key, sqlite3_stmt* stmt) {
        if (key == "backup_remote_path") read = ColumnText(stmt, 1);
      },
      &failure);
  *path = ustring(read);
  return LogQuery("getBackupRemotePath", q, failure);
}

int SystemDB::setIgnoreLocalRemove(bool ignore) {
  const int value = ignore ? 1 : 0;
  // The sessions that exist and the global setting change in one transaction. Sessions added later
  // are not covered: addNewSessionInfo stores the flag it finds in its SessionInfo.
  return WriteSettings("setIgnoreLocalRemove failed. ret = %d %s\n",
                       {{"UPDATE session_table SET ignore_local_remove = ?;", [value](Binder& b) { b.Int(value); }},
                        SetIntKey("ignore_local_remove", value)});
}

bool SystemDB::getIgnoreLocalRemove() {
  DbFailure failure;
  // The answer is true when nothing is stored, and also when the query fails.
  bool read = true;
  const Query q = ReadSetting("ignore_local_remove", [&](sqlite3_stmt* stmt) { read = IsOne(stmt, 0); }, &failure);
  if (q == Query::kPrepareFailed || q == Query::kStepFailed) {
    (void)LogQuery("getIgnoreLocalRemove", q, failure);
    return true;
  }
  return read;
}

// Deletes only the global setting, after which getIgnoreLocalRemove answers true again. The flags
// that sit in the session rows stay as they are.
int SystemDB::cleanIgnoreLocalRemove() {
  return WriteSettings("cleanIgnoreLocalRemove failed. ret = %d %s\n",
                       {{"DELETE FROM system_table WHERE key = 'ignore_local_remove';", [](Binder&) {}}});
}

int SystemDB::setConflictPolicy(const ustring& policy, bool rename) {
  const std::string text = policy.str();
  const int value = rename ? 1 : 0;
  // Applies the policy to all existing sessions and records it as the global setting, both or
  // neither.
  return WriteSettings("setConflictPolicy failed. ret = %d %s\n",
                       {{"UPDATE session_table SET conflict_policy = ?, rename_conflict = ?;",
                         [&](Binder& b) { b.Text(text).Int(value); }},
                        SetTextKey("conflict_policy", text), SetIntKey("rename_conflict", value)});
}

int SystemDB::getConflictPolicy(ustring* policy, bool* rename) {
  *policy = ustring("compare_mtime");
  *rename = true;
  DbFailure failure;
  // These defaults are the same as those of the conflict_policy and rename_conflict columns in the
  // creation script, so a setting without a row agrees with a session that was given no policy.
  std::string read_policy = "compare_mtime";
  bool read_rename = true;
  const Query q = ReadAllSettings(
      [&](bool, const std::string& key, sqlite3_stmt* stmt) {
        if (key == "conflict_policy") read_policy = ColumnText(stmt, 1);
        if (key == "rename_conflict") read_rename = sqlite3_column_int64(stmt, 1) != 0;
      },
      &failure);
  *policy = ustring(read_policy);
  *rename = read_rename;
  return LogQuery("", q, failure);
}

int SystemDB::setSyncTempFile(bool sync) {
  const int value = sync ? 1 : 0;
  return WriteSettings("sqlite3_exec failed: ret = %d [%s]\n",
                       // Written whole, not updated: a table cleared by
                       // clearSystemDB no longer holds the row, and an
                       // UPDATE would store nothing yet report success.
                       {SetIntKey("sync_temp_file", value),
                        {"UPDATE session_table SET sync_temp_file = ?;", [value](Binder& b) { b.Int(value); }}});
}

// False is the answer when the row is missing or the query fails. The creation script adds the row
// with 0, so after an opening it is normally there until clearSystemDB removes it.
bool SystemDB::getSyncTempFile() {
  DbFailure failure;
  bool read = false;
  const Query q = ReadSetting(
      "sync_temp_file", [&](sqlite3_stmt* stmt) { read = sqlite3_column_int64(stmt, 0) != 0; }, &failure);
  if (q == Query::kNoRow) {
    LK_LOG(Logger::L_ERR, kLog, "cannnot get global sync_temp_file setting\n");
    return false;
  }
  if (q != Query::kRow) {
    (void)LogQuery("", q, failure);
    return false;
  }
  return read;
}

// ---- server_view_table ----

namespace {

// view_id and conn_id form the primary key, so writing a pair again replaces the earlier row; two
// connections may each have a view with the same view_id.
constexpr const char* kInsertViewSql =
    "INSERT OR REPLACE INTO server_view_table (view_id, node_id, conn_id, privilege, name, share_version, "
    "share_priv_disabled, is_encryption, is_mount) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";

// The stored form of the 64-bit ids: SQLite's integers are signed, the
// bits are kept.
int64_t StoredId(uint64_t id) { return static_cast<int64_t>(id); }

}  // namespace

// Replaces the whole list of one connection: the old rows are deleted and the new ones inserted in
// one transaction, so a failure leaves the old list standing. An empty list just deletes. If a
// view_id occurs twice in `views`, the later one stays.
int SystemDB::setServerViewList(uint64_t conn_id, const std::list<ServerView>& views) {
  std::vector<ChangeStep> steps;
  // One more than the views, for the DELETE. That step has to come first, or it would remove the
  // rows just inserted.
  steps.reserve(views.size() + 1);
  steps.push_back(ChangeStep{"DELETE FROM server_view_table WHERE conn_id = ?;",
                             [conn_id](Binder& b) { b.Int(StoredId(conn_id)); }});
  for (const ServerView& v : views) {
    // `v` is a reference to an element of `views`, so the captured reference stays valid after the
    // loop has moved on; the steps are run before this method returns.
    steps.push_back(ChangeStep{kInsertViewSql, [conn_id, &v](Binder& b) {
                                 b.Int(StoredId(v.view_id))
                                     .Int(StoredId(v.node_id))
                                     .Int(StoredId(conn_id))
                                     .Int(v.privilege)
                                     .Text(v.name.str())
                                     .Int(v.share_version)
                                     .Int(v.share_priv_disabled ? 1 : 0)
                                     .Int(v.is_encryption ? 1 : 0)
                                     .Int(v.is_mount ? 1 : 0);
                               }});
  }
  DbFailure failure;
  int rc;
  {
    cat::LockGuard hold(g_mutex);
    rc = ExecTransactionLocked(steps, &failure);
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "setServerViewList: Failed (%d) %s, conn_id = %llu, %zu views\n", failure.code,
           failure.message.c_str(), static_cast<unsigned long long>(conn_id), views.size());
  }
  return rc;
}

int SystemDB::getServerViewList(uint64_t conn_id, std::list<ServerView>* out) {
  // Collected apart from the caller's list, so that *out changes only when all the rows were read.
  std::list<ServerView> rows;
  DbFailure failure;
  Query q = Query::kRow;
  {
    cat::LockGuard hold(g_mutex);
    Statement stmt;
    if (PrepareLocked("SELECT view_id, conn_id, privilege, name, share_version, share_priv_disabled, "
                      "is_encryption, is_mount, node_id FROM server_view_table WHERE conn_id = ?;",
                      &stmt, &failure) != 0) {
      q = Query::kPrepareFailed;
    } else if (const int bound = sqlite3_bind_int64(stmt.get(), 1, StoredId(conn_id)); bound != SQLITE_OK) {
      failure = FailureOf(g_db, bound);
      q = Query::kPrepareFailed;
    }
    // Not entered when the prepare or the bind failed. At the end of the rows `q` is still kRow,
    // so a connection without views succeeds with an empty list.
    while (q == Query::kRow) {
      const int step = sqlite3_step(stmt.get());
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        failure = FailureOf(g_db, step);
        q = Query::kStepFailed;
        break;
      }
      ServerView v;
      // Undoes the signed form that StoredId gives: 18446744073709551615 is stored as -1, and the
      // cast brings it back.
      v.view_id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
      v.conn_id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 1));
      v.privilege = sqlite3_column_int(stmt.get(), 2);
      v.name = ustring(ColumnText(stmt.get(), 3));
      v.share_version = sqlite3_column_int(stmt.get(), 4);
      v.share_priv_disabled = sqlite3_column_int64(stmt.get(), 5) != 0;
      v.is_encryption = sqlite3_column_int64(stmt.get(), 6) != 0;
      v.is_mount = sqlite3_column_int64(stmt.get(), 7) != 0;
      v.node_id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 8));
      rows.push_back(std::move(v));
    }
  }
  if (LogQuery("getServerViewList", q, failure) != 0) return -1;
  out->swap(rows);
  return 0;
}

// A connection without stored views is no error: nothing is deleted and the result is 0.
int SystemDB::deleteServerViewList(uint64_t conn_id) {
  LK_LOG(Logger::L_DEBUG, kLog, "deleteServerViewList. conn_id:[%llu]\n", static_cast<unsigned long long>(conn_id));
  return ChangeRowPlain("DELETE FROM server_view_table WHERE conn_id = ?;",
                        [conn_id](Binder& b) { b.Int(StoredId(conn_id)); });
}
