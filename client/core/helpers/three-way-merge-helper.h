// ThreeWayMergeHelper: compares one folder of a backup task three ways: the
// local disk now, the task's event database (what was synced last) and the
// server now. The rescan, expand and three-way merge handlers fill a
// Context for the folder, build the listings they want (local, database,
// server), sort them and walk them in step with FindSyncCase, which settles
// one name per step: it pushes uploads, downloads and removals into the
// task's event pool, drops stale records and queues subfolders that need a
// scan of their own in the context's scan_queue.
//
// Listing order: names compared byte by byte as unsigned UTF-8, case-
// sensitive, a prefix first ("" < "B" < "a" < "ab"); ustring's operators
// give exactly this order.
//
// A listing that fails ends the folder's merge: a folder that exists and
// cannot be read (EACCES, EIO), a task folder that is gone, a database
// failure, a failed request and a server reply that names an entry
// unsafely are errors, never empty listings, since an empty listing would
// make every recorded entry look removed on that side.
//
// Thread contract: a helper and its context serve one handler call on one
// background worker; the abort flag is written by other threads and only
// read here. Log lines use the component "syncer_debug".
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "client/core/connection.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/registry.h"
#include "client/event/file-attributes.h"
#include "lib/file/supported-file-type.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class ThreeWayMergeHelper {
 public:
  // One folder to merge and which listings its caller builds.
  struct DirInfo {
    ustring m_path;              // task-relative: "/" or /a/b (no slash at the end)
    bool m_scan_local = false;   // build the local listing
    bool m_scan_db = false;      // build the database listing
    bool m_scan_server = false;  // build the server listing
    bool m_root_only = false;    // list the folder's own entry instead of its children
  };
  using ScanQueue = std::deque<DirInfo>;

  // One listing entry.
  class FileInfo {
   public:
    // One side's attributes; all zero or empty when new.
    struct Attribute {
      uint32_t mtime = 0;  // Unix seconds
      uint32_t exec_bit = 0;
      uint32_t uid = 0;
      uint32_t gid = 0;
      uint32_t mode = 0;
      uint64_t mac_attr_size = 0;
      ustring mac_attr_hash;
      ustring quil_acl;
      ustring quil_acl_hash;
      ustring share_priv_hash;
      ustring share_priv_deny_list;
      ustring share_priv_ro_list;
      ustring share_priv_rw_list;
      int share_priv_disabled = 0;

      void Clear() { *this = Attribute(); }
      // exec_bit, uid, gid, mode, the ACL and the share privileges at once.
      FileAttributes Permissions() const;
      void SetPermissions(const FileAttributes& attributes);
      // "{mtime: .., exec_bit: .., uid:.., gid: .., mode: .., mac_attr_size:
      // .., mac_attr_hash: '..', acl: '..', acl_hash: '..', share_priv_hash:
      // '..'}".
      std::string ToString() const;
    };

    ustring m_name;                          // empty: the folder's own entry
    SupportedFileType m_file_type = SFT_UNKNOWN;
    ustring m_file_hash;                     // server's or recorded content hash; empty locally
    uint64_t m_file_size = 0;                // 0 for folders
    uint64_t m_sync_id = 0;                  // server's or recorded; 0 locally
    uint64_t m_max_sync_id = 0;              // likewise
    Attribute m_server_attr;
    Attribute m_local_attr;

    // The debug text of the entry (UTF-8).
    ustring ToString() const;
    // The listing order, by name alone.
    bool operator<(const FileInfo& other) const { return m_name < other.m_name; }
    bool IsRegularFile() const { return m_file_type == SFT_REGULAR_FILE; }
    bool IsDirectory() const { return m_file_type == SFT_DIRECTORY; }
    bool IsSymbolicLink() const { return m_file_type == SFT_SYMBOLIC_LINK; }
    SupportedFileType GetFileType() const { return m_file_type; }
    void Clear() { *this = FileInfo(); }
  };
  using FileInfoList = std::list<FileInfo>;
  using Iterator = FileInfoList::const_iterator;

  // Filled by the caller for one folder; must outlive the helper.
  struct Context {
    Registry::Entry entry;             // copy of the task's entry (shares its lists and database)
    Connection connection;             // copy of the worker's connection (server listing)
    int id = 0;                        // worker id, "Syncer (%d)" in log lines
    const int* abort_flag = nullptr;   // may be null; non-zero stops the walk and the request
    DirInfo current_dir_info;          // the folder being merged
    ScanQueue scan_queue;              // out: subfolders to merge next, appended at the back
  };

  // A request's time-out (seconds).
  static constexpr int kRequestTimeoutSeconds = 90;
  // The build number whose system black list the local listing asks.
  static constexpr int32_t kLocalFilterBuild = 4150;

  explicit ThreeWayMergeHelper(Context& context) : context_(context) {}

  // Empty for the root, else the folder's path.
  ustring GetPrefix() const;
  // The task-relative path of the entry `name` of the folder; the empty
  // name is the folder itself ("/" for the root).
  ustring GetScanPath(const ustring& name) const;
  // The folder's path on the server: remote_path joined with the folder.
  ustring GetServerPath() const;

  // The listings append to `list` (callers pass empty lists).
  // Local: 0; -1 (ERR_INT) when the abort flag stopped the walk; ERR_IO
  // when the folder exists and cannot be listed, or the task folder is
  // gone. A gone subfolder lists as empty.
  [[nodiscard]] int GetLocalFileList(FileInfoList& list);
  // Database: 0; -3 (ERR_SYS) when the query failed or the task has no
  // event database; the list is then untouched.
  [[nodiscard]] int GetDBFileList(FileInfoList& list);
  // Server: 0, the request's negative code, the code of an "error" reply,
  // or ERR_PROTO for a reply that ReadServerReply refuses; on failure the
  // list is untouched.
  [[nodiscard]] int GetServerFileList(FileInfoList& list);
  // The entries of a "list" reply (root_only false: "node_list") or a
  // "query_node" reply ("node") for the server folder `server_path`. A
  // node whose "path" is `server_path` gets the empty name. ERR_PROTO
  // (ERROR line, list untouched) for a "list" node whose name is empty,
  // ".", "..", or holds "/" or NUL while its path differs, and for a
  // "query_node" node whose "path" differs. Else 0.
  [[nodiscard]] int ReadServerReply(const PObject& reply, bool root_only, const ustring& server_path,
                                    FileInfoList& list) const;

  // Sorts into the listing order (stable).
  static void Sort(FileInfoList& list) { list.sort(); }

  // One step of the walk: false, doing nothing, when all three listings
  // are at their end; else settles the smallest name (one case), advances
  // the iterators of the entries it handled and returns true.
  bool FindSyncCase(Iterator& local, Iterator& db, Iterator& server, bool merge, bool local_at_end,
                    bool db_at_end, bool server_at_end);
  // Steps through three sorted lists until every name is settled or the
  // abort flag is raised: -1 (ERR_INT) when aborted, else 0. The same list
  // may stand for the database and the server.
  [[nodiscard]] int WalkListings(const FileInfoList& local, const FileInfoList& db, const FileInfoList& server,
                                 bool merge);

  // Equality tests of the walk (each logs both entries at DEBUG).
  bool IsLocalEqualToDB(const FileInfo& local, const FileInfo& db) const;
  bool IsServerEqualToDB(const FileInfo& server, const FileInfo& db) const;
  bool IsLocalEqualToServer(const FileInfo& local, const FileInfo& server) const;

 private:
  void CompareLocalAndDbAndServer(Iterator& local, Iterator& db, Iterator& server, bool merge);
  void CompareLocalAndServer(Iterator& local, Iterator& server, bool local_at_end, bool server_at_end);
  void CompareDbAndServer(Iterator& db, Iterator& server, bool merge, bool db_at_end, bool server_at_end);
  void CompareLocalAndDb(Iterator& local, Iterator& db, bool local_at_end, bool db_at_end);

  void HandleNoChange(Iterator& local, Iterator& db, Iterator& server);
  void HandleLocalModified(Iterator& local, Iterator& db, Iterator& server);
  void HandleServerModified(Iterator& local, Iterator& db, Iterator& server);
  void HandleBothModified(Iterator& local, Iterator& db, Iterator& server);
  void HandleServerRemoved(Iterator& local, Iterator& db);
  void HandleServerRemovedAndLocalModified(Iterator& local, Iterator& db);
  void HandleLocalRemoved(Iterator& db, Iterator& server, bool merge);
  void HandleLocalRemovedAndServerModified(Iterator& db, Iterator& server);
  void HandleBothRemoved(Iterator& db);
  void HandleBothCreate(Iterator& local, Iterator& server);
  void HandleLocalCreate(Iterator& local);
  void HandleServerCreate(Iterator& server);
  void HandleLocalEqualToServerCreate(Iterator& local, Iterator& server);

  void LogCase(const char* label) const;
  void PushServerDownloadEvent(const FileInfo& server);
  void Queue(const ustring& path, bool local, bool db, bool server);

  Context& context_;  // the caller's; outlives the helper
};

