// DownloadHandlerBase: what the two download handlers of server changes
// share. DownloadRemoteHandler serves servers above build 3111,
// DownloadRemoteHandlerV0 the older ones; the dispatcher makes one of them
// for every server add or modify event by the connection's current build.
//
// The base holds the steps both roads take alike: the filters and the
// filtered row, the local side of the road (locked file, the path's row,
// the echo by sync id, the echo by content, free space), the transfer with
// its resume, the reuse of local and recycled content, the one-pass build
// of the new file, the conflict policy, placing, the recycle folder and
// the commit of the new row. Where the handlers differ, the base calls a
// virtual operation; each handler's header lists what it gives them, so
// that every difference has one place.
//
// Results are 0 or a negative engine error code unless an operation says
// otherwise. Log lines use the component "worker_debug".
//
// Thread contract: one handler object serves one event on the worker
// thread that handles it and keeps nothing between events; the event
// database, the event pools and the transfer cache lock themselves.
#pragma once

#include <cstdint>

#include "client/core/handlers/event-handler.h"
#include "client/event-db.h"
#include "lib/file/file.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class FileEvent;
class ReceivedFileDigest;

class DownloadHandlerBase : public EventHandler {
 public:
  // The magnitude of a size rejection the road makes itself for a volume
  // that cannot hold files of 4 GiB (FILTER_FILE_FILE_SIZE).
  static constexpr int kFilterFileSize = -523;
  // Smallest regular-file size that an MS-DOS formatted volume refuses.
  static constexpr uint64_t kMsDosLargestFile = 4294967295ull;
  // Most "incorrect patch" failures of one event before it is given up.
  static constexpr int32_t kMaxPatchFailures = 3;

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

  ~DownloadHandlerBase() override = default;

  // --- What each handler decides for itself. ---

