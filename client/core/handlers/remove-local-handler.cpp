/*
 * Carries out a removal announced by the server for one local item. Handle first turns away events
 * that must not touch the disk, then either removes the item or, when it was changed locally,
 * turns the removal into an upload. Remove works in two moves: the item is renamed into the
 * working folder, changed or unrecorded contents of a folder are put back at the former path, and
 * the rest goes to the recycle bin. Items are moved by renames that refuse to replace, so an
 * occupied target shows up as -EEXIST and leads to another name. The steps share the event
 * context, which supplies the path, registry entry and databases.
 */
#include "client/core/handlers/remove-local-handler.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/event-context.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "lib/file/path-confinement.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "lib/client-control/comparator.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

constexpr const char* kLog = "worker_debug";

// Creates dst_prefix + path with its missing parents: 0 or ERR_INT.
[[nodiscard]] int _restore_directory(const ustring& dst_prefix, const ustring& path) {
  const ustring full = dst_prefix + path;
  if (FSMKDir(full, true) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to create directory %s.", full.c_str_utf8());
    return ERR_INT;
  }
  return 0;
}

const char* TypeName(SupportedFileType type) { return type == SFT_DIRECTORY ? "dir" : "file"; }

}  // namespace

// The checks run from cheapest refusal to real work, and nothing on disk is moved before Remove. A
// result of 0 covers both a finished removal and an event that was deliberately ignored, so it
// does not prove that the item is gone.
int RemoveLocalHandler::Handle() {
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  File local_file(full_path, true);
  int filter_type = 0;
  const EventHandle event = context.GetEvent();
  // Default for the paths that leave early; HandleFilteredEvent and a successful removal replace
  // it with their own notification.
  SetUINotification(new UINotify::NoopNotification(event, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);

  const Registry::Entry& entry = context.GetEntry();
  const ustring path = context.GetPath();
  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way uploading, ignore event.",
           GetWorkerId(), path.c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    return 0;
  }
  // The path comes from the server: it must name an item below the task
  // folder, one real component after another, before anything is looked at.
  if (!IsPathWithin(entry.local_path.view(), full_path.view(), false)) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Refuse server removal of '%s': not inside the task folder.",
           GetWorkerId(), path.c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return 0;
  }
  // Nor inside the engine's own working folder (its received files and the
  // recycle bin itself), whatever the filter lists say.
  if (const ustring working = context.GetWorkingDirectory();
      !working.empty() && IsPathWithin(working.view(), full_path.view(), true)) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Refuse server removal of '%s': inside the working folder.",
           GetWorkerId(), path.c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return 0;
  }
  if (!TestRemoveLocalFilter(filter_type)) return HandleFilteredEvent(filter_type);
  if (IsFakeRemoveLocalEvent(local_file)) return 0;
  // The local item stays where it is; the removal is committed to the database alone.
  if (entry.ignore_server_remove) {
    (void)context.CommitRemoveDatabase();
    return 0;
  }
  // Tested before the first rename, so a locked item is reported while it still stands untouched
  // at its own path.
  if (!local_file.CanWrite()) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Unable to handle locked/no permission file '%s'.", GetWorkerId(),
           full_path.c_str_utf8());
    return ERR_LOCKED_FILE;
  }
  const DBFileInfo record = context.GetDatabaseInfo();
  // A syncID of 0 counts as having no synced state to compare with, so such an item is never
  // removed here and takes the conflict branch below. For a folder, the contents are compared
  // later, after Remove has moved it away.
  if (record.syncID != 0 && !FileHelper::LocallyModified(context, local_file, record)) {
    if (Remove(full_path) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove '%s'", GetWorkerId(), full_path.c_str_utf8());
      return ERR_SYS;
    }
    SetUINotification(new UINotify::RemoveNotification(event, context.GetLocalWatch()));
    return 0;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Detect local modification to '%s', resolve conflict.", GetWorkerId(),
         path.c_str_utf8());
  (void)context.CommitRemoveDatabase();
  // The local version wins: the old record has been dropped, and the same path is handed on as an
  // upload event, with the type the item has on disk now rather than the recorded one.
  auto* callback = new CreateEventCallback();
  callback->SetUploadEvent(path, static_cast<SupportedFileType>(local_file.GetSupportedFileType()));
  SetErrorAction(ACTION_DONE);
  SetErrorCallback(callback);
  return ERR_INT;
}

