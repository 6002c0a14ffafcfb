// Change notification for whole folder trees: the platform form of the
// engine folder watcher's recursive watch (inotify(7) on Linux).
//
// inotify watches one folder, not a tree, so a FolderWatch keeps one kernel
// watch per folder below each root and turns the kernel's events into five
// actions per root: added, removed, modified, and the old and new name of a
// rename, always as a pair of consecutive records. What it does for that:
// - IN_MOVED_FROM and IN_MOVED_TO are paired by cookie. A move out of a
//   root (no second half) is a removal, a move into it an addition; a move
//   between two roots is a removal in one and an addition in the other.
// - A renamed folder keeps its kernel watches; the paths of every watch
//   below it are changed, so later changes are reported under new names.
// - A folder moved out of a root loses its watches there: nothing outside
//   the root is reported.
// - A created folder is watched at once and listed, and what it already
//   holds is reported as added (so `mkdir -p a/b && echo x > a/b/f` is seen
//   whole). A folder moved in is one addition; its folders are watched but
//   its contents are not reported.
// - IN_ATTRIB (touch, chmod) is a modification, of a file or of a folder;
//   the caller decides what a folder's modification means.
// - A kernel queue overflow is one kOverflow record per root, and no other
//   record from that read; the watch trees are then walked again, so that
//   folders created meanwhile are watched.
// - Queued events of a removed root, and of any removed watch, are
//   dropped: after RemoveRoot returns, nothing of that root is reported.
// - A folder that cannot be watched (the user's watch limit,
//   max_user_watches: -ENOSPC; no permission: -EACCES) is reported as a
//   kWatchFailed record; nothing is watched less silently. An IN_ATTRIB of
//   such a folder (a chmod that lets the engine in) watches it then, and
//   what it holds is reported as added, as for a created folder.
// - Overlapping roots share the kernel's watch of a folder (one inotify
//   descriptor gives one watch per folder); each root hears its own paths.
// - Symbolic links are never followed, neither into the tree nor by a walk.
//
// Paths in records are relative to the root, without a leading "/", with
// "/" separators, as the kernel names them (bytes, case kept); "" is the
// root itself. Every function returns 0 (or a non-negative count) on
// success and a negative errno value on failure, as lib/platform/fs.h does.
//
// Thread contract: one internal mutex guards the watch tables; AddRoot,
// RemoveRoot and ReadChanges take it (AddRoot for its whole walk).
// WaitReadable takes no lock, so one thread may wait while another adds or
// removes roots. Open and Close are called while no other thread uses the
// object.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// One change below a root, in the order the kernel reported it.
struct FolderChange {
  enum Action : uint32_t {
    kAdded = 1,
    kRemoved = 2,
    kModified = 3,
    kRenamedOldName = 4,   // always followed by its kRenamedNewName
    kRenamedNewName = 5,
    kOverflow = 100,       // changes were lost; path "": rescan the root
    kWatchFailed = 101,    // the folder at `path` is not watched; `error`
    kRootGone = 102,       // the root was removed or moved away; its watches ended
  };

  uint64_t root_id = 0;
  Action action = kAdded;
  std::string path;       // relative to the root, no leading "/"
  bool is_dir = false;    // the kernel called the item a folder
  int error = 0;          // kWatchFailed: the negative errno; else 0
};

class FolderWatch {
 public:
  FolderWatch() = default;
  // Closes the descriptor, ending every watch.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Creates the kernel instance (non-blocking, close-on-exec). 0, -EBUSY
  // when open, or inotify_init1's negative errno (-EMFILE: the user's
  // max_user_instances).
  [[nodiscard]] int Open();
  // Ends every watch and forgets every root.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Watches `path` (absolute, no trailing "/") and every folder below it,
  // reporting its changes under `root_id`. 0; -EBADF when not open;
  // -EEXIST when `root_id` is taken; -ENOENT, -ENOTDIR or -EACCES for the
  // root itself; -ENOSPC when the user's watch limit is reached and -ENOMEM,
  // for any folder of the tree. On failure nothing of the root is kept. A
  // folder below the root that refuses a watch for want of permission does
  // not fail the call: it is reported by the next ReadChanges as
  // kWatchFailed.
  [[nodiscard]] int AddRoot(uint64_t root_id, const std::string& path);

