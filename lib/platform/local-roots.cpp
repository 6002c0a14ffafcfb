#include "lib/platform/local-roots.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "lib/platform/known-folders.h"

namespace platform {
namespace {

constexpr const char* kExtraRootsVariable = "LARKSPAN_LOCAL_ROOTS";
constexpr const char* kSystemPrefixesVariable = "LARKSPAN_SYSTEM_PREFIXES";

// The folders of the system and its programs: kernel views, devices,
// run-time state, boot files, installed programs and libraries, the
// system's configuration and its variable data.
const char* const kSystemFolders[] = {"/proc", "/sys", "/dev",  "/run",  "/boot", "/usr",  "/etc",
                                      "/var",  "/bin", "/sbin", "/lib",  "/lib32", "/lib64", "/libx32"};

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t colon = text.find(':', start);
    if (colon == std::string::npos) colon = text.size();
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  return parts;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

bool IsDotComponent(const std::string& part) { return part == "." || part == ".."; }

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// The real form of an absolute path naming an existing folder; "" for
// anything else.
std::string RealFolder(const std::string& entry) {
  if (entry.empty() || entry[0] != '/') return std::string();
  char* real = realpath(entry.c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string path(real);
  std::free(real);
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  return path;
}

}  // namespace

std::string HomeFolder() { return RealFolder(HomeDir()); }

std::vector<std::string> LocalRoots() {
  std::vector<std::string> roots{"/"};
  std::vector<std::string> candidates{HomeFolder()};
  if (const char* extra = std::getenv(kExtraRootsVariable)) {
    for (const std::string& entry : SplitList(extra)) candidates.push_back(RealFolder(entry));
  }
  for (const std::string& path : candidates) {
    if (path.empty()) continue;
    if (std::find(roots.begin(), roots.end(), path) == roots.end()) roots.push_back(path);
  }
  return roots;
}

bool IsSystemRoot(const std::string& path) { return path == "/"; }

std::vector<std::string> SystemFolderPrefixes() {
  std::vector<std::string> folders;
  const char* injected = std::getenv(kSystemPrefixesVariable);
  if (injected == nullptr) {
    folders.assign(std::begin(kSystemFolders), std::end(kSystemFolders));
    return folders;
  }
  for (const std::string& entry : SplitList(injected)) {
    if (entry.empty() || entry[0] != '/') continue;
    folders.push_back(WithoutTrailingSlashes(entry));
  }
  return folders;
}

bool IsInFolderList(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (path.compare(0, folder.size(), folder) != 0) continue;
    // "/" holds everything; another folder holds itself and what continues
    // it after a separator.
    if (path.size() == folder.size() || folder == "/" || path[folder.size()] == '/') return true;
  }
  return false;
}

bool IsInSystemFolderBesideHome(const std::string& path, const std::vector<std::string>& system_folders,
                                const std::string& home) {
  // "/" as the home would hold every path: no home is the system root.
  if (!home.empty() && home != "/" && IsInFolderList(path, {home})) return false;
  return IsInFolderList(path, system_folders);
}

bool IsInSystemFolder(const std::string& path) {
  return IsInSystemFolderBesideHome(path, SystemFolderPrefixes(), HomeFolder());
}

bool ServerPathOfLocalFolder(const std::string& local_path, std::string* server_path) {
  if (local_path.empty() || local_path[0] != '/') return false;
  const std::vector<std::string> parts = Components(local_path);
  if (std::any_of(parts.begin(), parts.end(), IsDotComponent)) return false;
  *server_path = Joined(parts);
  return true;
}

bool LocalFolderOfServerPath(const std::string& server_path, std::string* local_path) {
  if (server_path.find('\0') != std::string::npos) return false;
  const std::vector<std::string> parts = Components(server_path);
  if (std::any_of(parts.begin(), parts.end(), IsDotComponent)) return false;
  *local_path = parts.empty() ? std::string() : "/" + Joined(parts);
  return true;
}

}  // namespace platform
