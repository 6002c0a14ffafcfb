#include "lib/platform/pid-file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "lib/platform/fs.h"
#include "lib/platform/process-id.h"

namespace platform {
namespace {

constexpr size_t kMaxPidFileBytes = 64;     // "%u\n" and some slack
constexpr size_t kMaxCommandLineBytes = 1 << 16;

// The file name of the executable of the process whose /proc folder is
// `proc`, without the " (deleted)" the kernel adds once the file has been
// replaced; "" when it cannot be read (another user's process, or gone).
std::string ExecutableName(const std::string& proc) {
  char target[4096];
  const ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return std::string();
  std::string path(target, static_cast<size_t>(n));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first argument on the command line of the process at `proc` ("" when
// it has none); false when the command line cannot be read.
bool FirstArgument(const std::string& proc, std::string* out) {
  std::ifstream in(proc + "/cmdline", std::ios::binary);
  if (!in) return false;
  std::string line;
  line.resize(kMaxCommandLineBytes);
  in.read(line.data(), static_cast<std::streamsize>(line.size()));
  line.resize(static_cast<size_t>(in.gcount()));
  if (line.empty()) return false;  // a process that is exiting
  const size_t end_of_program = line.find('\0');
  if (end_of_program == std::string::npos || end_of_program + 1 >= line.size()) {
    out->clear();
    return true;
  }
  const size_t end = line.find('\0', end_of_program + 1);
  *out = line.substr(end_of_program + 1, end == std::string::npos ? std::string::npos : end - end_of_program - 1);
  return true;
}

}  // namespace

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
  int rc = file.CreateExclusive(side, 0600);
  if (rc < 0) return rc;
  rc = file.WriteAll(line, static_cast<size_t>(n));
  const int closed = file.Close();
  if (rc == 0) rc = closed;
  if (rc == 0) rc = RenameReplace(side, path);
  if (rc < 0) (void)Unlink(side);
  return rc;
}

int FindLiveHolder(const std::string& path, const std::string& first_argument, uint64_t* pid) {
  if (path.empty()) return 0;
  FileHandle file;
  int rc = file.OpenRegularForRead(path);
  if (rc == -ENOENT) return 0;
  if (rc < 0) return rc;
  char text[kMaxPidFileBytes + 1];
  const int64_t got = file.Read(text, kMaxPidFileBytes);
  (void)file.Close();
  if (got < 0) return static_cast<int>(got);
  uint64_t id = 0;
  size_t i = 0;
  for (; i < static_cast<size_t>(got) && text[i] >= '0' && text[i] <= '9'; ++i) {
    id = id * 10 + static_cast<uint64_t>(text[i] - '0');
    if (id > 0x7fffffff) return 0;   // no process has such an id
  }
  if (i == 0 || id == 0 || id == CurrentProcessId()) return 0;

  const std::string proc = "/proc/" + std::to_string(id);
  struct stat st;
  if (stat(proc.c_str(), &st) != 0 || st.st_uid != geteuid()) return 0;
  const std::string theirs = ExecutableName(proc);
  if (theirs.empty() || theirs != ExecutableName("/proc/self")) return 0;
  std::string argument;
  if (!FirstArgument(proc, &argument) || argument != first_argument) return 0;
  *pid = id;
  return 1;
}

int RemovePidFile(const std::string& path) {
  if (path.empty()) return -ENOENT;
  return Unlink(path);
}

}  // namespace platform
