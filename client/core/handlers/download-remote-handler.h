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

  // Obtains, places and commits the new version. The transfer is not part
  // of this engine build: it logs and returns ERR_SYS, so the event is
  // retried once a build with the transfer runs it.
  [[nodiscard]] int HandleDownload(File& local_file, DBFileInfo& db_finfo);

  // A server error answer to a download as an engine code (see the table
  // in the .cpp); may set the error action.
  [[nodiscard]] int HandleDownloadResponseError(uint32_t error_code);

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

 private:
  // The privilege step of the road; 1 to go on, else the road's result.
  int RunPrivilegeCheck();
  // A forced event on a one-way upload task whose local regular file
  // equals it: recorded as synced. 0 or ERR_SYS.
  int RecordEqualOneWayItem();
};
