#include "lib/platform/system-info.h"

#include <sched.h>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {

int HostName(std::string* out) {
  char buf[HOST_NAME_MAX + 1] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return -errno;
  *out = buf;
  return 0;
}

unsigned UsableCpuCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

int SystemRandomBytes(void* buf, size_t n) {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
  return 0;
}

void SleepMs(int ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace {

// An os-release file is a few hundred bytes; more is no os-release file.
constexpr std::streamsize kMaxOsReleaseBytes = 64 * 1024;

constexpr char kUnknown[] = "unknown";

// The value of one assignment's right-hand side: quoted parts joined,
// backslash escapes taken (not inside single quotes), a bare part ending
// at the first blank or a comment.
std::string ShellValue(const std::string& raw) {
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '"') {
      for (++i; i < raw.size() && raw[i] != '"'; ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        out += raw[i];
      }
      ++i;  // the closing quote
    } else if (c == '\'') {
      for (++i; i < raw.size() && raw[i] != '\''; ++i) out += raw[i];
      ++i;
    } else if (c == ' ' || c == '\t' || c == '#') {
      break;
    } else {
      if (c == '\\' && i + 1 < raw.size()) ++i;
      out += raw[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string OsName() { return "linux"; }

std::string MachineArchitecture() {
  struct utsname names;
  if (uname(&names) != 0 || names.machine[0] == '\0') return kUnknown;
  return names.machine;
}

std::string PrettyNameOfOsRelease(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  std::string value;
  // A later assignment wins, as it would when the file is sourced.
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    static const std::string kKey = "PRETTY_NAME=";
    if (line.compare(start, kKey.size(), kKey) != 0) continue;
    value = ShellValue(line.substr(start + kKey.size()));
  }
  return value;
}

std::string OsVersionFrom(const std::vector<std::string>& os_release_paths) {
  std::string pretty;
  for (const std::string& path : os_release_paths) {
    std::ifstream file(path, std::ios::binary);
    if (!file) continue;
    std::string text(static_cast<size_t>(kMaxOsReleaseBytes), '\0');
    file.read(text.data(), kMaxOsReleaseBytes);
    text.resize(static_cast<size_t>(file.gcount()));
    pretty = PrettyNameOfOsRelease(text);
    break;
  }
  struct utsname names;
  const std::string kernel = uname(&names) == 0 && names.release[0] != '\0' ? names.release : kUnknown;
  return (pretty.empty() ? std::string(kUnknown) : pretty) + " " + kernel;
}

std::string OsVersion() { return OsVersionFrom({"/etc/os-release", "/usr/lib/os-release"}); }

}  // namespace platform
