// DownloadRemoteHandler: the download road of current servers: the
// privilege checks, the root folder, echoes, the comparison of the local
// item with the server event and the conflict test by the comparator's
// rule table, and the notification of a committed download.
//
// Letter case: names are compared bytewise, as the file layer does on a
// case-sensitive volume, so "Readme.txt" beside a server "readme.txt" is
// another file. Only a volume that folds case (the FAT family) can find
// the item under another spelling; the file layer's case check tells.
#include "client/core/handlers/download-remote-handler.h"

#include <json/json.h>

#include <cctype>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/callbacks/event-callbacks.h"
#include "client/core/handlers/download-texts.h"
#include "client/core/event-manager.h"
#include "client/core/helpers/file-helper.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/helpers/handler-helper.h"
#include "lib/file/path-confinement.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/event-generator.h"
#include "client/event/file-event.h"
#include "filter/black-list.h"
#include "lib/client-control/comparator.h"
#include "lib/client-control/conflict-rename.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace {

using download_texts::HashText;
using download_texts::LastComponent;

constexpr const char* kLog = "worker_debug";
// The first server build whose three-way merge rebuilds a folder that the
// engine could not make.
constexpr int32_t kMkDirRecoveryBuild = 4000;
constexpr const char* kRootPath = "/";
// Reload flags of the local held-back items once access is granted.
constexpr int kReloadAllBelow = FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS;
// Asks only for the held-back removals below the path. RunPrivilegeCheck uses it when a folder is
// readable but not writable, where reloading the other local changes would have no write access
// behind it.
constexpr int kReloadRemovedBelow = kReloadAllBelow | FileEventDB::FILTER_FLAG_REMOVED_ONLY;

// Lets two hex digests compare equal whatever case their letters have, so "AB12" matches "ab12".
// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 127 can be.
std::string AsciiLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The part of `path` before its last "/"; "/" when that leaves nothing.
ustring ParentOf(const ustring& path) {
  // "/a/b" gives "/a". "/a" has its only slash at index 0 and gives "/", as does a text without a
  // slash, so a caller can use the result as a database path without testing for empty.
  const size_t slash = path.rfind('/');
  if (slash == ustring::npos || slash == 0) return ustring(kRootPath);
  return path.substr(0, slash);
}

// `part`["refer"] false when `bit` is set in `compare_result`, else
// `part`["refer_local"] true: exactly one of the two keys.
void MarkPart(PObject& part, uint32_t compare_result, uint32_t bit) {
  // A mismatch bit in compare_result means the local value cannot be reused. With the mtime bit
  // set the part gets "refer" = false; with it clear the part gets "refer_local" = true, even if
  // other bits are set.
  if ((compare_result & bit) != 0) {
    part["refer"] = false;
  } else {
    part["refer_local"] = true;
  }
}

}  // namespace

// --- The road. ---

int DownloadRemoteHandler::Handle() {
  // Each stage may end the event, and the order matters: the path is confined before it is used
  // locally, filters run before any ACL query, and the local item is handled last. 0 ends the
  // event without an error, while negative codes from the stages are passed up or turned into
  // ERR_SYS.
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent* event = EventContext::AsFileEvent(handle);
  LK_ASSERT(kLog, event != nullptr, "Download handler without a file event");
  const ustring full_path = context.GetFullPath();
  const ustring path = context.GetPath();
  Registry::Entry& entry = context.GetEntry();

  // Set first so that an early return leaves a notification that reports nothing. Later stages
  // replace it, for example with NoAccessNotification in RunPrivilegeCheck or through
  // SetCommittedNotification.
  SetUINotification(new UINotify::NoopNotification(handle, context.GetLocalWatch()));
  SetAbortable(true, AbortFilter::REASON_ALL);

  // The path comes from the server: it must name an item inside the task
  // folder before anything local is asked about it.
  if (!IsConfinedServerPath()) {
    LK_LOG(Logger::L_ERR, kLog, "Worker (%d): Refuse server path '%s' outside the task folder.", GetWorkerId(),
           path.c_str_utf8());
    SetErrorAction(ACTION_DONE);
    return ERR_INVAL;
  }

  // An upload-only task never applies server changes to the local side. A forced event may still
  // lead to a database record when both sides already hold the same content, and only a failure to
  // store that record makes the event fail.
  if (entry.sync_direction == ONE_WAY_UPLOAD) {
    if (event->IsForce()) {
      const int rc = RecordEqualOneWayItem();
      if (rc < 0) return rc;
    }
    LK_LOG(Logger::L_INFO, kLog,
           "Worker (%d): File '%s' in registry entry (with session id %llu) is one-way uploading, ignore event.",
           GetWorkerId(), full_path.c_str_utf8(), static_cast<unsigned long long>(entry.sess_id));
    return 0;
  }

  int filter_type = 0;
  // Only 1 means that the item passes. Any other result, an error code included, goes to
  // HandleFilteredEvent, so an item whose filter test failed is not downloaded.
  if (TestDownloadRemoteFilter(filter_type) != 1) return HandleFilteredEvent(filter_type);

  // 1 means access is granted. Everything else is a final result for this event:
  // ERR_NO_ACCESS_PERM once the event has been stored as held back, or ERR_SYS.
  const int privilege = RunPrivilegeCheck();
  if (privilege != 1) return privilege;

  // Runs after the privilege check on purpose: an event for "/" can carry an ACL change, and the
  // check has by then pushed the held-back events below it. Handled any earlier, the root event
  // would return before that reload.
  const int root = HandleDownloadRootFolder();
  if (root < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Handle download root folder failed");
    return ERR_SYS;
  }
  if (root > 0) {
    LK_LOG(Logger::L_INFO, kLog, "Commit server root folder event and abort.");
    return 0;
  }

  return HandleLocalSide();
}

