// The half of the folder watcher that decides what one reported change
// means: which file event of the task, if any, and whether it is pushed.
#include <cerrno>
#include <cstdint>

#include "client/event/event-type.h"
#include "client/windows/detector.h"
#include "lib/file/file-op.h"
#include "lib/platform/fs.h"
#include "lib/platform/owner-only.h"
#include "lib/log.h"
#include "lib/utility.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kComponent = "detector_debug";
constexpr const char* kRecycleFolder = "/#QuilRecycle";

// Windows file-attribute bits, as the invalid-node test and its log line
// know them.
constexpr uint32_t kAttrSystem = 0x4;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrDevice = 0x40;
constexpr uint32_t kAttrNormal = 0x80;
constexpr uint32_t kAttrReparsePoint = 0x400;
constexpr uint32_t kAttrOffline = 0x1000;
constexpr uint32_t kAttrInvalid = 0xFFFFFFFFu;

// The attributes of a path as lstat(2) gives them: a symbolic link stands
// where a reparse point would; a FIFO, socket or device node, which cannot
// be backed up and is never opened, is a device.
uint32_t AttributesOf(const platform::NodeInfo& info) {
  switch (info.kind) {
    case platform::NodeKind::kDirectory: return kAttrDirectory;
    case platform::NodeKind::kRegular: return kAttrNormal;
    case platform::NodeKind::kSymlink: return kAttrReparsePoint;
    case platform::NodeKind::kCharDevice:
    case platform::NodeKind::kBlockDevice:
    case platform::NodeKind::kFifo:
    case platform::NodeKind::kSocket: return kAttrDevice;
    default: return kAttrInvalid;
  }
}

const char* ActionName(uint32_t action) {
  switch (action) {
    case 1: return "FILE_ACTION_ADDED";
    case 2: return "FILE_ACTION_REMOVED";
    case 3: return "FILE_ACTION_MODIFIED";
    case 4: return "FILE_ACTION_RENAMED_OLD_NAME";
    case 5: return "FILE_ACTION_RENAMED_NEW_NAME";
    default: return "FILE_ACTION_UNKNOWN";
  }
}

template <typename T>
bool IsA(const EventBase& event) {
  return event.GetType() == EventSystem::EventTrait<T>::type_id;
}

}  // namespace

void Detector::PrintFileNotifyInformation(const platform::FolderChange& record) {
  LK_LOG(Logger::L_DEBUG, kComponent, "Notification: NextEntryOffset: %d, FileNameLength: %d, %s, %s\n", 0,
         static_cast<int>(record.path.size()), ActionName(record.action), record.path.c_str());
}

