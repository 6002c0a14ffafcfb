// FileEventDB: a backup task's event database, the SQLite file
// "event-db.sqlite" with the signature folder "sign" and the profile folders
// beside it. It records the last synchronised state of every path of the
// task (`event_table`), the items that filters keep out on either side
// (`local_filter_table`, `server_filter_table`), the task's recycle-bin
// records, the queue of folders awaiting a three-way merge and a few
// per-task values (`config_table`). The window program opens the same file,
// so the layout made by initialize() is fixed.
//
// The engine makes one object per task, calls initialize() once before the
// object is shared and keeps it in the task's registry entry; the last
// holder deletes it, which closes the file.
//
// Results: changes return 0 or EVENT_DB_ERR_FAILED; lookups return 1
// (found), 0 (none) or EVENT_DB_ERR_FAILED, except where a method says
// otherwise. A change that fails
// leaves the file as it was: every multi-statement change runs in one
// transaction that is rolled back at the first failed statement, and the
// signature files of deleted rows are removed only once the deletion has
// committed.
//
// Paths are task-relative, "/"-separated, begin with "/" (the root is "/")
// and are compared by their UTF-8 bytes, case-sensitive; only a query that
// asks for it (FILTER_FLAG_CASELESS) folds ASCII letter case. Values reach
// SQLite as bound parameters; the condition texts of the filtered-item and
// server-view queries are SQL built with the escaping helpers below.
//
// Grouped commits (the engine turns them on with EnableGroupCommits): the
// changes then run inside one open transaction, each in a savepoint of its
// own, so a failed change still leaves nothing of itself; the group commits
// once it holds max_changes changes, or window_ms after it began (the one
// commit thread of the process does that for every object: the engine
// starts it at link with StartGroupCommitter and ends it at unlink), or at
// CommitPending() and destroy(). Until
// then the engine's own reads see the changes and other connections do
// not, and a killed process loses them: the engine's run marker (see
// UploadOutcomes) then makes the next run look up every upload without a
// row. A group whose commit fails (a full disk) stays open when SQLite
// kept it and is committed again before the next change, which fails
// (LastChangeFailedForSpace) while that does not work; a group that SQLite
// rolled back is counted as lost rows (UploadOutcomes::NoteRowsLost). After
// a failed group commit each change commits on its own, so that its caller
// sees the failure, until one commits again. Without grouping every change
// commits on its own.
//
// Thread-safe: every operation that runs a statement holds `mutex` for the
// whole call (transaction included). Construction, initialize(), the static
// helpers and the path getters take no lock; destroy() takes it to commit.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "client/event/event-handle.h"
#include "client/event/file-attributes.h"
#include "client/flist.h"
#include "client/upload-outcomes.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"
#include "lib/sqlite-connection.h"
#include "lib/sqlite-transaction.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/thread-mutex.h"

struct sqlite3;
struct sqlite3_stmt;
class SqliteStatementCache;
struct SqliteValue;
struct sqlite3_context;
struct sqlite3_value;
class FileEvent;

// One path's last synchronised state, a row of `event_table`.
struct DBFileInfo {
  enum FileType { FT_UNKNOWN = -1, FT_REGULAR_FILE = 0, FT_DIRECTORY = 1, FT_SYMBOLIC_LINK = 2 };

  int32_t isExist = 0;          // 1 for a path that exists; written rows carry 1
  uint64_t syncID = 0;          // server sync id of the last synchronised version
  uint64_t maxSyncID = 0;       // highest sync id of the path's subtree
  FileType fileType = FT_UNKNOWN;
  uint64_t fileSize = 0;        // bytes
  ustring fileCheckSum;         // content checksum text
  uint32_t fileModTime = 0;     // modification time, server side
  uint32_t localFileModTime = 0;  // modification time of the local file
  uint32_t execBit = 0;
  uint32_t serverExecBit = 0;
  ustring macHash;              // hash of the extended attributes
  uint32_t unixUid = 0;
  uint32_t unixGid = 0;
  uint32_t unixMode = 0;
  ustring unixHash;
  uint32_t serverUnixUid = 0;
  uint32_t serverUnixGid = 0;
  uint32_t serverUnixMode = 0;
  ustring aclAttribute;
  ustring aclHash;
  ustring serverAclAttribute;
  ustring serverAclHash;
  uint32_t sharePrivDisabled = 0;
  ustring sharePrivDenyList;
  ustring sharePrivRoList;
  ustring sharePrivRwList;
  ustring sharePrivHash;
  uint32_t serverSharePrivDisabled = 0;
  ustring serverSharePrivDenyList;
  ustring serverSharePrivRoList;
  ustring serverSharePrivRwList;
  ustring serverSharePrivHash;
  uint64_t inode = 0;
  ustring path;                 // task-relative path
  // On a write: a file to move into the signature folder (empty: none). On
  // a read: where the row's signature file lies (files and links only).
  ustring signaturePath;

