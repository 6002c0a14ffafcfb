#include "lib/platform/shared-memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "lib/platform/owner-only.h"

namespace platform {

namespace {

constexpr const char* kBlockFolderName = "larkspan-vss";
// Readers of other users must reach the blocks; no one else writes there.
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kBlockMode = 0644;

bool IsOneComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The folder `path` of the publisher, made when missing: opened without
// following a link, its own, with no group or other write bit left.
int OpenOwnFolder(const std::string& path, FolderHandle* out) {
  int rc = out->OpenNoFollow(path);
  if (rc == -ENOENT) {
    if (mkdir(path.c_str(), kFolderMode) != 0 && errno != EEXIST) return -errno;
    rc = out->OpenNoFollow(path);
  }
  if (rc != 0) return rc;
  NodeInfo info;
  rc = out->Stat(&info);
  if (rc == 0 && info.kind != NodeKind::kDirectory) rc = -ENOTDIR;
  if (rc == 0 && info.uid != CurrentUserId()) rc = -EPERM;
  // The umask may have narrowed a new folder; one that others could write
  // in is narrowed, since its names are to be trusted.
  if (rc == 0 && (info.mode & 07777) != kFolderMode && fchmod(out->fd(), kFolderMode) != 0) rc = -errno;
  if (rc != 0) out->Close();
  return rc;
}

}  // namespace

std::string OwnBlockFolder() {
  const uint32_t uid = CurrentUserId();
  if (uid == 0) return kSystemBlockFolder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/" + kBlockFolderName;
  return "/run/user/" + std::to_string(uid) + "/" + kBlockFolderName;
}

std::vector<std::string> BlockFoldersToRead() {
  std::vector<std::string> folders = {OwnBlockFolder()};
  if (folders.front() != kSystemBlockFolder) folders.push_back(kSystemBlockFolder);
  return folders;
}

SharedBlock::~SharedBlock() { (void)Close(); }

int SharedBlock::Create(const std::string& folder, const std::string& name, size_t size_bytes) {
  (void)Close();
  if (!IsOneComponent(name) || size_bytes == 0) return -EINVAL;
  FolderHandle dir;
  int rc = OpenOwnFolder(folder, &dir);
  if (rc != 0) return rc;
  // Made whole beside its place, then renamed over it. One publisher per
  // name: a staging file already there is a killed run's.
  const std::string staging = "." + name + ".new";
  (void)unlinkat(dir.fd(), staging.c_str(), 0);
  const int fd = openat(dir.fd(), staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kBlockMode);
  if (fd < 0) return -errno;
  FileHandle file(fd);
  // The umask may have narrowed the mode; readers need the read bits.
  if (fchmod(fd, kBlockMode) != 0 || ftruncate(fd, static_cast<off_t>(size_bytes)) != 0 ||
      renameat(dir.fd(), staging.c_str(), dir.fd(), name.c_str()) != 0) {
    rc = -errno;
    (void)unlinkat(dir.fd(), staging.c_str(), 0);
    return rc;
  }
  folder_ = std::move(dir);
  file_ = std::move(file);
  name_ = name;
  size_bytes_ = size_bytes;
  owner_uid_ = CurrentUserId();
  is_publisher_ = true;
  return 0;
}

int SharedBlock::OpenReadOnly(const std::string& folder, const std::string& name, size_t min_bytes) {
  (void)Close();
  if (!IsOneComponent(name)) return -EINVAL;
  FolderHandle dir;
  int rc = OpenTrustedFolder(folder, &dir);
  if (rc != 0) return rc;
  FileHandle file;
  NodeInfo info;
  rc = OpenTrustedFileIn(dir, name, &file, &info);
  if (rc != 0) return rc;
  if (info.size_bytes < min_bytes) return -EMSGSIZE;
  folder_ = std::move(dir);
  file_ = std::move(file);
  name_ = name;
  size_bytes_ = static_cast<size_t>(info.size_bytes);
  owner_uid_ = info.uid;
  is_publisher_ = false;
  return 0;
}

int SharedBlock::Write(const void* buf, size_t n) {
  if (!file_.IsOpen() || !is_publisher_) return -EBADF;
  if (n > size_bytes_) return -EINVAL;
  const int64_t written = WriteAllAt(file_.fd(), buf, n, 0);
  if (written < 0) return static_cast<int>(written);
  return static_cast<size_t>(written) == n ? 0 : -EIO;
}

int SharedBlock::Read(void* buf, size_t n) {
  if (!file_.IsOpen()) return -EBADF;
  if (n > size_bytes_) return -EINVAL;
  const int64_t got = ReadAt(file_.fd(), buf, n, 0);
  if (got < 0) return static_cast<int>(got);
  return static_cast<size_t>(got) == n ? 0 : -EIO;
}

int SharedBlock::Close() {
  if (!file_.IsOpen()) return 0;
  if (is_publisher_) {
    // Only our own block goes: a later publisher's under the same name
    // stays.
    struct stat named, ours;
    if (fstatat(folder_.fd(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(file_.fd(), &ours) == 0 &&
        named.st_ino == ours.st_ino && named.st_dev == ours.st_dev) {
      (void)unlinkat(folder_.fd(), name_.c_str(), 0);
    }
  }
  const int rc = file_.Close();
  folder_.Close();
  name_.clear();
  size_bytes_ = 0;
  owner_uid_ = 0;
  is_publisher_ = false;
  return rc;
}

uint32_t CurrentUserId() { return static_cast<uint32_t>(geteuid()); }

}  // namespace platform