// The walk visitor that fills the local listing.
class LocalFileListBuilder : public WalkHandler {
 public:
  LocalFileListBuilder(ThreeWayMergeHelper::FileInfoList* list, const Registry::Entry& reg, uint32_t root_len,
                       uint32_t watch_root_len)
      : list(list), reg(reg), root_len(root_len), watch_root_len(watch_root_len) {}

  // Files, folders and links that the system filter (with the valid-node
  // test) and the task's filters let through are kept; the task's working
  // folder never is.
  bool IsIgnored(const DIR_ENTRY& entry, const ustring& full_path) override;
  // Appends the entry. 0.
  [[nodiscard]] int Handle(const DIR_ENTRY& entry, const ustring& full_path) override;
  // Tells the GUI that `relative`, listed as `entry`, is kept out as
  // longer than the system allows (a "noop_file" record, as a filtered
  // upload gets), unless the task's event database holds a left-out mark
  // of the same type, size and mtime; the mark is stored with the report.
  void ReportBeyondPathLimit(const ustring& relative, const DIR_ENTRY& entry);

  // The part of `full_path` after its first `length` bytes, or "/".
  static ustring GetRelativePath(const ustring& full_path, uint32_t length);

  ThreeWayMergeHelper::FileInfoList* list;  // the output; not owned
  Registry::Entry reg;                      // the task's entry
  uint32_t root_len;                        // bytes of the listed folder's full path
  uint32_t watch_root_len;                  // bytes of the task's local_path
  ustring folder_checked_;                  // the folder whose valid-node test folder_valid_ holds
  bool folder_valid_ = false;
};
