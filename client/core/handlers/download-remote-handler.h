// DownloadRemoteHandler: the main handler of a file or folder that the
// server added or modified (servers above build 3111). One handler serves
// one event: Handle() runs a fixed road of cheap tests before any transfer
// and ends the event at the first one that settles it:
//
//   1. a GUI no-op notification, abortable for every reason;
//   2. a path that does not stay inside the task folder (empty, "." or ".."
//      component, NUL): an error, finished, nothing recorded (ERR_INVAL);
//   3. a one-way upload task: 0 (a forced event whose local file equals
//      the server's by type, size and MD4 is first recorded as synced);
//   4. the filters: the event is stored as a filtered row, 0;
//   5. the user's groups and administrator flag, then the access-list
//      chain: no access stores an access row and gives ERR_NO_ACCESS_PERM;
//   6. the task's root folder "/": recorded from the event, 0;
//   7. a local file that another process holds locked or that the engine
//      cannot read: ERR_LOCKED_FILE;
//   8. an echo by sync id (the record already holds this version): the
//      path's filtered rows are removed, 0;
//   9. an echo by content (the unchanged local file and the record equal
//      the event): the record takes the server's side, 0;
//  10. a local file that cannot be written: ERR_LOCKED_FILE; free space;
//  11. the transfer (HandleDownload).
//
// Results are 0 or a negative engine error code; the error policy of the
// chain decides whether the event is finished or retried, unless the road
// set its own error action. Log lines use the component "worker_debug".
//
// Thread contract: runs on the worker thread that handles the event. The
// handler keeps nothing between events; the event database and the event
// pools lock themselves.
#pragma once

#include <cstdint>
#include <set>

#include "acl/acl.h"
#include "client/core/handlers/event-handler.h"
#include "client/event-db.h"
#include "lib/file/file.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class FileEvent;

class DownloadRemoteHandler : public EventHandler {
 public:
  // The magnitude of a size rejection the road makes itself for a volume
  // that cannot hold files of 4 GiB (FILTER_FILE_FILE_SIZE).
  static constexpr int kFilterFileSize = -523;
  // Smallest regular-file size that an MS-DOS formatted volume refuses.
  static constexpr uint64_t kMsDosLargestFile = 4294967295ull;

  DownloadRemoteHandler() = default;
  ~DownloadRemoteHandler() override = default;

  EventHandler* Clone() const override { return CloneAs<DownloadRemoteHandler>(); }
  int Handle() override;

  // Obtains, places and commits the new version: continues the path's
  // saved transfer or starts a new download, maps a server error answer,
  // builds the new file, places it and commits the record. 0 or a
  // negative code.
  [[nodiscard]] int HandleDownload(File& local_file, DBFileInfo& db_finfo);

  // A server error answer to a download as an engine code (see the table
  // in the .cpp); may set the error action.
  [[nodiscard]] int HandleDownloadResponseError(uint32_t error_code);

  // --- Local copies, the new file, the transfer and its resume. ---
  //
  // The response of a download is first assembled from local sources (the
  // event, the comparison with the local file, a copy of the same content
  // in the recycle folder or elsewhere in the task); only "file" and
  // "mtime" are ever asked of the server, and nothing when the local
  // sources give both. A regular file goes by the resumable transfer: a
  // transfer cut by a time-out, an I/O failure or a pause is saved in the
  // process-wide transfer cache and continued by the next event of the
  // path for the same version, from the bytes already received. The new
  // file is verified by MD4 and signed in the one pass that reads it.

