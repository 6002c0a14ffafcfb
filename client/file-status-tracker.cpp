/*
 * Turns event-tree notifications into a file-status row, a GUI message and a per-task count.
 * Update is the entry point: it resolves the tree's session to a local folder through the
 * registry, runs the row and GUI work for a syncing or removed path, then adjusts the count. An
 * up-to-date path changes just the count. Rows are keyed by local folder plus task path, while the
 * GUI gets a converted Event holding the path inside the task. The counter's mutex is taken after
 * the row and GUI calls have returned.
 */
#include "client/file-status-tracker.h"

#include <cstdlib>

#include "client/core/registry.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "file_status_tracker_debug";

// Bits of the GUI record's mode word.
constexpr uint32_t kServerBit = Event::kServerMode;
constexpr uint32_t kExpandBit = 4;
// Contains kExpandBit, so a test for 4 alone also matches a rescan: an expand is 4, a rescan is
// 12.
constexpr uint32_t kRescanBits = 4 | 8;
constexpr uint32_t kLocalExpandDeleteBit = 64;    // F_LOCAL_SUBDIR_RESCAN
constexpr uint32_t kServerExpandDeleteBit = 128;  // F_SERVER_SUBDIR_RESCAN
constexpr uint32_t kThreeWayMergeBit = 4096;

// The write and the deletion both build their key here, so a removal reaches the row that the
// syncing event wrote.
ustring RowPath(const ustring& local_path, const LKEvent::Event& event) {
  return FileStatusDB::RowPath(local_path, ustring(event.GetPath()));
}

}  // namespace

FileStatusTracker::FileStatusTracker() = default;

FileStatusTracker::~FileStatusTracker() = default;

void FileStatusTracker::Update(LKEvent::EventTree* tree, LKEvent::EventTreeNotification notification,
                               const LKEvent::Event& event) {
  LK_LOG(Logger::L_DEBUG, kLog, "Receive notification: %d - %s\n", static_cast<int>(notification),
         event.ToString().c_str());
  if (notification != LKEvent::NOTIFY_PATH_SYNC && notification != LKEvent::NOTIFY_PATH_REMOVE &&
      notification != LKEvent::NOTIFY_PATH_UPTODATE) {
    return;
  }
  const uint64_t sess_id = tree->GetSessionId();
  Registry::Entry entry;
  // Without an entry there is no local folder to build a row from; returning here also leaves the
  // count untouched.
  if (!Registry::getInstance().Find(sess_id, entry)) {
    LK_LOG(Logger::L_ERR, kLog, "Can not find registry by session %llu.\n", static_cast<unsigned long long>(sess_id));
    return;
  }
  // The count moves whether or not the row or GUI call succeeded, since both actions return
  // nothing.
  switch (notification) {
    case LKEvent::NOTIFY_PATH_SYNC:
      MarkPathSyncing(entry.local_path, event);
      AddToCount(sess_id, 1);
      break;
    case LKEvent::NOTIFY_PATH_REMOVE:
      MarkPathRemoved(entry.local_path, event);
      AddToCount(sess_id, -1);
      break;
    default:  // NOTIFY_PATH_UPTODATE
      AddToCount(sess_id, -1);
      break;
  }
}

// A rename from /A to /B arrives as two events: one half tells the GUI about /A with /B as its
// second path, the other writes the syncing row of /B, and together they add 2 to the count.
void FileStatusTracker::MarkPathSyncing(const ustring& local_path, const LKEvent::Event& event) {
  if (!event.IsRenameFromEvent()) {
    const ustring row_path = RowPath(local_path, event);
    const bool is_dir = event.IsDirectory();
    (void)SyncingEvent2FStatDB(row_path, is_dir);
  }
  if (!event.IsRenameToEvent()) {
    const Event record = ConvertToEvent(event);
    (void)UI_IPC::ReportFileSyncingEventToUI(record, nullptr);
  }
}