// Returns true when the event may go on, with filter_type left at 0. The system filter comes first
// and, if it blocks, the common filter is not asked. Only a system block is also stored through
// SetSystemFilterType.
bool RemoveLocalHandler::TestRemoveLocalFilter(int& filter_type) {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  filter_type = FilterHelper::TestSystemFilter(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Filtered Event (system): '%s' (blocked: %d)", path.c_str_utf8(), filter_type);
    SetSystemFilterType(filter_type);
    return false;
  }
  filter_type = FilterHelper::TestCommonFilter(context);
  if (filter_type != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Worker (%d): Filtered Event (session) '%s' (blocked: %d).", GetWorkerId(),
           path.c_str_utf8(), filter_type);
    return false;
  }
  return true;
}

// The filter type is not used: a system block and a session block are both recorded as
// FILTERED_SELECTIVE_SYNC. The event counts as handled once that record is written; if writing
// fails, ERR_SYS is returned instead of 0.
int RemoveLocalHandler::HandleFilteredEvent(int) {
  EventContext& context = GetContext();
  const EventHandle event = context.GetEvent();
  SetUINotification(new UINotify::FilterNotification(event, context.GetLocalWatch()));
  const FilteredEvent record =
      FileEventDB::ToFilteredEvent(*EventContext::AsFileEvent(event), FilteredEvent::FILTERED_SELECTIVE_SYNC);
  if (context.GetEventDatabaseSafe()->setFilteredEvent(record) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "serFilteredEvent: failed to set server filtered database");
    return ERR_SYS;
  }
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' cannot pass filter testing.", GetWorkerId(),
         context.GetPath().c_str_utf8());
  return 0;
}

// True means that Handle must leave the disk alone and end with 0. That is the case when the item
// is already gone, and when the database has moved past the state the event was based on.
bool RemoveLocalHandler::IsFakeRemoveLocalEvent(const File& local_file) {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  if (!local_file.Exists()) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): File '%s' has already been removed.", GetWorkerId(),
           path.c_str_utf8());
    (void)context.CommitRemoveDatabase();
    return true;
  }
  const DBFileInfo record = context.GetDatabaseInfo();
  const EventHandle event = context.GetEvent();
  const FileEvent& file_event = *EventContext::AsFileEvent(event);
  // With a recorded maximum of 12 and an event maximum of 10, the event is stale and is not
  // applied as it stands; with 10 and 10 it goes ahead. A record without a syncID has nothing to
  // be stale against.
  if (record.syncID == 0 || record.maxSyncID <= file_event.GetMaxSyncId()) return false;
  LK_LOG(Logger::L_WARNING, kLog,
         "Worker (%d): Based sync id was changed. Can't remove local [%s]. db max_id = '%llu', event max_id = "
         "'%llu'.",
         GetWorkerId(), path.c_str_utf8(), static_cast<unsigned long long>(record.maxSyncID),
         static_cast<unsigned long long>(file_event.GetMaxSyncId()));
  // A stale removal of a folder is not simply dropped: it is passed on as an expand event carrying
  // both sync ids of the original, because parts of the folder may still be due for removal. For a
  // file, nothing further is queued.
  if (record.IsDir()) {
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): Expand server delete event for '%s'.", GetWorkerId(),
           path.c_str_utf8());
    auto* callback = new CreateEventCallback();
    callback->SetExpandServerDeleteEvent(path, file_event.GetSyncId(), file_event.GetMaxSyncId());
    SetErrorAction(ACTION_DONE);
    SetErrorCallback(callback);
  }
  return true;
}

