// The backup-task commands of LarkspanApp: creation and removal, setting
// changes and reload, pause, resume and the watch commands, event injection
// and the dump of a task's event tree. All of them run on the command
// thread, one at a time.
#include <string>
#include <vector>

#include "client/core/abort-filter.h"
#include "client/core/connection-manager.h"
#include "client/core/error-report-gate.h"
#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/core/helpers/pobject-helper.h"
#include "client/core/larkspan-app.h"
#include "client/core/long-poll-manager.h"
#include "client/core/profile-reload.h"
#include "client/core/recycle-cleaner.h"
#include "client/core/session-rules.h"
#include "client/core/syncer-event-manager.h"
#include "client/event-generator.h"
#include "client/file-event-generator.h"
#include "client/windows/detector-vol.h"
#include "client/windows/detector.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/policy.h"
#include "lib/protocol/proto-client.h"
#include "lib/selective-sync/profile-manager.h"

namespace {

constexpr const char* kLog = "client_debug";
constexpr const char* kWorkingFolderName = ".QuillmarWorkingDirectory";
// A task's event-database changes commit together: a group commits once
// it is this old or this large. The window stays well below what a user
// (or the GUI reading the file) would notice.
constexpr int kEventDbGroupWindowMs = 100;
constexpr int kEventDbGroupMaxChanges = 1000;

// uint64_t is unsigned long on some platforms, while the %llu in the log formats demands unsigned
// long long.
unsigned long long Id(uint64_t id) { return static_cast<unsigned long long>(id); }

const char* TrueFalse(bool value) { return value ? "true" : "false"; }

const char* DirectionName(SyncDirection direction) {
  switch (direction) {
    case TWO_WAY: return "two_way";
    case ONE_WAY_UPLOAD: return "one_way_upload";
    case ONE_WAY_DOWNLOAD: return "one_way_download";
  }
  // Reached when a number cast from a request matches none of the three directions; the empty text
  // can still be printed with %s.
  return "";
}

// Masks login tokens before a request reaches the log. The text is returned as a std::string
// because the pointer from c_str_utf8 would not outlive the temporary it comes from.
std::string Text(const PObject& value) { return ProtoMaskedText(value).c_str_utf8(); }

// Nothing of the task waits, waits for a retry or runs in either pool, and
// no folder waits for a three-way merge. The
// command thread calls this after the task's workers are stopped and
// before its pools are emptied.
bool IsTaskSettled(uint64_t sess_id, FileEventDB& event_db) {
  int queued_merges = 0;
  // A count that cannot be read is treated like waiting work, so the task is reported as settled
  // only when that is known.
  if (event_db.countThreeWayMergeEvent(queued_merges) != 0 || queued_merges != 0) return false;
  EventManager& files = EventManager::getInstance();
  EventManager::EventPool* file_pool = files.GetEventPool(sess_id);
  SyncerEventManager::EventPool* syncer = SyncerEventManager::GetInstance()->GetEventPool(sess_id);
  // Delayed events are asked for separately from the total. A null pool means that the task has no
  // such pool, so nothing waits there.
  return files.GetTotalEventCount(sess_id) == 0 &&
         (file_pool == nullptr || file_pool->GetDelayedEventCount() == 0) &&
         (syncer == nullptr || syncer->GetSize() == 0);
}

}  // namespace

// Links are followed, so a link to a folder counts as a folder. A path that cannot be examined
// gives false, the same answer as for a plain file.
bool LarkspanApp::is_dir(const ustring& path) {
  platform::NodeInfo info;
  if (platform::StatFollow(std::string(path.c_str_utf8(), path.length()), &info) != 0) return false;
  return info.kind == platform::NodeKind::kDirectory;
}

int64_t LarkspanApp::server_build_number(const Registry::Entry& entry) {
  Connection conn;
  if (ConnectionManager::getInstance().get(entry.conn_id, conn) != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Failed to get connection info of session %llu.\n", Id(entry.sess_id));
    // An unknown connection reads as build 0, so a caller that tests for a minimum build, such as
    // change_sync_direction, takes the branch for older servers.
    return 0;
  }
  return conn.getConnectionInfo().version_info.build_number;
}

// --- "add_session" ---

