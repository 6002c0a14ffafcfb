#include "lib/platform/stale-process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "lib/platform/fs.h"

namespace platform {
namespace {

// The first line of a pid file is read no further than this: the id, and
// room for its line break.
constexpr size_t kMaxPidLineChars = 15;
constexpr size_t kMaxPidDigits = 10;

// The pidfd calls by number: Debian's <sys/pidfd.h> declares them without
// C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdSignal(int pidfd, int signal_number) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0));
}

// The program file a path names, links resolved as the kernel resolves
// them for /proc/PID/exe. A missing file (removed since its process
// started) keeps its own name under its resolved folder.
std::string ResolvedProgram(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real != nullptr) {
    std::string out(real);
    free(real);
    return out;
  }
  std::string out;
  return CanonicalPathNoFollow(path, &out) == 0 ? out : path;
}

// The real and the effective user id of the process at `proc`
// ("/proc/PID"), from its status file; false when it cannot be read.
bool ProcessUsers(const std::string& proc, uid_t* real, uid_t* effective) {
  std::ifstream in(proc + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    char* end = nullptr;
    const unsigned long r = std::strtoul(line.c_str() + 4, &end, 10);
    if (end == line.c_str() + 4) return false;
    char* end2 = nullptr;
    const unsigned long e = std::strtoul(end, &end2, 10);
    if (end2 == end) return false;
    *real = static_cast<uid_t>(r);
    *effective = static_cast<uid_t>(e);
    return true;
  }
  return false;
}

