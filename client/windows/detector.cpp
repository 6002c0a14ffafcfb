#include "client/windows/detector.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lib/log.h"
#include "lib/platform/known-folders.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kComponent = "detector_debug";
constexpr int kWaitMs = 1000;

// The watch root as the kernel instance wants it: no trailing "/".
std::string RootForWatch(const ustring& path) {
  std::string root = path.c_str_utf8();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

Detector::Detector(std::unique_ptr<LocalChangeSink> sink) : sink_(std::move(sink)) {
  // The program's data folders and the user's temporary folder below the
  // per-user data folder: changes there are the engine's own.
  const std::string data = platform::LocalAppDataDir();
  if (!data.empty()) {
    private_dirs.emplace_back(data + "/Larkspan");
    private_dirs.emplace_back(data + "/LarkspanBackup");
    private_dirs.emplace_back(data + "/Temp");
  }
  const int rc = watch_.Open();
  if (rc < 0) LK_LOG(Logger::L_ERR, kComponent, "inotify_init1: Error Code: %d\n", -rc);
}

Detector::~Detector() { Clear(); }

int Detector::AddWatch(const ustring& path, uint64_t sess_id, const ustring& working_dir) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Detector add watch: %s\n", path.c_str_utf8());
  cat::LockGuard guard(lock);
  if (index.count(sess_id) != 0) {
    // The earlier watch of the task is released before the new one.
    watch_.RemoveRoot(sess_id);
    index.erase(sess_id);
    cache.erase(sess_id);
  }
  const int rc = watch_.AddRoot(sess_id, RootForWatch(path));
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "CreateFile(%s): Error code: %d\n", path.c_str_utf8(), -rc);
    if (rc == -ENOSPC) {
      LK_LOG(Logger::L_ERR, kComponent,
             "the user's inotify watch limit (fs.inotify.max_user_watches) is reached; '%s' is not watched\n",
             path.c_str_utf8());
    }
    return TASK_ERR_FAILED;
  }
  session_info info;
  info.path = path;
  info.working_dir = working_dir;
  index[sess_id] = info;
  return 0;
}

void Detector::RemoveWatch(uint64_t sess_id) {
  cat::LockGuard guard(lock);
  auto it = index.find(sess_id);
  if (it == index.end()) return;
  watch_.RemoveRoot(sess_id);
  index.erase(it);
  cache.erase(sess_id);
}

void Detector::Clear() {
  cat::LockGuard guard(lock);
  for (const auto& [sess_id, info] : index) {
    LK_LOG(Logger::L_DEBUG, kComponent, "session #%llu (%s) down\n", static_cast<unsigned long long>(sess_id),
           info.path.c_str_utf8());
    watch_.RemoveRoot(sess_id);
  }
  index.clear();
  cache.clear();
  changes_.clear();
}

int Detector::Pause() {
  const int rc = Task::Pause();
  // A read under way holds the lock; once it is ours the thread sees PAUSE
  // before it reads again.
  cat::LockGuard guard(lock);
  return rc;
}

uint64_t Detector::UnwatchedFolderCount(uint64_t sess_id) {
  cat::LockGuard guard(lock);
  auto it = index.find(sess_id);
  return it == index.end() ? 0 : it->second.unwatched_folders;
}

void Detector::DoTask() {
  LK_LOG(Logger::L_DEBUG, kComponent, "detector start\n");
  for (;;) {
    const State state = GetState();
    if (state == STOP) {
      LK_LOG(Logger::L_DEBUG, kComponent, "detector stop\n");
      return;
    }
    if (state == PAUSE) {
      ForceSleep(1);
      continue;
    }
    if (WaitHandle() > 0) {
      // One hold of the lock for both steps: a watch removed in between
      // would otherwise have its read changes translated.
      {
        cat::LockGuard guard(lock);
        ReadFromHandleLocked();
        ReadFromBufferLocked();
      }
      SendPathLimitReports();
    }
  }
}

int Detector::WaitHandle() {
  bool has_watch = false;
  {
    cat::LockGuard guard(lock);
    has_watch = !index.empty();
  }
  if (!has_watch) {
    LK_LOG(Logger::L_DEBUG, kComponent, "No watch folder.\n");
    Wait(1);
    return 0;
  }
  const int rc = watch_.WaitReadable(kWaitMs);
  if (rc == 0) {
    LK_LOG(Logger::L_DEBUG, kComponent, "No incoming events\n");
    return 0;
  }
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "WaitForMultipleObjects: Error Code: %d\n", -rc);
    Wait(1);  // a failing wait must not spin
    return TASK_ERR_FAILED;
  }
  LK_LOG(Logger::L_DEBUG, kComponent, "Events at index %d\n", 0);
  return 1;
}

void Detector::ReadFromHandleLocked() {
  if (GetState() != RUN) return;  // paused or stopped since the wait
  changes_.clear();
  const int rc = watch_.ReadChanges(&changes_);
  if (rc < 0) {
    LK_LOG(Logger::L_ERR, kComponent, "GetOverlappedResult: Error Code %d\n", -rc);
    return;
  }
  // Records that are not single changes are handled here; the rest wait
  // for translation.
  std::vector<platform::FolderChange> kept;
  kept.reserve(changes_.size());
  for (platform::FolderChange& change : changes_) {
    auto it = index.find(change.root_id);
    if (it == index.end()) continue;
    switch (change.action) {
      case platform::FolderChange::kOverflow:
        // The kernel's queue overflowed and changes are lost: the task's
        // root is rescanned, and nothing else comes from this read.
        LK_LOG(Logger::L_INFO, kComponent, "Event queue overflow, rescan watch\n");
        sink_->RequestRescan(change.root_id, ustring("/"));
        break;
      case platform::FolderChange::kWatchFailed:
        ++it->second.unwatched_folders;
        LK_LOG(Logger::L_ERR, kComponent, "inotify_add_watch(%s/%s): Error code: %d%s\n",
               it->second.path.c_str_utf8(), change.path.c_str(), -change.error,
               change.error == -ENOSPC ? " (the user's watch limit fs.inotify.max_user_watches is reached)" : "");
        break;
      case platform::FolderChange::kRootGone:
        LK_LOG(Logger::L_ERR, kComponent, "watch root %s was removed or moved; session #%llu is not watched\n",
               it->second.path.c_str_utf8(), static_cast<unsigned long long>(change.root_id));
        break;
      default:
        kept.push_back(std::move(change));
    }
  }
  // Task after task in ascending sess_id, each in the order reported.
  std::stable_sort(kept.begin(), kept.end(), [](const platform::FolderChange& a, const platform::FolderChange& b) {
    return a.root_id < b.root_id;
  });
  changes_.swap(kept);
}

void Detector::ReadFromBufferLocked() {
  for (const platform::FolderChange& change : changes_) {
    auto it = index.find(change.root_id);
    if (it == index.end()) continue;
    EventHandle event;
    if (Translate(event, change.root_id, it->second, change) == 0) PushEvent(event);
  }
  changes_.clear();
}