void LarkspanApp::add_session(const PObject& request, PObject& reply) {
  if (!require_tasks("add_session", reply)) return;
  static const char* const kRequired[] = {"connection_id", "session_id", "view_id", "config_path", "sync_folder"};
  // All five members are checked before any of them is used, so an incomplete request changes
  // nothing.
  for (const char* key : kRequired) {
    if (!request.hasMember(key)) {
      LK_LOG(Logger::L_ERR, kLog, "Invalid parameters.\n");
      reply["error"] = "Invalid parameters.";
      return;
    }
  }
  const uint64_t sess_id = request["session_id"].asUInt64();
  LK_LOG(Logger::L_INFO, kLog, "session #%llu is added, info = %s\n", Id(sess_id), Text(request).c_str());

  // Required values and defaults are written first, and optional members of the request then
  // overwrite them. A request without "node_id" thus keeps its view_id as node_id, and one without
  // "remote_path" works on "/". create_registry_entry reads its settings from this object and does
  // not see the request.
  PObject info;
  info["conn_id"] = request["connection_id"].asUInt64();
  info["sess_id"] = sess_id;
  info["view_id"] = request["view_id"].asUInt64();
  info["config_path"] = request["config_path"].asString();
  info["local_path"] = request["sync_folder"].asString();
  info["working_dir"] = ustring();
  info["node_id"] = request["view_id"].asUInt64();
  info["recursive"] = true;
  info["remote_path"] = "/";
  info["sync_mode"] = false;
  info["perm_mode"] = "sync-all";
  info["share_name"] = request["share_name"].asString();
  info["conflict_policy"] = "compare_mtime";
  info["rename_conflict"] = true;
  info["ignore_server_remove"] = false;
  info["ignore_local_remove"] = false;
  info["attribute_check_strength"] = uint64_t{0};
  info["sync_temp_file"] = false;
  if (request.hasMember("working_dir")) info["working_dir"] = request["working_dir"].asString();
  if (request.hasMember("node_id")) info["node_id"] = request["node_id"].asUInt64();
  if (request.hasMember("recursive")) info["recursive"] = request["recursive"].asBool();
  if (request.hasMember("remote_path")) info["remote_path"] = request["remote_path"].asString();
  if (request.hasMember("sync_mode")) info["sync_mode"] = request["sync_mode"].asBool();
  if (request.hasMember("perm_mode")) info["perm_mode"] = request["perm_mode"].asString();
  if (request.hasMember("sync_direction")) info["sync_direction"] = static_cast<uint64_t>(request["sync_direction"].asInt64());
  if (request.hasMember("conflict_policy")) info["conflict_policy"] = request["conflict_policy"].asString();
  if (request.hasMember("rename_conflict")) info["rename_conflict"] = request["rename_conflict"].asBool();
  if (request.hasMember("ignore_server_remove")) {
    info["ignore_server_remove"] = request["ignore_server_remove"].asBool();
  }
  if (request.hasMember("ignore_local_remove")) {
    info["ignore_local_remove"] = request["ignore_local_remove"].asBool();
  }
  if (request.hasMember("attribute_check_strength")) {
    info["attribute_check_strength"] = request["attribute_check_strength"].asUInt64();
  }
  if (request.hasMember("sync_temp_file")) info["sync_temp_file"] = request["sync_temp_file"].asBool();

  // Tested ahead of create_registry_entry, so that a missing folder gets its own error text and no
  // database or working folder is made for it.
  const ustring sync_folder = info["local_path"].asString();
  if (!is_dir(sync_folder)) {
    LK_LOG(Logger::L_WARNING, kLog, "local watch folder (%s) is unexist or not a directory\n",
           sync_folder.c_str_utf8());
    reply["error"] = "Syncfolder Miss";
    return;
  }
  if (create_registry_entry(info) != 0) {
    LK_LOG(Logger::L_WARNING, kLog, "session %llu is not added, failed to create registry entry\n", Id(sess_id));
    reply["error"] = "Failed to create registry entry.";
  }
}

