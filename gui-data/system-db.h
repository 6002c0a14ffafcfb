// SystemDB: the system database "sys.sqlite" of larkspan-ui and
// larkspan-updater (the server connections, the backup tasks, the servers'
// shared folders and the system settings). All state is process-wide: one
// SQLite connection and one mutex serve every thread.
//
// The file. initialize() creates a missing file with mode 0600 before SQLite
// first opens it (SQLite's journal takes the file's mode), and narrows an
// existing file that is wider; the caller makes its folder (0700), and a
// missing folder is an open failure. The creation script makes the four
// tables and two indexes when missing and adds the rows
// ('release_version', 22) and ('sync_temp_file', 0) when missing; an existing
// file keeps its tables and values. SQLite's default journal and
// synchronous setting, a busy time-out of 300000 ms: another process (the
// updater) holding a lock is waited for.
//
// Stored forms of secrets in connection_table: proxy_password holds the
// SyncPassEnc form (lib/utility.h, under the process's scrambler key);
// session holds kProtectedSessionMarker followed by that form, an empty
// session stays empty, and a session without the marker (written by an
// earlier release) reads back unchanged and is protected at the row's next
// write. The account password is never stored. No log line carries a
// session or a password.
//
// The certificate pin is a pair, the signature and the SHA-256 of the
// certificate's DER; both travel in ssl_signature, as
// "<signature>|<sha256>" when the hash is set (a signature alone is stored
// alone), so the row keeps the table's layout that the data upgrades and
// the updater read. A signature without its hash pins nothing.
//
// Conventions of every operation: 0 (or a count or flag where it says so)
// on success, -1 on failure; -1 also while the database is closed. Every
// value goes into a statement as a bound parameter. Failures are logged
// under "system_db_debug" with SQLite's code and message. Outputs on
// failure are as each operation says.
//
// Thread-safe: every operation holds the one non-recursive mutex around its
// SQLite work only, never while it logs, scrambles or calls another
// operation, and takes no other lock under it. Callers' locks (the setting
// cache's, the registry's) are taken before it.
#pragma once

#include <QList>

#include <cstdint>

#include "gui-data/connection-entry.h"
#include "lib/connection-info.h"
#include "lib/ustring/ustring.h"

// The open prefix of a protected session. '!' is in none of the alphabets
// a server's session token is made of (hexadecimal, Base64, URL-safe
// Base64), so no token issued by a server begins with it.
inline constexpr const char kProtectedSessionMarker[] = "!lk-sp1!";
// Separates the signature from its hash in the ssl_signature column.
inline constexpr char kPinSeparator = '|';

class SystemDB {
 public:
  SystemDB();   // hold no state; log at DEBUG only
  ~SystemDB();

  // Opens and prepares the file at `path` (UTF-8). 0 when it is open after
  // the call (also when it was open already: no-op); -1 when the file
  // cannot be created or opened, is not a database, or the creation script
  // fails. After a failure the database is closed and a later call may try
  // again.
  [[nodiscard]] static int initialize(const ustring& path);
  // Closes the database; a no-op when closed.
  static void deinitialize();

  // Deletes every row of connection_table and session_table and every
  // system_table row but 'release_version'; server_view_table is kept.
  // 0 or -1 (one transaction: on failure nothing is deleted).
  [[nodiscard]] static int clearSystemDB();
  // The system_table value of 'linked' as an int into `*linked`: 0 when the
  // key is missing. 0, or -1 with `*linked` unchanged.
  [[nodiscard]] static int checkLinked(int* linked);

  // ---- connection_table ----

  // Adds a row (a new id every call) and sets `conn.conn_id` to it. -1,
  // storing nothing and leaving conn_id, when a secret cannot be scrambled
  // (longer than kBase64MaxInputBytes) or SQLite fails.
  [[nodiscard]] static int setConnectionEntry(ConnectionInfo& conn, const ProxyInfo& proxy,
                                              const TunnelInfo& tunnel);
  // Updates every row whose bh_id is `conn.bh_id` (not username, bh_id,
  // linked, status, error or the user columns), then sets `conn.conn_id` to
  // the id of the first such row. -1 when no row has that bh_id (nothing
  // changed), a secret cannot be scrambled (nothing stored) or SQLite fails.
  [[nodiscard]] static int updateConnectionEntry(ConnectionInfo& conn, const ProxyInfo& proxy,
                                                 const TunnelInfo& tunnel);
  // Single-column writers of the row `conn_id`; 0 also when no row has it.
  [[nodiscard]] static int setConnectionStatus(uint64_t conn_id, int status);
  [[nodiscard]] static int setConnectionErr(uint64_t conn_id, int error);
  [[nodiscard]] static int setLinkByConnection(uint64_t conn_id, int linked);
  [[nodiscard]] static int setPackageVersion(uint64_t conn_id, const VersionInfo& version);
  [[nodiscard]] static int setConnectionUserInfo(uint64_t conn_id, uint32_t uid, uint32_t gid, bool is_admin);
  [[nodiscard]] static int setConnectionUseSSL(uint64_t conn_id, bool use_ssl);
  [[nodiscard]] static int deleteConnection(uint64_t conn_id);

  // Whole-row readers. A read row has an empty account password; `out`
  // keeps its find_connection and auth_type (a default-constructed value
  // gives true and AUTH_AUTO). Ports keep the low 16 bits of the stored
  // number. A stored secret that is not valid scrambled text reads empty.
  //
  // The row `conn_id` into `*out`; -1 with `*out` unchanged when there is
  // none or SQLite fails.
  [[nodiscard]] static int getConnectionEntryByConnID(uint64_t conn_id, ConnectionEntry* out);
  // The same row read into a default-constructed entry, its conn_info
  // assigned to `*out` on success.
  [[nodiscard]] static int getConnectionInfoByConnID(uint64_t conn_id, ConnectionInfo* out);
  // The (first) row whose bh_id is `bh_id`; -1 with `*out` unchanged when
  // there is none.
  [[nodiscard]] static int getConnectionInfoByBHID(const ustring& bh_id, ConnectionInfo* out);
  // `*out` is emptied, then gets every row (every row with linked = 1), in
  // SQLite's order. -1 on a failed step, keeping the rows read before it.
  [[nodiscard]] static int getConnectionEntryList(QList<ConnectionEntry>* out);
  [[nodiscard]] static int getLinkedConnectionEntryList(QList<ConnectionEntry>* out);
  // status and error of the row; -1 with the outputs unchanged when there is
  // no row.
  [[nodiscard]] static int getConnectionStatus(uint64_t conn_id, int* status, int* error);
  [[nodiscard]] static int getConnectionErr(uint64_t conn_id, int* error);
  // package_version, major and minor of the row into `*out`; -1 with `*out`
  // unchanged when there is no row.
  [[nodiscard]] static int getPackageVersion(uint64_t conn_id, VersionInfo* out);
  // Every row's package_version, the highest first, duplicates kept. `*out`
  // is replaced only when the whole read succeeds.
  [[nodiscard]] static int getPackageVersionList(QList<int32_t>* out);
};
