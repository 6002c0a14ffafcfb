#include "lib/platform/pid-file.h"

#include <cerrno>
#include <cstdio>

#include "lib/platform/fs.h"
#include "lib/platform/process-id.h"

namespace platform {

int WritePidFile(const std::string& path) {
  if (path.empty()) return -ENOENT;
  const uint64_t pid = CurrentProcessId();
  char line[32];
  const int n = std::snprintf(line, sizeof line, "%u\n", static_cast<unsigned>(pid));
  // The process id makes the side name unique among the processes that
  // might write the same pid file at once.
  const std::string side = path + "." + std::to_string(pid) + ".new";
  (void)Unlink(side);  // left by an earlier process that had this id
  FileHandle file;
  int rc = file.CreateExclusive(side, 0644);
  if (rc < 0) return rc;
  rc = file.WriteAll(line, static_cast<size_t>(n));
  const int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) rc = RenameReplace(side, path);
  if (rc < 0) (void)Unlink(side);
  return rc;
}

int RemovePidFile(const std::string& path) {
  if (path.empty()) return -ENOENT;
  return Unlink(path);
}

}  // namespace platform