// Builds the entry in a fixed order: folders, event database, profiles, settings, watches. Then it
// registers the entry, loads the filters and joins the long poll. Any failing step returns
// APP_ERR_FAILED, which add_session turns into one reply text. The task is created paused;
// resume_session later attaches it to the workers.
int LarkspanApp::create_registry_entry(const PObject& info) {
  Registry::Entry entry;
  entry.event_db = shared_pointer<FileEventDB>(new FileEventDB);
  entry.black_list = shared_pointer<BlackList2>(new BlackList2);
  entry.white_list = shared_pointer<WhiteListCpp>(new WhiteListCpp);
  entry.force_hash_check_list = shared_pointer<ForceHashCheckListCpp>(new ForceHashCheckListCpp);
  entry.server_black_lists = shared_pointer<ProfileSet>(new ProfileSet);
  entry.server_on_write_profile_lists = shared_pointer<ProfileSet>(new ProfileSet);
  Detector* const watcher = detector();
  DetectorVol* const volume_watcher = detector_vol();
  const uint64_t sess_id = info["sess_id"].asUInt64();
  // Tested before anything on disk is touched: without the detectors the call ends here and the
  // working folder keeps its contents.
  if (watcher == nullptr || volume_watcher == nullptr) {
    // Before "link" there is nothing to watch the folder with.
    LK_LOG(Logger::L_ERR, kLog, "Failed to add watch for session %llu at '%s'\n", Id(sess_id),
           info["local_path"].asString().c_str_utf8());
    return APP_ERR_FAILED;
  }

  const ustring config_path = info["config_path"].asString();
  const ustring local_path = info["local_path"].asString();
  const ustring remote_path = info["remote_path"].asString();
  const ustring requested_working_dir = info["working_dir"].asString();
  const ustring db_folder = config_path + "/db";

  // Emptied at every creation. FSRemove takes a link inside it away as a
  // link and never follows one. A working folder that is itself a link (or
  // no folder at all) is taken away as such, so that the engine never
  // writes through it into a folder elsewhere.
  const ustring working_dir =
      (requested_working_dir.empty() ? local_path : requested_working_dir) + "/" + kWorkingFolderName;
  // The folder that is emptied is a subfolder with a fixed name, not the requested folder itself,
  // so other files beside it stay. With local_path "/home/u/docs" and no requested folder it is
  // "/home/u/docs/.QuillmarWorkingDirectory".
  const std::string working_text(working_dir.c_str_utf8(), working_dir.length());
  platform::NodeInfo working_node;
  if (platform::StatNoFollow(working_text, &working_node) == 0 &&
      working_node.kind != platform::NodeKind::kDirectory) {
    (void)platform::Unlink(working_text);
  }
  (void)FSRemove(working_dir, false);

  // Has to run after the emptying above, since it creates the working folder anew, and before the
  // event database is opened, since it makes the db folder that holds the file.
  if (create_session_environment(local_path, config_path, working_dir, sess_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to initiailize session environment for sesion %llu\n", Id(sess_id));
    return APP_ERR_FAILED;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "session environment of session %llu is done\n", Id(sess_id));

  if (entry.event_db->initialize(db_folder + "/event-db.sqlite") != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to initiailize event database for session %llu\n", Id(sess_id));
    return APP_ERR_FAILED;
  }
  (void)entry.event_db->upload_outcomes().BeginRun(db_folder.str());
  // The task's changes commit in groups; the run marker just made covers
  // what a killed engine loses of the open group.
  entry.event_db->EnableGroupCommits(kEventDbGroupWindowMs, kEventDbGroupMaxChanges);
  if (entry.event_db->resetRecycleBin() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to resetRecycleBin table for session %llu\n", Id(sess_id));
    return APP_ERR_FAILED;
  }

  // Set ahead of the other settings because the conversion that follows builds its absolute paths
  // from local_path.
  entry.sess_id = sess_id;
  entry.local_path = local_path;
  if (convert_server_filtered_to_file_status_db(entry) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "convert_server_filtered_to_file_status_db failed\n");
    return APP_ERR_FAILED;
  }

  // A folder that cannot be listed gives an empty set, never the profiles
  // another task loaded before. A profile swap that was cut off between its
  // two renames left the folder only as its backup: it is put back first.
  (void)ProfileReload::RecoverFolder(entry.event_db->getProfilePath());
  (void)ProfileReload::RecoverFolder(entry.event_db->getServerOnWriteProfilePath());
  // The sets are filled in place through the entry's shared pointers, so each later copy of the
  // entry refers to the same loaded profiles.
  ProfileManager* profiles = ProfileManager::GetInstance();
  (void)profiles->LoadUserProfileSet(0, entry.event_db->getProfilePath(), entry.server_black_lists.get());
  (void)profiles->LoadUserProfileSet(0, entry.event_db->getServerOnWriteProfilePath(),
                                     entry.server_on_write_profile_lists.get());

  entry.conn_id = info["conn_id"].asUInt64();
  entry.view_id = info["view_id"].asUInt64();
  entry.node_id = info["node_id"].asUInt64();
  entry.recursive = info["recursive"].asBool();
  entry.remote_path = remote_path;
  entry.config_path = config_path;
  entry.share_name = info["share_name"].asString();
  entry.working_dir = working_dir;
  // No worker is attached here. resume_session clears the flag and attaches them, and a reload of
  // a task that is still paused leaves it detached.
  entry.pause = true;
  entry.isMSDOS = IsMSDOSVolume(local_path);
  entry.sync_mode = info["sync_mode"].asBool();
  entry.perm_mode = GetPermissionMode(info["perm_mode"].asString());
  entry.sync_direction = static_cast<SyncDirection>(info["sync_direction"].asInt32());
  entry.conflict_policy = info["conflict_policy"].asString();
  entry.rename_conflict = info["rename_conflict"].asBool();
  entry.ignore_server_remove = info["ignore_server_remove"].asBool();
  entry.ignore_local_remove = info["ignore_local_remove"].asBool();
  // 0 selects the strict comparison and any other number the loose one, the same rule as in
  // change_attribute_check_strength.
  entry.attribute_check_strength = info["attribute_check_strength"].asInt32() == 0 ? Comparator::USER_CONFIG_STRICT
                                                                                   : Comparator::USER_CONFIG_LOOSE;
  entry.sync_temp_file = info["sync_temp_file"].asBool();
  // Runs after the settings above because it looks up the server's build through entry.conn_id and
  // works on the conflict policy just stored. Moved further up, it would see an entry without its
  // connection.
  force_update_conflict_policy(entry);

  // Both watches are set before the entry is registered, so a folder that cannot be watched does
  // not show up as a task in the Registry.
  if (watcher->AddWatch(local_path, sess_id, working_dir) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to add watch for session %llu at '%s'\n", Id(sess_id),
           local_path.c_str_utf8());
    return APP_ERR_FAILED;
  }
  if (volume_watcher->AddWatch(local_path, sess_id) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to add watch for session %llu at '%s'\n", Id(sess_id),
           local_path.c_str_utf8());
    return APP_ERR_FAILED;
  }
  // Registered before the filters are loaded, because the event that reload_filter issues names
  // the task by its id alone. The table's copy shares the list objects with this entry, so what
  // Load puts into them is seen there without a second Set.
  Registry::getInstance().Set(entry);

  // Collects the error text of reload_filter, which is used here only as a sign of failure;
  // add_session then gives its own reply.
  PObject scratch;
  reload_filter(entry, scratch);
  if (scratch.hasMember("error")) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to reload filter with session id %llu\n", Id(sess_id));
    return APP_ERR_FAILED;
  }
  Connection conn;
  if (ConnectionManager::getInstance().get(entry.conn_id, conn) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to get connection info of session %llu.\n", Id(sess_id));
    return APP_ERR_FAILED;
  }
  (void)LongPollManager::GetInstance().Register(entry.conn_id, sess_id, nullptr);
  IssueSyncerInitEvent(sess_id);
  LK_LOG(Logger::L_INFO, kLog, "Folder '%s' is ready (setting: %s)\n", local_path.c_str_utf8(), Text(info).c_str());
  return 0;
}

