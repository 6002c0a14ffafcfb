// The small process-wide stores that carry what the engine reports from the
// engine manager's thread (notifications, the once-a-second status replies,
// the error recovery) to the threads that show it (the shell's status
// updater, the tray, the status windows):
//  - NotificationList, a queue of file notifications; FileNotificationCaches
//    holds the six of them, one per notification kind;
//  - SystemStatusCache, the overall status code and the number of
//    unfinished files;
//  - WorkerInfoManager, the transfers in progress with their progress and
//    bit rate, rebuilt from every status reply.
//
// Thread-safe: each store guards itself with its own mutex, held for the
// whole of each operation; no store calls another, logs or calls out while
// holding it, and none takes a second lock. Texts are UTF-8.
//
// The singletons are built on the main thread at start-up (a call of each
// accessor before the engine manager's thread starts) and live to the end
// of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libquilcat/lib/lock/thread-mutex.h"

// One file notification of the engine.
struct FileNotifyEntry {
  // Side and action: 0x10 the local side, 0x20 the server side, OR-ed with
  // 0x01 create or modify, 0x02 remove (or an empty event), 0x04 rename.
  // 0 in a default entry.
  int32_t type = 0;
  uint64_t session_id = 0;  // the task
  std::string path;         // the file's path
  std::string opt;          // the event's second path; mostly empty
  std::string reason;       // "locked_file" only: the error's reason, else empty
  int32_t error_code = 0;   // "locked_file" only: the error's code, else 0
  uint32_t report_time = 0; // Unix seconds at which the engine sent it
  bool is_dir = false;
};

// An ordered queue (oldest first) of file notifications, without a bound:
// entries stay until taken or removed. A consumer drains it by reading
// size() once and calling takeFirst() that many times; what is appended
// meanwhile waits for the next round.
//
// Matching (contains, remove, removeByPath): a queued entry matches a probe
// when their session_id are equal and either the probe's path is empty or
// the entry's path and opt both equal the probe's.
class NotificationList {
 public:
  NotificationList() = default;
  NotificationList(const NotificationList&) = delete;
  NotificationList& operator=(const NotificationList&) = delete;

  void append(const FileNotifyEntry& entry);
  // Whether a queued entry matches `probe`.
  bool contains(const FileNotifyEntry& probe);
  // Removes the first entry matching `probe`. 1 when one was removed or the
  // list was empty; 0 when the list holds entries and none matched.
  int remove(const FileNotifyEntry& probe);
  // An empty `path` removes every entry of the task and returns 1; else the
  // first entry matching (task, path, empty opt) is removed: 1, or 0 when
  // the list holds entries and none matched.
  int removeByPath(uint64_t session_id, const std::string& path);
  int size();
  // Moves the oldest entry into `*out` and removes it: 0, or -1 with `*out`
  // untouched when the list is empty.
  [[nodiscard]] int takeFirst(FileNotifyEntry* out);
  void clear();

 private:
  static bool matches(const FileNotifyEntry& queued, const FileNotifyEntry& probe);

  cat::ThreadMutex mu_;
  std::list<FileNotifyEntry> entries_;  // guarded by mu_, oldest first
};

// The six notification queues, one per notification kind, each built on
// first use of its accessor.
class FileNotificationCaches {
 public:
  static NotificationList& getRecentFileList();    // "recent_file"
  static NotificationList& getSyncingFileList();   // "syncing_file"
  static NotificationList& getErrorFileList();     // "locked_file"
  static NotificationList& getReadOnlyFileList();  // "readonly_file"
  static NotificationList& getNoPermFileList();    // "no_perm_file"
  static NotificationList& getNoopFileList();      // "noop_file"
};

// The overall status code (0 until first written), whether it stands for a
// backup being prepared (a task added or resumed that the engine has not
// reported on since: the code is then 4, backing up, never completed), and
// the number of unfinished files of the last status reply (0 at first).
// The code and the flag share a mutex, the count has its own; nothing
// takes both.
class SystemStatusCache {
 public:
  static SystemStatusCache& getInstance();

  SystemStatusCache() = default;
  SystemStatusCache(const SystemStatusCache&) = delete;
  SystemStatusCache& operator=(const SystemStatusCache&) = delete;

  int32_t getStatus();
  // Sets the code and the preparing flag together.
  void setStatus(int32_t status, bool preparing = false);
  bool isPreparing();
  int32_t getUnfinished();
  void setUnfinished(int32_t unfinished);

 private:
  cat::ThreadMutex status_mu_;
  int32_t status_ = 0;     // guarded by status_mu_
  bool preparing_ = false;  // guarded by status_mu_

  cat::ThreadMutex unfinished_mu_;
  int32_t unfinished_ = 0;  // guarded by unfinished_mu_
};

// One (transfer bytes, time) point of a transfer's rate.
struct TransferSample {
  uint64_t trans_bytes = 0;
  uint64_t time_ms = 0;  // ms since the Unix epoch
};

// One transfer in progress.
struct WorkerInfo {
  uint64_t session_id = 0;   // the task; first part of the key
  std::string file_name;     // the path as the engine reports it; second part of the key
  std::string action;        // "uploading" or "downloading"
  uint64_t trans_bytes = 0;  // bytes transferred so far
  uint64_t total_bytes = 0;  // the file's size
  uint64_t update_time = 0;  // ms since the Unix epoch of the last refresh; 0 before update()
  std::vector<TransferSample> samples;  // at most kMaxSamples, oldest first; empty in a new record
  double bit_rate = 0;       // bytes per second; 0 until two samples span a growth
  double progress = 0;       // percent of the file transferred
};

// (task, path): ordered by task, then byte-wise by the UTF-8 path.
using WorkerKey = std::pair<uint64_t, std::string>;
using WorkerInfoMap = std::map<WorkerKey, WorkerInfo>;

class WorkerInfoManager {
 public:
  // Samples kept per transfer: the rate is the average over up to six
  // successive status replies.
  static constexpr size_t kMaxSamples = 6;

  static WorkerInfoManager& getInstance();

  // `now_ms` gives milliseconds since the Unix epoch (platform::WallClockMs
  // when empty); tests pass a clock of their own.
  explicit WorkerInfoManager(std::function<int64_t()> now_ms = {});
  WorkerInfoManager(const WorkerInfoManager&) = delete;
  WorkerInfoManager& operator=(const WorkerInfoManager&) = delete;

  // Replaces the map with `fresh` (records built from one status reply:
  // key, action, trans_bytes, total_bytes). Each record gets its progress
  // and time; a record whose key and action were held before carries the
  // old samples on and gets the rate over them; others start at rate 0.
  // Records not in `fresh` are dropped.
  void update(WorkerInfoMap fresh);
  // A copy of the map.
  WorkerInfoMap getWorkerInfoMap();
  int count();
  void clear();
  // Erases every record of the task (it failed, was paused or removed).
  void removeSessionWorkers(uint64_t session_id);

 private:
  const std::function<int64_t()> now_ms_;

  cat::ThreadMutex mu_;
  WorkerInfoMap workers_;  // guarded by mu_
};