// Returns the new name relative to folder, with a leading "/", so callers build the full path as
// folder + name. An empty result means that the item was not moved and still stands at its old
// path.
ustring RemoveLocalHandler::MoveToTempName(const ustring& from, const ustring& folder) {
  if (FSMKDir(folder, true) != 0) return ustring();
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const ustring name = File::CreateTempFilePath(ustring());
    if (name.empty()) return ustring();
    // The generator's names begin with "/".
    const ustring relative = name.str().front() == '/' ? name : "/" + name;
    // The rename itself decides whether the name is free, which leaves no gap between a test and
    // the move. Only -EEXIST is worth another name; any other error would meet the next name as
    // well, so it ends the loop.
    const int rc = platform::RenameNoReplace(from.str(), (folder + relative).str());
    if (rc == 0) return relative;
    if (rc != -EEXIST) return ustring();
  }
  return ustring();
}

// Moving the item away first empties its former path in one step, so that changed entries can be
// put back there while the rest is still at hand for comparison. If the second move fails, the
// item remains in the working folder under its temporary name.
int RemoveLocalHandler::Remove(const ustring& path) {
  EventContext& context = GetContext();
  const ustring working = context.GetWorkingDirectory();
  const ustring name = MoveToTempName(path, working);
  if (name.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to rename directory from '%s' to '%s'.", GetWorkerId(),
           path.c_str_utf8(), working.c_str_utf8());
    return ERR_INT;
  }
  const ustring moved = working + name;
  AfterMovedAway(moved);
  (void)HandleRemoveLocalConflict(moved);
  if (RemoveToRecycleBin(moved) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to remove '%s'", GetWorkerId(), moved.c_str_utf8());
    return ERR_INT;
  }
  return 0;
}

// Needed for folders alone, since Handle has already compared a single file with its record.
// Remove does not act on the result, so the move to the recycle bin follows even when listing or
// comparing fails.
int RemoveLocalHandler::HandleRemoveLocalConflict(const ustring& path) {
  EventContext& context = GetContext();
  FILE_INFO info;
  if (FSStat(path, &info) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get path '%s' fs status", path.c_str_utf8());
    return ERR_INT;
  }
  if (info.type != FT_DIR) return 0;
  LK_LOG(Logger::L_INFO, kLog, "Begin to build local file list for path '%s'", path.c_str_utf8());
  // Both lists are built on this buffer, so it is declared before them and destroyed after them.
  StringBuffer names;
  FileList local_list(names);
  FileList db_list(names);
  const Registry::Entry& entry = context.GetEntry();
  // The folder was moved out of the task's folder, so there is no task
  // folder to test when a folder below it is found gone.
  LocalFileBuilder builder{local_list, 0, static_cast<uint32_t>(path.str().size()),
                           context.GetConnectionInfo().version_info.build_number, ustring()};
  // The listed mtimes are later compared with the recorded ones, so this choice affects which
  // files count as modified.
  const int flag = entry.isMSDOS ? (FileHelper::WALK_OPT_EXT_INFO | FileHelper::WALK_OPT_CUT_MTIME)
                                 : FileHelper::WALK_OPT_EXT_INFO;
  if (Walk(path, builder, flag, context.GetAbortFlagValue(), true) < 0) {
    LK_LOG(Logger::L_NOTICE, kLog, "Interrupted while building local list '%s'.", path.c_str_utf8());
    return ERR_INT;
  }
  // The database knows the folder by its original path, not by the temporary name it now has on
  // disk.
  const ustring event_path = context.GetPath();
  if (context.GetEventDatabaseSafe()->getFileList(&db_list, event_path) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to dump event from '%s'", event_path.c_str_utf8());
    return ERR_INT;
  }
  if (CompareConflictLocalModify(path, local_list, db_list) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to compare local modification for path '%s'", path.c_str_utf8());
  }
  return 0;
}