  void Clear() { *this = DBFileInfo(); }
  bool IsFile() const { return fileType == FT_REGULAR_FILE; }
  bool IsDir() const { return fileType == FT_DIRECTORY; }
  bool IsSymbolicLink() const { return fileType == FT_SYMBOLIC_LINK; }
  SupportedFileType GetSupportedFileType() const;
  void SetSupportedFileType(SupportedFileType type);
  // The row's type for the system's kind `type`.
  static FileType FileTypeOf(SupportedFileType type);
  // Every field but localFileModTime under its own name ("isExist",
  // "syncID", ...), integers as protocol integers (isExist and fileType
  // sign-extended), texts as strings; for the commit logs.
  PObject ToPObject() const;
  // The permission attributes of one side: the local fields (execBit,
  // unixUid, ..., sharePrivHash; unixHash is not one of them) or the
  // server's (serverExecBit, ...).
  FileAttributes LocalAttributes() const;
  FileAttributes ServerAttributes() const;
  void SetLocalAttributes(const FileAttributes& attributes);
  void SetServerAttributes(const FileAttributes& attributes);
};

// One item that a filter keeps out of a task, local or server side.
struct FilteredEvent {
  enum FilterType { FILTERED_ALL = 0, FILTERED_ACL = 1, FILTERED_SELECTIVE_SYNC = 2 };
  enum FileType { FT_UNKNOWN = -1, FT_REGULAR_FILE = 0, FT_DIRECTORY = 1, FT_SYMBOLIC_LINK = 2 };

  bool is_server = false;       // server_filter_table (true) or local_filter_table
  bool is_exist = false;        // false: the filtered change was a removal
  FilterType filter_type = FILTERED_ACL;
  uint64_t sync_id = 0;
  uint64_t max_sync_id = 0;
  ustring path;
  ustring name;                 // last component of path
  FileType file_type = FT_UNKNOWN;
  uint64_t file_size = 0;
  ustring file_hash;
  uint32_t m_time = 0;
  ustring mac_hash;
  uint64_t inode = 0;           // always 0 in these tables
  uint32_t exec_bit = 0;
  uint32_t unix_uid = 0;
  uint32_t unix_gid = 0;
  uint32_t unix_mode = 0;
  ustring acl_attribute;
  ustring acl_hash;
  uint32_t share_priv_disabled = 0;
  ustring share_priv_deny_list;
  ustring share_priv_ro_list;
  ustring share_priv_rw_list;
  ustring share_priv_hash;

  void Clear() { *this = FilteredEvent(); }
  // exec_bit, the unix, ACL and share-privilege fields at once.
  FileAttributes Attributes() const;
  void SetAttributes(const FileAttributes& attributes);
};

// The SQL functions that the file's trigger and queries call. Every
// connection that deletes rows of `event_table` registers them: the delete
// trigger calls remove_signature(OLD.id). The files of deleted rows are only
// collected while statements run; Flush() removes them once the deletion has
// committed and Discard() forgets them after a rollback, so a failed change
// never loses a signature file.
// Not thread-safe: used under the owner's connection lock.
class EventDbFunctions {
 public:
  EventDbFunctions() = default;
  EventDbFunctions(const EventDbFunctions&) = delete;
  EventDbFunctions& operator=(const EventDbFunctions&) = delete;

