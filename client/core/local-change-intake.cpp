/*
 * Answers the folder watcher's questions about a task and forwards its findings. RecordedType and
 * IsFiltered look the task up in the registry first and stop there when it is unknown; the
 * forwarding methods hand their arguments on without a lookup. Filtering runs in two stages in
 * PassFilter, the system filter and then the task's own lists, and IsFiltered inverts the result
 * and treats renames apart. No state is kept between calls.
 */
#include "client/core/local-change-intake.h"

#include <cstdint>

#include "client/core/event-manager.h"
#include "client/core/helpers/filter-helper.h"
#include "client/core/ui-ipc.h"
#include "client/event-db.h"
#include "client/event-generator.h"
#include "client/event/event-type.h"
#include "client/event/file-event.h"
#include "filter/filter.h"
#include "lib/log.h"

namespace {

constexpr const char* kComponent = "detector_debug";
// The system filter list the watcher asks, whatever the server's build.
constexpr int32_t kDetectorFilterVersion = 4150;

}  // namespace

int LocalChangeIntake::RecordedType(uint64_t sess_id, const ustring& path, SupportedFileType* type) {
  Registry::Entry entry;
  if (!Registry::getInstance().Find(sess_id, entry)) return kUnknownTask;
  DBFileInfo row;
  // A task without a database and a path without a record both give 0; *type is written only when
  // 1 is returned.
  if (!entry.event_db || entry.event_db->getEventInfo(path, row) != 1) return 0;
  *type = row.GetSupportedFileType();
  return 1;
}

bool LocalChangeIntake::IsFiltered(const FileEvent& event, bool* beyond_path_limit) {
  Registry::Entry entry;
  if (!Registry::getInstance().Find(event.GetSession(), entry)) {
    LK_LOG(Logger::L_WARNING, kComponent, "can not find registry entry for session %llu (event path: '%s')\n",
           static_cast<unsigned long long>(event.GetSession()), event.GetPath().c_str_utf8());
    // An event of an unknown task counts as not filtered.
    return false;
  }
  const bool is_dir = event.IsDirectory();
  if (event.GetType() == EventSystem::EventTrait<FileRenameEvent>::type_id) {
    // A rename into or out of the filtered area reaches the pool.
    const auto& rename = static_cast<const FileRenameEvent&>(event);
    // Moving an excluded /tmp/a to an allowed /docs/a gives true && false, so the event is kept;
    // only a rename with both ends excluded is dropped. beyond_path_limit is left untouched for
    // renames.
    return !PassFilter(entry, rename.GetPath(), is_dir) && !PassFilter(entry, rename.GetToPath(), is_dir);
  }
  return !PassFilter(entry, event.GetPath(), is_dir, beyond_path_limit);
}

void LocalChangeIntake::PushLocalEvent(EventHandle& event) { EventManager::getInstance().PushLocalEvent(event); }

void LocalChangeIntake::RequestExpand(uint64_t sess_id, const ustring& path) { IssueExpandEvent(sess_id, path); }

void LocalChangeIntake::RequestRescan(uint64_t sess_id, const ustring& path) {
  IssueRescanEvent(sess_id, path, false);
}

void LocalChangeIntake::ReportBeyondPathLimit(uint64_t sess_id, const ustring& path, bool is_dir) {
  Event report;
  report.m_path = path;
  report.m_sess_id = sess_id;
  report.m_file_type = is_dir ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  (void)UI_IPC::ReportNoopFileEventToUI(report, nullptr);
}

bool LocalChangeIntake::PassFilter(Registry::Entry& entry, const ustring& path, bool is_dir,
                                   bool* beyond_path_limit) {
  // The root is not appended, so a base of /base stays /base instead of becoming /base/, while /a
  // gives /base/a.
  const bool is_root = path == ustring("/");
  const ustring full_path = is_root ? entry.local_path : entry.local_path + path;
  const ustring remote_path = is_root ? entry.remote_path : entry.remote_path + path;
  FilterContext context(is_dir, path, full_path, remote_path, kDetectorFilterVersion);
  if (entry.white_list) context.SetWhiteList(*entry.white_list);
  if (entry.black_list) context.SetBlackList(*entry.black_list);
  if (entry.server_black_lists) context.SetProfileSet(*entry.server_black_lists);
  context.SetSyncTempFile(entry.sync_temp_file);

  int code = FilterHelper::TestSystemFilter(context);
  if (code != 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "path '%s' blacked by system filter in detector (reason: %d)\n",
           full_path.c_str_utf8(), code);
    // Written on this branch only, with true or false. When the path passes or the task's lists
    // refuse it, the caller's value stays, so it has to be initialised before the call.
    if (beyond_path_limit != nullptr) *beyond_path_limit = FilterHelper::IsBeyondPathLimit(code, full_path);
    return false;
  }
  // Only exclusions by a name prefix or by folder are the watcher's; names,
  // extensions, sizes and the white list are left to the handlers.
  code = FilterHelper::TestCommonFilter(context);
  // Any other non-zero code falls through and the path passes.
  if (code == FILTER_COMMON_PREFIX || code == FILTER_COMMON_PATH) {
    LK_LOG(Logger::L_DEBUG, kComponent, "path '%s' blacked by common filter in detector (reason: %d)\n",
           full_path.c_str_utf8(), code);
    return false;
  }
  return true;
}