// Goes from cheap to costly tests: type, filter, size, and only then the hash, which reads the
// whole file. 0 means either "recorded" or "not equal, nothing done"; the caller treats both
// alike. Only a failed commit gives an error.
int DownloadRemoteHandler::RecordEqualOneWayItem() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  if (!event.IsRegularFile()) return 0;
  int filter_type = 0;
  // Handle calls this method before its own filter test, so the filter has to be asked here too,
  // or a filtered file could get a sync record.
  if (TestDownloadRemoteFilter(filter_type) != 1) return 0;

  const ustring full_path = context.GetFullPath();
  const File local_file(full_path, true);
  if (!local_file.IsFile() || local_file.GetSize() != event.GetFileSize()) return 0;
  ustring hash;
  // The abort flag lets a long hash run be stopped. A hash that fails for whatever reason leaves
  // the item unrecorded and is not an error, since recording it is optional.
  if (FileHelper::CalculateMd4FromFile(full_path, hash, context.GetAbortFlagValue()) != 0) return 0;
  if (AsciiLower(hash.c_str_utf8()) != AsciiLower(event.GetFileHash().c_str_utf8())) return 0;

  // The local file is the server's version: record it as synced, with the
  // local file's own time, so that the next rescan finds it unchanged.
  DBFileInfo row = context.GetDatabaseInfo();
  // Has to be read before TakeServerSide is handed the row to change, because syncID is what tells
  // a known item (nonzero) from a new one (0).
  const bool had_record = row.syncID != 0;
  TakeServerSide(event, row);
  // The row may still name a signature made for older content. None is made for the local file
  // here, so the field is emptied rather than left pointing at one that does not fit.
  row.signaturePath = ustring();
  uint32_t local_mtime = local_file.GetLastModifiedTime();
  // FAT stores modification times in steps of two seconds. Clearing the lowest bit turns 1001 into
  // 1000, the value a later read from such a volume can give back.
  if (context.GetEntry().isMSDOS) local_mtime &= ~1u;
  row.localFileModTime = local_mtime;
  // Only an item without an earlier record gets the event's mtime on this line. For a known item
  // fileModTime is not assigned here, while localFileModTime is renewed in both cases.
  if (!had_record) row.fileModTime = event.GetFileMTime();
  LK_LOG(Logger::L_INFO, kLog, "Worker (%d): One-way upload: '%s' equals the server version, recorded as synced.",
         GetWorkerId(), full_path.c_str_utf8());
  return CommitDatabase(row) < 0 ? ERR_SYS : 0;
}

// Returns 1 when the download may go on. A refusal stores the event and gives ERR_NO_ACCESS_PERM;
// a grant first brings back what earlier refusals held. Every database failure on the way ends in
// ERR_SYS, so an unanswered question is never taken as a grant.
int DownloadRemoteHandler::RunPrivilegeCheck() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring path = context.GetPath();

  std::set<uint32_t> groups;
  if (GetGroupSet("group", groups) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get group set");
    return ERR_SYS;
  }
  bool is_admin = false;
  if (GetisAdminGroupMember(is_admin) < 0) return ERR_SYS;
  // An administrator needs no ACL evaluation, and this return also passes over the reload steps
  // below.
  if (is_admin) {
    LK_LOG(Logger::L_INFO, kLog, "user is local admin group member, pass permission check");
    return 1;
  }

  // Starts as "no access", so that only a completed check can raise it.
  ACL_API::ACL::PRIVILEGE_SET privilege = ACL_API::ACL::PRIV_NA;
  if (HandleACLPrivilegeCheck(groups, privilege) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to check permission. path [%s]", path.c_str_utf8());
    // The check fails, for example, when a parent folder has no server record. If a parent is
    // itself held back for lack of access, that gap is expected and the item counts as
    // inaccessible too. Without such a parent the cause is unknown and the event fails.
    if (!context.GetEventDatabaseSafe()->HasParentServerFiltered(FilteredEvent::FILTERED_ACL, path)) {
      // Retried every few seconds until the chain can be built: the GUI
      // shows the item as one the engine cannot reach meanwhile.
      SetUINotification(new UINotify::NoAccessNotification(handle, context.GetLocalWatch()));
      return ERR_SYS;
    }
    LK_LOG(Logger::L_INFO, kLog, "Path '%s' match prefix in server_filter_table, marked it as no access permission",
           path.c_str_utf8());
    privilege = ACL_API::ACL::PRIV_NA;
  }

  if (privilege == ACL_API::ACL::PRIV_NA) {
    // Storing the event is what allows it to come back: ReloadServerACLFilteredEvent reads these
    // records once access is granted. If the write fails, the method must return an error, because
    // ending with "no access" would lose the event.
    if (context.GetEventDatabaseSafe()->setFilteredEvent(
            FileEventDB::ToFilteredEvent(event, FilteredEvent::FILTERED_ACL)) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "setFilteredEvent: failed to update server filtered database");
      return ERR_SYS;
    }
    LK_LOG(Logger::L_INFO, kLog, "Path [%s] has no permission to access", path.c_str_utf8());
    return ERR_NO_ACCESS_PERM;
  }

  LK_LOG(Logger::L_INFO, kLog, "Path [%s] has permission to access, download it", path.c_str_utf8());
  if (ReloadServerACLFilteredEvent() < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ACL change: Push re-download server event for path '%s' failed", path.c_str_utf8());
    return ERR_SYS;
  }
  int reload_flags = 0;
  // Write access brings back every held local change at or below the path. Read access brings back
  // only removals, and only for a modify event on a folder. A read-only file leaves the flags at
  // 0, and no callback is set.
  if (privilege == ACL_API::ACL::PRIV_RW) {
    reload_flags = kReloadAllBelow;
  } else if (event.IsDirectory() && dynamic_cast<const FileModifyEvent*>(&event) != nullptr) {
    reload_flags = kReloadRemovedBelow;
  }
  if (reload_flags != 0) {
    // The reload of local items is handed over as a callback, not run here, because at this point
    // the download itself has not been done yet.
    auto* callback = new ReloadLocalACLFilteredEventCallback();
    callback->SetReloadAttribute(reload_flags);
    callback->SetReloadPath(path);
    SetErrorCallback(callback);
  }
  if (event.IsDirectory()) {
    // The flags are 0, without FILTER_FLAG_INCLUDE_CHILD, so this asks about the folder's own
    // record and not about items below it. A hit means that the folder itself had been held back,
    // and a three-way merge is issued to bring its two sides together.
    std::vector<FilteredEvent> held;
    if (context.GetEventDatabaseSafe()->getServerFilteredEvent(FilteredEvent::FILTERED_ACL, path, 0, held) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "failed to dump server event for session '%llu'. path [%s]... ",
             static_cast<unsigned long long>(context.GetSessionId()), path.c_str_utf8());
      return ERR_SYS;
    }
    // A merge the task's database did not record would never run: the
    // event fails (the refusal is logged) rather than end as done.
    if (!held.empty() &&
        IssueSyncerThreeWayMergeEvent(context.GetSessionId(), path, !context.GetEntry().sync_mode) != 0) {
      return ERR_SYS;
    }
  }
  return 1;
}

