// Detector: the engine's folder watcher. One long-lived task with a thread
// of its own that watches the local folder of every backup task, with all
// its sub-folders, through one kernel change-notification instance
// (platform::FolderWatch, inotify on this platform). Each change it reports
// becomes at most one local file event of the task (Translate), which is
// filtered and pushed into the task's file-event pool (PushEvent); a folder
// that appears or is renamed is handed to the syncer to expand, and when
// the kernel lost changes the task's root is rescanned instead. What it
// needs of the engine for that (the task's rules and recorded types, the
// pools, the syncer, the GUI) it reaches through its LocalChangeSink.
//
// The command thread creates the one Detector when the engine links, adds a
// watch when a backup task is created or watched again and removes it when
// the task is removed or stops being watched. One kernel instance serves
// every task, so there is no limit on the number of watched tasks but the
// user's watch limit (max_user_watches), which a watch that cannot be made
// reports: AddWatch fails, or, for a folder made later, an ERROR line and
// UnwatchedFolderCount.
//
// Thread contract: the watcher's thread runs DoTask and with it the
// translation, filtering and pushing. The command thread calls AddWatch,
// RemoveWatch, Clear, Pause and Resume. `lock` guards the watch table and
// the rename cache; it is held while a task's watch is set up and while
// changes are read and translated, not while the thread waits (at most
// 1000 ms) for the kernel. While it holds `lock` the watcher takes, one
// after the other and never nested, the Registry mutex, the EventManager
// and pool mutexes and the syncer-pool mutexes: `lock` comes first in the
// engine's lock order, and no caller of AddWatch, RemoveWatch, Clear or
// Pause may hold any of those; the sink's calls take them (all but
// ReportBeyondPathLimit, which runs without `lock`). Log lines use the
// component "detector_debug".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/event/event-handle.h"
#include "client/event/file-event.h"
#include "client/task.h"
#include "client/windows/local-change-sink.h"
#include "lib/platform/folder-watch.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/ustring/ustring.h"

class Detector : public Task {
 public:
  // One backup task's watch.
  struct session_info {
    ustring path;                  // the watch root as given to AddWatch
    ustring working_dir;           // the task's working folder
    uint64_t unwatched_folders = 0;  // folders below the root the kernel refused to watch
  };

  // An empty watch table and cache, the private folders and the kernel
  // instance (an instance that cannot be made is logged; every AddWatch
  // then fails); the translated changes go to `sink`.
  explicit Detector(std::unique_ptr<LocalChangeSink> sink);
  // Ends every watch (Clear). The owner stops and joins the thread first.
  ~Detector() override;

  // Watches `path` (the task's local folder) and every folder below it for
  // the task `sess_id`. 0, or TASK_ERR_FAILED after an ERROR line when the
  // folder is missing, is no folder, or a folder of it cannot be watched
  // (the user's watch limit); then nothing of it is watched. A task already watched
  // has its earlier watch ended first.
  [[nodiscard]] int AddWatch(const ustring& path, uint64_t sess_id, const ustring& working_dir);
  // Ends the task's watch; nothing when it has none. After it returns no
  // change of the task is translated.
  void RemoveWatch(uint64_t sess_id);
  // Ends every watch.
  void Clear();

  // Sets PAUSE and returns once any read under way is finished: no change
  // is read until Resume, and the kernel queues them meanwhile (an overflow
  // of its queue becomes one rescan after Resume).
  [[nodiscard]] int Pause() override;

  // Folders of the task's tree that are not watched (the user's watch limit
  // or no permission), 0 for a task without a watch.
  uint64_t UnwatchedFolderCount(uint64_t sess_id);

  // Creates the task's working folder with its recycle folder
  // ("/#QuilRecycle"), every missing folder above them (from the watch root
  // when they lie below it), both hidden. Needs no watcher state; the
  // command thread calls it when it creates a task.
  static void CreateWorkingDirectory(const ustring& watch_root, const ustring& working_dir);

 protected:
  void DoTask() override;

  // Waits at most 1000 ms for changes: 1 when some wait, 0 on time-out or
  // with no watch (after sleeping 1000 ms), TASK_ERR_FAILED when the wait
  // failed.
  [[nodiscard]] int WaitHandle();
  // Under `lock`: reads what the kernel queued (nothing unless RUN) and
  // acts on lost changes and unwatched folders.
  void ReadFromHandleLocked();
  // Under `lock`: translates and pushes the read changes, task after task
  // in ascending sess_id, each task's in the order reported.
  void ReadFromBufferLocked();

  // Translate's answer for a change that yields no event (dropped, hidden
  // or refused; `out` then holds none).
  static constexpr int kNoEvent = -1;
  // 0 when `out` holds the event of `record`, kNoEvent when it yields none.
  [[nodiscard]] int Translate(EventHandle& out, uint64_t sess_id, const session_info& info,
                const platform::FolderChange& record);
  // Filters and pushes one translated event; asks for the expansion of a
  // new or renamed folder.
  void PushEvent(EventHandle& event);
  // True when the event is to be dropped. A new or changed item dropped
  // as longer than the system takes is told to the GUI as kept out.
  bool ShouldBeFiltered(const FileEvent& event);
  // Queues the GUI's record of the task-relative `path` kept out by the
  // system filter as longer than the system takes; called under `lock`.
  void ReportBeyondPathLimitLocked(uint64_t sess_id, const ustring& path, bool is_dir);
  // Sends the queued records, without `lock` (a send waits for the GUI).
  void SendPathLimitReports();
  // The full path is one of the private folders or below one.
  bool IsFromPrivateDirectory(const ustring& full_path) const;
  static void PrintFileNotifyInformation(const platform::FolderChange& record);

 private:
  std::vector<ustring> private_dirs;  // fixed at construction
  const std::unique_ptr<LocalChangeSink> sink_;  // fixed at construction; called as its contract says

  cat::ThreadMutex lock;
  std::map<uint64_t, session_info> index;        // guarded by lock
  std::map<uint64_t, ustring> cache;             // pending old name per task; guarded by lock
  platform::FolderWatch watch_;                  // opened at construction; has its own lock, taken after `lock`
  std::vector<platform::FolderChange> changes_;  // read and not yet translated; guarded by lock
  struct PathLimitReport {
    uint64_t sess_id;
    ustring path;  // task-relative
    bool is_dir;
  };
  std::vector<PathLimitReport> path_limit_reports_;  // not yet sent; guarded by lock
};
