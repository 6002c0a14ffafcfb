// UploadLocalHandler: the main handler of a local file add or modify. It
// decides whether the change is sent at all (type, system and task
// filters, the server's on-write profiles, a trailing dot or space in the
// name), prepares the request in one pass over the file (MD4, the new
// signature and, when the path has a committed version with a stored
// signature, a delta against it), sends it whole or as a delta, through
// the server's resumable transfer for files above 512 KiB, interprets the
// server's refusals and commits the new version as the path's row.
//
// Files of one upload: the new signature (a temporary file in the task's
// signature folder that the commit moves into the signature store), the
// delta (a temporary file in the working folder). Every one is released
// before Handle returns, moved by the commit, or handed to the
// resumable-transfer cache with the job.
//
// Thread contract: one executor task uses a handler. Log lines use the
// component "worker_debug"; login tokens are masked in them.
#pragma once

#include <cstdint>

#include "client/core/handlers/event-handler.h"
#include "client/event-db.h"
#include "lib/file/file.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class UploadLocalHandler : public EventHandler {
 public:
  // Files above this size go through the resumable transfer.
  static constexpr uint64_t kResumableAbove = 0x80000;
  static constexpr int kTimeoutSeconds = 90;
  // From this server build a request travels as a header and a body.
  static constexpr int32_t kFirstBuildWithBody = 4000;

  UploadLocalHandler() = default;
  EventHandler* Clone() const override { return CloneAs<UploadLocalHandler>(); }
  [[nodiscard]] int Handle() override;

  // --- Filters and names. ---
  bool IsEventTypeMatched(const File& local);
  // 1 passes, 0 filtered (`filter_type` set).
  [[nodiscard]] int TestUploadLocalFilter(const File& local, int& filter_type);
  [[nodiscard]] int TestOnWriteFilter(const File& local, int& filter_type);
  [[nodiscard]] int HandleFilteredEvent(int filter_type);
  // 1 no conflict, 0 resolved by a local rename (the event then ends
  // without a record and without a removal of the old name), -3 the
  // rename failed.
  [[nodiscard]] int CheckAndHandleBaseNameConflict();
  bool IsFakeUploadLocalEvent(const File&) { return false; }

  // --- The upload. ---
  [[nodiscard]] int HandleUpload(const File& local, const DBFileInfo& row);
  [[nodiscard]] int StartNewUpload(const File& local, const DBFileInfo& row);
  bool IsFakeUploadRequest(const DBFileInfo& row, const PObject& request);
  [[nodiscard]] int CheckAndHandleOnlyMtimeChange(const File& local, const DBFileInfo& row, const PObject& request);
  void CheckAndHandleFileRemovedDuringUpload();
  [[nodiscard]] int HandleUploadResponseError(uint32_t code);
  // A path without a row may yet have its version on the server: the
  // engine may have ended between the server's commit of an upload and its
  // own. 1 when the server's newest version at the path is a file with the
  // request's size and MD4 (`response` then describes it as an upload's
  // reply would), 0 when it is not, negative when the server cannot be
  // asked.
  [[nodiscard]] int FindVersionOnServer(const PObject& request, PObject& response);
  [[nodiscard]] int CommitDatabase(const PObject& request, const PObject& response, const DBFileInfo& row,
                                   const ustring& signature_path);
  // The code of a failed CommitDatabase: ERR_LOCAL_DISKFULL when the
  // event database's volume is full, else ERR_SYS.
  [[nodiscard]] int CommitFailureCode();

  // --- The request and its file block. ---
  [[nodiscard]] int PrepareUploadRequest(bool resumable, const File& local, const DBFileInfo& row, PObject& request,
                                         const ustring& signature_file);
  [[nodiscard]] int PrepareFileBlock(PObject& request, const ustring& signature_file);
  [[nodiscard]] int PrepareMtime(const File& local, const DBFileInfo& row, PObject& request);
  uint32_t AdjustMtime(uint32_t time);
  [[nodiscard]] int SimpleUpload(const PObject& request, PObject& response);

  // --- The resumable transfer. ---
  ustring GetResumeToken();
  bool IsEventResumable();
  [[nodiscard]] int StartNewResumeUpload(PObject& request, PObject& response, const ustring& signature_file);
  [[nodiscard]] int GetResumeUploadToken(PObject& request, PObject& response);
  [[nodiscard]] int DryRunResumeUpload(PObject& request, PObject& response);
  [[nodiscard]] int PrepareRealResumeUpload(PObject& request, PObject& response, const ustring& signature_file);
  void SaveResumeInformation(const PObject& request, const PObject& response, const ustring& signature_file);
  [[nodiscard]] int GetResumeUploadStatus(PObject& request, PObject& response);
  [[nodiscard]] int ResumeUpload(const File& local, const DBFileInfo& row);

 private:
  // Set by CheckAndHandleBaseNameConflict's rename of the event's path.
  bool renamed_away_ = false;
  // Removes the request's temporary files and empties it.
  void ReleaseRequest(PObject& request);
  // One exchange of `request` with the protocol client; 0 or negative.
  [[nodiscard]] int Exchange(const PObject& request, PObject& reply);
};