// --- Filters, root folder and echoes. ---

bool DownloadRemoteHandler::DropsRowOfMissingLocalItem(const FileEvent& event) const { return !event.IsDirectory(); }

// Only a regular file has a size that can be compared with limits; a folder or a link is left out
// of those tests.
bool DownloadRemoteHandler::TakesSizeTests(const FileEvent& event) const { return event.IsRegularFile(); }

int32_t DownloadRemoteHandler::SystemSizeListBuild() {
  return GetContext().GetConnectionInfo().version_info.build_number;
}

// Returns 0 when the event is not for the task's root folder, 1 when it was and nothing is left to
// do, and a negative code when the record could not be written. Handle relies on these three
// signs.
int DownloadRemoteHandler::HandleDownloadRootFolder() {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  if (!event.IsDirectory() || context.GetPath() != ustring(kRootPath)) return 0;
  LK_LOG(Logger::L_NOTICE, kLog, "Worker (%d): Ignore root folder event: sess_id = '%llu'", GetWorkerId(),
         static_cast<unsigned long long>(context.GetSessionId()));
  // A root event that did not come from the server carries no server state worth recording, so it
  // is finished without touching the database.
  if (!event.IsServerEvent()) return 1;

  DBFileInfo row;
  TakeServerSide(event, row);
  row.fileModTime = event.GetFileMTime();
  // No local file is read on this path. The local mtime is therefore stored as 0 and the local
  // attributes are copied from the server's, which makes both sides of the new row agree.
  row.localFileModTime = 0;
  row.SetLocalAttributes(row.ServerAttributes());
  const int rc = context.UpdateDatabaseInfo(row);
  if (rc != 0) {
    LK_LOG(Logger::L_ERR, kLog, "CommitDatabase: Failed to update local event database. Error code = %d", rc);
    return ERR_INT;
  }
  return 1;
}

// Detects an event that repeats what the record already says. The event is compared with the
// database row and not with the local file; the local file only has to exist and be unmodified.
// Without a record (syncID 0) there is nothing to repeat, and a forced event must always be
// carried out.
bool DownloadRemoteHandler::IsFakeDownloadRemoteEvent(const FileEvent& event, const File& local_file,
                                                      const DBFileInfo& db_info) {
  if (db_info.syncID == 0 || event.IsForce() || !local_file.Exists()) return false;
  EventContext& context = GetContext();
  // Comes before the comparison because a match between event and record says nothing about local
  // edits. Without this test, an event for a changed local file would pass as an echo.
  if (FileHelper::LocallyModified(context, local_file, db_info)) return false;

  Comparator::Attribute recorded;
  recorded.SetFileType(db_info.GetSupportedFileType());
  recorded.SetSize(db_info.fileSize);
  recorded.SetFileHash(db_info.fileCheckSum.c_str_utf8());
  recorded.SetMtime(db_info.fileModTime);
  Comparator::Attribute server;
  server.SetFileType(event.GetFileType());
  server.SetSize(event.GetFileSize());
  server.SetFileHash(event.GetFileHash().c_str_utf8());
  server.SetMtime(event.GetFileMTime());
  Comparator comparator(Comparator::IS_FAKE_DOWNLOAD_REMOTE_EVENT, context.GetEntry().attribute_check_strength);
  comparator.SetAttribute(recorded, server);
  return comparator.CompareResult() == Comparator::RESULT_OK;
}

// Tests the old path of a rename. The event's context describes the new path, so a filter context
// for the old one is built here by hand, with the same lists and settings from the registry entry.
bool DownloadRemoteHandler::IsRenameSourcePassFilter(const ustring& source_path) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  Registry::Entry& entry = context.GetEntry();
  const bool is_root = source_path == ustring(kRootPath);
  const ustring full_path = is_root ? entry.local_path : entry.local_path + source_path;
  const ustring remote_watch = context.GetRemoteWatch();
  ustring remote_path;
  // Joins the remote folder and the path without doubled or trailing slashes. With remote folder
  // "/docs", source "/a.txt" gives "/docs/a.txt" and source "/" gives "/docs". With remote folder
  // "/" the source is already the full remote path.
  if (remote_watch == ustring(kRootPath)) {
    remote_path = source_path;
  } else if (is_root) {
    remote_path = remote_watch;
  } else {
    remote_path = remote_watch + source_path;
  }
  FilterContext filter(event.IsDirectory(), source_path, full_path, remote_path,
                       context.GetConnectionInfo().version_info.build_number);
  filter.SetLocalWatch(entry.local_path);
  filter.white_list = entry.white_list.get();
  filter.black_list = entry.black_list.get();
  filter.profile_set = entry.server_black_lists.get();
  filter.SetSyncTempFile(entry.sync_temp_file);
  // Only 0 lets the path through, so an error from either filter also counts as blocked.
  if (FilterHelper::TestSystemFilter(filter) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "rename source path '%s', remote path '%s' can't pass system filter",
           full_path.c_str_utf8(), remote_path.c_str_utf8());
    return false;
  }
  if (FilterHelper::TestCommonFilter(filter) != 0) {
    LK_LOG(Logger::L_DEBUG, kLog, "rename source path '%s', remote path '%s' can't pass common filter",
           full_path.c_str_utf8(), remote_path.c_str_utf8());
    return false;
  }
  return true;
}

// --- Privileges. ---

int DownloadRemoteHandler::GetGroupSet(const ustring& group_name, std::set<uint32_t>& group_set) {
  // The stored text is a count followed by ids, separated by blanks: "2 100 200" gives {100, 200}.
  // Empty text, or text that does not start with a number, gives no groups and still returns 0;
  // only a failed database read is an error.
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey(group_name, text) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get user's group set");
    return ERR_INT;
  }
  if (text.empty()) return 0;
  std::istringstream stream(text.c_str_utf8());
  long long count = 0;
  if (!(stream >> count)) return 0;
  // A count larger than the ids that follow reads the ids present.
  for (long long i = 0; i < count; ++i) {
    unsigned long long id = 0;
    // Stops at the first id that is not a number or does not fit in 32 bits and keeps those before
    // it. "2 100 4294967296" gives {100}, where a plain cast would have turned the second id into
    // group 0.
    if (!(stream >> id) || id > UINT32_MAX) break;
    group_set.insert(static_cast<uint32_t>(id));
  }
  return 0;
}