  // The signature folder (db folder + "/sign"); empty: nothing is collected.
  void SetSignPath(const std::string& sign_path) { sign_path_ = sign_path; }
  // Registers remove_signature and base_name on `db`. SQLITE_OK or the
  // SQLite result code. This object must outlive the connection.
  int Register(sqlite3* db);
  void Flush();
  void Discard() { pending_.clear(); }
  // The files collected so far, and forgetting those collected since.
  size_t PendingCount() const { return pending_.size(); }
  void DiscardFrom(size_t count) {
    if (count < pending_.size()) pending_.resize(count);
  }

 private:
  static void RemoveSignature(sqlite3_context* context, int argc, sqlite3_value** argv);
  static void BaseNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv);

  std::string sign_path_;
  std::vector<std::string> pending_;  // signature files of deleted rows
};

// The event database's code space. 0 is success (a lookup's 1 and 0 are
// its answers); the value never changes, and the failing step has logged
// why.
enum EventDbError : int {
  EVENT_DB_ERR_FAILED = -1,  // SQLite refused, the file is closed or the argument is refused
};

class FileEventDB {
 public:
  using Entry = DBFileInfo;

  enum FILTER_FLAG {
    FILTER_FLAG_INCLUDE_CHILD = 1,  // the path and everything below it
    FILTER_FLAG_REMOVED_ONLY = 2,   // only records with isExist = 0
    FILTER_FLAG_CASELESS = 4,       // compare paths without regard to ASCII case
  };

  struct EventInfo {
    uint64_t row_id = 0;
    uint64_t sync_id = 0;
  };

  // A top-level item of the recycle-bin folder due for rotation.
  struct RotateRecord {
    ustring path;      // inside the recycle-bin folder
    ustring rel_path;  // its path in the task when it was moved
    bool operator<(const RotateRecord& other) const { return path < other.path; }
  };

  // A folder queued for a three-way merge.
  struct ScanEvent {
    ustring path;
  };

  FileEventDB();
  ~FileEventDB();
  FileEventDB(const FileEventDB&) = delete;
  FileEventDB& operator=(const FileEventDB&) = delete;

  // Opens (creating when missing) the database file `location`, applies the
  // layout and creates the profile folders beside it. 0, also when already
  // open (the first file is kept); EVENT_DB_ERR_FAILED on failure (the object stays closed).
  [[nodiscard]] int initialize(const ustring& location);
  // Commits what is grouped, ends the commit thread and closes the file.
  void destroy();
  // Groups the changes made from now on (see above): a group commits once
  // it holds `max_changes` changes or `window_ms` after it began. Call it
  // once, after initialize(), before the object is shared.
  void EnableGroupCommits(int window_ms, int max_changes);
  // Commits the open group now. 0 (also with nothing grouped), or EVENT_DB_ERR_FAILED when
  // the commit failed (the group is kept or lost, as above).
  [[nodiscard]] int CommitPending();
  // The process's commit thread: started (when not running) and ended;
  // StopGroupCommitter commits every open group first. A group opened
  // while the thread is not running starts it.
  static void StartGroupCommitter();
  static void StopGroupCommitter();
  // For the commit thread: commits the open group when it is due. Returns
  // when it is next due (monotonic nanoseconds), 0 when nothing is open.
  int64_t CommitIfDue(int64_t now_ns);
  const ustring& getProfilePath() const { return m_profilePath; }
  const ustring& getServerOnWriteProfilePath() const { return m_onWriteProfilePath; }
  // The file keeps no index by inode: always EVENT_DB_ERR_FAILED.
  [[nodiscard]] int getPathByInode(uint64_t inode, ustring& path);
  [[nodiscard]] int setPathInode(const ustring& path, uint64_t inode);

  // Statement helpers.
  static std::string EscapeString(const std::string& text);      // ' doubled
  static std::string EscapeGlobString(const std::string& text);  // * ? [ as [*] [?] [[]
  static std::string EscapeLikeString(const std::string& text);  // \ % _ preceded by \ .
  static std::string GetTableName(bool is_server);
  static ustring BaseName(const ustring& path);
  // The signature file of row `id`, relative to the sign folder
  // (258: "01/.02", 65536: "01/00/.00").
  static std::string SignatureName(uint64_t id);

