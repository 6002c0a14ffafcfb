#include "client/core/recycle-cleaner.h"

#include <set>

#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/clock.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kLog = "recycle_cleaner_debug";

std::string RecordText(const FileEventDB::RotateRecord& record) {
  return "{ path : " + record.path.str() + ", relative_path : " + record.rel_path.str() + " }";
}

}  // namespace

RecycleCleaner::RecycleCleaner(Registry* registry, Clock clock, Remover remover)
    : registry_(registry != nullptr ? registry : &Registry::getInstance()),
      clock_(clock ? std::move(clock) : Clock(platform::WallClockSeconds)),
      remover_(remover ? std::move(remover) : Remover(RemoveItem)) {}

int RecycleCleaner::Pause() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    abort_flag = true;
  }
  return Task::Pause();
}

int RecycleCleaner::Resume() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    abort_flag = false;
  }
  return Task::Resume();
}

int RecycleCleaner::Stop() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    abort_flag = true;
  }
  return Task::Stop();
}

void RecycleCleaner::SetAbort(Barrier* barrier) {
  LK_LOG(Logger::L_INFO, kLog, "Set abort with barrier.\n");
  std::lock_guard<std::mutex> hold(mutex);
  abort_flag = true;
  if (barrier != nullptr) {
    barrier->Increase(GetId());
    abort_done_barrier = barrier;
  }
}

bool RecycleCleaner::IsAbortRequested() {
  std::lock_guard<std::mutex> hold(mutex);
  return abort_flag;
}

void RecycleCleaner::NotifyAbortDone() {
  Barrier* barrier = nullptr;
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (abort_flag) context.clear();
    barrier = abort_done_barrier;
    abort_done_barrier = nullptr;
    // Only a pause keeps the flag: a rotation started while paused would
    // otherwise delete after all. The flag itself is cleared by Resume.
    if (GetState() == RUN) abort_flag = false;
  }
  if (barrier != nullptr) {
    barrier->Signal(GetId());
    LK_LOG(Logger::L_INFO, kLog, "Abort done.\n");
  }
}

void RecycleCleaner::DoTask() {
  LK_LOG(Logger::L_DEBUG, kLog, "RecycleCleaner START.\n");
  for (;;) {
    NotifyAbortDone();
    const State state = GetState();
    if (state == STOP) break;
    if (state == PAUSE) {
      (void)ForceSleep(1);
      continue;
    }
    if (UpdateContext() != 0 || Rotate() != 0) {
      (void)Wait(3);
    } else {
      (void)Wait(1);
    }
  }
  LK_LOG(Logger::L_DEBUG, kLog, "RecycleCleaner : stop working\n");
}

int RecycleCleaner::UpdateContext() {
  Context next;
  if (!registry_->FindNext(context.sess_id, next)) {
    context.clear();
    return TASK_ERR_FAILED;
  }
  context = next;
  return 0;
}

int RecycleCleaner::Rotate() {
  if (context.recycle_time == 0 || !context.event_db) return 0;
  const int64_t now = clock_();
  // Signed: a recycle time ahead of the clock (a clock set back) is fresh,
  // not 2^32 seconds old.
  if (now - static_cast<int64_t>(context.recycle_time) < static_cast<int64_t>(kRecycleAgeSeconds)) return 0;
  const uint32_t limit = static_cast<uint32_t>(now - kRecycleAgeSeconds);

  std::set<FileEventDB::RotateRecord> records;
  if (context.event_db->getRotateList(limit, records) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to getRotateList.\n");
    return TASK_ERR_FAILED;
  }
  const ustring recycle_folder = context.working_dir + "/#QuilRecycle";
  std::set<ustring> kept;
  bool aborted = false;
  for (const FileEventDB::RotateRecord& record : records) {
    // A pause or a barrier stops the pass before its next deletion; what
    // is left keeps its records for the next pass.
    if (aborted || IsAbortRequested()) {
      aborted = true;
      kept.insert(record.path);
      continue;
    }
    if (HandleRemove(recycle_folder, record.path) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Fail to remove recycle record '%s'\n", RecordText(record).c_str());
      kept.insert(record.path);
    }
    LK_LOG(Logger::L_INFO, kLog, "Remove recycle record: '%s'\n", RecordText(record).c_str());
  }
  if (context.event_db->rmRotateRecords(limit, kept) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to rmRotateRecords.\n");
    return TASK_ERR_FAILED;
  }
  uint32_t oldest = 0;
  if (context.event_db->getOldestRecyleTime(oldest) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to getOldestRecyleTime.\n");
    return TASK_ERR_FAILED;
  }
  registry_->UpdateRecycleTime(context, oldest);
  context.recycle_time = oldest;
  return 0;
}

int RecycleCleaner::HandleRemove(const ustring& recycle_folder, const ustring& record_path) {
  const ustring full_path = recycle_folder + record_path;
  LK_LOG(Logger::L_DEBUG, kLog, "Need rotate '%s'.\n", full_path.c_str_utf8());
  if (remover_(full_path) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to remove file. at '%s'\n", full_path.c_str_utf8());
    return TASK_ERR_FAILED;
  }
  return 0;
}

int RecycleCleaner::RemoveItem(const ustring& full_path) {
  const std::string path = full_path.str();
  // A record path that climbs out of the recycle-bin folder is never
  // followed there.
  if (path.find("/../") != std::string::npos || (path.size() >= 3 && path.compare(path.size() - 3, 3, "/..") == 0))
    return TASK_ERR_FAILED;
  platform::NodeInfo info;
  const int rc = platform::StatNoFollow(path, &info);
  if (rc == -ENOENT || rc == -ENOTDIR) return 0;
  if (rc != 0) return TASK_ERR_FAILED;
  // FSRemove refuses a link, a FIFO, a socket or a device node in the
  // place itself: those are unlinked as they are, never what they point to.
  if (info.kind != platform::NodeKind::kRegular && info.kind != platform::NodeKind::kDirectory)
    return platform::Unlink(path) == 0 ? 0 : TASK_ERR_FAILED;
  return FSRemove(full_path, false) == 0 ? 0 : TASK_ERR_FAILED;
}
