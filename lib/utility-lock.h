// Small shared helpers of the base library that guard data with a lock:
// - CriticalSection: a scope lock over a mutex or an open lock file;
// - CreateLockFilePlatform: a lock file (flock) beside data that several
//   programs share;
// - string-list files: a list of strings kept as one JSON array, read and
//   written under a lock file (the device identity, the cleaner's list);
// - DeviceUUID: the process-wide holder of the computer's identity.
//
// String-list file format: one JSON array of UTF-8 strings, written
// compactly (["D:/a","D:/b"]) on one line ending in "\n". Other JSON values
// in the file yield no strings. A rewrite goes to a fresh file beside the
// old one, which is renamed over it once complete, so a failed write keeps
// the old list.
//
// Lock files: the lock is flock(2) on the file, which the kernel drops when
// its holder dies, so a leftover file never blocks anyone. The file is
// removed by its holder while it still holds the lock; a waiter that then
// gets the lock on the removed file notices and locks the new one.
//
// Threading: CriticalSection and CreateLockFilePlatform belong to the thread
// that made them. DeviceUUID is safe from any thread. Log lines use
// "utility_debug".
#pragma once

#include <memory>
#include <vector>

#include "lib/platform/fs.h"
#include "lib/ustring/ustring.h"
#include "libquilcat/lib/lock/mutex.h"

class CriticalSection {
 public:
  // Over a mutex, or over an open file (borrowed; must outlive this object).
  explicit CriticalSection(cat::Mutex* mutex);
  explicit CriticalSection(platform::FileHandle* file);
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Takes the lock unless this object already holds it. A file lock is
  // tried every kRetryMs for up to kFileLockWaitMs; after that the section
  // proceeds without it (HasFileLock() tells).
  void start();
  // Releases the lock if held: the release's result, 0 when not held.
  int end();

  bool IsHeld() const { return in_lock; }
  bool HasFileLock() const { return has_file_lock; }

  static int lock(cat::Mutex* mutex);
  static int unlock(cat::Mutex* mutex);
  // One non-waiting attempt at the file's exclusive lock: 0 or -errno.
  static int lock(platform::FileHandle* file);
  static int unlock(platform::FileHandle* file);

  static constexpr int kRetryMs = 100;
  static constexpr int kFileLockWaitMs = 10000;

 private:
  cat::Mutex* lock_mutex;           // null for a file lock
  [[maybe_unused]] int lock_fd = -1;
  bool in_lock = false;
  bool has_file_lock = false;       // the file lock was actually taken
  platform::FileHandle* lock_hfile; // null for a mutex
};

class CreateLockFilePlatform {
 public:
  // Opens (or creates, mode 0600) the lock file; canUse() tells whether it
  // could be opened. A lock file that cannot be opened is logged and the
  // work goes on without it.
  explicit CreateLockFilePlatform(const ustring& path);
  ~CreateLockFilePlatform();
  CreateLockFilePlatform(const CreateLockFilePlatform&) = delete;
  CreateLockFilePlatform& operator=(const CreateLockFilePlatform&) = delete;

  // Take and release the file's lock; nothing when the file is not open.
  void LockFile();
  void UnLockFile();
  // Removes the lock file if this object holds its lock, releases the lock
  // and closes the file. 0.
  int closeLockFile();

  int canUse() const { return can_use; }

 private:
  void createLockFile();
  bool HoldsCurrentFile() const;

  std::unique_ptr<CriticalSection> critiSect;  // made on lock_hfile
  ustring lock_path;
  int can_use = -1;
  platform::FileHandle lock_hfile;
};

// Largest string-list file read, in bytes; a longer one is refused.
constexpr size_t kMaxStringListFileBytes = 16 * 1024 * 1024;

// Reads the strings of the file at `path` under the lock file `lock_path`
// and inserts them in front of the entries `*list` already holds; with
// `need_delete` the file is removed after a successful read. 0, or -1 when
// the file is missing or unreadable (`*list` unchanged). A file that is not
// a JSON array gives 0 and adds nothing.
[[nodiscard]] int ReadStringListFromFile(const ustring& lock_path, const ustring& path,
                                         std::vector<ustring>* list, bool need_delete);

// Under the lock file: the strings already in the file are put in front of
// `*list` (the caller sees the merged list, duplicates kept), and the file
// is replaced by the whole list. 0, or -1 with the old file unchanged.
[[nodiscard]] int WriteStringListToFile(const ustring& lock_path, const ustring& path,
                                        std::vector<ustring>* list);

class DeviceUUID {
 public:
  // The one instance, made on first use (thread-safe), destroyed at exit.
  static DeviceUUID& GetInstance();

  // A copy of the stored identity; empty until SetUUID.
  ustring GetUUID();
  void SetUUID(const ustring& text);

  // A new random identity in the 36-character form of RFC 4122, version 4,
  // from the system's random source; empty when that source fails.
  static ustring Generate();
  // `text` has the 36-character form (hex digits and hyphens in place).
  static bool IsWellFormed(const ustring& text);

 private:
  DeviceUUID();
  ~DeviceUUID();

  std::unique_ptr<cat::Mutex> uuid_lock;
  ustring device_uuid;  // guarded by uuid_lock
};