  // Config values. 0 or EVENT_DB_ERR_FAILED; a read of a key without a row is EVENT_DB_ERR_FAILED and leaves
  // the output unchanged.
  [[nodiscard]] int getSyncId(uint64_t& sync_id);
  [[nodiscard]] int setSyncId(uint64_t sync_id);
  [[nodiscard]] int getUid(uint32_t& uid);
  [[nodiscard]] int updateUid(uint32_t uid);
  // Paths left out and reported to the GUI (a name the server refuses,
  // one that is not UTF-8), each with the stamp of the local item when it
  // was reported, so that a later run reports it again only once it
  // changed; kept in config_table under kLeftOutKeyPrefix + path (clear()
  // drops them). getLeftOut: 1 and `stamp`, 0 for no row, EVENT_DB_ERR_FAILED; the others
  // 0 or EVENT_DB_ERR_FAILED.
  static constexpr const char* kLeftOutKeyPrefix = "left_out:";
  [[nodiscard]] int getLeftOut(const ustring& path, ustring& stamp);
  [[nodiscard]] int setLeftOut(const ustring& path, const ustring& stamp);
  [[nodiscard]] int rmLeftOut(const ustring& path);
  // The stamp of the local item at `full_path`: its type, size, mtime and
  // ctime (any write changes the last); empty when it cannot be read.
  static ustring LeftOutStampOf(const ustring& full_path);

  [[nodiscard]] int getConfigStrByKey(const ustring& key, ustring& value);
  [[nodiscard]] int updateConfigStrByKey(const ustring& key, const ustring& value);
  [[nodiscard]] int getConfigValueByKey(const ustring& key, int& value);
  [[nodiscard]] int updateConfigValueByKey(const ustring& key, int value);
  [[nodiscard]] int incConfigValueByKey(const ustring& key, int default_value);
  [[nodiscard]] int decConfigValueByKey(const ustring& key, int default_value);

  // Rows. setEventInfo writes the path's row (isExist 1, an existing row
  // keeps its id), creates missing ancestor folder rows (mode 1877, sync id
  // 0), raises the ancestors' maxSyncID (never lowers it), drops the path
  // from both filter tables, all in one transaction, and then moves
  // `signaturePath` (files and links) into the signature folder; a lost
  // signature file is a WARNING, not a failure.
  [[nodiscard]] int setEventInfo(const DBFileInfo& info);
  // True when the last change that failed here (setEventInfo or any other
  // writer) failed because the database's volume is full (SQLITE_FULL), so
  // that a caller can report a full disk rather than a generic failure; a
  // change that commits clears it.
  bool LastChangeFailedForSpace();
  // What the task knows of uploads whose result never reached this file.
  UploadOutcomes& upload_outcomes() { return upload_outcomes_; }
  // 1 found, 0 none (`info.path` empty), EVENT_DB_ERR_FAILED for an empty path or a closed
  // object, or SQLite's result code when a statement fails. A found row
  // fills isExist, both sync ids, fileType, fileSize, fileCheckSum,
  // macHash, both modification times, execBit, the local unix and ACL
  // members, serverAclHash, the local share-privilege members, inode, path
  // and signaturePath (files and links; empty otherwise); every other
  // member keeps its value.
  [[nodiscard]] int getEventInfo(const ustring& path, DBFileInfo& info);
  [[nodiscard]] int updateEventRecordLocalMtime(const ustring& path, uint32_t mtime);
  // The server's view: server_filter_table's records, else event_table's
  // rows with their server-side attributes. Appends; EVENT_DB_ERR_FAILED on failure.
  [[nodiscard]] int getServerEvent(const std::list<std::string>& conditions, std::vector<DBFileInfo>& events);
  [[nodiscard]] int getServerEventByPath(const ustring& path, DBFileInfo& info);
  [[nodiscard]] int getServerEventByPrefix(const ustring& prefix, std::vector<DBFileInfo>& events);
  // One page of getServerEventByPrefix: up to `limit` (> 0) records after
  // `after_path` (empty: from the first) in ascending path byte order, so
  // a caller walks a large task without holding all of it. Appends; EVENT_DB_ERR_FAILED on
  // failure.
  [[nodiscard]] int getServerEventPage(const ustring& prefix, const ustring& after_path, int limit,
                                       std::vector<DBFileInfo>& events);