int LarkspanApp::create_session_environment(const ustring& local_path, const ustring& config_path,
                                            const ustring& working_dir, uint64_t) {
  // Both folders are checked before anything is created, so an unsuitable sync folder or a missing
  // config folder leaves no new folders behind.
  if (!IsValidSyncFolder(local_path)) {
    LK_LOG(Logger::L_ERR, kLog, "local watch folder (%s) is not a valid syncfolder\n", local_path.c_str_utf8());
    return APP_ERR_FAILED;
  }
  if (!is_dir(config_path)) {
    LK_LOG(Logger::L_ERR, kLog, "local config folder (%s) is not a directory\n", config_path.c_str_utf8());
    return APP_ERR_FAILED;
  }
  // The task's databases and signatures name its files and carry their
  // hashes: their folders are the owner's alone.
  const ustring sign = config_path + "/db/sign";
  if (platform::MakeOwnerOnlyFolders((config_path + "/db").str()) != 0 ||
      platform::MakeOwnerOnlyFolders(sign.str()) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to create signature directory at %s.\n", sign.c_str_utf8());
    return APP_ERR_FAILED;
  }
  // No transfer of this task runs yet: what waits under a temporary name was
  // left by one that ended with the process.
  (void)FileEventDB::RemoveTemporarySignatures(sign.str());
  Detector::CreateWorkingDirectory(local_path, working_dir);
  return 0;
}

// Turns the records the event database keeps as filtered by ACL, for "/" and what lies below it,
// into rows of the file status database marked FSTAT_NO_PERM. A failed read is an error and stops
// the creation of the task; a failed write is logged and the task goes on.
int LarkspanApp::convert_server_filtered_to_file_status_db(Registry::Entry& entry) {
  std::vector<FilteredEvent> records;
  if (entry.event_db->getServerFilteredEvent(FilteredEvent::FILTERED_ACL, "/", FileEventDB::FILTER_FLAG_INCLUDE_CHILD,
                                             records) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to dump server filtered event to file status db\n");
    return APP_ERR_FAILED;
  }
  // Rows keep this platform's "/" separators.
  std::vector<FileStatusInfo> rows;
  rows.reserve(records.size());
  for (const FilteredEvent& record : records) {
    FileStatusInfo row;
    // Records hold paths relative to the task: "/a/b" under "/home/u/docs" becomes
    // "/home/u/docs/a/b". The root is mapped to the folder itself, as appending its "/" would
    // leave a trailing separator.
    row.path = record.path == "/" ? entry.local_path : entry.local_path + record.path;
    row.syncStatus = FSTAT_NO_PERM;
    row.fileType = record.file_type == FilteredEvent::FT_DIRECTORY ? SFT_DIR1 : SFT_FILE1;
    rows.push_back(row);
  }
  if (!rows.empty() && FileStatusDB::dumpFileSyncStat(rows) < 0) {
    LK_LOG(Logger::L_WARNING, kLog, "Failed to convert server filtered event to FileStatusDB\n");
  }
  return 0;
}

// --- "remove_session" ---

void LarkspanApp::remove_session(const PObject& request, PObject& reply) {
  if (!require_tasks("remove_session", reply)) return;
  const uint64_t sess_id = request["session_id"].asUInt64();
  uint64_t conn_id = 0;
  // Session id 0 asks for the removal of every task. Any other id must be registered, and its
  // connection is noted now because the entry is gone by the time the polling is resumed.
  if (sess_id != 0) {
    Registry::Entry entry;
    if (!Registry::getInstance().Find(sess_id, entry)) {
      LK_LOG(Logger::L_ERR, kLog, "invalid session %llu, stop remove\n", Id(sess_id));
      reply["error"] = "Invalid session.";
      return;
    }
    conn_id = entry.conn_id;
  }
  // The cleaner and the polling stand still while tasks are taken apart, and both resume after the
  // last one. The return for an invalid session lies above this point, so it cannot leave them
  // paused.
  pause_cleand();
  LongPollManager& polls = LongPollManager::GetInstance();
  (void)polls.Pause(conn_id);
  (void)polls.Interrupt(conn_id);
  if (sess_id != 0) {
    remove_one_session(sess_id, reply);
  } else {
    Registry::Entry first;
    // With 0, which is no registered id, FindNext starts at the lowest task. Each round clears
    // that task from the Registry, so the search begins at 0 again and the loop ends when the
    // table is empty. With tasks 2, 3 and 7 it removes them in that order.
    while (Registry::getInstance().FindNext(0, first)) {
      remove_one_session(first.sess_id, reply);
    }
  }
  resume_cleand();
  (void)polls.Resume(conn_id);
}