  // Whether the transfer cache holds a saved transfer of this path.
  bool IsDownloadResumable();
  // "<sess_id>|Download|<path>".
  ustring GetResumeToken();
  // Builds the response from local sources and asks the server for what
  // they lack. 0 (also when the server answered "error", which `response`
  // then holds) or a negative code; `request` stays empty when nothing was
  // asked.
  [[nodiscard]] int StartNewDownload(const File& local_file, const DBFileInfo& db_finfo, PObject& request,
                                     PObject& response);
  // The parts the local response `o` lacks, put into `require` as
  // {"offset": 0}: "file" (not for a folder) and "mtime". Their count.
  int GetUnsatisfiedAttributes(const PObject& o, PObject& require);
  // The envelope of "resume_download" (`resumable`) or "download" and the
  // request's keys; the parts already in `request` stay.
  void PrepareDownloadRequest(bool resumable, PObject& request);
  [[nodiscard]] int Download(bool resumable, PObject& request, PObject& response);
  // One request without resume. 0 or the transport's code.
  [[nodiscard]] int SimpleDownload(const PObject& request, PObject& response);
  // Token (unless the request has one), transfer, and the saving of a
  // transfer cut by ERR_TIMEOUT, ERR_IO or a pause. 0 or a negative code.
  [[nodiscard]] int ResumableDownload(PObject& request, PObject& response);
  // 1 with "_resume_token" set in `request`; 0 when the server answered
  // "error" (`response` holds the answer); negative on a transport failure.
  [[nodiscard]] int GetResumeDownloadToken(PObject& request, PObject& response);
  // Sends "resume_download"; a file reference in `response` "file"."data"
  // receives the rest of the file after the bytes it already holds.
  [[nodiscard]] int ContinueResumeDownload(const PObject& request, PObject& response);
  // Continues the saved transfer of the path. A saved transfer of another
  // version than the event's is dropped with its file and a new download
  // starts. 0 or a negative code (-1 when the saved transfer is gone).
  [[nodiscard]] int ResumeDownload(const File& local_file, const DBFileInfo& db_finfo, PObject& request,
                                   PObject& response);
  // For a regular-file event whose local response has no "file":
  // PrepareFilePartFromLocal.
  void PrepareDownloadResponseFromLocal(const File& local_file, PObject& response);
  // The "file" part from a copy, in the working directory, of a kept
  // recycle-folder file or a task file with the event's checksum (the
  // recycle folder first), used only when the copy's MD4 equals the
  // event's. 0 (also when there is none) or -1.
  int PrepareFilePartFromLocal(PObject& response);
  // Applies the complete response to the local folder. 0 or a negative
  // code; -100 for an over-long path.
  [[nodiscard]] int ProcessDownload(File& local_file, DBFileInfo& db_finfo, PObject& response, TempFile& sign_file);
  // Clears bit 0 of "mtime"."mtime" when present.
  void AdjustMtimeForMSDOS(PObject& response);
  // Creates the folder after the conflict rules. 0, a conflict rule's
  // negative code, or ERR_SYS when the folder cannot be made.
  [[nodiscard]] int ProcessDownloadDirectory(File& local_file, const DBFileInfo& db_finfo, PObject& response);
  // Builds, verifies and places the new file. 0 or a negative code.
  [[nodiscard]] int ProcessDownloadFile(const File& local_file, PObject& response, TempFile& sign_file);
  // The new file: the local file itself (`new_file` = the full path), a
  // rebuild from the received patch, or the received file; verified by
  // MD4 and signed into `sign_file` in one pass. 0 or a negative code
  // (ERR_LOCAL_DISKFULL when the volume is full).
  [[nodiscard]] int PrepareDownloadFile(const PObject& response, ustring& new_file, TempFile& sign_file);
  // A new file that cannot be built or verified: on an unchanged local
  // file the failure counts against the event (the error policy keeps the
  // count of failed tries with it) and the fourth is given up
  // (ACTION_DONE, the GUI is told); a changed local file goes through the
  // conflict rules. 0 when the local file stays as the new content, else
  // negative.
  [[nodiscard]] int HandleDownloadPatchError(const PObject& response);

  // Most "incorrect patch" failures of one event before it is given up.
  static constexpr int32_t kMaxPatchFailures = 3;
  // --- End of local copies, the new file, the transfer and its resume. ---

  // --- Filters, root folder and echoes. ---