int Detector::Translate(EventHandle& out, uint64_t sess_id, const session_info& info,
                        const platform::FolderChange& record) {
  const uint32_t action = record.action;
  // Names come from the kernel as bytes with "/" between folders; a
  // backslash is a character of a name here, not a separator, and there are
  // no short names, so the reported path is already the on-disk one.
  const ustring path = ustring("/") + ustring(record.path);
  const ustring full_path = info.path + path;
  PrintFileNotifyInformation(record);
  if (action != platform::FolderChange::kRemoved && action != platform::FolderChange::kRenamedOldName) {
    LK_LOG(Logger::L_DEBUG, kComponent, "original full path: '%s', path: '%s'\n", full_path.c_str_utf8(),
           path.c_str_utf8());
    LK_LOG(Logger::L_DEBUG, kComponent, "converted full path: '%s', path: '%s'\n", full_path.c_str_utf8(),
           path.c_str_utf8());
  }

  if (IsFromPrivateDirectory(full_path)) return kNoEvent;

  const ustring& working_dir = info.working_dir;
  const ustring recycle_dir = working_dir + ustring(kRecycleFolder);
  if (!working_dir.empty()) {
    if ((full_path == working_dir || full_path == recycle_dir) &&
        (action == platform::FolderChange::kRemoved || action == platform::FolderChange::kRenamedOldName)) {
      LK_LOG(Logger::L_DEBUG, kComponent, "recreating working directory\n");
      CreateWorkingDirectory(info.path, working_dir);
      return kNoEvent;
    }
    if (FSIsParentFolder(working_dir, full_path)) {
      LK_LOG(Logger::L_DEBUG, kComponent, "ignoring changes to %s\n", full_path.c_str_utf8());
      return kNoEvent;
    }
  }

  FileEvent* event = nullptr;
  switch (action) {
    case platform::FolderChange::kAdded: event = new FileAddEvent(path); break;
    case platform::FolderChange::kRemoved: event = new FileRemoveEvent(path); break;
    case platform::FolderChange::kModified: event = new FileModifyEvent(path); break;
    case platform::FolderChange::kRenamedOldName:
      LK_LOG(Logger::L_DEBUG, kComponent, "hide rename event (%s)\n", path.c_str_utf8());
      cache[sess_id] = path;
      return kNoEvent;
    case platform::FolderChange::kRenamedNewName: {
      auto pending = cache.find(sess_id);
      if (pending != cache.end()) {
        event = new FileRenameEvent(pending->second, path);
        cache.erase(pending);
      } else {
        event = new FileAddEvent(path);
      }
      break;
    }
    default:
      LK_LOG(Logger::L_ERR, kComponent, "invalie file action (%d)\n", static_cast<int>(action));
      return kNoEvent;
  }
  if (action == platform::FolderChange::kAdded || action == platform::FolderChange::kModified) {
    event->SetWatcherSeen(true);
  }
  out.Reset(event);

  // One lstat: the status and the attributes at once, and no canonical path
  // (names are compared bytewise here, so there is no case to check).
  platform::NodeInfo stat_info;
  const int stat_rc = platform::StatNoFollow(full_path.c_str_utf8(), &stat_info);
  if (stat_rc < 0) {
    if (stat_rc != -ENOENT && stat_rc != -ENOTDIR) {
      LK_LOG(Logger::L_ERR, kComponent, "FSStat: Failed on %s. Error code %d\n", full_path.c_str_utf8(), -stat_rc);
    }
    if (stat_rc == -ENAMETOOLONG && action != platform::FolderChange::kRemoved) {
      // Beyond PATH_MAX an item cannot be named, so it is never backed up.
      ReportBeyondPathLimitLocked(sess_id, path, record.is_dir);
      out.Reset(nullptr);
      return kNoEvent;
    }
    // Gone: what it was is what the task's event database last recorded.
    SupportedFileType recorded = SFT_UNKNOWN;
    const ustring lookup = event->GetPath();  // a rename's old path
    const int found = sink_->RecordedType(sess_id, lookup, &recorded);
    if (found < 0) {
      LK_LOG(Logger::L_WARNING, kComponent, "can not find registry entry for session %llu \n",
             static_cast<unsigned long long>(sess_id));
      out.Reset(nullptr);
      return kNoEvent;
    }
    if (found == 1) {
      event->SetFileType(recorded == SFT_DIRECTORY ? SFT_DIRECTORY : SFT_REGULAR_FILE);
      LK_LOG(Logger::L_DEBUG, kComponent, "file type of deleted item %s is %d\n", lookup.c_str_utf8(),
             static_cast<int>(recorded));
    } else {
      LK_LOG(Logger::L_ERR, kComponent, "can't find file type of deleted item %s\n", lookup.c_str_utf8());
      out.Reset(nullptr);
      return kNoEvent;
    }
  } else {
    const uint32_t attributes = AttributesOf(stat_info);
    if (attributes == kAttrInvalid ||
        (attributes & (kAttrOffline | kAttrReparsePoint | kAttrSystem | kAttrDevice)) != 0) {
      LK_LOG(Logger::L_INFO, kComponent, "path %s is filtered since it is an invalid node (attribute: %u)\n",
             full_path.c_str_utf8(), attributes);
      // What stands there now is never backed up. When it took the place
      // of an item the task backed up (rm a.txt; ln -s b.txt a.txt), that
      // item is gone: its removal, whatever the change was.
      SupportedFileType recorded = SFT_UNKNOWN;
      if (sink_->RecordedType(sess_id, path, &recorded) != 1) {
        out.Reset(nullptr);
        return kNoEvent;
      }
      LK_LOG(Logger::L_INFO, kComponent, "path %s replaces a backed-up %s: removal\n", full_path.c_str_utf8(),
             recorded == SFT_DIRECTORY ? "folder" : "file");
      auto* removal = new FileRemoveEvent(path);
      removal->SetFileType(recorded == SFT_DIRECTORY ? SFT_DIRECTORY : SFT_REGULAR_FILE);
      removal->SetSession(sess_id);
      out.Reset(removal);
      return 0;
    }
    if (attributes & kAttrDirectory) {
      // A folder's own changes (its times, its mode) are nothing to back up.
      if (action == platform::FolderChange::kModified) {
        out.Reset(nullptr);
        return kNoEvent;
      }
      event->SetFileType(SFT_DIRECTORY);
    } else {
      event->SetFileType(SFT_REGULAR_FILE);
    }
  }
  event->SetSession(sess_id);
  return 0;
}