void FileStatusTracker::MarkPathRemoved(const ustring& local_path, const LKEvent::Event& event) {
  const ustring row_path = RowPath(local_path, event);
  const ustring relative(event.GetPath());
  if (FileStatusDB::rmFileStatByPath(row_path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to rm synced event from FStatDB [%s].\n", relative.c_str_utf8());
  }
  // The "to" half must not reach ConvertToEvent, whose switch would abort the process on it.
  if (!event.IsRenameToEvent()) {
    const Event record = ConvertToEvent(event);
    (void)UI_IPC::ReportNoopFileEventToUI(record, nullptr);
  }
}

int FileStatusTracker::SyncingEvent2FStatDB(const ustring& path, bool is_dir) {
  FileStatusInfo info;
  info.path = path;
  info.fileType = is_dir ? SFT_DIR1 : SFT_FILE1;
  info.syncStatus = FSTAT_SYNCING;
  LK_LOG(Logger::L_DEBUG, kLog, "Syncing event to fstatdb at path [%s].\n", info.path.c_str_utf8());
  if (FileStatusDB::setFileSyncStat(info) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to set syncing event into FStatDB at path [%s].\n", path.c_str_utf8());
    return kRowNotWritten;
  }
  return 0;
}

// Four tree types become EV_CREATE plus mode bits: a server three-way merge gives 4096 | 2 = 4098,
// a local expand-delete gives 64.
Event FileStatusTracker::ConvertToEvent(const LKEvent::Event& event) {
  Event record;
  record.m_file_type = SFT_UNKNOWN;
  record.m_sess_id = event.GetSessionId();
  record.m_path = event.GetPath();
  record.m_opt = event.GetOptPath();
  switch (event.GetType()) {
    case LKEvent::Event::EV_EMPTY:
      record.m_type = Event::EV_EMPTY;
      break;
    case LKEvent::Event::EV_CREATE:
      record.m_type = Event::EV_CREATE;
      break;
    case LKEvent::Event::EV_MODIFY:
      record.m_type = Event::EV_MODIFY;
      break;
    case LKEvent::Event::EV_REMOVE:
      record.m_type = Event::EV_REMOVE;
      break;
    case LKEvent::Event::EV_RENAME:
      record.m_type = Event::EV_RENAME;
      break;
    case LKEvent::Event::EV_THREE_WAY_MERGE:
      record.m_type = Event::EV_CREATE;
      record.m_mode |= kThreeWayMergeBit;
      break;
    case LKEvent::Event::EV_EXPAND:
      record.m_type = Event::EV_CREATE;
      record.m_mode |= kExpandBit;
      break;
    case LKEvent::Event::EV_RESCAN:
      record.m_type = Event::EV_CREATE;
      record.m_mode |= kRescanBits;
      break;
    case LKEvent::Event::EV_EXPAND_DELETE:
      record.m_type = Event::EV_CREATE;
      record.m_mode |= event.IsServerEvent() ? kServerExpandDeleteBit : kLocalExpandDeleteBit;
      break;
    default:
      LK_LOG(Logger::L_CRIT, kLog, "Unknown event type.\n");
      std::abort();
  }
  if (event.IsServerEvent()) {
    record.m_mode |= kServerBit;
  } else {
    record.m_mode &= ~kServerBit;
  }
  record.m_file_type = event.IsDirectory() ? SFT_DIRECTORY : SFT_REGULAR_FILE;
  return record;
}

void FileStatusTracker::AddToCount(uint64_t sess_id, int32_t delta) {
  cat::LockGuard guard(counter_mu_);
  // The first use of an id creates its entry with 0; the reference may be used only while the
  // guard holds the mutex.
  int32_t& count = counter_[sess_id];
  // A path that was never counted (the count was cleared meanwhile) must
  // not take the task below 0: the status command would read the count as
  // 4294967295 paths syncing for ever.
  count = count + delta < 0 ? 0 : count + delta;
}

int32_t FileStatusTracker::GetSyncCount(uint64_t sess_id) {
  cat::LockGuard guard(counter_mu_);
  return counter_[sess_id];
}

void FileStatusTracker::ClearSyncCounter(uint64_t sess_id) {
  cat::LockGuard guard(counter_mu_);
  if (sess_id == 0) {
    counter_.clear();
  } else {
    counter_.erase(sess_id);
  }
}

// Waits for the GUI sends as well as the rows, so a caller that needs just the rows while the GUI
// hangs has to poll the database.
void FileStatusTracker::WaitIdle() {
  FileStatusDB::flush();
  UI_IPC::WaitForQueuedSends();
}
