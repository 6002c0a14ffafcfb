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
#include "client/core/handlers/download-handler-base.h"
#include "client/event-db.h"
#include "lib/file/file.h"
#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class FileEvent;

class DownloadRemoteHandler : public DownloadHandlerBase {
 public:
  DownloadRemoteHandler() = default;
  ~DownloadRemoteHandler() override = default;

  EventHandler* Clone() const override { return CloneAs<DownloadRemoteHandler>(); }
  [[nodiscard]] int Handle() override;

  // --- Root folder and echoes. ---

  // 0: not the root folder; 1: the root folder event, recorded (or, for a
  // local event, ignored); ERR_INT: its row cannot be written.
  [[nodiscard]] int HandleDownloadRootFolder();
  // By the comparator's rule table under the task's strength.
  bool IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file, const DBFileInfo& db_info) override;
  // True when the task-relative old path of a server-side rename passes
  // the system and common filters.
  bool IsRenameSourcePassFilter(const ustring& source_path);

  // --- Privileges. ---

  // Adds the ids stored under the config key `group_name` to `group_set`.
  // 0, or ERR_INT when the key cannot be read.
  [[nodiscard]] int GetGroupSet(const ustring& group_name, std::set<uint32_t>& group_set);
  // From the config key "is_admin". 0, or ERR_INT when it cannot be read.
  [[nodiscard]] int GetisAdminGroupMember(bool& is_admin);
  // The user's privilege on the event's item: 0 and `new_perm`, or ERR_INT when
  // the chain cannot be built (`new_perm` unchanged).
  [[nodiscard]] int HandleACLPrivilegeCheck(const std::set<uint32_t>& current_group,
                                            ACL_API::ACL::PRIVILEGE_SET& new_perm);
  // Appends `path` and each of its ancestors up to "/" from `level`, then
  // the super nodes. 0, or ERR_INT when a level has no server row or a read
  // fails.
  [[nodiscard]] int PreparePropagateACL(const ustring& path, int level, ACL_API::ACL& acl);
  // Appends the super nodes of config key "super_node" from `level`. 0 (also
  // for none), or ERR_INT when the text is not the expected JSON.
  [[nodiscard]] int AppendSuperNode(int level, ACL_API::ACL& acl);
  // Gives the user full control at the share's root level (home share).
  void AdjustACLForSyncHome(ACL_API::ACL& acl, const ACL_API::ACL::UserInfo& user_info);
  // The task syncs a folder below the share's root.
  bool IsSubfolderSync();
  // Pushes again every server event held back for access at or below the
  // event's path (ASCII case folded). 0, or ERR_INT when they cannot be read.
  [[nodiscard]] int ReloadServerACLFilteredEvent();

  // --- Comparison and conflicts. ---

  // The comparison of a missing local item or one of another type: every
  // bit but the type bit, so nothing of it is kept.
  static constexpr uint32_t kCompareNothingKept = 510;

  // The Comparator::Result bits of the local item against `event` under
  // the task's strength; the file is hashed (with the abort flag) only
  // under STRICT at equal sizes. kCompareNothingKept for a missing item or
  // one of another type.
  uint32_t CompareLocalAndEvent(const File& local_file, const FileEvent& event);
  // Every part the comparison finds kept is "refer_local" true, every
  // other "refer" false.
  void PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) override;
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

  // By the comparator's rule table under the task's strength.
  [[nodiscard]] int TestDownloadConflict(const File& local_file, const DBFileInfo& db_info,
                                         const PObject& response) override;

  // After the full local folder `path` could not be made: the nearest
  // ancestor inside the task folder that can be made is made, the rows of
  // the folder below it forgotten and a three-way merge queued for it.
  // Nothing on servers below build 4000.
  void HandleMkDirFailed(const ustring& path);

  [[nodiscard]] int TryApplyDefaultACL(const ustring& /*target*/, bool /*has_exec_bit*/) { return 0; }

 protected:
  // The shared steps, as this handler takes them:
  // - a missing local item drops the path's row unless the event is a folder;
  bool DropsRowOfMissingLocalItem(const FileEvent& event) const override;
  // - only regular files go through the size tests;
  bool TakesSizeTests(const FileEvent& event) const override;
  // - the system size list of the connection's build;
  int32_t SystemSizeListBuild() override;
  // - a local item moved aside gives 1;
  [[nodiscard]] int MovedAsideResult() const override { return 1; }
  // - a local file that already holds the new content still goes through
  //   the conflict rules (a changed base is given a conflict name);
  [[nodiscard]] int AcceptLocalFileAsNewContent(File& fresh, const DBFileInfo& record,
                                                const PObject& response) override;
  // - an uncreatable parent folder is recovered (HandleMkDirFailed);
  void OnParentFolderNotMade(const ustring& parent) override { HandleMkDirFailed(parent); }
  // - files and links commit their size and checksum;
  bool CommitsContentIdentity(SupportedFileType type) const override;
  // - a server-side rename is shown as one;
  void SetCommittedNotification() override;
  const char* PreparedFromLocalWord() const override { return "local"; }

 private:
  // The privilege step of the road; 1 to go on, else the road's result.
  [[nodiscard]] int RunPrivilegeCheck();
  // A forced event on a one-way upload task whose local regular file
  // equals it: recorded as synced. 0 or ERR_SYS.
  [[nodiscard]] int RecordEqualOneWayItem();
};