// A failed read is an error and leaves is_admin untouched. Text that is empty, not a number or too
// large for long long reads as 0, so unclear data never makes the user an administrator.
int DownloadRemoteHandler::GetisAdminGroupMember(bool& is_admin) {
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey("is_admin", text) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get \"is_admin\" from config table");
    return ERR_INT;
  }
  std::istringstream stream(text.c_str_utf8());
  long long value = 0;
  if (!(stream >> value)) value = 0;
  is_admin = value != 0;
  return 0;
}

// Builds the chain of rules from the item up to the root and asks it what the user may do. Levels
// count upwards from the item: for "/a/b" they are 0 for "/a/b", 1 for "/a", 2 for "/", and from 3
// on for the super nodes. The answer is in new_perm; the return value only tells whether the check
// could be made.
int DownloadRemoteHandler::HandleACLPrivilegeCheck(const std::set<uint32_t>& current_group,
                                                   ACL_API::ACL::PRIVILEGE_SET& new_perm) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  FileEventDB* db = context.GetEventDatabaseSafe();
  LK_LOG(Logger::L_INFO, kLog, "current_event: '%s'", event.ToString().c_str_utf8());

  ACL_API::ACL::UserInfo user;
  if (db->getUid(user.uid) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get uid");
    return ERR_INT;
  }
  user.gids = current_group;

  const ustring path = context.GetPath();
  ACL_API::ACL::Privilege item;
  item.acl = event.GetQuilAcl().GetAcl().c_str_utf8();
  item.path = path.c_str_utf8();
  item.unix_perm.uid = event.GetUnixMode().GetUid();
  item.unix_perm.gid = event.GetUnixMode().GetGid();
  item.unix_perm.mode = event.GetUnixMode().GetMode();
  item.level = 0;
  item.is_dir = event.IsDirectory();

  DBFileInfo known;
  // 1 means that the server item is already recorded, 0 that it is new, and a negative value that
  // the query failed. The first two cases build their chains differently.
  const int found = db->getServerEventByPath(path, known);
  if (found < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get base server entry. path [%s]", path.c_str_utf8());
    return ERR_INT;
  }
  const bool is_home = context.GetEntry().share_name == ustring("home");
  ACL_API::ACL chain;
  if (found == 1) {
    if (PreparePropagateACL(path, 0, chain) < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to query path [%s] acl hierachy", path.c_str_utf8());
      return ERR_INT;
    }
    // The chain was filled from the database, so level 0 still holds the rules from before this
    // event. They must be replaced by the event's own, or the check would judge the old
    // permissions.
    chain.UpdateLevelInfo(0, item);
    // The chain must be complete before the owner entry is added, and the entry must be there
    // before the first question is asked.
    if (is_home) AdjustACLForSyncHome(chain, user);
    // The questions go from the strictest condition down: an item that cannot be reached is
    // refused whatever its own rules say, and write access is asked before read access so that the
    // higher right wins. An item that can be reached but neither written nor read is refused as
    // well.
    if (!chain.IsAccessible(user, 0)) {
      new_perm = ACL_API::ACL::PRIV_NA;
    } else if (chain.IsWritable(user)) {
      new_perm = ACL_API::ACL::PRIV_RW;
    } else if (chain.IsReadable(user)) {
      new_perm = ACL_API::ACL::PRIV_RO;
    } else {
      new_perm = ACL_API::ACL::PRIV_NA;
    }
  } else {
    // A new item has no record to start from, so the walk begins at its parent with level 1, which
    // leaves level 0 for the item itself. The parent of "/a" is "/". The root has no parent, and
    // its chain starts out empty.
    if (path != ustring(kRootPath)) {
      const ustring parent = ParentOf(path);
      if (PreparePropagateACL(parent, 1, chain) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to query prefix [%s] acl hierachy", parent.c_str_utf8());
        return ERR_INT;
      }
    }
    chain.AddPrivilege(item);
    if (is_home) AdjustACLForSyncHome(chain, user);
    // A new item is created by this user's engine: never judged read-only.
    new_perm = chain.IsAccessible(user, 0) ? ACL_API::ACL::PRIV_RW : ACL_API::ACL::PRIV_NA;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "ACL: '%s'", chain.ToString().c_str());
  LK_LOG(Logger::L_INFO, kLog, "new perm: %d", static_cast<int>(new_perm));
  return 0;
}

// Adds one level for each folder from path up to "/", then the super nodes above it. Each round
// cuts off the last component, so the loop ends at the root or at the first failed query. On an
// error acl may already hold some levels and must not be used.
int DownloadRemoteHandler::PreparePropagateACL(const ustring& path, int level, ACL_API::ACL& acl) {
  FileEventDB* db = GetContext().GetEventDatabaseSafe();
  ustring current = path;
  int n = level;
  for (;;) {
    // Cutting "/a" at its slash leaves an empty text, which stands for the root.
    if (current.empty()) current = ustring(kRootPath);
    DBFileInfo row;
    const int found = db->getServerEventByPath(current, row);
    if (found < 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to get server info. path [%s]", current.c_str_utf8());
      return ERR_INT;
    }
    // A gap in the chain would leave out the rules of that folder and could grant too much, so a
    // missing record is an error. RunPrivilegeCheck then looks for a held-back parent that
    // explains it.
    if (found == 0) {
      LK_LOG(Logger::L_WARNING, kLog, "No server record is found. path [%s]", current.c_str_utf8());
      return ERR_INT;
    }
    ACL_API::ACL::Privilege privilege;
    privilege.acl = row.aclAttribute.c_str_utf8();
    privilege.path = current.c_str_utf8();
    privilege.unix_perm.uid = row.unixUid;
    privilege.unix_perm.gid = row.unixGid;
    privilege.unix_perm.mode = row.unixMode;
    privilege.level = n;
    privilege.is_dir = row.IsDir();
    acl.AddPrivilege(privilege);
    if (current == ustring(kRootPath)) {
      // The super nodes sit above the root, so their levels start one higher than the root's own:
      // with "/" at level 2, the first super node gets level 3.
      if (AppendSuperNode(n + 1, acl) < 0) {
        LK_LOG(Logger::L_ERR, kLog, "Failed to append super node info");
        return ERR_INT;
      }
      LK_LOG(Logger::L_DEBUG, kLog, "PreparePropagateACL acl chain = '%s'", acl.ToString().c_str());
      return 0;
    }
    const size_t slash = current.rfind('/');
    current = slash == ustring::npos ? ustring() : current.substr(0, slash);
    ++n;
  }
}