  // 1 when the event passes every filter (`filter_type` 0); 0 when it is
  // filtered, `filter_type` then holds the code marked with its origin
  // (system -((-c)|0x10000), task -((-c)|0x20000), profile size unmarked);
  // -1 when its path does not stay inside the task folder (not a filter
  // result: nothing is to be recorded for it).
  [[nodiscard]] int TestDownloadRemoteFilter(int& filter_type);
  // Stores the event as a FILTERED_SELECTIVE_SYNC row and sets a filter
  // notification. 0, or ERR_SYS when the row cannot be stored.
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  // 0: not the root folder; 1: the root folder event, recorded (or, for a
  // local event, ignored); -1: its row cannot be written.
  [[nodiscard]] int HandleDownloadRootFolder();
  // True when the server event describes what the unchanged local file and
  // the stored row already hold. No change.
  bool IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file, const DBFileInfo& db_info);
  // Writes the stored row with the event's content identity and server
  // side; the local side is kept. 0 or -1.
  [[nodiscard]] int CommitDatabaseForFakeEvent(const FileEvent& server_event, const DBFileInfo& db_info);
  // Writes `record` through the context (its cached row follows). 0 or -1.
  [[nodiscard]] int CommitDatabase(const DBFileInfo& record);
  // True when the task-relative old path of a server-side rename passes
  // the system and common filters.
  bool IsRenameSourcePassFilter(const ustring& source_path);

  // --- Privileges. ---

  // Adds the ids stored under the config key `group_name` to `group_set`.
  // 0, or -1 when the key cannot be read.
  [[nodiscard]] int GetGroupSet(const ustring& group_name, std::set<uint32_t>& group_set);
  // From the config key "is_admin". 0, or -1 when it cannot be read.
  [[nodiscard]] int GetisAdminGroupMember(bool& is_admin);
  // The user's privilege on the event's item: 0 and `new_perm`, or -1 when
  // the chain cannot be built (`new_perm` unchanged).
  [[nodiscard]] int HandleACLPrivilegeCheck(const std::set<uint32_t>& current_group,
                                            ACL_API::ACL::PRIVILEGE_SET& new_perm);
  // Appends `path` and each of its ancestors up to "/" from `level`, then
  // the super nodes. 0, or -1 when a level has no server row or a read
  // fails.
  [[nodiscard]] int PreparePropagateACL(const ustring& path, int level, ACL_API::ACL& acl);
  // Appends the super nodes of config key "super_node" from `level`. 0 (also
  // for none), or -1 when the text is not the expected JSON.
  [[nodiscard]] int AppendSuperNode(int level, ACL_API::ACL& acl);
  // Gives the user full control at the share's root level (home share).
  void AdjustACLForSyncHome(ACL_API::ACL& acl, const ACL_API::ACL::UserInfo& user_info);
  // The task syncs a folder below the share's root.
  bool IsSubfolderSync();
  // Pushes again every server event held back for access at or below the
  // event's path (ASCII case folded). 0, or -1 when they cannot be read.
  [[nodiscard]] int ReloadServerACLFilteredEvent();

  // --- Comparison, conflicts, placing and commit
  //     (download-remote-handler-place.cpp). ---

  // What TestDownloadConflict finds between the local item and the server's
  // version (negative results are errors).
  enum ConflictKind {
    CONFLICT_NONE = 0,     // nothing local stands in the way
    CONFLICT_IGNORE = 1,   // both folders, or the changed file equals the server's
    CONFLICT_REMOVED = 2,  // synced before, now gone
    CONFLICT_CONTENT = 3,  // a local change the server's version would overwrite
    CONFLICT_CASE = 4,     // the item exists in another letter case (case-folding volumes only)
    CONFLICT_TYPE = 5,     // file, folder or link against another type
  };
  // The comparison of a missing local item or one of another type: every
  // bit but the type bit, so nothing of it is kept.
  static constexpr uint32_t kCompareNothingKept = 510;

  // The Comparator::Result bits of the local item against `event` under
  // the task's strength; the file is hashed (with the abort flag) only
  // under STRICT at equal sizes. kCompareNothingKept for a missing item or
  // one of another type.
  uint32_t CompareLocalAndEvent(const File& local_file, const FileEvent& event);
  // Writes "path", "file_type", "sync_id", "max_id" and the parts that
  // the local item can keep ("refer_local" true) or must take from the
  // server ("refer" false) into `response`.
  void PrepareDownloadResponseFromEvent(const File& local_file, PObject& response);
  // One response part each; see the .cpp for when "file" is written.
  void PrepareFilePartAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                   PObject& response);
  void PrepareMtimeAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                PObject& response);
  void PrepareExecBitAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                  PObject& response);
  void PrepareUnixPermissionAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                         PObject& response);
  void PrepareQuilACLAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                  PObject& response);
  void PrepareSharePrivilegeAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo, uint32_t compare_result,
                                         PObject& response);
  // No extended attributes on this platform: writes nothing.
  void PrepareMacAttributeAfterCompare(const FileEvent& /*event*/, uint32_t /*compare_result*/,
                                       PObject& /*response*/) {}

  // A ConflictKind for the local item at the event's path against the
  // server's version in `response` and the stored row `db_info` (syncID 0:
  // never synced). -1 when the path cannot be examined, ERR_SYS when the
  // local file cannot be hashed.
  [[nodiscard]] int TestDownloadConflict(const File& local_file, const DBFileInfo& db_info, const PObject& response);
  // Settles a conflict by the task's policy. 0: nothing done, the new item
  // may be placed; 1: the local item was moved aside (conflict name) or
  // removed; -1 with ACTION_DONE: the local version wins (recorded, upload
  // queued); other negative codes: nothing may be placed. `local_in_place`
  // (may be null) tells whether the item the test judged is still at the
  // path, so that only it may be replaced.
  [[nodiscard]] int HandleDownloadConflict(File& local_file, const DBFileInfo& db_finfo, const PObject& response,
                                           bool* local_in_place = nullptr);
  // The content-conflict rule of the task's conflict_policy: 1, -1 or
  // ERR_SYS as HandleDownloadConflict.
  [[nodiscard]] int HandleContentConflict(File& local_file, const DBFileInfo& db_finfo, const PObject& response);

  // Places `new_file` (a finished file in the working folder) at the
  // event's full path after the conflict test, making the parent folder.
  // 0 placed; the conflict test's negative result; ERR_CONFLICT_DOWNLOAD
  // when an item appeared at a target that the conflict test found free
  // (it is never replaced); FS_ERR_NAME_TOO_LONG (-100) for an over-long
  // path, `new_file` left for the caller and the GUI told; ERR_SYS
  // otherwise. Every failed rename but -100 keeps the content in the
  // recycle folder first (one copy per checksum).
  [[nodiscard]] int MoveFileToTarget(const ustring& new_file, const PObject& response);
  // Renames under the process-wide rename lock: replacing `dst`, or with
  // `replace_existing` false only when nothing has that name. 0,
  // FS_ERR_NAME_TOO_LONG, ERR_CONFLICT_DOWNLOAD (the name is taken) or
  // ERR_SYS.
  [[nodiscard]] int MoveFileW(const ustring& src, const ustring& dst, bool replace_existing = true);
  // Keeps `src_file` in the recycle folder under a fresh name recorded by
  // checksum. 0 kept; 1 the checksum was already kept (the new copy is
  // removed); -1 or the database's code on failure (`src_file` removed).
  [[nodiscard]] int MoveFileToRecycleBin(const ustring& src_file, uint64_t file_size, const ustring& file_hash,
                                         const ustring& mac_hash);
  // Sets the time of `full_path` from the response's "mtime" part. 0, or -1.
  int UpdateModifyTime(const ustring& full_path, const PObject& response);
  // Writes the path's new row from `dbinfo` and the response; `sign_file`
  // is the new signature to move into the signature folder (empty: none).
  // The old signature file goes when the new row names another. 0 or -1.
  [[nodiscard]] int CommitDatabaseDownload(const PObject& response, const DBFileInfo& dbinfo, const ustring& sign_file);
  // After the full local folder `path` could not be made: the nearest
  // ancestor inside the task folder that can be made is made, the rows of
  // the folder below it forgotten and a three-way merge queued for it.
  // Nothing on servers below build 4000.
  void HandleMkDirFailed(const ustring& path);

  // Attributes other than the time are not applied on this platform: 0.
  int UpdateMacAttribute(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  int UpdatePermission(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  int UpdateExecBit(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  int TryApplyDefaultACL(const ustring& /*target*/, bool /*has_exec_bit*/) { return 0; }
  int UpdateDefaultUnixPermission(const ustring& /*target*/) { return 0; }
  int UpdateBrackenholdPermission(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  int UpdateUnixPermission(const ustring& /*target*/, const File& /*local_file*/, const PObject& /*response*/) {
    return 0;
  }
  int UpdateSharePrivilege(const ustring& /*share_name*/, const PObject& /*response*/) { return 0; }

  // --- End of comparison, conflicts, placing and commit. ---

 private:
  // The privilege step of the road; 1 to go on, else the road's result.
  int RunPrivilegeCheck();
  // A forced event on a one-way upload task whose local regular file
  // equals it: recorded as synced. 0 or ERR_SYS.
  int RecordEqualOneWayItem();
};
