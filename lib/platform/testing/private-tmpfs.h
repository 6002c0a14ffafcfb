// Test helper: a small tmpfs of a fixed size, mounted in a mount namespace
// private to the test process, for full-disk cases. Needs root (the tests
// run as root in CI); callers skip when Mount() returns false.
// Call before the process starts threads (unshare needs a single thread).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/platform/testing/loop-volume.h"

namespace platform::testing {

class PrivateTmpfs {
 public:
  // Mounts a tmpfs of `size_bytes` at a fresh folder under `parent`.
  bool Mount(const std::string& parent, unsigned long size_bytes) {
    if (!EnterPrivateMountNamespace()) return false;
    std::string pattern = parent + "/tmpfs-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    path_ = pattern;
    const std::string options = "size=" + std::to_string(size_bytes);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      rmdir(path_.c_str());
      path_.clear();
      return false;
    }
    mounted_ = true;
    return true;
  }
  ~PrivateTmpfs() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace platform::testing