// Reads a JSON object whose "node_list" array holds the permission nodes above the task's root and
// adds them to the chain in array order. With no text stored, the chain ends at the root.
int DownloadRemoteHandler::AppendSuperNode(int level, ACL_API::ACL& acl) {
  ustring text;
  if (GetContext().GetEventDatabaseSafe()->getConfigStrByKey("super_node", text) < 0 || text.empty()) return 0;
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::string json = text.c_str_utf8();
  std::istringstream stream(json);
  if (!Json::parseFromStream(builder, stream, &root, &errors)) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to parse super node info '%s': (%s)", json.c_str(), errors.c_str());
    return ERR_INT;
  }
  // A list of the wrong shape makes the whole check fail, because going on without it would judge
  // access with levels left out.
  if (!root.isObject() || !root.isMember("node_list") || !root["node_list"].isArray()) {
    LK_LOG(Logger::L_ERR, kLog, "super node format mismatch!!");
    return ERR_INT;
  }
  const Json::Value& nodes = root["node_list"];
  for (Json::ArrayIndex i = 0; i < nodes.size(); ++i) {
    const Json::Value& node = nodes[i];
    // A member of the wrong kind reads as empty or 0, as a member that was
    // not sent does.
    auto number = [&node](const char* key) -> uint32_t {
      // The isObject test has to come first: JsonCpp does not allow looking up a member by name in
      // a value such as a number or a string. A negative number ends up as 0 instead of wrapping
      // round to a huge id.
      const Json::Value& v = node.isObject() ? node[key] : Json::Value::nullSingleton();
      return v.isUInt() ? v.asUInt() : (v.isInt() && v.asInt() >= 0 ? static_cast<uint32_t>(v.asInt()) : 0u);
    };
    ACL_API::ACL::Privilege privilege;
    const Json::Value& rule = node.isObject() ? node["quillmar_acl"] : Json::Value::nullSingleton();
    privilege.acl = rule.isString() ? rule.asString() : std::string();
    privilege.unix_perm.uid = number("uid");
    privilege.unix_perm.gid = number("gid");
    privilege.unix_perm.mode = number("unix_mode");
    privilege.is_dir = true;
    privilege.level = level + static_cast<int>(i);
    acl.AddPrivilege(privilege);
  }
  return 0;
}

// Gives the user full control in the "home" share. The entry is inherited by files and folders, so
// one entry at the top of the chain is enough to reach the item at level 0.
void DownloadRemoteHandler::AdjustACLForSyncHome(ACL_API::ACL& acl, const ACL_API::ACL::UserInfo& user_info) {
  LK_LOG(Logger::L_INFO, kLog, "Add owner_full_control to user %d", static_cast<int>(user_info.uid));
  ACL_API::ACLRule::Entry owner;
  owner.type = ACL_API::QUILSDK_ACL_USER;
  owner.id = user_info.uid;
  owner.perm = ACL_API::QUILSDK_ACL_PERM_FULL_CONTROL;
  owner.inherit = ACL_API::QUILSDK_ACL_INHERIT_FILE | ACL_API::QUILSDK_ACL_INHERIT_DIR;
  owner.is_allow = true;
  owner.level = 0;
  // When the task syncs a subfolder of the share, the task's "/" is not the share's own root. The
  // entry then goes to the root of the chain and not to the node named "/".
  if (IsSubfolderSync()) {
    acl.AddACEToRoot(owner);
  } else {
    acl.AddACE(kRootPath, owner);
  }
}

// remote_path is the task's folder within the share, so anything other than "/" means that only a
// part of the share is synced.
bool DownloadRemoteHandler::IsSubfolderSync() { return GetContext().GetEntry().remote_path != ustring(kRootPath); }

// Pushes the server events that were held back for lack of access, at this path and below, into
// the event manager again. Nothing here deletes the stored records. An empty result is normal and
// returns 0.
int DownloadRemoteHandler::ReloadServerACLFilteredEvent() {
  EventContext& context = GetContext();
  const ustring path = context.GetPath();
  const unsigned long long sess_id = context.GetSessionId();
  LK_LOG(Logger::L_INFO, kLog,
         "ReloadServerACLFilteredEvent: reload server filtered events from database for session '%llu'. path [%s]",
         sess_id, path.c_str_utf8());
  std::vector<FilteredEvent> held;
  if (context.GetEventDatabaseSafe()->getServerFilteredEvent(
          FilteredEvent::FILTERED_ACL, path, FileEventDB::FILTER_FLAG_INCLUDE_CHILD | FileEventDB::FILTER_FLAG_CASELESS,
          held) < 0) {
    LK_LOG(Logger::L_WARNING, kLog, "failed to dump server event for session '%llu'. path [%s]... ", sess_id,
           path.c_str_utf8());
    return ERR_INT;
  }
  for (const FilteredEvent& record : held) {
    LK_LOG(Logger::L_DEBUG, kLog, "path = '%s', sync_id = %llu", record.path.c_str_utf8(),
           static_cast<unsigned long long>(record.sync_id));
    EventManager::getInstance().PushServerEvent(FileEventDB::ToEvent(record, sess_id));
  }
  return 0;
}

// --- Comparison. ---

