#include "lib/platform/open-beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace platform {
namespace {

constexpr int kFinalFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// The folders on the way need only be searched, not read: a folder that
// lets us pass but not list is no obstacle, as it is to a path lookup.
constexpr int kWayFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Set once openat2 answered ENOSYS (an older kernel, or a filter that
// hides the call): every later walk goes element by element. Relaxed: it
// only saves a failing call, and either way gives the same result.
std::atomic<bool> g_no_openat2{false};

// The elements of `relative`, or -EINVAL for a "." or ".." element or a
// leading "/".
int SplitElements(const std::string& relative, std::vector<std::string>* elements) {
  if (!relative.empty() && relative[0] == '/') return -EINVAL;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (end > start) {
      std::string element = relative.substr(start, end - start);
      if (element == "." || element == "..") return -EINVAL;
      elements->push_back(std::move(element));
    }
    start = end + 1;
  }
  return 0;
}

// What a failed no-follow open of `name` in `dir_fd` met: with O_DIRECTORY
// a link may answer -ENOTDIR rather than -ELOOP; both mean "a link" here
// when the entry is one.
int WhyNotOpened(int dir_fd, const std::string& name, int err) {
  if (err != -ENOTDIR) return err;
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) return -ELOOP;
  return err;
}

// openat2 of the whole way at once; -ENOSYS when the kernel lacks it,
// -EAGAIN when renames elsewhere kept interrupting it (the kernel retries
// a RESOLVE_BENEATH lookup that raced one only so often).
int OpenWithOpenat2(int base_fd, const std::string& joined) {
  constexpr int kTries = 8;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(kFinalFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  int err = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const long fd = syscall(SYS_openat2, base_fd, joined.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    err = errno;
    if (err != EINTR && err != EAGAIN) break;
  }
  return -err;
}

}  // namespace

namespace internal {

int OpenFolderBeneathByElements(const FolderHandle& base, const std::string& relative, FolderHandle* out) {
  out->Close();
  if (!base.IsOpen()) return -EBADF;
  std::vector<std::string> elements;
  if (const int rc = SplitElements(relative, &elements); rc != 0) return rc;
  if (elements.empty()) {
    const int fd = openat(base.fd(), ".", kFinalFlags);
    if (fd < 0) return -errno;
    *out = FolderHandle(fd);
    return 0;
  }
  int at = base.fd();
  FileHandle way;  // the folder reached so far, when not `base`
  for (size_t i = 0; i < elements.size(); ++i) {
    const bool last = i + 1 == elements.size();
    const int fd = openat(at, elements[i].c_str(), last ? kFinalFlags : kWayFlags);
    if (fd < 0) return WhyNotOpened(at, elements[i], -errno);
    if (last) {
      *out = FolderHandle(fd);
      return 0;
    }
    way = FileHandle(fd);
    at = way.fd();
  }
  return -EINVAL;  // not reached: the last element returns above
}

}  // namespace internal

int OpenFolderBeneath(const FolderHandle& base, const std::string& relative, FolderHandle* out) {
  out->Close();
  if (!base.IsOpen()) return -EBADF;
  if (g_no_openat2.load(std::memory_order_relaxed)) {
    return internal::OpenFolderBeneathByElements(base, relative, out);
  }
  std::vector<std::string> elements;
  if (const int rc = SplitElements(relative, &elements); rc != 0) return rc;
  std::string joined = ".";
  for (const std::string& element : elements) joined += "/" + element;
  const int fd = OpenWithOpenat2(base.fd(), joined);
  if (fd == -ENOSYS || fd == -E2BIG) {
    g_no_openat2.store(true, std::memory_order_relaxed);
    return internal::OpenFolderBeneathByElements(base, relative, out);
  }
  // The element walk tells a link at the end (-ENOTDIR here) from a file,
  // and takes its own way past a lookup that kept being interrupted.
  if (fd == -ENOTDIR || fd == -EAGAIN || fd == -EINTR) {
    return internal::OpenFolderBeneathByElements(base, relative, out);
  }
  if (fd < 0) return fd;
  *out = FolderHandle(fd);
  return 0;
}

int OpenFolderNoLinks(const std::string& path, FolderHandle* out) {
  out->Close();
  if (path.empty() || path[0] != '/') return -EINVAL;
  FolderHandle root;
  if (const int rc = root.OpenNoFollow("/"); rc != 0) return rc;
  size_t start = path.find_first_not_of('/');
  return OpenFolderBeneath(root, start == std::string::npos ? std::string() : path.substr(start), out);
}

}  // namespace platform
