#include "client/core/handlers/folder-scan-support.h"

#include "client/core/ui-ipc.h"
#include "client/event-db.h"
#include "client/event/user-event.h"
#include "lib/log.h"
#include "lib/platform/fs.h"
#include "lib/protocol/error-codes/error-codes.h"

namespace FolderScan {

namespace {

constexpr const char* kLog = "worker_debug";

bool IsDirectory(const ustring& path) {
  platform::NodeInfo info;
  return platform::StatNoFollow(path.str(), &info) == 0 && info.kind == platform::NodeKind::kDirectory;
}

// A folder of the task the engine may not list: its path goes to the GUI
// as no access, once for each state of the folder. The folder's stamp is
// kept as a left-out mark, so that the other passes over the tree and the
// later runs of the engine stay quiet until it changes (a chmod changes
// it). The event is done; the next change or rescan lists it again.
[[nodiscard]] int SettleNoAccessFolder(EventHandler& handler, const ustring& path) {
  EventContext& context = handler.GetContext();
  const Registry::Entry entry = context.GetEntry();
  LK_LOG(Logger::L_WARNING, kLog, "Syncer (%d): No permission to list '%s'; it waits for a change or a rescan.",
         handler.GetWorkerId(), path.c_str_utf8());
  FileEventDB* db = context.GetEventDatabaseSafe();
  const ustring stamp = FileEventDB::LeftOutStampOf(FullPath(entry.local_path, path));
  ustring marked;
  const bool told = db != nullptr && !stamp.empty() && db->getLeftOut(path, marked) == 1 && marked == stamp;
  if (!told) {
    // Reported before it is marked: an engine killed in between reports
    // it again rather than never.
    Event record;
    record.m_path = path;
    record.m_sess_id = entry.sess_id;
    record.m_file_type = SFT_DIRECTORY;
    (void)UI_IPC::ReportFileNoPermToUI(record, context.GetAbortFlagValue());
    if (db != nullptr && !stamp.empty() && db->setLeftOut(path, stamp) != 0) {
      LK_LOG(Logger::L_WARNING, kLog, "Syncer (%d): Failed to mark '%s' as left out.", handler.GetWorkerId(),
             path.c_str_utf8());
    }
  }
  handler.SetErrorAction(ACTION_DONE);
  return ERR_NO_ACCESS_PERM;
}

}  // namespace

ustring FullPath(const ustring& local_path, const ustring& path) {
  if (path == ustring("/")) return local_path;
  return local_path + path;
}

void FillMergeContext(EventHandler& handler, const ustring& path, ThreeWayMergeHelper::Context& out) {
  EventContext& context = handler.GetContext();
  out.entry = context.GetEntry();
  out.connection = context.GetConnection();
  out.id = handler.GetWorkerId();
  out.abort_flag = context.GetAbortFlagValue();
  out.current_dir_info = ThreeWayMergeHelper::DirInfo();
  out.current_dir_info.m_path = path;
  out.current_dir_info.m_scan_local = true;
  out.current_dir_info.m_scan_db = true;
  out.current_dir_info.m_scan_server = true;
  out.current_dir_info.m_root_only = false;
  out.scan_queue.clear();
}

[[nodiscard]] int SettleLocalListingFailure(EventHandler& handler, const ustring& path, int rc) {
  EventContext& context = handler.GetContext();
  const Registry::Entry entry = context.GetEntry();
  const int id = handler.GetWorkerId();
  if (!IsDirectory(entry.local_path)) {
    // The table reports it as the task's error and retries: the folder may
    // come back (a volume mounted again).
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): The task folder '%s' is missing; '%s' is scanned again later.", id,
           entry.local_path.c_str_utf8(), path.c_str_utf8());
    return ERR_SYNCFOLDER_MISS;
  }

  if (rc == ERR_NO_ACCESS_PERM && path != ustring("/")) return SettleNoAccessFolder(handler, path);

  const int code = path == ustring("/") ? ERR_SYNCFOLDER_MISS : (rc < 0 ? rc : ERR_IO);
  EventHandle event = context.GetEvent();
  auto* scan = dynamic_cast<UserEvent*>(event.Get());
  int tries = 1;
  if (scan != nullptr) {
    PObject& content = scan->GetContent();
    tries = static_cast<int>(content[kFailureCountKey].asUInt64() & 0xffff) + 1;
    if (tries < 1) tries = 1;
    content[kFailureCountKey] = static_cast<uint64_t>(tries);
    // The redo queues a copy of the context's event: the count goes with it.
    context.SetEvent(event);
  }
  const bool give_up = tries >= kMaxUnreadableTries;
  if (give_up) {
    LK_LOG(Logger::L_WARNING, kLog, "Syncer (%d): Cannot list '%s' after %d tries; it is left until the next rescan.",
           id, path.c_str_utf8(), tries);
  } else {
    LK_LOG(Logger::L_ERR, kLog, "Syncer (%d): Cannot list '%s' (try %d of %d).", id, path.c_str_utf8(), tries,
           kMaxUnreadableTries);
  }
  if (tries == 1 || give_up) {
    (void)UI_IPC::ReportSessionErrorToUI(entry.conn_id, entry.sess_id, code, context.GetAbortFlagValue());
  }
  handler.SetErrorAction(give_up ? ACTION_DONE : ACTION_REDO);
  return code;
}

}  // namespace FolderScan