// Takes the entry by value, so this call holds its own reference to the event database until it is
// done.
void LarkspanApp::end_upload_run(Registry::Entry entry) {
  if (entry.event_db.get() == nullptr) return;
  // The marker may go only once every row of the run is in the file.
  if (entry.event_db->CommitPending() != 0) entry.event_db->upload_outcomes().NoteRowsLost();
  // IsTaskSettled looks at the task's event pools, so the caller must have stopped the workers and
  // must not have emptied the pools yet. Empty pools would make unfinished work look settled.
  entry.event_db->upload_outcomes().EndRun(IsTaskSettled(entry.sess_id, *entry.event_db));
}

// Takes one task down in an order that matters: stop its workers, close the upload run while the
// pools still show what is left, leave the long poll and the Registry, remove the watches, and
// last empty the pools. The local entry keeps the event database alive until the function returns,
// even after the Registry has dropped its copy.
void LarkspanApp::remove_one_session(uint64_t sess_id, PObject& reply) {
  LK_LOG(Logger::L_INFO, kLog, "remove_one_session '%llu'.\n", Id(sess_id));
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid session %llu, stop remove\n", Id(sess_id));
    reply["error"] = "Invalid session.";
    return;
  }
  remove_session_sync_process(sess_id);
  remove_session_background_process(sess_id);
  end_upload_run(entry);
  (void)LongPollManager::GetInstance().Remove(entry.conn_id, sess_id);
  // The id cannot be 0 at this point: remove_session passes a non-zero id or one that FindNext
  // returned. That matters because Clear(0) empties the whole table.
  Registry::getInstance().Clear(sess_id);
  // The detectors can be null, as before "link"; there is then no watch to remove.
  if (Detector* watcher = detector()) watcher->RemoveWatch(sess_id);
  if (DetectorVol* volume_watcher = detector_vol()) volume_watcher->RemoveWatch(sess_id);
  // The pools are emptied after the Registry entry and the watches are gone, and after
  // end_upload_run has counted what they held.
  EventManager::getInstance().ClearSessionEventPool(sess_id);
  SyncerEventManager::GetInstance()->ClearSessionEventPool(sess_id);
  ErrorReportGate::getInstance().ForgetTask(sess_id);
  LK_LOG(Logger::L_INFO, kLog, "session '%llu' is removed.\n", Id(sess_id));
}

// --- "reload_session" and the setting changes ---

void LarkspanApp::reload_session(const PObject& request, PObject& reply) {
  if (!require_tasks("reload_session", reply)) return;
  if (!request.hasMember("session_id")) {
    LK_LOG(Logger::L_ERR, kLog, "Invalid parameter\n.\n");
    reply["error"] = "Invalid parameter";
    return;
  }
  const uint64_t sess_id = request["session_id"].asUInt64();
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid session %llu, stop reload\n", Id(sess_id));
    reply["error"] = "Invalid session.";
    return;
  }
  LK_LOG(Logger::L_INFO, kLog, "session #%llu is reloaded, info = %s\n", Id(sess_id), Text(request).c_str());
  // The task is detached before any setting changes, so its workers do not run between two
  // half-applied changes. From here on `entry` is the working copy that the change methods edit by
  // reference, and it is attached again at the end unless it is paused.
  remove_session_sync_process(sess_id);
  remove_session_background_process(sess_id);

  // A failed filter load puts an error into the reply but does not end the command: the other
  // settings in the request are still applied.
  if (request.hasMember("do_reload_filter") && request["do_reload_filter"].asBool()) {
    LK_LOG(Logger::L_INFO, kLog, "reload_session with reload_filter\n");
    reload_filter(entry, reply);
  }
  // A member missing from the request leaves its setting as it is.
  if (request.hasMember("recursive")) change_recursive(entry, request["recursive"].asBool());
  if (request.hasMember("perm_mode")) change_permission_mode(entry, GetPermissionMode(request["perm_mode"].asString()));
  // Comes before the sync direction, because change_sync_direction derives its merge flag from
  // entry.sync_mode and has to see the new value.
  if (request.hasMember("sync_mode")) change_sync_mode(entry, request["sync_mode"].asBool());
  if (request.hasMember("sync_direction")) {
    change_sync_direction(entry, static_cast<SyncDirection>(request["sync_direction"].asInt32()));
  }
  if (request.hasMember("conflict_policy")) change_conflict_policy(entry, request["conflict_policy"].asString());
  if (request.hasMember("rename_conflict")) change_rename_conflict(entry, request["rename_conflict"].asBool());
  if (request.hasMember("ignore_server_remove")) {
    change_ignore_server_remove(entry, request["ignore_server_remove"].asBool());
  }
  if (request.hasMember("ignore_local_remove")) {
    change_ignore_local_remove(entry, request["ignore_local_remove"].asBool());
  }
  if (request.hasMember("attribute_check_strength")) {
    change_attribute_check_strength(entry, request["attribute_check_strength"].asInt32());
  }
  if (request.hasMember("sync_temp_file")) change_sync_temp_file(entry, request["sync_temp_file"].asBool());
  // Needed although several change methods call Set themselves: change_attribute_check_strength
  // and change_sync_temp_file, for example, alter only the local copy, and this call is what
  // stores their result.
  Registry::getInstance().Set(entry);

  // A paused task stays detached: joining it here would leave it running
  // with its flag set, and a later "pause" would then skip it for good.
  if (!entry.pause) {
    // Background work is attached before sync work, and both are detached in the opposite order.
    // resume_session and pause_session keep to the same sequence.
    add_session_background_process(sess_id);
    add_session_sync_process(sess_id);
  }
  (void)LongPollManager::GetInstance().Interrupt(entry.conn_id);
}