uint32_t DownloadRemoteHandler::CompareLocalAndEvent(const File& local_file, const FileEvent& event) {
  // Returns the comparator's mismatch bits, which the Prepare...AfterCompare methods then read one
  // by one. It compares in two passes: type, size and mtime first, and the hash only if it can
  // still change the answer. A missing local item means that nothing local can be kept.
  if (!local_file.Exists()) return kCompareNothingKept;
  EventContext& context = GetContext();
  Registry::Entry& entry = context.GetEntry();

  Comparator::Attribute local;
  local.SetFileType(static_cast<SupportedFileType>(local_file.GetSupportedFileType()));
  local.SetSize(local_file.GetSize());
  local.SetMtime(local_file.GetLastModifiedTime());
  Comparator::Attribute server;
  server.SetFileType(event.GetFileType());
  server.SetSize(event.GetFileSize());
  uint32_t server_mtime = event.GetFileMTime();
  // FAT keeps even seconds: the server's odd second is the same moment.
  if (entry.isMSDOS) server_mtime &= ~1u;
  server.SetMtime(server_mtime);

  Comparator comparator(Comparator::PREPARE_DOWNLOAD_RESPONSE_FROM_EVENT, entry.attribute_check_strength);
  comparator.SetAttribute(local, server);
  const uint32_t result = comparator.CompareResult();
  if (result == Comparator::RESULT_TYPE_NOT_MATCH) return kCompareNothingKept;
  // Hashing reads the whole file, so it is skipped when the size already differs, when the item is
  // not a regular file, or when the task's check strength does not use hashes.
  if ((result & Comparator::RESULT_SIZE_NOT_MATCH) != 0 || !local_file.IsFile() || !comparator.IsCompareFileHash()) {
    return result;
  }

  ustring hash;
  if (FileHelper::CalculateMd4FromFile(local_file.GetPath(), hash, context.GetAbortFlagValue()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to calculate checksum for '%s'", local_file.GetPath().c_str_utf8());
    hash = ustring();
  }
  local.SetFileHash(HashText(hash));
  server.SetFileHash(HashText(event.GetFileHash()));
  // The attributes have to be set again after the hashes are filled in; the second result then
  // covers the hash as well as the attributes of the first pass.
  comparator.SetAttribute(local, server);
  return comparator.CompareResult();
}

// Builds the download response from the event alone. The local file is compared once, and that one
// result decides for each part whether the local value is referred to. The record is passed along
// because the file part depends on whether the item was synced before.
void DownloadRemoteHandler::PrepareDownloadResponseFromEvent(const File& local_file, PObject& response) {
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  PrepareResponseHead(event, response);
  const uint32_t result = CompareLocalAndEvent(local_file, event);
  const DBFileInfo row = context.GetDatabaseInfo();
  PrepareFilePartAfterCompare(event, row, result, response);
  PrepareMtimeAfterCompare(event, row, result, response);
  PrepareExecBitAfterCompare(event, row, result, response);
  PrepareUnixPermissionAfterCompare(event, row, result, response);
  PrepareQuilACLAfterCompare(event, row, result, response);
  PrepareSharePrivilegeAfterCompare(event, row, result, response);
}

// Decides whether the local content can stand in for the server's. Take a local file of the right
// size with another mtime: under STRICT the hash decides, in a looser task with a record the
// content is not kept, and without a record it is kept.
void DownloadRemoteHandler::PrepareFilePartAfterCompare(const FileEvent& event, const DBFileInfo& db_finfo,
                                                        uint32_t compare_result, PObject& response) {
  const bool size_differs = (compare_result & Comparator::RESULT_SIZE_NOT_MATCH) != 0;
  bool keep = false;
  if (GetContext().GetEntry().attribute_check_strength == Comparator::USER_CONFIG_STRICT) {
    keep = !size_differs && (compare_result & Comparator::RESULT_FILE_HASH_NOT_MATCH) == 0;
  } else if (db_finfo.syncID != 0) {
    keep = !size_differs && (compare_result & Comparator::RESULT_MTIME_NOT_MATCH) == 0;
  } else {
    // Never synced: only the size tells under LOOSE.
    keep = !size_differs;
  }
  // Unlike the other parts, "file" is written only when the local content is kept. The return has
  // to come before response["file"] is touched.
  if (!keep) return;
  PObject& part = response["file"];
  part["refer_local"] = true;
  part["size"] = event.GetFileSize();
  part["hash"] = event.GetFileHash();
}

// Follows the pattern shared by the parts below: the marker tells whether the local value matches,
// and the server's value is stored in either case, so a reader of the response can apply it
// without going back to the event.
void DownloadRemoteHandler::PrepareMtimeAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                     uint32_t compare_result, PObject& response) {
  PObject& part = response["mtime"];
  MarkPart(part, compare_result, Comparator::RESULT_MTIME_NOT_MATCH);
  part["mtime"] = event.GetFileMTime();
}

void DownloadRemoteHandler::PrepareExecBitAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                       uint32_t compare_result, PObject& response) {
  PObject& part = response["exec_bit"];
  MarkPart(part, compare_result, Comparator::RESULT_EXEC_BIT_NOT_MATCH);
  part["exec_bit"] = event.GetExecutionBit();
}

void DownloadRemoteHandler::PrepareUnixPermissionAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                              uint32_t compare_result, PObject& response) {
  PObject& part = response["unix_perm"];
  MarkPart(part, compare_result, Comparator::RESULT_UNIX_PERMISSION_NOT_MATCH);
  const FileEvent::UnixMode mode = event.GetUnixMode();
  part["uid"] = mode.GetUid();
  part["gid"] = mode.GetGid();
  part["mode"] = mode.GetMode();
}

// The ACL text and its hash are stored together, but only the hash bit of the comparison decides
// the marker.
void DownloadRemoteHandler::PrepareQuilACLAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                       uint32_t compare_result, PObject& response) {
  PObject& part = response["quillmar_acl"];
  MarkPart(part, compare_result, Comparator::RESULT_ACL_HASH_NOT_MATCH);
  const FileEvent::QuilAcl acl = event.GetQuilAcl();
  part["acl"] = acl.GetAcl();
  part["hash"] = acl.GetHash();
}

// One hash covers the whole share privilege, so a change in any of the lists marks the part as
// differing, and all of its fields are sent along.
void DownloadRemoteHandler::PrepareSharePrivilegeAfterCompare(const FileEvent& event, const DBFileInfo& /*db_finfo*/,
                                                              uint32_t compare_result, PObject& response) {
  PObject& part = response["share_priv"];
  MarkPart(part, compare_result, Comparator::RESULT_SHARE_PRIV_HASH_NOT_MATCH);
  const FileEvent::SharePrivilege priv = event.GetSharePrivilege();
  part["disabled"] = priv.IsDisabled();
  part["deny_list"] = priv.GetDenyList();
  part["ro_list"] = priv.GetRoList();
  part["rw_list"] = priv.GetRwList();
  part["hash"] = priv.GetHash();
}

// --- Conflicts. ---

