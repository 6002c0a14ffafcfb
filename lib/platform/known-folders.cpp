#include "lib/platform/known-folders.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// An environment value counts only when it is an absolute path, as the XDG
// base-directory convention asks; relative values are ignored.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return "";
  std::string s(v);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string HomeDir() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 &&
      result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return result->pw_dir;
  }
  return "";
}

std::string LocalAppDataDir() {
  std::string dir = AbsoluteEnv("XDG_DATA_HOME");
  if (!dir.empty()) return dir;
  std::string home = HomeDir();
  return home.empty() ? "" : home + "/.local/share";
}

std::string ConfigDir() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  if (!dir.empty()) return dir;
  std::string home = HomeDir();
  return home.empty() ? "" : home + "/.config";
}

std::string StartupDir() {
  std::string dir = ConfigDir();
  return dir.empty() ? "" : dir + "/autostart";
}

std::string ProgramFilesDir() {
  std::string dir = AbsoluteEnv("LARKSPAN_PROGRAM_FILES");
  if (!dir.empty()) return dir;
  dir = LARKSPAN_INSTALL_PREFIX;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string TempDir() {
  std::string dir = AbsoluteEnv("TMPDIR");
  return dir.empty() ? "/tmp" : dir;
}

std::string ModulePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "";
  return std::string(buf, static_cast<size_t>(n));
}

std::string ModuleDir() {
  std::string path = ModulePath();
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform
