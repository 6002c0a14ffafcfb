/*
 * Turns the deletion of a folder's contents into events for its direct children, one level at a
 * time. The local handler compares the folder on disk with the event database and generates events
 * from the difference; the server handler pushes a remove event for each child the database lists.
 * FilterEvent has to accept the event before Handle runs. After a full pass both leave a callback
 * in the context that pushes the event for the folder itself once the chain has ended.
 */
#include "client/core/handlers/expand-delete-handlers.h"

#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/event-context.h"
#include "client/core/helpers/event-helper.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "lib/flag-aborter.h"
#include "client/event/file-event.h"
#include "client/file-event-generator.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

// Null for an empty handle or another event type. The type id is compared before the cast because
// static_cast checks nothing. The pointer is valid only while the caller's handle keeps the event
// alive.
const ExpandDeleteEvent* AsExpandDelete(const EventHandle& event) {
  if (!event || event.GetType() != EventSystem::EventTrait<ExpandDeleteEvent>::type_id) return nullptr;
  return static_cast<const ExpandDeleteEvent*>(event.Get());
}

// The root is a special case, as appending "/" would leave a trailing slash: "/" gives the bare
// task folder, "/d" gives the folder plus "/d".
ustring FolderFullPath(EventContext& context) {
  const ustring path = context.GetPath();
  const ustring root = context.GetEntry().local_path;
  return path == "/" ? root : root + path;
}

bool IsAborted(const int* abort_flag) { return FlagAborter(abort_flag).ShouldAbort(); }

}  // namespace

bool ExpandLocalDeleteHandler::FilterEvent() {
  // GetEvent hands out a copy: keep it alive while the event is read.
  const EventHandle handle = GetContext().GetEvent();
  const ExpandDeleteEvent* event = AsExpandDelete(handle);
  return event != nullptr && (event->IsLocalSubDirRescan() || event->IsLocalSubDirRescanWithStat());
}

int ExpandLocalDeleteHandler::Handle() {
  EventContext& context = GetContext();
  // Shared by both lists and declared before them, so it is destroyed after them.
  StringBuffer names;
  FileList local_list(names);
  FileList db_list(names);
  const ustring path = context.GetPath();
  const ustring full_path = FolderFullPath(context);
  const Registry::Entry& entry = context.GetEntry();

  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Expand local delete event for '%s'.", GetWorkerId(),
         full_path.c_str_utf8());
  SetAbortable(true, AbortFilter::REASON_ALL);
  // A folder that is not a valid node ends the work with 0 and no callback, so nothing is expanded
  // and no event for the folder follows.
  if (FilterHelper::IsValidNode(entry.local_path, full_path, entry.sync_temp_file) != 0) return 0;

  int rc = BuildLocalFileListWithoutResursive(full_path, local_list);
  if (rc == -1) {
    LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Interrupted while expanding local delete event for '%s'.",
           GetWorkerId(), path.c_str_utf8());
    return ERR_INT;
  }
  if (rc < 0) return rc;
  if (context.GetEventDatabaseSafe()->getFileListWithoutRecursive(&db_list, path) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to dump event from '%s'", path.c_str_utf8());
    return ERR_SYS;
  }
  rc = EventHelper::GenerateEventByDiff(context, path, local_list, db_list, false, context.GetAbortFlagValue());
  if (rc < 0) {
    LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Interrupted while expanding local delete event for '%s'.",
           GetWorkerId(), path.c_str_utf8());
    return ERR_INT;
  }
  // Set only after the diff has succeeded. On an abort or a database failure this handler leaves
  // no follow-up, so the folder's own event does not go ahead of children that were not handled.
  SetErrorCallback(new CreateDirSelfEventCallback());
  return 0;
}