// Loads the three filter files into the list objects that every copy of the entry shares, so no
// Set is needed for them. It stops at the first file that fails: when the white list cannot be
// loaded, the black list is already the new one, the hash check list is still the old one, and no
// reload event is issued.
void LarkspanApp::reload_filter(Registry::Entry& entry, PObject& reply) {
  const ustring conf = entry.config_path + "/conf";
  const unsigned long long id = Id(entry.sess_id);
  if (entry.black_list->Load(conf + "/blacklist.filter") < 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to reload black list filter for sesion %llu\n", id);
    reply["error"] = "Failed to load black list.";
    return;
  }
  if (entry.white_list->Load(conf + "/whitelist.filter") < 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to reload white list filter for sesion %llu\n", id);
    reply["error"] = "Failed to load white list.";
    return;
  }
  if (entry.force_hash_check_list->Load(conf + "/force-hash-check-list.filter") < 0) {
    LK_LOG(Logger::L_ERR, kLog, "failed to reload force hash check list filter for sesion %llu\n", id);
    reply["error"] = "Failed to load force hash check list.";
    return;
  }
  IssueSyncerReloadFilterEvent(entry.sess_id, true);
}

void LarkspanApp::force_update_conflict_policy(Registry::Entry& entry) {
  ForceConflictPolicy(entry, server_build_number(entry));
}

void LarkspanApp::change_recursive(Registry::Entry& entry, bool value) {
  // The records are touched only when the value really changes, but the rescan at the end is
  // issued in either case.
  if (entry.recursive && !value) {
    LK_LOG(Logger::L_INFO, kLog, "switch to non-recursive\n");
    entry.recursive = false;
    // Stored before the records are removed and the rescan is issued, so whoever looks the task up
    // from then on finds the new setting.
    Registry::getInstance().Set(entry);
    // Only the records below the top level go: the folders in the user's
    // backup folder stay, and the filters skip what lies below them from
    // now on.
    if (entry.event_db->rmAllFolders() != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Failed to remove the records below the top level of session %llu\n",
             Id(entry.sess_id));
    }
  } else if (!entry.recursive && value) {
    LK_LOG(Logger::L_INFO, kLog, "switch to recursive\n");
    entry.recursive = true;
    Registry::getInstance().Set(entry);
    // Follows the Set and precedes the merge event, so the merge starts with the task stored as
    // recursive and its last sync id back at 0. A failure is logged and the merge is still asked
    // for.
    if (entry.event_db->setSyncId(0) != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Failed to reset the last sync id of session %llu\n", Id(entry.sess_id));
    }
    // A refusal is logged by the pool; a command has no later turn to
    // retry it.
    (void)IssueSyncerThreeWayMergeEvent(entry.sess_id, "/", !entry.sync_mode);
  }
  IssueRescanEvent(entry.sess_id, "/", true);
}

void LarkspanApp::change_permission_mode(Registry::Entry&, PermissionMode) {
  // A task's permission mode is fixed when it is created.
}

void LarkspanApp::change_sync_mode(Registry::Entry& entry, bool value) {
  LK_LOG(Logger::L_INFO, kLog, "changing sync mode to %s.\n", TrueFalse(value));
  entry.sync_mode = value;
  // Set replaces the whole row and not just this field, so the entry passed in must hold the
  // current value of all the others. reload_session keeps to this by handing the same copy from
  // one change method to the next.
  Registry::getInstance().Set(entry);
}

void LarkspanApp::change_ignore_server_remove(Registry::Entry& entry, bool value) {
  LK_LOG(Logger::L_INFO, kLog, "changing ignore_server_remove to %s\n", TrueFalse(value));
  entry.ignore_server_remove = value;
  Registry::getInstance().Set(entry);
}

void LarkspanApp::change_ignore_local_remove(Registry::Entry& entry, bool value) {
  LK_LOG(Logger::L_INFO, kLog, "changing ignore_local_remove to %s\n", TrueFalse(value));
  entry.ignore_local_remove = value;
  Registry::getInstance().Set(entry);
}

void LarkspanApp::change_conflict_policy(Registry::Entry& entry, const ustring& policy) {
  LK_LOG(Logger::L_INFO, kLog, "changing conflict policy from %s -> %s\n", entry.conflict_policy.c_str_utf8(),
         policy.c_str_utf8());
  entry.conflict_policy = policy;
  // Runs on the new value and before Set, so what gets stored is the outcome of the forced rules.
  // The log line above shows the policy that was asked for.
  force_update_conflict_policy(entry);
  Registry::getInstance().Set(entry);
}

void LarkspanApp::change_rename_conflict(Registry::Entry& entry, bool value) {
  LK_LOG(Logger::L_INFO, kLog, "changing rename conflict to %s\n", TrueFalse(value));
  entry.rename_conflict = value;
  // The conflict policy is worked out anew whenever this flag changes, and before the entry is
  // stored.
  force_update_conflict_policy(entry);
  Registry::getInstance().Set(entry);
}