  // Ends the root's watches; nothing when it has none. Its queued events
  // are dropped.
  void RemoveRoot(uint64_t root_id);

  // Folders watched for the root (0 for an unknown root).
  size_t WatchedFolderCount(uint64_t root_id);

  // Waits at most `timeout_ms` for events: 1 when some wait, 0 on time-out
  // or interruption, or a negative errno.
  [[nodiscard]] int WaitReadable(int timeout_ms) const;

  // Reads what the kernel queued without waiting for more (but for a few
  // milliseconds when the second half of a rename may still be coming) and
  // appends the records to `*out`. Returns the number appended, or a
  // negative errno (-EBADF when not open; then nothing is appended).
  [[nodiscard]] int ReadChanges(std::vector<FolderChange>* out);

 private:
  // One root's name for a kernel watch.
  struct WatchRef {
    uint64_t root_id = 0;
    std::string rel;  // the folder, relative to the root ("" the root)
  };
  struct Root {
    std::string path;
    std::map<std::string, int> dirs;  // relative folder -> watch descriptor
  };
  // A change while it is being translated: a rename carries both paths.
  struct Pending {
    uint64_t root_id = 0;
    FolderChange::Action action = FolderChange::kAdded;
    std::string path;
    std::string new_path;  // a rename's new name; action is kRenamedOldName
    bool is_dir = false;
    int error = 0;
  };
  // A folder's watches, taken out of a root while its move is under way.
  using Detached = std::vector<std::pair<std::string, int>>;  // relative folder, descriptor
  // The first half of a move, waiting for its second.
  struct MoveFrom {
    struct Half {
      uint64_t root_id = 0;
      size_t index = 0;   // of its record in batch_
      Detached watches;   // a folder's watches below it, heard by nobody meanwhile
      bool used = false;
    };
    std::vector<Half> halves;
    bool is_dir = false;
  };

  void HandleEventLocked(int wd, uint32_t mask, uint32_t cookie, const std::string& name);
  void FinishMovesLocked();
  void AppendLocked(uint64_t root_id, FolderChange::Action action, const std::string& path,
                    bool is_dir, int error = 0);
  // Watches one folder and records it; 0 or -errno.
  int WatchOneLocked(uint64_t root_id, Root& root, const std::string& rel);
  // Watches the folder `rel` and everything below it, reporting its
  // contents as added when `report_contents`. Stops at -ENOSPC/-ENOMEM and
  // returns it (after reporting it when `report_failures`).
  int WatchTreeLocked(uint64_t root_id, Root& root, const std::string& rel, bool report_contents,
                      bool report_failures, std::vector<std::string>* seen);
  // Forgets the root's watches of `rel` and below; with `remove_from_kernel`
  // the kernel watches no other root uses are ended too.
  void UnwatchTreeLocked(uint64_t root_id, Root& root, const std::string& rel, bool remove_from_kernel);
  // Takes the root's watches of `rel` and below out of the tables, leaving
  // the kernel's watches in place, and returns them.
  Detached DetachTreeLocked(uint64_t root_id, Root& root, const std::string& rel);
  // Files detached watches again, `from` replaced by `to` in their names.
  void AttachTreeLocked(uint64_t root_id, Root& root, Detached watches, const std::string& from,
                        const std::string& to);
  // Ends the kernel watches of detached ones that no root uses.
  void EndDetachedLocked(const Detached& watches);
  void DropRefLocked(int wd, uint64_t root_id, const std::string& rel, bool remove_from_kernel);
  void ForgetWatchLocked(int wd);
  void ResyncAfterOverflowLocked();

  int fd_ = -1;  // owned; set by Open, read without the lock by WaitReadable

  std::mutex mu_;
  std::map<uint64_t, Root> roots_;                          // guarded by mu_
  std::unordered_map<int, std::vector<WatchRef>> by_wd_;    // guarded by mu_
  std::unordered_map<uint32_t, MoveFrom> moves_;            // guarded by mu_; by cookie
  std::vector<Pending> batch_;                              // guarded by mu_; this read's records
  std::vector<Pending> deferred_;                           // guarded by mu_; reports for the next read
};

}  // namespace platform