// Merges the two lists from their ends, which requires both to be sorted in the same order. With
// "/a", "/b", "/c" on disk and "/a", "/c" recorded, "/c" is paired and compared, "/b" is greater
// than "/a" and is restored as unrecorded, then "/a" is paired. Paths are relative to the folder,
// whose own entry has an empty path.
int RemoveLocalHandler::CompareConflictLocalModify(const ustring& src_path, const FileList& fs_list,
                                                   const FileList& db_list) {
  EventContext& context = GetContext();
  const ustring dst_prefix = context.GetLocalWatch() + context.GetPath();
  bool restored = false;
  // A failed restore does not stop the others, and it still sets the flag, so the expand event
  // below is issued after any attempt.
  const auto restore = [&](const FileList::Entry& local) {
    (void)RestoreRemovedLocalConfilct(src_path, dst_prefix, local.path, local.file_type == SFT_DIRECTORY);
    restored = true;
  };

  Comparator comparator(Comparator::COMPARE_CONFLICT_LOCAL_MODIFY, context.GetEntry().attribute_check_strength);
  FileList::reverse_iterator fs_it = fs_list.rbegin();
  FileList::reverse_iterator db_it = db_list.rbegin();
  const FileList::reverse_iterator fs_end = fs_list.rend();
  const FileList::reverse_iterator db_end = db_list.rend();
  while (fs_it != fs_end && db_it != db_end) {
    LK_LOG(Logger::L_DEBUG, kLog, "fs_it: %s, db_it: %s", fs_it->path.c_str_utf8(), db_it->path.c_str_utf8());
    // The moved folder itself: it goes, whatever its own attributes.
    if (fs_it->path.empty() && db_it->path.empty()) {
      ++fs_it;
      ++db_it;
      continue;
    }
    // Walking backwards, a greater local entry can no longer meet a partner among the records that
    // remain, so it is new on disk. The folder's own entry is passed over, because restoring it
    // would recreate the folder that is being removed.
    if (fs_it > db_it) {
      LK_LOG(Logger::L_DEBUG, kLog, "Restore file: %s", fs_it->path.c_str_utf8());
      if (!fs_it->path.empty()) restore(*fs_it);
      ++fs_it;
      continue;
    }
    // Recorded but not on disk: there is nothing to put back.
    if (fs_it < db_it) {
      LK_LOG(Logger::L_DEBUG, kLog, "Skip database record: %s", db_it->path.c_str_utf8());
      ++db_it;
      continue;
    }
    const FileList::Entry& local = *fs_it;
    const FileList::Entry& recorded = *db_it;
    // The first attribute is the state on disk, the second the recorded one.
    Comparator::Attribute first;
    first.SetFileType(local.file_type);
    first.SetMtime(local.attr.mtime);
    first.SetSize(local.attr.size);
    Comparator::Attribute second;
    second.SetFileType(recorded.file_type);
    second.SetMtime(recorded.attr.mtime);
    second.SetSize(recorded.attr.size);
    comparator.SetAttribute(first, second);
    const uint32_t result = comparator.CompareResult();
    // Any difference leads to a restore; the two inner tests only choose what is logged.
    if (result != Comparator::RESULT_OK) {
      if (result & Comparator::RESULT_TYPE_NOT_MATCH) {
        LK_LOG(Logger::L_DEBUG, kLog, "CompareConflictLocalModify: fs_type '%s', db_type '%s' (type change)",
               TypeName(local.file_type), TypeName(recorded.file_type));
      }
      if (result & (Comparator::RESULT_MTIME_NOT_MATCH | Comparator::RESULT_SIZE_NOT_MATCH)) {
        LK_LOG(Logger::L_DEBUG, kLog,
               "CompareConflictLocalModify: file '%s', fs_mtime = %d, db_mtime = %d, fs_size = %llu, db_size = %llu",
               local.path.c_str_utf8(), static_cast<int>(local.attr.mtime), static_cast<int>(recorded.attr.mtime),
               static_cast<unsigned long long>(local.attr.size), static_cast<unsigned long long>(recorded.attr.size));
      }
      restore(local);
    } else {
      LK_LOG(Logger::L_DEBUG, kLog, "CompareConflictLocalModify: skipping: %s", local.path.c_str_utf8());
    }
    ++fs_it;
    ++db_it;
  }
  // Local entries left over have no record and are restored; records left over need no work.
  for (; fs_it != fs_end; ++fs_it) {
    if (!fs_it->path.empty()) restore(*fs_it);
  }
  // Issued once, after the last restore, and for the original path, so that it covers the entries
  // that have just been put back.
  if (restored) IssueExpandEvent(context.GetSessionId(), context.GetPath());
  return 0;
}