// /proc/PID/exe of the process at `proc`; "" when it cannot be read.
std::string ExecutableOf(const std::string& proc) {
  char target[PATH_MAX];
  const ssize_t n = readlink((proc + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return std::string();
  return std::string(target, static_cast<size_t>(n));
}

// The log-on session of the process at `proc` (its audit session id, the
// text of /proc/PID/sessionid); "" when it cannot be read (a kernel
// without audit has none, for every process alike).
std::string SessionOf(const std::string& proc) {
  std::ifstream in(proc + "/sessionid");
  std::string id;
  std::getline(in, id);
  return id;
}

bool IsOneOf(const std::string& exe, const std::vector<std::string>& programs) {
  // The kernel adds " (deleted)" once the file was replaced (an upgrade)
  // or removed; the process is still that program.
  const std::string deleted = " (deleted)";
  for (const std::string& program : programs) {
    const std::string want = ResolvedProgram(program);
    if (exe == want || exe == want + deleted) return true;
  }
  return false;
}

// Waits up to `timeout_ms` for the process behind `pidfd` to end: true
// once it has (a zombie not yet reaped by its parent counts as ended).
bool WaitForExitOf(int pidfd, int timeout_ms) {
  struct pollfd p = {pidfd, POLLIN, 0};
  for (;;) {
    const int rc = poll(&p, 1, timeout_ms);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

uint64_t ParseStalePid(const std::string& text) {
  size_t digits = 0;
  uint64_t id = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    if (digits == kMaxPidDigits) return 0;
    id = id * 10 + static_cast<uint64_t>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0) return 0;
  const std::string rest = text.substr(digits);
  if (!rest.empty() && rest != "\n" && rest != "\r\n") return 0;
  if (id < 2 || id > static_cast<uint64_t>(INT_MAX)) return 0;
  return id;
}

int EndStaleProcess(const std::string& pid_file, const std::vector<std::string>& programs, int grace_ms,
                    StaleProcessOutcome* outcome) {
  *outcome = StaleProcessOutcome();
  NodeInfo info;
  int rc = StatNoFollow(pid_file, &info);
  if (rc == -ENOENT || rc == -ENOTDIR) return 0;
  outcome->what = StaleProcess::kUnreadable;
  if (rc < 0) return rc;
  FileHandle file;
  rc = file.OpenRegularForRead(pid_file);
  if (rc < 0) return rc;
  char text[kMaxPidLineChars];
  const int64_t got = file.Read(text, sizeof text);
  if (got < 0) return static_cast<int>(got);
  std::string line(text, static_cast<size_t>(got));
  // Only the first line counts, as far as it was read.
  const size_t newline = line.find('\n');
  if (newline != std::string::npos) line.resize(newline + 1);

  outcome->what = StaleProcess::kNoValidId;
  const uint64_t pid = ParseStalePid(line);
  if (pid == 0) return 0;
  outcome->pid = pid;

  outcome->what = StaleProcess::kNotOurs;
  OwnProcess process;
  if (process.Hold(pid, programs, /*same_session=*/false) != 0) return 0;

  outcome->what = StaleProcess::kSignalFailed;
  rc = process.Signal(SIGTERM);
  if (rc == -ESRCH) {
    outcome->what = StaleProcess::kEnded;
    return 0;
  }
  if (rc != 0) return rc;
  if (process.WaitForExit(grace_ms)) {
    outcome->what = StaleProcess::kEnded;
    return 0;
  }
  rc = process.Signal(SIGKILL);
  if (rc != 0 && rc != -ESRCH) return rc;
  if (!process.WaitForExit(kKillWaitMs)) return -ETIMEDOUT;
  outcome->what = StaleProcess::kKilled;
  return 0;
}

OwnProcess::~OwnProcess() {
  if (pidfd_ >= 0) close(pidfd_);
}

OwnProcess::OwnProcess(OwnProcess&& other) noexcept : pidfd_(other.pidfd_), pid_(other.pid_) {
  other.pidfd_ = -1;
  other.pid_ = 0;
}

OwnProcess& OwnProcess::operator=(OwnProcess&& other) noexcept {
  if (this != &other) {
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = other.pidfd_;
    pid_ = other.pid_;
    other.pidfd_ = -1;
    other.pid_ = 0;
  }
  return *this;
}

int OwnProcess::Hold(uint64_t pid, const std::vector<std::string>& programs, bool same_session) {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  pid_ = 0;
  if (pid < 2 || pid > static_cast<uint64_t>(INT_MAX) || pid == static_cast<uint64_t>(getpid())) return -ESRCH;
  // Hold the process first: every check below is then about the process
  // this descriptor names, as long as it has not ended (checked last).
  const int fd = PidfdOpen(static_cast<pid_t>(pid));
  if (fd < 0) return -ESRCH;  // no such process, or not allowed to hold it
  struct Closer {
    int fd;
    bool keep = false;
    ~Closer() {
      if (!keep) close(fd);
    }
  } closer{fd};
  const std::string proc = "/proc/" + std::to_string(pid);
  uid_t real = 0, effective = 0;
  if (!ProcessUsers(proc, &real, &effective)) return -ESRCH;
  if (real != getuid() || effective != geteuid()) return -EPERM;
  if (!IsOneOf(ExecutableOf(proc), programs)) return -ENOEXEC;
  if (same_session && SessionOf(proc) != SessionOf("/proc/self")) return -EXDEV;
  // Signal 0 through the descriptor fails once its process has ended, so
  // the checks above were not about a newer process that took the id.
  if (PidfdSignal(fd, 0) != 0) return -ESRCH;
  closer.keep = true;
  pidfd_ = fd;
  pid_ = pid;
  return 0;
}

int OwnProcess::Signal(int signal_number) {
  if (pidfd_ < 0) return -EBADF;
  if (PidfdSignal(pidfd_, signal_number) != 0) return -errno;
  return 0;
}

bool OwnProcess::WaitForExit(int timeout_ms) { return pidfd_ >= 0 && WaitForExitOf(pidfd_, timeout_ms); }

int HoldProcessesInSession(const std::vector<std::string>& programs, std::vector<OwnProcess>* held) {
  DirReader proc;
  int rc = proc.Open("/proc");
  if (rc != 0) return rc;
  std::vector<uint64_t> ids;
  std::string name;
  NodeInfo info;
  while ((rc = proc.Next(&name, &info)) > 0) {
    if (info.kind != NodeKind::kDirectory) continue;
    const uint64_t id = ParseStalePid(name);
    if (id != 0 && std::to_string(id) == name) ids.push_back(id);
  }
  proc.Close();
  if (rc < 0) return rc;
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) {
    OwnProcess process;
    if (process.Hold(id, programs, /*same_session=*/true) == 0) held->push_back(std::move(process));
  }
  return 0;
}

}  // namespace platform
