// Stand-in for the shadow-copy service on loopback, until the real service
// exists on this platform. It writes its TCP port into the service's
// port block (32 bytes, native int32 at offset 0) and answers:
//   "take_snapshot" {"source": mount point} by copying that folder tree
//     into a private folder under its own root (cp -a --reflink=auto), with
//     {"success": 1, "snapshot_id": id, "destination": the copy's folder};
//   "delete_snapshot" {"snapshot_id": id} by removing that copy.
// It refuses a source that is not an absolute folder or that holds its own
// root, deletes only copies it made, and fails takes on demand.
//
// Thread-safety: Start and Stop from one thread; requests are served one at
// a time on the service's thread; the counters and knobs from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "lib/ipc.h"
#include "lib/win-utils/share-memory.h"

namespace vssstandin {

class VssStandin {
 public:
  VssStandin() = default;
  ~VssStandin() { Stop(); }
  VssStandin(const VssStandin&) = delete;
  VssStandin& operator=(const VssStandin&) = delete;

  // Serves on the first free port from `first_port`, copies under `root`
  // (an existing folder), publishes the port in block `mapped_name` of
  // `block_folder` (empty: the platform's folder for this user). The port,
  // or -1.
  int Start(const std::string& root, const std::string& mapped_name, int first_port = 49152,
            const std::string& block_folder = "");
  void Stop();

  // The next `n` takes answer "success": 0.
  void FailNextTakes(int n) { fail_takes_ = n; }
  // Answer this destination instead of the copy's folder (the copy is still
  // made); empty: the real one.
  void SetDestinationOverride(const std::string& destination);
  int takes() const { return takes_; }
  int deletes() const { return deletes_; }
  // Copies made and not yet deleted.
  size_t LiveCopies();

 private:
  void Serve();
  void Answer(const PObject& request, PObject* reply);

  std::string root_;
  ShareMemory block_;
  IPCListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> fail_takes_{0};
  std::atomic<int> takes_{0};
  std::atomic<int> deletes_{0};
  std::mutex mutex_;                // guards the two below
  std::set<std::string> copies_;    // snapshot ids of live copies
  std::string destination_override_;
  int next_id_ = 0;                 // the service's thread only
};

}  // namespace vssstandin