// Puts one entry back below dst_prefix. A file is moved out of the removed folder, whereas a
// directory is only created anew: moving it would carry along unchanged contents that are meant to
// go, and its changed contents arrive through entries of their own.
int RemoveLocalHandler::RestoreRemovedLocalConfilct(const ustring& src_prefix, const ustring& dst_prefix,
                                                    const ustring& path, bool is_dir) {
  const ustring from = src_prefix + path;
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): RestoreRemovedLocalConfilct '%s' -> '%s' (%d)", GetWorkerId(),
         from.c_str_utf8(), (dst_prefix + path).c_str_utf8(), is_dir ? 1 : 0);
  // Listed paths are separated by slashes; a backslash is part of a name.
  std::string text = path.str();
  // A folder of the entry's former path may now be a file of the user's:
  // the entry then goes below a conflict-named folder beside it, rather
  // than stay behind in the recycle bin, where nothing records it.
  const ustring unblocked = UnblockedRestorePath(dst_prefix, text, is_dir);
  if (unblocked.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): No free name to restore '%s' below '%s'", GetWorkerId(),
           path.c_str_utf8(), dst_prefix.c_str_utf8());
    return ERR_INT;
  }
  const ustring to = dst_prefix + unblocked;
  // Listed names are real names, but the target must stay inside the task.
  if (!IsPathWithin(GetContext().GetLocalWatch().view(), to.view(), false)) return ERR_INT;
  if (is_dir) return _restore_directory(dst_prefix, unblocked);

  text = unblocked.str();
  // "/a/b/c.txt" gives the parent "/a/b", while "/c.txt" gives an empty parent, which stands for
  // dst_prefix itself. That folder has usually just been moved away and must be created again.
  const size_t slash = text.rfind('/');
  const ustring parent = (slash == std::string::npos || slash == 0) ? ustring() : ustring(text.substr(0, slash));
  const ustring parent_full = dst_prefix + parent;
  FILE_INFO info;
  if (FSStat(parent_full, &info) == 0 && info.isExist) {
    // UnblockedRestorePath examines names below dst_prefix, so a file that now stands at
    // dst_prefix itself is caught here for its direct children.
    if (info.type != FT_DIR) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): parent path '%s' is not a dir", GetWorkerId(),
             parent_full.c_str_utf8());
      return ERR_INT;
    }
  } else if (_restore_directory(dst_prefix, parent) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to create directory %s.", GetWorkerId(), parent_full.c_str_utf8());
    return ERR_INT;
  }
  int rc = platform::RenameNoReplace(from.str(), to.str());
  if (rc == -EEXIST) {
    // Something new stands at the former path: it stays, and the restored
    // entry takes a conflict name beside it.
    const ustring client_name = GetContext().GetConnectionInfo().computer_name;
    // A name is generated anew for each attempt, since another item may take it before the rename.
    // The loop ends on success, on an error other than -EEXIST, or when the attempts run out.
    for (int attempt = 0; attempt < kConflictNameMaxNumber + 1 && rc == -EEXIST; ++attempt) {
      rc = platform::RenameNoReplace(from.str(),
                                     GenerateNewFileName(to, client_name, kRestoreConflictReason).str());
    }
  }
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to rename file '%s' -> '%s'", GetWorkerId(), from.c_str_utf8(),
           to.c_str_utf8());
    return ERR_INT;
  }
  return 0;
}