  // True when the server event describes what the unchanged local file and
  // the stored row already hold. No change.
  virtual bool IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file,
                                         const DBFileInfo& db_info) = 0;
  // Writes "path", "file_type", "sync_id", "max_id" and the parts that the
  // local item already holds or that need no transfer into `response`.
  virtual void PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) = 0;
  // A ConflictKind for the local item at the event's path against the
  // server's version in `response` and the stored row `db_info` (syncID 0:
  // never synced). ERR_INT when the path cannot be examined, ERR_SYS when the
  // local file cannot be hashed.
  [[nodiscard]] virtual int TestDownloadConflict(const File& local_file, const DBFileInfo& db_info,
                                                 const PObject& response) = 0;

  // --- The road's local side and the transfer. ---

  // Obtains, places and commits the new version: continues the path's
  // saved transfer or starts a new download, maps a server error answer,
  // builds the new file, places it and commits the record. 0 or a
  // negative code.
  [[nodiscard]] int HandleDownload(File& local_file, DBFileInfo& db_finfo);

  // A server error answer to a download as an engine code (see the table
  // in the .cpp); may set the error action.
  [[nodiscard]] int HandleDownloadResponseError(uint32_t error_code);

  // The response of a download is first assembled from local sources (the
  // event, the local file, a copy of the same content in the recycle
  // folder or elsewhere in the task); only "file" and "mtime" are ever
  // asked of the server, and nothing when the local sources give both. A
  // regular file goes by the resumable transfer: a transfer cut by a
  // time-out, an I/O failure or a pause is saved in the process-wide
  // transfer cache and continued by the next event of the path for the
  // same version, from the bytes already received. The new file is
  // verified by MD4 and signed in the one pass that reads it.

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
  [[nodiscard]] int GetUnsatisfiedAttributes(const PObject& o, PObject& require);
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
  // starts. 0 or a negative code (ERR_INT when the saved transfer is gone).
  [[nodiscard]] int ResumeDownload(const File& local_file, const DBFileInfo& db_finfo, PObject& request,
                                   PObject& response);
  // For a regular-file event whose local response has no "file":
  // PrepareFilePartFromLocal.
  void PrepareDownloadResponseFromLocal(const File& local_file, PObject& response);
  // The "file" part from a copy, in the working directory, of a kept
  // recycle-folder file or a task file with the event's checksum (the
  // recycle folder first), used only when the copy's MD4 equals the
  // event's. 0 (also when there is none) or ERR_INT.
  [[nodiscard]] int PrepareFilePartFromLocal(PObject& response);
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
  // conflict rules. 0 or 1 when the local file stays as the new content
  // (or was moved aside), else negative.
  [[nodiscard]] int HandleDownloadPatchError(const PObject& response);

  // --- Filters and echoes. ---

  // 1 when the event passes every filter (`filter_type` 0); 0 when it is
  // filtered, `filter_type` then holds the code marked with its origin
  // (system -((-c)|0x10000), task -((-c)|0x20000), profile size unmarked);
  // ERR_INT when its path does not stay inside the task folder (not a filter
  // result: nothing is to be recorded for it).
  [[nodiscard]] int TestDownloadRemoteFilter(int& filter_type);
  // Stores the event as a FILTERED_SELECTIVE_SYNC row and sets a filter
  // notification. 0, or ERR_SYS when the row cannot be stored.
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  // Writes the stored row with the event's content identity and server
  // side; the local side is kept. 0 or ERR_INT.
  [[nodiscard]] int CommitDatabaseForFakeEvent(const FileEvent& server_event, const DBFileInfo& db_info);
  // Writes `record` through the context (its cached row follows). 0 or ERR_INT.
  [[nodiscard]] int CommitDatabase(const DBFileInfo& record);

  // --- Conflicts, placing and commit. ---

  // Settles a conflict by the task's policy. 0: nothing done, the new item
  // may be placed; MovedAsideResult(): the local item was moved aside
  // (conflict name) or removed; ERR_INT with ACTION_DONE: the local version
  // wins (recorded, upload queued); other negative codes: nothing may be
  // placed. `local_in_place` (may be null) tells whether the item the test
  // judged is still at the path, so that only it may be replaced.
  [[nodiscard]] int HandleDownloadConflict(File& local_file, const DBFileInfo& db_finfo, const PObject& response,
                                           bool* local_in_place = nullptr);
  // The content-conflict rule of the task's conflict_policy:
  // MovedAsideResult(), ERR_INT or ERR_SYS as HandleDownloadConflict.
  [[nodiscard]] int HandleContentConflict(File& local_file, const DBFileInfo& db_finfo, const PObject& response);

  // Places `new_file` (a finished file in the working folder) at the
  // event's full path after the conflict test, making the parent folder.
  // 0 placed; the conflict test's negative result; ERR_CONFLICT_DOWNLOAD
  // when an item appeared at a target that the conflict test found free
  // (it is never replaced); kErrNameTooLong (-100, edge-codes.h) for an
  // over-long path, `new_file` left for the caller and the GUI told;
  // ERR_SYS otherwise. Every failed rename but -100 keeps the content in
  // the recycle folder first (one copy per checksum).
  [[nodiscard]] int MoveFileToTarget(const ustring& new_file, const PObject& response);
  // Renames under the process-wide rename lock: replacing `dst`, or with
  // `replace_existing` false only when nothing has that name. 0, or the
  // rename's result as the engine's code (CodeFromFileOp): kErrNameTooLong,
  // ERR_CONFLICT_DOWNLOAD (the name is taken) or ERR_SYS.
  [[nodiscard]] int MoveFileW(const ustring& src, const ustring& dst, bool replace_existing = true);
  // Keeps `src_file` in the recycle folder under a fresh name recorded by
  // checksum. 0 kept; 1 the checksum was already kept (the new copy is
  // removed); ERR_INT or the database's code on failure (`src_file` removed).
  [[nodiscard]] int MoveFileToRecycleBin(const ustring& src_file, uint64_t file_size, const ustring& file_hash,
                                         const ustring& mac_hash);
  // Sets the time of `full_path` from the response's "mtime" part. 0, or ERR_INT.
  [[nodiscard]] int UpdateModifyTime(const ustring& full_path, const PObject& response);
  // Writes the path's new row from `dbinfo` and the response; `sign_file`
  // is the new signature to move into the signature folder (empty: none).
  // The old signature file goes when the new row names another. 0 or ERR_INT.
  [[nodiscard]] int CommitDatabaseDownload(const PObject& response, const DBFileInfo& dbinfo, const ustring& sign_file);

  // Attributes other than the time are not applied on this platform: 0.
  [[nodiscard]] int UpdateMacAttribute(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  [[nodiscard]] int UpdatePermission(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  [[nodiscard]] int UpdateExecBit(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  [[nodiscard]] int UpdateDefaultUnixPermission(const ustring& /*target*/) { return 0; }
  [[nodiscard]] int UpdateBrackenholdPermission(const ustring& /*target*/, const PObject& /*response*/) { return 0; }
  [[nodiscard]] int UpdateUnixPermission(const ustring& /*target*/, const File& /*local_file*/,
                                         const PObject& /*response*/) {
    return 0;
  }
  [[nodiscard]] int UpdateSharePrivilege(const ustring& /*share_name*/, const PObject& /*response*/) { return 0; }

 protected:
  DownloadHandlerBase() = default;

  // Whether the event's task-relative server path names the task folder or
  // an item inside it: it begins with "/", holds no NUL and no empty, "."
  // or ".." component, and its full path lies inside the local folder but
  // neither is nor lies inside the task's working folder.
  bool IsConfinedServerPath();

  // The road from the local file on, once the event passed its own early
  // tests: a local file that cannot be read (ERR_LOCKED_FILE), the path's
  // row (reset when the local item is missing), the echo by sync id (the
  // path's filtered rows are removed, 0), the echo by content
  // (IsFakeDownloadRemoteEvent: the row takes the server's side, 0), a
  // local file that cannot be written (ERR_LOCKED_FILE), free space
  // (ERR_LOCAL_DISKFULL), then HandleDownload. 0 or a negative code.
  [[nodiscard]] int HandleLocalSide();

  // The first members of a response built from the event: "path",
  // "file_type", "sync_id" and "max_id".
  static void PrepareResponseHead(const FileEvent& event, PObject& response);
  // The event's content identity and server side over `row`.
  static void TakeServerSide(const FileEvent& event, DBFileInfo& row);

  // --- Hooks: where the handlers' shared steps differ. ---

  // Whether a missing local item makes the road delete the path's row from
  // the event database (the context's copy is reset in every case).
  virtual bool DropsRowOfMissingLocalItem(const FileEvent& event) const = 0;
  // Whether the event goes through the size tests of the filter step.
  virtual bool TakesSizeTests(const FileEvent& event) const = 0;
  // The server build whose system size list the filter step asks.
  virtual int32_t SystemSizeListBuild() = 0;
  // The result of a conflict operation that moved the local item aside or
  // removed it, so that the download may go on (never 0 in the newer
  // handler's table; see HandleDownloadConflict).
  [[nodiscard]] virtual int MovedAsideResult() const = 0;
  // ProcessDownloadFile found that the local file holds the new content
  // and is still as it was when the event began (`fresh`, stat'ed now;
  // `record`, the path's row). 0 when it may be committed, else negative.
  [[nodiscard]] virtual int AcceptLocalFileAsNewContent(File& fresh, const DBFileInfo& record,
                                                        const PObject& response) = 0;
  // The target's parent folder `parent` (a full path) could not be made.
  virtual void OnParentFolderNotMade(const ustring& parent) = 0;
  // Whether the committed row takes "file"."size" and "file"."hash" for an
  // item of `type` (else size 0 and no checksum).
  virtual bool CommitsContentIdentity(SupportedFileType type) const = 0;
  // Sets the GUI notification of a download that was committed.
  virtual void SetCommittedNotification() = 0;
  // The word for "local" in StartNewDownload's INFO line when the local
  // sources gave everything ("Prepare download from %s successfully.").
  virtual const char* PreparedFromLocalWord() const = 0;

 private:
  // While HandleDownload runs: digests a whole file as it is received, so
  // that the one-pass build of the new file need not read it again.
  ReceivedFileDigest* received_digest_ = nullptr;  // borrowed
};
