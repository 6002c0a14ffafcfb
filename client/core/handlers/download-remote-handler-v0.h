// DownloadRemoteHandlerV0: the handler of a file, folder or link that a
// server of build 3111 or older added or modified. The dispatcher chooses
// it anew for every event from the connection's current build, so a
// server upgraded past 3111 gets DownloadRemoteHandler from its next event
// on; nothing stored differs between the two.
//
// Such a server has no privilege features and the engine applies its
// changes by fixed rules in place of the comparator's table. The road:
//
//   1. "Handle event by '<class>'" at ERROR; a GUI no-op notification,
//      abortable for every reason;
//   2. any event at "/": ignored, nothing stored, 0 (before the one-way
//      test);
//   3. a path that does not stay inside the task folder: ERR_INVAL,
//      finished;
//   4. a one-way upload task: 0;
//   5. the filters: the event is stored as a filtered row, 0;
//   6. then the shared local side (DownloadHandlerBase::HandleLocalSide):
//      locked file, the path's row, the echoes, free space, the transfer.
//
// Everything else (transfer, resume, reuse of local and recycled content,
// patching, placing, the recycle folder, the conflict policy and the
// commit) is DownloadHandlerBase's. What differs from the newer handler
// is listed in the protected section below, one operation per difference.
//
// Thread contract: as DownloadHandlerBase.
#pragma once

#include <cstdint>

#include "client/core/handlers/download-handler-base.h"
#include "client/core/registry.h"

class DownloadRemoteHandlerV0 : public DownloadHandlerBase {
 public:
  DownloadRemoteHandlerV0() = default;
  ~DownloadRemoteHandlerV0() override = default;

  EventHandler* Clone() const override { return CloneAs<DownloadRemoteHandlerV0>(); }
  [[nodiscard]] int Handle() override;

  // 1 when the event's task-relative path is exactly "/" (any type, any
  // origin): logged, nothing written, the local folder untouched. Else 0.
  [[nodiscard]] int HandleDownloadRootFolder();

  // The fixed echo rule: the row was synced, the event is not forced, the
  // local file exists unchanged since the row, the types agree (a file by
  // size and MD4 too) and the event's time equals the row's fileModTime
  // exactly, on FAT as well.
  bool IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file, const DBFileInfo& db_info) override;

  // "path", "file_type", "sync_id", "max_id"; "file" as "refer_local" when
  // CanMergeFilePart holds; "mtime" as "refer_local" (CanMergeMtime), else
  // "refer" true when the synced row has the event's time, else "refer"
  // false with the event's time. No attribute part is written.
  void PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) override;
  // The local regular file has the event's size and then its MD4 (read
  // with the abort flag); a file of another size is never read. False
  // when the hash cannot be computed.
  bool CanMergeFilePart(const File& local_file, const FileEvent& event);
  // The local file's time equals the event's, the event's lowest bit
  // cleared on an MS-DOS volume (`entry.isMSDOS`).
  bool CanMergeMtime(const File& local_file, const FileEvent& event, const Registry::Entry& entry);

  // The fixed conflict rule: the base (stored row against the local item
  // by existence, letter case, type and size), then the local item against
  // the server's version, then the local file's MD4 against the row and
  // the server's hash. The modification time takes no part. A synced
  // folder where the server now has a file or link is CONFLICT_TYPE, so
  // that the folder is kept under a conflict name with all it holds.
  [[nodiscard]] int TestDownloadConflict(const File& local_file, const DBFileInfo& db_info,
                                         const PObject& response) override;

 protected:
  // The shared steps, as this handler takes them (the newer handler's
  // choice in brackets):
  // - a missing local item drops the path's row only for a regular-file
  //   event [every event but a folder];
  bool DropsRowOfMissingLocalItem(const FileEvent& event) const override;
  // - links go through the size tests as files do [files only];
  bool TakesSizeTests(const FileEvent& event) const override;
  // - the system size list of version 0 [of the connection's build];
  int32_t SystemSizeListBuild() override { return 0; }
  // - a local item moved aside gives 0 [1];
  [[nodiscard]] int MovedAsideResult() const override { return 0; }
  // - a local file that already holds the new content gets the reply's
  //   time and is committed, with no conflict step [conflict step];
  [[nodiscard]] int AcceptLocalFileAsNewContent(File& fresh, const DBFileInfo& record,
                                                const PObject& response) override;
  // - an uncreatable parent folder is not recovered [HandleMkDirFailed];
  void OnParentFolderNotMade(const ustring& /*parent*/) override {}
  // - a link commits size 0 and no checksum, as a folder does [the reply's
  //   size and checksum];
  bool CommitsContentIdentity(SupportedFileType type) const override { return type == SFT_REGULAR_FILE; }
  // - the committed download is always a modify notification [a rename
  //   notification for a server-side rename];
  void SetCommittedNotification() override;
  const char* PreparedFromLocalWord() const override { return "loacl"; }
};
