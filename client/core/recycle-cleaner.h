// RecycleCleaner: the engine task that empties the backup tasks'
// recycle-bin folders ("#QuilRecycle" in each task's working folder) by
// age. One backup task per pass, in task-id order and wrapping round, 1 s
// apart (3 s with no task or after a failure); every recycled item that
// has been there 1800 s or more is deleted for good, with its records in
// the task's event database.
//
// Deletion never follows a symbolic link: a link is removed as a link,
// and a folder tree is removed without entering links below it. An item
// that cannot be deleted keeps its record, so the next rotation of the
// task tries again. A recycle time later than the clock (the clock set
// back) never counts as old.
//
// Thread contract: the cleaner's own thread alone touches `context`, runs
// rotations and deletes items. Pause, Resume, Stop and SetAbort come from
// the command thread; they take `mutex` only. A pause with a barrier is
// answered within one item of a rotation in progress: the rotation stops
// before its next deletion and the cleaner lets go of its copy of the
// task, so nothing is deleted until Resume. The registry is read and
// updated under its own lock; no lock of the cleaner is held meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "client/core/registry.h"
#include "client/task.h"
#include "lib/ustring/ustring.h"

class RecycleCleaner : public Task {
 public:
  // A copy of the entry of the task being cleaned; empty when none.
  using Context = Registry::Entry;
  // Seconds since 1970 (the wall clock by default).
  using Clock = std::function<int64_t()>;
  // Deletes one item for good: 0, or negative when it is still there.
  using Remover = std::function<int(const ustring& full_path)>;

  static constexpr uint32_t kRecycleAgeSeconds = 1800;

  // `registry` must outlive the cleaner; null means the process-wide one.
  // An empty clock or remover means the defaults.
  explicit RecycleCleaner(Registry* registry = nullptr, Clock clock = {}, Remover remover = {});
  ~RecycleCleaner() override = default;

  [[nodiscard]] int Pause() override;
  [[nodiscard]] int Resume() override;
  [[nodiscard]] int Stop() override;
  using Task::SetAbort;
  // Asks the cleaner to let go of its copy of the task; with a barrier,
  // registers the cleaner with it and signals it once let go. `barrier`
  // must outlive that signal.
  void SetAbort(Barrier* barrier);

  // The default remover: a link itself, a file, or a folder tree without
  // following links. 0 when gone (or never there), TASK_ERR_FAILED otherwise.
  [[nodiscard]] static int RemoveItem(const ustring& full_path);

 protected:
  void DoTask() override;

 private:
  void NotifyAbortDone();
  bool IsAbortRequested();
  // 0 with the next task in `context`; TASK_ERR_FAILED (context empty) when
  // none.
  [[nodiscard]] int UpdateContext();
  // 0, or TASK_ERR_FAILED when a database step failed.
  [[nodiscard]] int Rotate();
  [[nodiscard]] int HandleRemove(const ustring& recycle_folder, const ustring& record_path);

  Registry* const registry_;
  const Clock clock_;
  const Remover remover_;

  Context context;  // the cleaner's thread only

  std::mutex mutex;                       // guards the two below and the reset of context
  bool abort_flag = false;
  Barrier* abort_done_barrier = nullptr;  // not owned; null when none
};