void LarkspanApp::change_attribute_check_strength(Registry::Entry& entry, int value) {
  LK_LOG(Logger::L_INFO, kLog, "attribute check strength is %s now\n", value == 0 ? "STRICT" : "LOOSE");
  // Changes the caller's copy only; reload_session stores it with its final Set.
  entry.attribute_check_strength = value == 0 ? Comparator::USER_CONFIG_STRICT : Comparator::USER_CONFIG_LOOSE;
}

void LarkspanApp::change_sync_temp_file(Registry::Entry& entry, bool value) {
  // An unchanged value ends here, which spares the task a rescan of its whole folder.
  if (entry.sync_temp_file == value) return;
  LK_LOG(Logger::L_INFO, kLog, "sync_temp_file is changed from %d to %d\n", entry.sync_temp_file ? 1 : 0,
         value ? 1 : 0);
  entry.sync_temp_file = value;
  IssueRescanEvent(entry.sess_id, "/", !entry.sync_mode);
}

void LarkspanApp::change_sync_direction(Registry::Entry& entry, SyncDirection direction) {
  // Kept because entry.sync_direction is overwritten before the branches below, which depend
  // mainly on the direction being left.
  const SyncDirection old = entry.sync_direction;
  if (direction == old) {
    LK_LOG(Logger::L_INFO, kLog, "sync direction unchanged.\n");
    return;
  }
  entry.sync_direction = direction;
  // The conflict policy is settled for the new direction before any event is issued.
  force_update_conflict_policy(entry);
  LK_LOG(Logger::L_INFO, kLog, "sync direction changed from %s to %s\n", DirectionName(old), DirectionName(direction));
  const int64_t build = server_build_number(entry);
  // Tasks that are not in sync mode merge: sync_mode false gives merge true.
  const bool merge = !entry.sync_mode;
  const unsigned long long id = Id(entry.sess_id);
  // The direction being left decides what has to be caught up. After download-only the local
  // folder is scanned; after upload-only the server's side is fetched. Leaving TWO_WAY matches no
  // branch and issues nothing.
  if (old == ONE_WAY_DOWNLOAD) {
    LK_LOG(Logger::L_INFO, kLog, "apply rescan for session '%llu' path [%s] (merge: %d).\n", id,
           entry.remote_path.c_str_utf8(), merge ? 1 : 0);
    IssueRescanEvent(entry.sess_id, "/", merge);
  } else if (old == ONE_WAY_UPLOAD && build > 3999) {
    // Build 4000 is the lowest that gets here. A server at 3999, or one whose connection is
    // unknown and reads as 0, takes the plain pull further down.
    LK_LOG(Logger::L_INFO, kLog, "apply three-way merge for session '%llu' path [%s] (merge: %d).\n", id,
           entry.remote_path.c_str_utf8(), merge ? 1 : 0);
    // As in change_recursive, a refusal is logged by the pool.
    (void)IssueSyncerThreeWayMergeEvent(entry.sess_id, "/", merge);
    IssueSyncerPullEvent(entry.sess_id, 0, false, false);
  } else if (old == ONE_WAY_UPLOAD) {
    LK_LOG(Logger::L_INFO, kLog, "apply syncer pull event for session '%llu' path [%s].\n", id,
           entry.remote_path.c_str_utf8());
    // Without the three-way merge the pull has to carry the merge wish itself: going to TWO_WAY
    // passes `merge` on, while going to download-only passes false for both flags, like the pull
    // after a three-way merge.
    if (direction == TWO_WAY) {
      IssueSyncerPullEvent(entry.sess_id, 0, true, merge);
    } else if (direction == ONE_WAY_DOWNLOAD) {
      IssueSyncerPullEvent(entry.sess_id, 0, false, false);
    }
  }
}

// --- "pause", "resume" and the watch commands ---

void LarkspanApp::pause_session(const PObject& request, PObject& reply) {
  if (!require_tasks("pause", reply)) return;
  const AbortFilter ids = ReadSessionSelection(request);
  std::vector<Registry::Entry> entries;
  // GetAll hands out copies, so the Set calls inside the loop do not disturb the iteration.
  Registry::getInstance().GetAll(entries);
  // A set, so that a connection shared by several paused tasks is interrupted once, after all of
  // them have been handled. Pausing tasks 1 and 2 on connection 3 gives a single interrupt.
  std::set<uint64_t> connections;
  for (Registry::Entry& entry : entries) {
    const SessionSelection how = SelectForPause(entry, ids);
    if (how == SessionSelection::kNone) continue;
    LK_LOG(Logger::L_INFO, kLog, how == SessionSelection::kBySession ? "Pause session %llu by session id.\n"
                                                                      : "Pause session %llu by connection id.\n",
           Id(entry.sess_id));
    // The flag is stored before the workers are detached, so a lookup made during the detaching
    // already shows the task as paused.
    entry.pause = true;
    Registry::getInstance().Set(entry);
    remove_session_sync_process(entry.sess_id);
    remove_session_background_process(entry.sess_id);
    connections.insert(entry.conn_id);
  }
  for (uint64_t conn_id : connections) (void)LongPollManager::GetInstance().Interrupt(conn_id);
}

