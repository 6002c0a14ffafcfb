// SystemDB: the system database "sys.sqlite" of larkspan-ui and
// larkspan-updater (the server connections, the backup tasks, the servers'
// shared folders and the system settings). All state is process-wide: one
// SQLite connection and one mutex serve every thread.
//
// The file. initialize() creates a missing file with mode 0600 before SQLite
// first opens it (SQLite's journal takes the file's mode), and narrows an
// existing file that is wider; the caller makes its folder (0700), and a
// missing folder is an open failure. A file that another user owns, or
// that sits in a folder (or below one) that another user may change, is
// refused and never opened: it could name her servers and tasks. The creation script makes the four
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
#include <list>
#include <string>

#include "gui-data/connection-entry.h"
#include "gui-data/general-options.h"
#include "gui-data/server-view.h"
#include "gui-data/session-info.h"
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
  // ---- session_table ----
  //
  // Stored forms of the two paths. sync_folder is the folder followed by
  // one "/" (the separator of this platform, so that a stored folder is a
  // prefix of the stored form of every folder below it); remote_path is
  // "/" as it stands, any other path followed by one "/". The whole-row
  // readers remove every trailing "/" of sync_folder, and of remote_path
  // unless it is exactly "/"; getSyncFolder and getFolderInfoByRowID remove
  // exactly the last character. "\\" is a name character here and is kept.
  // is_encryption, is_mounted and sync_temp_file read true only for the
  // stored value 1, the other flags for any value but 0.

  // Adds a row and sets `session.id` to the new row id (also when the
  // caller preset it). -1, leaving `session.id`, on failure.
  [[nodiscard]] static int addNewSessionInfo(SessionInfo& session);
  // Updates the options of every row whose view_id, conn_id and stored
  // remote_path equal the value's, then sets `session.id` to the first such
  // row's id. -1 when there is none (nothing changed) or SQLite fails.
  [[nodiscard]] static int updateSessionInfo(SessionInfo& session);
  // Single-row writers of the row `id`; 0 also when there is no such row.
  [[nodiscard]] static int setSessionStatus(uint64_t id, int status);
  [[nodiscard]] static int setSessionErr(uint64_t id, int error);
  // status 0, error 0, is_daemon_enable 0, sync_folder '/', perm_mode 2.
  [[nodiscard]] static int resetSession(uint64_t id);
  [[nodiscard]] static int deleteSession(uint64_t id);
  // Deletes every row; ids stay above the highest ever used.
  [[nodiscard]] static int disableAllSession();
  // is_read_only 0 in every row; a failure is logged only.
  static void resetAllSessionReadOnly();
  [[nodiscard]] static int setSessionReadOnly(uint64_t id);
  [[nodiscard]] static int clearSessionReadOnly(uint64_t id);
  [[nodiscard]] static int disableSession(uint64_t id, int error, int status);
  [[nodiscard]] static int setSessionPermMode(uint64_t id, int perm_mode);
  [[nodiscard]] static int setSessionSyncDirection(uint64_t id, int sync_direction);
  [[nodiscard]] static int setSessionAttributeCheckStrength(uint64_t id, int strength);
  [[nodiscard]] static int setSessionEncryptionAndMount(uint64_t id, bool is_encryption, bool is_mounted);
  [[nodiscard]] static int setSessionSyncTempFile(uint64_t id, bool sync_temp_file);

  // The row `id` into `*out`; 0 with `*out` unchanged when there is none.
  [[nodiscard]] static int getSessionInfoBySessionID(uint64_t id, SessionInfo* out);
  // The row whose stored sync_folder is that of `folder`: 1 found (into
  // `*out`), 0 none, -1 failure (`*out` unchanged on both).
  [[nodiscard]] static signed char getSessionInfoBySyncFolder(const ustring& folder, SessionInfo* out);
  // `*out` is emptied, then gets the rows of the connection (every row;
  // every enabled row, of the connection unless `conn_id` is 0) in
  // SQLite's order. -1 on a failed step, keeping the rows read before it.
  [[nodiscard]] static int getSessionListByConnectionID(QList<SessionInfo>* out, uint64_t conn_id);
  [[nodiscard]] static int getUsedSession(QList<SessionInfo>* out);
  [[nodiscard]] static int getEnabledSession(QList<SessionInfo>* out, uint64_t conn_id);
  // MAX(id); 0 for an empty table and on any failure.
  [[nodiscard]] static uint64_t getMaxSessionId();
  // sync_folder of the first row of the share (its name compared without
  // regard to ASCII case), last character removed. -1, `*out` unchanged,
  // when there is none.
  [[nodiscard]] static int getSyncFolder(const ustring& share_name, ustring* out);
  // share_name and sync_folder (last character removed) of the row; an
  // absent row or a NULL column leaves that output and still gives 0.
  [[nodiscard]] static int getFolderInfoByRowID(uint64_t id, ustring* share_name, ustring* folder);
  // Outputs unchanged and -1 when there is no row.
  [[nodiscard]] static int getSessionStatus(uint64_t id, int* status, int* error);
  [[nodiscard]] static int getSessionErr(uint64_t id, int* error);
  [[nodiscard]] static int getPermSyncModeBySession(uint64_t id, int* perm_mode);
  // The task's status and error, then its connection's.
  [[nodiscard]] static int getSessionStatusAndErr(uint64_t id, int* status, int* error, int* conn_status,
                                                  int* conn_error);
  // The enabled task whose stored sync_folder is a byte-exact prefix of
  // `path`: its connection (linked, status, error and the user columns
  // keep the values of `*entry`), view id, stored remote_path and the rest
  // of `path` after the stored folder (no leading "/"). -1 with every
  // output unchanged when no task holds the path. Which of several nested
  // tasks answers is not settled.
  [[nodiscard]] static int getConnectionEntryAndViewIdByPath(const ustring& path, ConnectionEntry* entry,
                                                             uint64_t* view_id, ustring* remote_path,
                                                             ustring* relative_path);

  // Conflict tests, into `*conflict` (unchanged on failure). Remote paths
  // compare as prefixes without regard to ASCII case, "%" and "_" being
  // plain characters; local folders compare as exact prefixes (case
  // counts). A row conflicts when its stored form is a prefix of the given
  // path's stored form or the other way round.
  [[nodiscard]] static int isRemotePathConflict(uint64_t conn_id, uint64_t view_id, const ustring& remote_path,
                                                bool* conflict);
  // Rows whose id is in `excluded` are left out.
  [[nodiscard]] static int isSyncFolderConflict(const ustring& folder, bool* conflict,
                                                const QList<uint64_t>& excluded);

  // "(error <> 3 AND error <> 5 AND 1)"; "(1)" for an empty list.
  static std::string buildErrorExclusionClause(const QList<int>& errors);
  // "(id <> 3 AND id <> 5 AND 1)"; "(1)" for an empty list.
  static std::string buildIdExclusionClause(const QList<uint64_t>& ids);
  // ---- server_view_table ----
  //
  // A connection holds at most one row per view id (the table's primary
  // key replaces a row of the same view and connection).

  // Replaces every row of `conn_id` with `views`, in one transaction: each
  // element is stored under `conn_id` (its own conn_id is not used), a
  // later element of the same view id replacing an earlier one, and an
  // empty list leaves the connection without rows. On failure (-1) the
  // transaction is rolled back: the connection keeps its old rows and no
  // transaction stays open.
  [[nodiscard]] static int setServerViewList(uint64_t conn_id, const std::list<ServerView>& views);
  // `*out` gets the rows of `conn_id` in SQLite's order (a NULL name reads
  // empty), replacing what it held. -1 with `*out` unchanged on failure.
  [[nodiscard]] static int getServerViewList(uint64_t conn_id, std::list<ServerView>* out);
  // Deletes every row of `conn_id`; 0 also when it has none.
  [[nodiscard]] static int deleteServerViewList(uint64_t conn_id);

  // ---- system_table ----
  //
  // Every value is held as text (flags as 1 and 0). Keys compare exactly
  // and case-sensitively. Setters write with INSERT OR REPLACE (the row
  // sync_temp_file, made with the table, with UPDATE); a setter of several
  // rows runs them in one transaction, so on failure (-1) nothing of it is
  // stored. Readers of several keys leave the members of absent keys as the
  // caller passed them.

  // computer_name and the computer_name of the connection row `conn_id`.
  [[nodiscard]] static int setComputername(const ustring& name, uint64_t conn_id);
  [[nodiscard]] static int setGeneralOptions(const GeneralOptions& options);
  // A flag is true when its value is 1. -1 on a failed read, keeping the
  // members read before it.
  [[nodiscard]] static int getGeneralOptions(GeneralOptions* options);
  // The key language (read back by loadUILanguage, libui/ui-language.h).
  [[nodiscard]] static int setLanguageOptions(const ustring& code);
  // The eight user_proxy keys; the password in SyncPassEnc's form (-1,
  // storing nothing, when it cannot be scrambled). auth_type is not stored.
  [[nodiscard]] static int setProxyInfo(const ProxyInfo& proxy);
  // Fills the members of the keys found (auth_type keeps its value); a row
  // with a NULL key, or a failed prepare, sets `*proxy` to ProxyInfo().
  [[nodiscard]] static int getUserProxyInfo(ProxyInfo* proxy);
  [[nodiscard]] static int setTargetClientVersion(int version);
  // -1 with `*version` unchanged when the key is absent.
  [[nodiscard]] static int getTargetClientVersion(int* version);
  [[nodiscard]] static int setLastQueryTime(const ustring& time);
  // Empty when the key is absent.
  [[nodiscard]] static int getLastQueryTime(ustring* time);
  [[nodiscard]] static int setWinRestartExplorer(bool restarted);
  // `default_value` when the key is absent; true only for 1.
  [[nodiscard]] static int getWinRestartExplorer(bool* restarted, bool default_value);
  [[nodiscard]] static int setBackupRemotePath(const ustring& path);
  // `*path` is emptied first; empty when the key is absent.
  [[nodiscard]] static int getBackupRemotePath(ustring* path);
  // ignore_local_remove of every task row and the key, together.
  [[nodiscard]] static int setIgnoreLocalRemove(bool ignore);
  // true when the key is absent or cannot be read, else whether it is 1.
  static bool getIgnoreLocalRemove();
  [[nodiscard]] static int cleanIgnoreLocalRemove();
  // conflict_policy and rename_conflict of every task row and both keys,
  // together.
  [[nodiscard]] static int setConflictPolicy(const ustring& policy, bool rename);
  // "compare_mtime" and true, then the stored keys (rename true unless 0).
  [[nodiscard]] static int getConflictPolicy(ustring* policy, bool* rename);
  // The key and sync_temp_file of every task row, together.
  [[nodiscard]] static int setSyncTempFile(bool sync);
  // The key (true unless 0); false when it is absent or cannot be read.
  static bool getSyncTempFile();
};