void Detector::PushEvent(EventHandle& event) {
  const auto* file_event = dynamic_cast<const FileEvent*>(event.Get());
  if (file_event == nullptr) return;
  if (ShouldBeFiltered(*file_event)) return;
  const uint64_t sess_id = event.GetSession();
  LK_LOG(Logger::L_DEBUG, kComponent, "PushEvent: %s at %llu\n", file_event->GetPath().c_str_utf8(),
         static_cast<unsigned long long>(sess_id));
  sink_->PushLocalEvent(event);
  if (!file_event->IsDirectory()) return;
  if (IsA<FileAddEvent>(*file_event)) {
    sink_->RequestExpand(sess_id, file_event->GetPath());
  } else if (IsA<FileRenameEvent>(*file_event)) {
    sink_->RequestExpand(sess_id, static_cast<const FileRenameEvent*>(file_event)->GetToPath());
  }
}

bool Detector::ShouldBeFiltered(const FileEvent& event) {
  bool beyond_path_limit = false;
  if (!sink_->IsFiltered(event, &beyond_path_limit)) return false;
  if (beyond_path_limit && (IsA<FileAddEvent>(event) || IsA<FileModifyEvent>(event))) {
    ReportBeyondPathLimitLocked(event.GetSession(), event.GetPath(), event.IsDirectory());
  }
  return true;
}

void Detector::ReportBeyondPathLimitLocked(uint64_t sess_id, const ustring& path, bool is_dir) {
  LK_LOG(Logger::L_WARNING, kComponent, "Filtered Event (system): '%s' is longer than the system allows\n",
         path.c_str_utf8());
  path_limit_reports_.push_back(PathLimitReport{sess_id, path, is_dir});
}

void Detector::SendPathLimitReports() {
  std::vector<PathLimitReport> reports;
  {
    cat::LockGuard guard(lock);
    reports.swap(path_limit_reports_);
  }
  for (const PathLimitReport& r : reports) sink_->ReportBeyondPathLimit(r.sess_id, r.path, r.is_dir);
}

bool Detector::IsFromPrivateDirectory(const ustring& full_path) const {
  for (const ustring& dir : private_dirs) {
    if (FSIsParentFolder(dir, full_path)) return true;
  }
  return false;
}

void Detector::CreateWorkingDirectory(const ustring& watch_root, const ustring& working_dir) {
  const ustring recycle_dir = working_dir + ustring(kRecycleFolder);
  LK_LOG(Logger::L_DEBUG, kComponent, "Creating working directory: watch_root '%s', working_dir '%s'\n",
         watch_root.c_str_utf8(), working_dir.c_str_utf8());
  // Both hold the engine's copies of the user's files on their way: the
  // owner's alone (0700) from their creation on, whatever the umask. The
  // folders above a working folder of its own are the user's.
  const std::string working = working_dir.str();
  const size_t slash = working.rfind('/');
  platform::NodeInfo parent;
  if (slash != std::string::npos && slash > 0 && platform::StatFollow(working.substr(0, slash), &parent) == 0 &&
      parent.kind == platform::NodeKind::kDirectory) {
    if (platform::MakeOwnerOnlyFolders(working) != 0 || platform::MakeOwnerOnlyFolders(recycle_dir.str()) != 0) {
      LK_LOG(Logger::L_ERR, kComponent, "cannot create the working folder '%s'\n", recycle_dir.c_str_utf8());
      return;
    }
  } else {
    const ustring from = FSIsParentFolder(watch_root, recycle_dir) ? watch_root : ustring("");
    if (FSMKDirFromRoot(recycle_dir, from) < 0) {
      LK_LOG(Logger::L_ERR, kComponent, "FSMKDirFromRoot '%s' failed\n", recycle_dir.c_str_utf8());
      return;
    }
    (void)platform::NarrowToOwner(working);
    (void)platform::NarrowToOwner(recycle_dir.str());
  }
  SetFileHidden(working_dir);
  SetFileHidden(recycle_dir);
}