int DownloadRemoteHandler::TestDownloadConflict(const File& /*local_file*/, const DBFileInfo& db_info,
                                                const PObject& response) {
  // Works in two stages. The local item is first held against the record by type and size; if that
  // leaves doubt, the server test compares it with the incoming version and may return a conflict
  // at once. Whatever passes goes on to the content test, which looks for local edits by hash or
  // mtime. CONFLICT_NONE means that the local item may be replaced, CONFLICT_IGNORE that the
  // difference needs no conflict handling.
  EventContext& context = GetContext();
  const ustring full_path = context.GetFullPath();
  FILE_INFO info;
  // The lookup ignores letter case, so on a volume that folds case it can find the item under
  // another spelling. info.name then holds the spelling found, which the log lines show next to
  // the expected one.
  if (FSStat(full_path, &info, false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Fail to get file info for '%s' (caseless)", full_path.c_str_utf8());
    return ERR_INT;
  }
  const bool exists = info.isExist;
  const ustring expected = LastComponent(full_path);
  // On a case-sensitive volume the item found is the one named; only a
  // volume that folds case finds it under another spelling.
  const bool case_differs = exists && !IsFileExist(full_path, true);
  const SupportedFileType local_type = exists ? SupportedFileTypeOf(info.type) : SFT_UNKNOWN;

  const SupportedFileType server_type = PObjectHelper::GetSupportedFileType(response);
  const PObject& server_file = response["file"];
  const uint64_t server_size = server_file["size"].asUInt64();
  const ustring server_hash = server_file["hash"].asString();
  const bool has_base = db_info.syncID != 0;

  // One comparator serves every test below. Its answer refers to the attributes set last, so each
  // CompareResult needs its own SetAttribute before it. local and base keep their type and size
  // when a hash or mtime is added later.
  Comparator comparator(Comparator::TEST_DOWNLOAD_CONFLICT, context.GetEntry().attribute_check_strength);
  Comparator::Attribute local;
  Comparator::Attribute base;
  Comparator::Attribute server;

  enum class Next { kServerTest, kContentTest };
  Next next = Next::kServerTest;
  // With neither a record nor a local item there is nothing to lose. The content test then returns
  // CONFLICT_NONE straight away because the item does not exist.
  if (!has_base && !exists) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base is not changed.", expected.c_str_utf8());
    next = Next::kContentTest;
  } else if (!has_base) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: '%s' Base doesn't appear in database.", expected.c_str_utf8());
  } else if (!exists) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base is vanished.");
  } else if (case_differs) {
    LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Base case changed ('%s' <-> '%s')", expected.c_str_utf8(),
           info.name.c_str_utf8());
  } else {
    local.SetFileType(local_type);
    local.SetSize(info.size);
    base.SetFileType(server_type);
    base.SetSize(db_info.fileSize);
    comparator.SetAttribute(local, base);
    // Matching type and size only show that a change is not obvious. An edit that keeps the
    // length, such as "cat" to "dog", passes here and is left to the content test.
    if (comparator.CompareResult() == Comparator::RESULT_OK) {
      next = Next::kContentTest;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "TestDownloadConflict: Type change or base file is modified. (size not match).");
    }
  }

  if (next == Next::kServerTest) {
    // A missing item gets here only if it has a record, since the case without one was sent to the
    // content test. It was synced once and has since been removed locally.
    if (!exists) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path does not exist: '%s'", full_path.c_str_utf8());
      return CONFLICT_REMOVED;
    }
    if (case_differs) {
      LK_LOG(Logger::L_DEBUG, kLog, "Path case does not match: '%s' <-> '%s'", info.name.c_str_utf8(),
             expected.c_str_utf8());
      return CONFLICT_CASE;
    }
    Comparator::Attribute local_now;
    local_now.SetFileType(local_type);
    local_now.SetSize(info.size);
    server.SetFileType(server_type);
    server.SetSize(server_size);
    comparator.SetAttribute(local_now, server);
    const uint32_t result = comparator.CompareResult();
    // Type goes before size because the sizes of a folder and a file say nothing about each other.
    // If both match and both are folders, there is no content to compare, and the difference from
    // the record is ignored.
    if ((result & Comparator::RESULT_TYPE_NOT_MATCH) != 0) return CONFLICT_TYPE;
    if ((result & Comparator::RESULT_SIZE_NOT_MATCH) != 0) return CONFLICT_CONTENT;
    if (local_type == SFT_DIRECTORY && server_type == SFT_DIRECTORY) return CONFLICT_IGNORE;
  }

  // Content test: has the local file changed since it was synced?
  if (!exists || local_type != SFT_REGULAR_FILE) return CONFLICT_NONE;
  // Kept outside the branch because the hash is used twice: against the record to find a local
  // edit, and later against the server's hash to see whether both sides ended up the same.
  ustring local_hash;
  bool modified = false;
  if (comparator.IsCompareFileHash()) {
    // Runs to its end: no abort flag here (see the benchmark).
    if (FileHelper::CalculateMd4FromFile(full_path, local_hash, nullptr) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "CheckBasisFile: Failed to calculate checksum for basis file.");
      return ERR_SYS;
    }
    // Without a record the file cannot be shown to be unchanged, so it counts as modified. The
    // comparison with the server's hash further down then decides between CONFLICT_IGNORE and
    // CONFLICT_CONTENT.
    if (!has_base) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file doesn't appear in database(check by hash).");
      modified = true;
    } else {
      local.SetFileHash(HashText(local_hash));
      base.SetFileHash(HashText(db_info.fileCheckSum));
      comparator.SetAttribute(local, base);
      if (comparator.CompareResult() != Comparator::RESULT_OK) {
        LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is locally modified(check by hash).");
        modified = true;
      } else {
        LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is not be modified(check by hash).");
        return CONFLICT_NONE;
      }
    }
  } else if (comparator.IsCompareMTime()) {
    // An item without a record reaches this point only after the server test found its type and
    // size equal to the server's. There is no recorded time to compare with, so no conflict is
    // reported.
    if (!has_base) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file doesn't appear in database(check by mtime).");
      return CONFLICT_NONE;
    }
    local.SetMtime(info.mtime);
    // The local time of the record is used and not the server's fileModTime, because the two can
    // differ: a FAT volume may hold 1000 where the server has 1001, and that is not an edit.
    base.SetMtime(db_info.localFileModTime);
    comparator.SetAttribute(local, base);
    if (comparator.CompareResult() != Comparator::RESULT_OK) {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is locally modified(check by mtime).");
      modified = true;
    } else {
      LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis file is not be modified(check by mtime).");
      return CONFLICT_NONE;
    }
  }
  if (!modified) return CONFLICT_NONE;

  // The local file changed since it was synced, or was never synced.
  if (server_type == SFT_DIRECTORY && local_type == SFT_DIRECTORY) {
    LK_LOG(Logger::L_INFO, kLog, "CheckBasisFile: Basis is now directory, ignore modification.");
    return CONFLICT_IGNORE;
  }
  // A local edit is no conflict if it led to the same content. With a record of 10 bytes and 12
  // bytes on both the local and the server side, the file counts as modified, but equal hashes
  // give CONFLICT_IGNORE. When only mtimes are compared, this cannot be shown, and the edit stays
  // a conflict.
  if (comparator.IsCompareFileHash()) {
    Comparator::Attribute local_content;
    local_content.SetFileType(local_type);
    local_content.SetSize(info.size);
    local_content.SetFileHash(HashText(local_hash));
    Comparator::Attribute server_content;
    server_content.SetFileType(server_type);
    server_content.SetSize(server_size);
    server_content.SetFileHash(HashText(server_hash));
    comparator.SetAttribute(local_content, server_content);
    if (comparator.CompareResult() == Comparator::RESULT_OK) {
      LK_LOG(Logger::L_INFO, kLog,
             "CheckBasisFile: Basis file is the same as the remote file, we are done. Basis [%s], New [%s]",
             local_hash.c_str_utf8(), server_hash.c_str_utf8());
      return CONFLICT_IGNORE;
    }
  }
  return CONFLICT_CONTENT;
}