  // Listings. Direct children and subtrees are selected case-sensitively,
  // by an index range on `path`. The listing of "/" includes the root row.
  [[nodiscard]] int getEventWithoutRecursive(const std::list<std::string>& conditions, const ustring& prefix,
                                             std::vector<DBFileInfo>& events);
  // The rows of the direct children of `folder` ("/" for the task root),
  // the folder's own row left out, ordered by path descending; with
  // `own_row_only` the folder's own row alone (none when it has no row).
  // Every path is a bound parameter. Appends; 0, or EVENT_DB_ERR_FAILED on a database error.
  [[nodiscard]] int getFolderRows(const ustring& folder, bool own_row_only, std::vector<DBFileInfo>& events);
  [[nodiscard]] int getFileList(FileList* list, const ustring& prefix);
  [[nodiscard]] int getFileListWithoutRecursive(FileList* list, const ustring& prefix);
  [[nodiscard]] int getFileListWithoutRecursive(FileList* list, const ustring& prefix, uint64_t sync_id);
  // The SELECT of the listings, with parameters ?1 (prefix + "/"), ?2
  // (prefix + "0"), for direct children ?3 (the GLOB of grandchildren) and
  // with a sync id ?4 (only for direct children).
  static std::string GetFileListSQL(bool recursive, bool with_sync_id);

  // Subtree changes.
  [[nodiscard]] int rmLocalEventInfo(const ustring& path);
  [[nodiscard]] int commitRemove(const ustring& path);
  [[nodiscard]] int renameLocalEventInfo(const ustring& from, const ustring& to, uint64_t sync_id, uint64_t max_id);
  [[nodiscard]] int rmAllFolders();
  [[nodiscard]] int clear();

  // Lookups by hash: 1 found, 0 none, EVENT_DB_ERR_FAILED failure.
  [[nodiscard]] int getFilePathByHash(const ustring& hash, ustring& path);
  [[nodiscard]] int getQuilACLByHash(const ustring& hash, ustring& acl);
  [[nodiscard]] int getMacAttributeByHash(const ustring& hash, ustring& path);
  [[nodiscard]] int getSharePrivilegeByHash(const ustring& hash, DBFileInfo& info);
  [[nodiscard]] int DumpEventTable();

