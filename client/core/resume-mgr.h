// ResumeTransMgr: the engine's process-wide, in-memory cache of interrupted
// transfers (uploads and downloads). A handler whose transfer broke off in a
// way that can be continued stores the request it sent, the reply it got and
// the temporary files of the transfer under a token naming the task, the
// direction and the path; the next run for that path takes the job out and
// continues. Nothing is written to disk: Clear (also run at destruction)
// releases every job and its files.
//
// Releasing a job (CachedJob::Release) removes the files it owns: from the
// request, the data file when it lies below the job's working folder, and
// its signature and Mac attribute files when they lie below the working
// folder or the folder of the job's upload signature file; from the reply,
// only files below the working folder (where the stream writes what it
// receives); then the upload signature file. A path elsewhere (the user's
// own file sent whole, or a path a reply made up) is kept.
//
// Thread-safe: every operation holds m_lock for its whole duration,
// including the removal of files; no other lock is taken under it. Log
// lines use the component "resume_mgr".
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "lib/protocol/object.h"
#include "lib/ustring/ustring.h"

class ResumeTransMgr {
 public:
  // Capacity of the process-wide instance.
  static constexpr size_t kDefaultMaxSize = 1024;
  // A full cache replaces its oldest job only once that job is older.
  static constexpr int64_t kEvictAfterSeconds = 120;

  // One cached transfer, copied by value. Its files are released only by
  // Release (or by the cache); copies do not own anything by themselves.
  struct CachedJob {
    ustring token;
    ustring working_dir;       // only data files below it belong to the job
    ustring upload_sign_file;  // the new signature of an upload; empty for downloads
    int32_t create_time = 0;   // seconds since the epoch
    PObject cached_req;
    PObject cached_resp;

    // Removes the files that `p` names, confined as the header comment
    // says (`is_reply`: only below working_dir), then empties `p`.
    void ClearPObject(PObject& p, bool is_reply = false) const;
    // Removes upload_sign_file and empties it.
    void ClearUploadSignFile();
    // The request, the reply, the upload signature file; then create_time
    // 0 and token and working_dir empty.
    void Release();
  };

  explicit ResumeTransMgr(size_t max_size = kDefaultMaxSize);
  // Clear().
  ~ResumeTransMgr();
  ResumeTransMgr(const ResumeTransMgr&) = delete;
  ResumeTransMgr& operator=(const ResumeTransMgr&) = delete;

  static ResumeTransMgr& GetInstance();

  // "<sess_id>|<kind>|<path>": 12, "/a/b.txt", "Upload" give
  // "12|Upload|/a/b.txt".
  static ustring GenToken(uint64_t sess_id, const ustring& path, const ustring& kind);
  // Fills `job` with the five values and create_time now.
  static void InitialCachedJob(const ustring& token, const ustring& upload_sign_file, const ustring& working_dir,
                               const PObject& request, const PObject& response, CachedJob& job);

  // The cache's answer when it stores or hands out no job.
  static constexpr int kRefused = -1;

  // Stores a copy of `job`. 0 when stored. kRefused (the caller still owns the
  // job's files and must release them) when its token is cached already
  // (logged at CRIT) or when the cache is full and its oldest job is not
  // older than kEvictAfterSeconds. A full cache with an older oldest job
  // releases that job and stores the new one.
  [[nodiscard]] int Push(const CachedJob& job);
  // Moves the job of `token` into `out` (its files now belong to the
  // caller): 0, or kRefused with `out` untouched when none is cached.
  [[nodiscard]] int Take(const ustring& token, CachedJob& out);
  bool HasToken(const ustring& token);
  // Releases and removes the job of `token`, if any.
  void Erase(const ustring& token);
  // Releases every job and empties the cache.
  void Clear();
  bool IsEmpty();
  size_t Size();
  // Writes the cache to the log at ERROR, login tokens masked.
  void Print();

 private:
  using Queue = std::list<CachedJob>;

  const size_t max_size;
  std::map<std::string, Queue::iterator> cache_map;  // guarded by m_lock; bytewise order
  Queue queue;                                       // guarded by m_lock; oldest first
  std::mutex m_lock;
};