int ExpandLocalDeleteHandler::BuildLocalFileListWithoutResursive(const ustring& path, FileList& flist) {
  LK_LOG(Logger::L_DEBUG, kLog, "BuildLocalFileListWithoutResursive: Start for path '%s'.", path.c_str_utf8());
  std::vector<DIR_ENTRY> entries;
  const int listed =
      FileHelper::ListFolder(path, FileHelper::WALK_OPT_EXT_INFO, GetContext().GetEntry().local_path, &entries);
  // A folder that is gone counts as an empty one, not as a failure: Handle goes on with an empty
  // local list, and the diff sees none of the database's children on disk.
  if (listed == FileHelper::kFolderGone) {
    LK_LOG(Logger::L_DEBUG, kLog, "BuildLocalFileListWithoutResursive: Failed to open directory '%s'.",
           path.c_str_utf8());
    return 0;
  }
  if (listed != 0) return listed;
  const int* abort_flag = GetContext().GetAbortFlagValue();
  for (const DIR_ENTRY& entry : entries) {
    if (IsAborted(abort_flag)) {
      LK_LOG(Logger::L_NOTICE, kLog, "BuildLocalFileListWithoutResursive: User stopped.");
      return ERR_INT;
    }
    // Skips the two self-references and the engine's own working folder, which would otherwise
    // show up in the diff as user data.
    if (entry.name == "." || entry.name == ".." || entry.name == EventContext::WORKING_DIRECTORY) continue;
    ustring name;
    FileList::Attribute attr;
    (void)FileHelper::GetNameAndAttribute(entry, path + "/" + entry.name, name, attr);
    const char* shown = name.c_str_utf8();
    switch (entry.type) {
      case FT_FILE:
        if (flist.AddFile(0, name, attr) == 0) {
          LK_LOG(Logger::L_DEBUG, kLog, "BuildLocalFileListWithoutResursive: Add file '%s'. (%u, %llu, %s)", shown,
                 attr.mtime, static_cast<unsigned long long>(attr.size), attr.acl_hash.c_str_utf8());
        }
        break;
      case FT_DIR:
        if (flist.AddDirectory(0, name, attr) >= 0) {
          LK_LOG(Logger::L_DEBUG, kLog, "BuildLocalFileListWithoutResursive: Add dir '%s'. (%u, %s)", shown,
                 attr.mtime, attr.acl_hash.c_str_utf8());
        }
        break;
      case FT_SLINK:
        if (flist.AddSymbolicLink(0, name, attr) == 0) {
          LK_LOG(Logger::L_DEBUG, kLog, "BuildLocalFileListWithoutResursive: Add symlink '%s'. (%u, %llu, %s)",
                 shown, attr.mtime, static_cast<unsigned long long>(attr.size), attr.acl_hash.c_str_utf8());
        }
        break;
      // Entries that are neither file, folder nor symbolic link stay out of the list.
      default:
        break;
    }
  }
  return 0;
}

bool ExpandServerDeleteHandler::FilterEvent() {
  // GetEvent hands out a copy: keep it alive while the event is read.
  const EventHandle handle = GetContext().GetEvent();
  const ExpandDeleteEvent* event = AsExpandDelete(handle);
  return event != nullptr && (event->IsServerSubDirRescan() || event->IsServerSubDirRescanWithStat());
}

int ExpandServerDeleteHandler::Handle() {
  EventContext& context = GetContext();
  StringBuffer names;
  FileList db_list(names);
  const ustring path = context.GetPath();
  const ustring full_path = FolderFullPath(context);
  const Registry::Entry& entry = context.GetEntry();
  SetAbortable(true, AbortFilter::REASON_ALL);
  if (FilterHelper::IsValidNode(entry.local_path, full_path, entry.sync_temp_file) != 0) return 0;

  const EventHandle event = context.GetEvent();
  // Dereferenced without a check, which relies on FilterEvent having accepted this event. The
  // handle above keeps it alive for as long as the reference is used.
  const ExpandDeleteEvent& expand = *AsExpandDelete(event);
  const uint64_t sync_id = expand.GetSyncId();
  if (context.GetEventDatabaseSafe()->getFileListWithoutRecursive(&db_list, path, sync_id) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to dump event from '%s'", path.c_str_utf8());
    return ERR_SYS;
  }
  // Item paths bring their own leading slash: "/d" and "/a" give "/d/a", while the empty prefix
  // for the root gives "/a" instead of "//a".
  const ustring prefix = path == "/" ? ustring() : path;
  const int* abort_flag = context.GetAbortFlagValue();
  for (auto it = db_list.rbegin(); it != db_list.rend(); ++it) {
    // Checked before each push, so an abort can leave some children already pushed. It returns
    // before the callback is set, and the folder's own event is not created.
    if (IsAborted(abort_flag)) {
      LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Interrupted while expanding server delete event (%s).",
             GetWorkerId(), path.c_str_utf8());
      return ERR_INT;
    }
    if (it->path.empty()) continue;  // the folder itself
    (void)PushServerRemoveEvent(entry, prefix + it->path, it->file_type, sync_id, sync_id);
  }
  SetErrorCallback(new CreateDirSelfEventCallback());
  return 0;
}