  // Filtered items.
  // The record of a file event, of kind `kind` (is_server from the event's
  // source; a removal is a record of an item that does not exist).
  // Removes the files that transfers left in the signature folder `sign`
  // when the process ended under them: new signatures wait there under
  // temporary names until a commit moves them into the store, whose files
  // are all named "." and two hex digits (folders: two hex digits). Call it
  // before the task's transfers start. The number of files removed.
  static int RemoveTemporarySignatures(const std::string& sign);
  static FilteredEvent ToFilteredEvent(const FileEvent& event, FilteredEvent::FilterType kind);
  // A new FileModifyEvent (FileRemoveEvent when the item does not exist)
  // of the record for task `session_id`, not attached to a pool.
  static EventHandle ToEvent(const FilteredEvent& record, uint64_t session_id);
  static bool IsValidFilterType(int code);
  static std::list<std::string> GetConditions(const ustring& path, int flags);
  static void AppendConditions(std::stringstream& stream, const std::list<std::string>& conditions);
  // The expansion statement: copies the event_table rows below a folder that
  // the table does not hold yet into it, as records of kind ?1, for paths
  // in [?2, ?3) (folder + "/", folder + "0").
  static std::string GetExpandFilteredEventSQL(bool is_server);
  // The statement that stores one record: the 23 columns as ?1 .. ?23.
  static std::string GetInsertFilteredEventSQL(bool is_server);
  [[nodiscard]] int setFilteredEvent(const FilteredEvent& record);
  [[nodiscard]] int getFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                     const std::list<std::string>& conditions, std::vector<FilteredEvent>& events);
  [[nodiscard]] int getFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path, int flags,
                                     std::vector<FilteredEvent>& events);
  [[nodiscard]] int getServerFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags,
                                           std::vector<FilteredEvent>& events);
  [[nodiscard]] int getServerFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                           std::vector<FilteredEvent>& events);
  [[nodiscard]] int getLocalFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags,
                                          std::vector<FilteredEvent>& events);
  [[nodiscard]] int getLocalFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                          std::vector<FilteredEvent>& events);
  [[nodiscard]] int countFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                       const std::list<std::string>& conditions, int& count);
  [[nodiscard]] int countServerFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                             int& count);
  [[nodiscard]] int countLocalFilteredEvent(FilteredEvent::FilterType kind, const std::list<std::string>& conditions,
                                            int& count);
  [[nodiscard]] int removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                        const std::list<std::string>& conditions);
  [[nodiscard]] int removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind, const ustring& path,
                                        int flags);
  [[nodiscard]] int rmServerFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags);
  [[nodiscard]] int rmLocalFilteredEvent(FilteredEvent::FilterType kind, const ustring& path, int flags);
  [[nodiscard]] int expandLocalFilteredEvent(const ustring& path);
  // True when a server record of `kind` is the path itself or one of its
  // ancestor folders (whole components; a record "/" covers everything).
  bool HasParentServerFiltered(FilteredEvent::FilterType kind, const ustring& path);

  // Recycle-bin records.
  [[nodiscard]] int dumpFileToRecycleBin(const ustring& unique_path, const ustring& path);
  [[nodiscard]] int dumpDirToRecycleBin(const ustring& unique_path, const ustring& path);
  // 1 a row with the checksum existed and was refreshed, 0 a row was added.
  [[nodiscard]] int addFileToRecycleBin(const ustring& unique_path, const ustring& rel_path, uint64_t size,
                                        const ustring& file_hash, const ustring& mac_hash);
  [[nodiscard]] int getFilePathByHashFromRecycle(const ustring& file_hash, ustring& path);
  [[nodiscard]] int getRotateList(uint32_t time, std::set<RotateRecord>& records);
  // Deletes every row not newer than `time`, and the content rows below a
  // top-level folder that rotates with it.
  [[nodiscard]] int rmRotateRecords(uint32_t time);
  // The same, but the rows of the paths in `kept` and every row below them
  // stay (items that could not be deleted from disk keep their records, so
  // that a later rotation tries them again). One transaction.
  [[nodiscard]] int rmRotateRecords(uint32_t time, const std::set<ustring>& kept);
  [[nodiscard]] int getOldestRecyleTime(uint32_t& time);
  [[nodiscard]] int resetRecycleBin();
  [[nodiscard]] int rmRecycleByPath(const ustring& path);

  // Three-way-merge queue. A row whose count reaches 0 or less leaves it.
  [[nodiscard]] int setThreeWayMergeEvent(const ustring& path);
  [[nodiscard]] int getThreeWayMergeEvent(ScanEvent& event);
  [[nodiscard]] int rmThreeWayMergeEvent(const ustring& path);
  [[nodiscard]] int resetThreeWayMergeEventRefCnt(int count);
  [[nodiscard]] int countThreeWayMergeEvent(int& count);
  [[nodiscard]] int clearThreeWayMergeEvent();

 private:
  // Begins one change into *change: a transaction of its own, or a
  // savepoint inside the open group (opened first; a group whose commit
  // failed is committed first). False when it cannot begin (nothing begun;
  // *change may hold a guard that is not open).
  bool BeginChangeLocked(std::optional<SqliteTransaction>* change);
  // Ends the change that BeginChangeLocked began in `change`: kept when
  // `ok` (committed at once without grouping), else undone whole; removes
  // the signature files of committed deletions. True when the change stays.
  bool FinishChangeLocked(SqliteTransaction& change, bool ok);
  // The guard of one change of `kind`: rolled back unless committed, its
  // statements run prepared through RunSql.
  SqliteTransaction::Options ChangeOptionsLocked(SqliteTransaction::Kind kind);
  // Commits the open group. True when nothing is open any more because it
  // committed (or nothing was open).
  bool CommitGroupLocked();
  // Notes why the last change failed, from the connection's last error.
  void NoteFailureLocked();
  // SQLite rolled the whole open group back.
  void LoseGroupLocked();

  // Runs `body` (which returns SQLITE_OK or the code of the statement that
  // failed, and logs that failure) in one transaction. 0 when the change
  // committed, EVENT_DB_ERR_FAILED when the object is closed, the transaction cannot begin,
  // or `body` failed (nothing of it stays).
  [[nodiscard]] int RunChangeLocked(const std::function<int()>& body);
  // Runs a query of at most one row: 1 and `read` called on the row, 0 for
  // no row, EVENT_DB_ERR_FAILED on failure (logged as "<what> failed : <message> (<code>).").
  [[nodiscard]] int QueryOneLocked(const std::string& sql, const std::vector<SqliteValue>& args,
                     const std::function<void(sqlite3_stmt*)>& read, const char* what);
  [[nodiscard]] int RemoveSubtree(const ustring& path, bool with_server_table);
  [[nodiscard]] int ListRows(FileList* list, const ustring& prefix, bool recursive, const uint64_t* sync_id);
  // Reads up to `limit` records ordered by path, after `after_path` when it
  // is not empty. Sets `*rows` to the number read and `*last_path` to the
  // last record's path.
  // `values` are bound to ?1, ?2, ... of `conditions` (the texts of
  // PathConditions keep their statements the same from path to path, so
  // they stay prepared); the page's own values follow them.
  [[nodiscard]] int getServerEventImpl(const std::list<std::string>& conditions, const std::vector<SqliteValue>& values,
                                       const ustring& after_path, int limit, std::vector<DBFileInfo>& events);
  [[nodiscard]] int getFilteredEventImpl(bool is_server, FilteredEvent::FilterType kind,
                                         const std::list<std::string>& conditions,
                                         const std::vector<SqliteValue>& values, std::vector<FilteredEvent>& events,
                                         const ustring& after_path, int limit, ustring* last_path, int* rows);
  [[nodiscard]] int getFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                     const std::list<std::string>& conditions, const std::vector<SqliteValue>& values,
                                     std::vector<FilteredEvent>& events);
  [[nodiscard]] int removeFilteredEvent(bool is_server, FilteredEvent::FilterType kind,
                                        const std::list<std::string>& conditions,
                                        const std::vector<SqliteValue>& values);
  [[nodiscard]] int ReadOneByHash(const char* sql, const ustring& hash, ustring& out, const char* caller);
  std::string SignatureFile(uint64_t id) const;

  ustring m_eventDBPath;
  ustring m_profilePath;
  ustring m_onWriteProfilePath;
  ustring m_signPath;
  SqliteConnection db_;     // open from initialize() to destroy()
  cat::ThreadMutex mutex;  // guards every statement on db_, `functions_` and `last_change_full_`
  std::unique_ptr<SqliteStatementCache> statements_;  // of db_; used under mutex
  EventDbFunctions functions_;
  bool last_change_full_ = false;
  // Folders of the signature store made or narrowed by this connection.
  std::unordered_set<std::string> ready_sign_folders_;  // guarded by mutex
  UploadOutcomes upload_outcomes_;  // locks itself

  // Grouped commits. The settings are written once before sharing.
  int group_window_ms_ = 0;          // 0: every change commits on its own
  int group_max_changes_ = 1;
  bool group_open_ = false;          // guarded by mutex: a group transaction is open
  bool group_commit_failed_ = false; // guarded by mutex: its last commit failed, the group is kept
  bool group_suspended_ = false;     // guarded by mutex: a group commit failed; changes commit singly
  bool change_is_single_ = false;    // guarded by mutex: the change in progress commits on its own
  int group_changes_ = 0;            // guarded by mutex: changes in the open group
  size_t change_pending_mark_ = 0;   // guarded by mutex: functions_' count when the change began
  int64_t group_due_ns_ = 0;         // guarded by mutex: when the open group commits; 0: none
};