// Returns the path, relative to dst_prefix, at which an entry can be restored, or an empty string
// if no free name is found. When a file stands at "/a", "/a/b/c.txt" keeps its tail "/b/c.txt" and
// only "/a" is replaced by a conflict name.
ustring RemoveLocalHandler::UnblockedRestorePath(const ustring& dst_prefix, const std::string& path, bool is_dir) {
  std::vector<std::string> names;
  // Splits at slashes and drops empty parts, so "/a//b" yields "a" and "b". Without a further
  // slash, find returns npos and min cuts it down to the end of the text.
  for (size_t pos = 0; pos < path.size();) {
    const size_t end = std::min(path.find('/', pos), path.size());
    if (end > pos) names.push_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  // The last name of a file is left out, because a clash there is settled by the rename in
  // RestoreRemovedLocalConfilct.
  const size_t folders = is_dir ? names.size() : (names.empty() ? 0 : names.size() - 1);
  std::string settled;
  size_t i = 0;
  for (; i < folders; ++i) {
    const std::string candidate = settled + "/" + names[i];
    // Looked up before the disk is examined, so that all entries of a blocked folder land below
    // the same replacement. Once the first of them has created that folder, generating a name
    // again would give either a different one or one that is refused below as taken. The keys
    // leave out dst_prefix and therefore hold for a single dst_prefix.
    if (auto it = blocked_folders_.find(candidate); it != blocked_folders_.end()) {
      settled = it->second;
      continue;
    }
    FILE_INFO info;
    const ustring full = dst_prefix + ustring(candidate);
    if (FSStat(full, &info) != 0 || !info.isExist) break;  // made when restored; nothing below it exists
    if (info.type == FT_DIR) {
      settled = candidate;
      continue;
    }
    const ustring free_name =
        GenerateNewFileName(full, GetContext().GetConnectionInfo().computer_name, kRestoreConflictReason);
    FILE_INFO taken;
    // Unlike a file, a folder is not tried under further names: if something already stands at the
    // generated name, the entry is given up.
    if (FSStat(free_name, &taken) == 0 && taken.isExist) return ustring();
    const std::string prefix = dst_prefix.str();
    if (free_name.str().compare(0, prefix.size(), prefix) != 0) return ustring();
    // The stored replacement is relative, like the candidates: for dst_prefix "/t/docs" and a free
    // name "/t/docs/a_x" it is "/a_x".
    const std::string replacement = free_name.str().substr(prefix.size());
    LK_LOG(Logger::L_INFO, kLog, "Worker (%d): '%s' is taken by an item of the user's; restore below '%s'",
           GetWorkerId(), full.c_str_utf8(), free_name.c_str_utf8());
    blocked_folders_[candidate] = replacement;
    settled = replacement;
  }
  // Appends what the loop did not settle: the file name, and after a break also the first missing
  // folder and everything below it.
  for (; i < names.size(); ++i) settled += "/" + names[i];
  return ustring(settled);
}

// Moves the item into the bin and then records it under its bin name together with its original
// path. The order is fixed, because the bin name is known only after the rename. If recording
// fails, ERR_INT is returned although the item already lies in the bin.
int RemoveLocalHandler::RemoveToRecycleBin(const ustring& path) {
  EventContext& context = GetContext();
  const ustring recycle = context.GetRecycleBinDir();
  FILE_INFO info;
  // The type has to be read before the move, as nothing is left at this path afterwards. If the
  // status cannot be read, the item is recorded as a file.
  const bool is_dir = FSStat(path, &info) == 0 && info.type == FT_DIR;
  const ustring name = MoveToTempName(path, recycle);
  if (name.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to (re)move directory from '%s' to '%s'.", GetWorkerId(),
           path.c_str_utf8(), recycle.c_str_utf8());
    return ERR_INT;
  }
  FileEventDB* db = context.GetEventDatabase();
  if (db == nullptr) {
    LK_LOG(Logger::L_CRIT, kLog, "Worker (%d): Missing event db handle.", GetWorkerId());
    return ERR_INT;
  }
  const ustring event_path = context.GetPath();
  if (is_dir) {
    if (db->dumpDirToRecycleBin(name, event_path) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to dumpDirToRecycleBin '%s'.", GetWorkerId(),
             event_path.c_str_utf8());
      return ERR_INT;
    }
  } else if (db->dumpFileToRecycleBin(name, event_path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Failed to dumpFileToRecycleBin '%s'.", GetWorkerId(),
           event_path.c_str_utf8());
    return ERR_INT;
  }
  // Reached only when the item has been both moved and recorded.
  Registry::getInstance().InitRecycleTime(context.GetEntry(), static_cast<uint32_t>(std::time(nullptr)));
  return 0;
}
