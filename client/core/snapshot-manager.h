// SnapShotManager: the process-wide queue of backup tasks waiting for a
// volume shadow copy, with the result of the latest copy; SnapShotHelper:
// the operations the error policy and the shadow-copy worker share (queue a
// task, read the service's port from its port block, and the path
// of a held file inside the copy).
//
// Thread-safe: m_lock guards the queue and the result and is never held
// while another lock is taken. Utility is one process-wide condition with
// its own mutex; a signal that comes while nobody waits is kept until the
// next wait, so a held event finished just before the wait is not missed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "lib/ustring/ustring.h"

// The shadow-copy floor's code space (SnapShotHelper and the shadow-copy
// worker). 0 is success; the values never change.
enum SnapShotError : int {
  SNAPSHOT_ERR_FAILED = -1,        // the service, the volume or the path refused; logged where it happened
  SNAPSHOT_ERR_TASK_REMOVED = -2,  // the backup task is no longer registered
  SNAPSHOT_ERR_NO_SERVICE = -3,    // no shadow-copy service answers: no trusted port block, no listener, or
                                   // a listener of another user than the block's
};

// Where the shadow-copy service's port block is.
struct SnapShotServiceBlock {
  std::string name;    // the block's name; empty: the service's default
  std::string folder;  // the one folder to look in; empty: the platform's folders for this user
};

class SnapShotManager {
 public:
  struct SnapShotResult {
    uint64_t session_id = 0;  // 0: none
    ustring drive_letter;     // the mount point the copy was made of
    ustring snapshot_id;      // the service's id of the copy
    ustring snapshot_obj;     // the folder through which the copy is read
  };

  class Utility {
   public:
    // 0 when signalled (the signal is used up), non-zero after `seconds`.
    [[nodiscard]] static int WaitWithTimeout(int seconds);
    // The same with a wait of `timeout_ms` milliseconds.
    [[nodiscard]] static int WaitWithTimeoutMs(int64_t timeout_ms);
    static void Signal();
  };

  static SnapShotManager& GetInstance();

  // Appends the id unless it is already queued (INFO line).
  void Push(uint64_t sess_id);
  // The id at the front (INFO line), or 0 when the queue is empty.
  uint64_t Pop();
  // Whether a task waits in the queue.
  bool HasWaiting();
  void GetRecentSnapShotResult(SnapShotResult& out);
  void SetSnapShotResult(const SnapShotResult& result);
  void ClearRecentSnapShotResult();

 private:
  std::mutex m_lock;                     // guards the two below
  std::deque<uint64_t> m_waiting_queue;
  SnapShotResult recent_result;
};

class SnapShotHelper {
 public:
  // Queues the task for a shadow copy and wakes the worker.
  static void Notify(uint64_t sess_id);
  // The service's port and the owner of its block (the superuser for the
  // machine's service, or this user for one of her own), found as
  // GetSnapShotServicePort finds them but logging nothing: 0, or
  // SNAPSHOT_ERR_NO_SERVICE (`*port` and `*owner_uid` untouched). The
  // program listening at the port must be the block's owner's.
  [[nodiscard]] static int FindSnapShotService(const SnapShotServiceBlock& block, int* port, uint32_t* owner_uid);
  // The service's port from its block (lib/win-utils/share-memory.h: looked
  // for in this user's folder of blocks, then the superuser's, and trusted
  // only when it belongs to one of them and no one else may write to it),
  // or SNAPSHOT_ERR_FAILED when there is no trusted block or no valid port.
  [[nodiscard]] static int GetSnapShotServicePort(const SnapShotServiceBlock& block = {});
  // The path inside the copy of `result` of the local file `full_path`:
  // snapshot_obj + the path below the copied mount point, "/" separators.
  // SNAPSHOT_ERR_FAILED when `full_path` is not on that mount point or
  // `result` is empty.
  [[nodiscard]] static int SnapShotPathOf(const SnapShotManager::SnapShotResult& result,
                                          const ustring& full_path, ustring* out);
};