// Only files and symbolic links have content of their own to identify; folders and other types do
// not.
bool DownloadRemoteHandler::CommitsContentIdentity(SupportedFileType type) const {
  return type == SFT_REGULAR_FILE || type == SFT_SYMBOLIC_LINK;
}

// --- A parent folder that cannot be made. ---

void DownloadRemoteHandler::HandleMkDirFailed(const ustring& path) {
  // Climbs from the failed path until a folder can be made. For "/home/u/Sync/a/b/c.txt" in the
  // task folder "/home/u/Sync" it tries ".../a/b" and then ".../a". If ".../a" succeeds, the
  // record of "/a/b" is removed and a merge is issued for "/a/b", which lies directly below the
  // new folder.
  EventContext& context = GetContext();
  if (context.GetConnectionInfo().version_info.build_number < kMkDirRecoveryBuild) return;
  LK_LOG(Logger::L_INFO, kLog, "HandleMkDirFailed: try to create dir for path %s recursively", path.c_str_utf8());
  ustring local_watch = context.GetLocalWatch();
  while (local_watch.length() > 1 && local_watch.str().back() == '/') local_watch = local_watch.substr(0, local_watch.length() - 1);
  // Walks up by whole components and stops at the task folder: nothing
  // at or above it is made or forgotten.
  ustring child = path;
  while (IsPathWithin(local_watch.view(), child.view(), false)) {
    const size_t slash = child.rfind('/');
    if (slash == ustring::npos) return;
    const ustring candidate = child.substr(0, slash);
    // The loop condition tests the child, and this line tests its parent. Without it, a child
    // directly below the task folder would lead to an attempt to make the task folder itself.
    if (!IsPathWithin(local_watch.view(), candidate.view(), false)) return;
    if (File::CreateDirectoryW(candidate)) {
      LK_LOG(Logger::L_INFO, kLog, "MakeDir '%s' success, clear file info and push three-way merge event",
             child.c_str_utf8());
      // Trailing slashes were cut from local_watch, so the rest keeps its leading slash as
      // database paths need it: "/home/u/Sync/a/b" without its first 12 characters is "/a/b".
      const ustring relative = child.substr(local_watch.length());
      // With the old record left in place, the item would look as if it had been synced and then
      // deleted locally. The record therefore goes before the merge is issued. A failed removal is
      // only logged, and the merge is still requested.
      const int rc = context.GetEventDatabaseSafe()->commitRemove(relative);
      if (rc != 0) LK_LOG(Logger::L_ERR, kLog, "RemoveDatabaseInfo: Failed to update database. (code: %d).", rc);
      // A refusal is logged by the pool; this recovery runs for a download
      // that failed and is redone, which comes here again.
      (void)IssueSyncerThreeWayMergeEvent(context.GetSessionId(), relative, !context.GetEntry().sync_mode);
      return;
    }
    child = candidate;
  }
}

// --- The notification of a committed download. ---

void DownloadRemoteHandler::SetCommittedNotification() {
  // Chooses what the user is told. The event is shown as a rename only if it names a source, is
  // not for a folder, and the source passes the task's filters; a source that is filtered out is
  // not part of the synced items, so the result is shown as a plain change.
  EventContext& context = GetContext();
  const EventHandle handle = context.GetEvent();
  const FileEvent& event = *EventContext::AsFileEvent(handle);
  const ustring rename_source = event.GetRemoteRename().GetOpt();
  if (!rename_source.empty() && !event.IsDirectory() && IsRenameSourcePassFilter(rename_source)) {
    auto* notification = new UINotify::RenameNotification(handle, context.GetLocalWatch());
    // The old path goes into SetPath and the new one into SetOptPath; swapping them would show the
    // rename backwards.
    notification->SetPath(rename_source);
    notification->SetOptPath(context.GetPath());
    SetUINotification(notification);
  } else {
    SetUINotification(new UINotify::ModifyNotification(handle, context.GetLocalWatch()));
  }
}

// A local file that already holds the new content.
int DownloadRemoteHandler::AcceptLocalFileAsNewContent(File& fresh, const DBFileInfo& record,
                                                       const PObject& response) {
  // HandleDownloadConflict answers in three ways: 0 accepts the local file, a positive value
  // reports a conflict, and a negative value is an error that is passed on unchanged.
  const int rc = HandleDownloadConflict(fresh, record, response);
  if (rc == 0) {
    (void)UpdateModifyTime(GetContext().GetFullPath(), response);
    // The content is already in place, so a modification time that could not be set does not undo
    // the success.
    return 0;
  }
  if (rc > 0) {
    (void)GetContext().RemoveLocalDatabaseInfo();
    // The local record is dropped before the conflict is reported, so later handling finds the
    // item without a base. A failure to drop it does not change the code returned.
    return ERR_CONFLICT_DOWNLOAD;
  }
  return rc;
}