void LarkspanApp::resume_session(const PObject& request, PObject& reply) {
  if (!require_tasks("resume", reply)) return;
  const AbortFilter ids = ReadSessionSelection(request);
  std::vector<Registry::Entry> entries;
  Registry::getInstance().GetAll(entries);
  std::set<uint64_t> connections;
  for (Registry::Entry& entry : entries) {
    const SessionSelection how = SelectForResume(entry, ids);
    if (how == SessionSelection::kNone) continue;
    LK_LOG(Logger::L_INFO, kLog, how == SessionSelection::kByConnection ? "Resume session %llu by connection id.\n"
                                                                         : "Resume session %llu by session id.\n",
           Id(entry.sess_id));
    // Cleared and stored before the workers are attached, so they do not find a task that still
    // counts as paused.
    entry.pause = false;
    Registry::getInstance().Set(entry);
    add_session_background_process(entry.sess_id);
    add_session_sync_process(entry.sess_id);
    // As in pause_session, each connection is gathered once and interrupted after the loop, when
    // the tasks on it have their new state.
    connections.insert(entry.conn_id);
  }
  for (uint64_t conn_id : connections) (void)LongPollManager::GetInstance().Interrupt(conn_id);
}

void LarkspanApp::remove_watch_session(const PObject& request, PObject& reply) {
  if (!require_tasks("remove_watch_session", reply)) return;
  const uint64_t sess_id = request["session_id"].asUInt64();
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid session %llu, stop remove watch\n", Id(sess_id));
    reply["error"] = "Invalid session.";
    return;
  }
  LK_LOG(Logger::L_INFO, kLog, "session #%llu is remove_watched\n", Id(sess_id));
  // Only the watches go: the entry, its event database and its workers stay as they are.
  // add_watch_session sets the watches again from the local path and working folder kept in the
  // entry.
  if (Detector* watcher = detector()) watcher->RemoveWatch(sess_id);
  if (DetectorVol* volume_watcher = detector_vol()) volume_watcher->RemoveWatch(sess_id);
  LK_LOG(Logger::L_INFO, kLog, "session '%llu' is removed watch.\n", Id(sess_id));
}

void LarkspanApp::add_watch_session(const PObject& request, PObject& reply) {
  if (!require_tasks("add_watch_session", reply)) return;
  const uint64_t sess_id = request["session_id"].asUInt64();
  // Here the request decides whether the rescan merges; the other commands derive that from the
  // task's sync_mode.
  const bool merge_mode = request["merge_mode"].asBool();
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid session %llu, stop add watch\n", Id(sess_id));
    reply["error"] = "Invalid session.";
    return;
  }
  Detector* const watcher = detector();
  DetectorVol* const volume_watcher = detector_vol();
  // Evaluated from left to right: a null detector counts as a failed watch, and the volume watch
  // is tried only after the folder watch has succeeded.
  if (watcher == nullptr || watcher->AddWatch(entry.local_path, sess_id, entry.working_dir) < 0 ||
      volume_watcher == nullptr || volume_watcher->AddWatch(entry.local_path, sess_id) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to add watch for session %llu at '%s'\n", Id(sess_id),
           entry.local_path.c_str_utf8());
    LK_LOG(Logger::L_ERR, kLog, "session '%llu' add watch failed..\n", Id(sess_id));
    return;
  }
  // Changes made while the folder was unwatched raised no event, so the whole task is scanned once
  // the watches are back.
  IssueRescanEvent(sess_id, "/", merge_mode);
  LK_LOG(Logger::L_INFO, kLog, "session '%llu' is add watch success.\n", Id(sess_id));
}

// --- "add_event" and "dump_event" ---

void LarkspanApp::add_event(const PObject& request, PObject& reply) {
  const uint64_t sess_id = request["session_id"].asUInt64();
  const ustring type = request["type"].asString();
  const ustring path = request["path"].asString();
  const SupportedFileType file_type = PObjectHelper::GetSupportedFileType(request);
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "invalid session id %llu\n", Id(sess_id));
    return;
  }
  // A path that leaves the task's folder, or an event without a kind of
  // item, would reach the handlers as if the watcher had seen it.
  const ustring refusal = CheckInjectedEvent(type, path, file_type);
  // An empty text means that the event is acceptable. Otherwise the text itself becomes the error
  // in the reply, and nothing is queued.
  if (!refusal.empty()) {
    LK_LOG(Logger::L_ERR, kLog, "add_event refused for session %llu: %s (type '%s', path '%s')\n", Id(sess_id),
           refusal.c_str_utf8(), type.c_str_utf8(), path.c_str_utf8());
    reply["error"] = refusal;
    return;
  }
  // Uploads and removals are queued for a single item and need its file type. A rescan needs only
  // the path to start from and merges unless the task is in sync mode.
  if (type == "upload") {
    LK_LOG(Logger::L_INFO, kLog, "add upload event '%s'\n", path.c_str_utf8());
    (void)PushUploadEvent(entry, path, file_type);
  } else if (type == "remove") {
    LK_LOG(Logger::L_INFO, kLog, "add remove event '%s'\n", path.c_str_utf8());
    (void)PushLocalRemoveEvent(entry, path, file_type);
  } else if (type == "rescan") {
    LK_LOG(Logger::L_INFO, kLog, "add rescan event '%s'\n", path.c_str_utf8());
    IssueRescanEvent(sess_id, path, !entry.sync_mode);
  }
}

void LarkspanApp::dump_event(const PObject& request, PObject&) {
  EventManager::getInstance().Print(request["session_id"].asUInt64());
}
