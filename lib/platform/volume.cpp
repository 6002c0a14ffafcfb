#include "lib/platform/volume.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace platform {
namespace {

// The mount table escapes blanks, tabs, newlines and backslashes in paths
// as three octal digits after a backslash.
std::string UnescapeMountPath(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size()) {
      char oct[4] = {s[i + 1], s[i + 2], s[i + 3], 0};
      char* end = nullptr;
      long v = std::strtol(oct, &end, 8);
      if (end == oct + 3) {
        out.push_back(static_cast<char>(v));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

bool IsUnder(const std::string& mount, const std::string& path) {
  if (mount == "/") return !path.empty() && path[0] == '/';
  return path.compare(0, mount.size(), mount) == 0 &&
         (path.size() == mount.size() || path[mount.size()] == '/');
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

int VolumeOf(const std::string& path, VolumeInfo* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -errno;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return -errno;
  std::string abs(real);
  std::free(real);

  std::ifstream in("/proc/self/mountinfo");
  if (!in) return -ENOENT;
  // Fields: id parent major:minor root mount-point options [optional...] - type source super
  // The last mount whose device matches wins (a later mount hides an earlier
  // one); without a device match the longest mount-point prefix is taken
  // (btrfs subvolumes report an anonymous device).
  std::string line, best_dev_mount, best_dev_type, best_prefix_mount, best_prefix_type;
  bool dev_match = false;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majmin, root, mount_point, options;
    if (!(fields >> id >> parent >> majmin >> root >> mount_point >> options)) continue;
    std::string tok;
    while (fields >> tok && tok != "-") {
    }
    std::string fs_type;
    if (!(fields >> fs_type)) continue;
    mount_point = UnescapeMountPath(mount_point);
    unsigned maj = 0, min = 0;
    if (std::sscanf(majmin.c_str(), "%u:%u", &maj, &min) == 2 &&
        makedev(maj, min) == st.st_dev && IsUnder(mount_point, abs)) {
      if (!dev_match || mount_point.size() >= best_dev_mount.size()) {
        best_dev_mount = mount_point;
        best_dev_type = fs_type;
      }
      dev_match = true;
    }
    if (IsUnder(mount_point, abs) && mount_point.size() >= best_prefix_mount.size()) {
      best_prefix_mount = mount_point;
      best_prefix_type = fs_type;
    }
  }
  if (dev_match) {
    out->mount_point = best_dev_mount;
    out->fs_type = best_dev_type;
  } else if (!best_prefix_mount.empty()) {
    out->mount_point = best_prefix_mount;
    out->fs_type = best_prefix_type;
  } else {
    return -ENOENT;
  }
  out->dev = static_cast<uint64_t>(st.st_dev);
  return 0;
}

bool IsVolumeRoot(const std::string& path) {
  struct stat st, parent_st;
  // Where the kernel marks the roots of mounts (statx, Linux 5.8 and
  // later) the mark answers at once and the mount table need not be read:
  // the callers ask this of every folder of a listing.
  struct statx stx;
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &stx) == 0 &&
      (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    if ((stx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0) return true;
    // Another device below a folder that is no mount root (a btrfs
    // subvolume) counts as a volume, as below. "/.." is the parent of the
    // folder the path leads to; a file has none.
    if (stat((path + "/..").c_str(), &parent_st) != 0) return false;
    return makedev(stx.stx_dev_major, stx.stx_dev_minor) != parent_st.st_dev;
  }
  if (stat(path.c_str(), &st) != 0) return false;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  std::string abs(real);
  std::free(real);
  if (abs == "/") return true;
  if (stat(ParentOf(abs).c_str(), &parent_st) != 0) return false;
  if (parent_st.st_dev != st.st_dev) return true;
  // A bind mount of a folder of the same device: only the table knows.
  VolumeInfo info;
  return VolumeOf(abs, &info) == 0 && info.mount_point == abs;
}

int ListMountPoints(std::vector<std::string>* out) {
  out->clear();
  std::ifstream in("/proc/self/mountinfo");
  if (!in) return errno != 0 ? -errno : -ENOENT;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, majmin, root, mount_point;
    if (!(fields >> id >> parent >> majmin >> root >> mount_point)) continue;
    out->push_back(UnescapeMountPath(mount_point));
  }
  if (in.bad()) {
    out->clear();
    return -EIO;
  }
  return 0;
}

int FreeBytesOf(const std::string& path, uint64_t* free_bytes) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return -errno;
  const uint64_t unit = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  const uint64_t blocks = st.f_bavail;
  *free_bytes = unit != 0 && blocks > UINT64_MAX / unit ? UINT64_MAX : blocks * unit;
  return 0;
}

int FileSystemTypeOf(const std::string& path, std::string* fs_type) {
  struct statfs st;
  if (statfs(path.c_str(), &st) != 0) return -errno;
  // Magic numbers of <linux/magic.h>, written out: the header is kernel
  // material that not every libc ships.
  struct Magic {
    unsigned long value;
    const char* name;
  };
  static constexpr Magic kMagics[] = {
      {0x01021994UL, "tmpfs"}, {0x858458f6UL, "ramfs"},   {0x4d44UL, "vfat"},      {0x2011BAB0UL, "exfat"},
      {0x5346544eUL, "ntfs"},  {0x7366746eUL, "ntfs"},    {0xEF53UL, "ext4"},      {0x9123683EUL, "btrfs"},
      {0x58465342UL, "xfs"},   {0x6969UL, "nfs"},         {0x9660UL, "iso9660"},   {0x15013346UL, "udf"},
  };
  const unsigned long magic = static_cast<unsigned long>(st.f_type) & 0xffffffffUL;
  *fs_type = "other";
  for (const Magic& m : kMagics) {
    if (m.value == magic) {
      *fs_type = m.name;
      break;
    }
  }
  return 0;
}

bool IsFatFamily(const std::string& t) {
  // "fuse.fusefat": a FAT volume mounted through the FUSE driver, where the
  // kernel has no FAT module.
  return t == "vfat" || t == "msdos" || t == "exfat" || t == "fat" || t == "umsdos" || t == "fuse.fusefat";
}

bool IsNetworkFileSystem(const std::string& t) {
  return t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "smbfs" ||
         t == "fuse.sshfs" || t == "9p" || t == "afs" || t == "ceph" ||
         t == "fuse.glusterfs" || t == "glusterfs" || t == "ncpfs" || t == "davfs" ||
         t == "fuse.davfs2";
}

bool IsOpticalFileSystem(const std::string& t) { return t == "iso9660" || t == "udf"; }

bool IsMemoryFileSystem(const std::string& t) { return t == "tmpfs" || t == "ramfs"; }

int FlushFileSystemOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -errno;
  const int rc = syncfs(fd) == 0 ? 0 : -errno;
  close(fd);
  return rc;
}

namespace {

// nftw keeps no context of its own; one walk at a time per thread.
thread_local uint64_t tree_bytes = 0;
thread_local std::set<std::pair<uint64_t, uint64_t>>* tree_links = nullptr;

int AddAllocated(const char*, const struct stat* st, int flag, struct FTW*) {
  if (flag == FTW_NS) return 0;
  if (!S_ISDIR(st->st_mode) && st->st_nlink > 1 &&
      !tree_links->insert({static_cast<uint64_t>(st->st_dev), static_cast<uint64_t>(st->st_ino)}).second)
    return 0;
  tree_bytes += static_cast<uint64_t>(st->st_blocks) * 512;
  return 0;
}

}  // namespace

int AllocatedBytesOfTree(const std::string& path, uint64_t* bytes) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -errno;
  std::set<std::pair<uint64_t, uint64_t>> links;
  tree_bytes = 0;
  tree_links = &links;
  // FTW_PHYS: links are not followed; FTW_MOUNT: other mounts are not entered.
  const int rc = nftw(path.c_str(), AddAllocated, 64, FTW_PHYS | FTW_MOUNT);
  tree_links = nullptr;
  if (rc != 0) return errno != 0 ? -errno : -EIO;
  *bytes = tree_bytes;
  return 0;
}

namespace {

thread_local int disarm_error = 0;

int Disarm(const char* path, const struct stat* st, int flag, struct FTW*) {
  if (flag == FTW_NS) return 0;
  int rc = 0;
  if (S_ISCHR(st->st_mode) || S_ISBLK(st->st_mode)) {
    if (unlink(path) != 0) rc = -errno;
  } else if (S_ISREG(st->st_mode)) {
    if ((st->st_mode & (S_ISUID | S_ISGID)) != 0 && chmod(path, st->st_mode & 0777 & ~(S_ISUID | S_ISGID)) != 0)
      rc = -errno;
    if (lremovexattr(path, "security.capability") != 0 && errno != ENODATA && errno != ENOTSUP && rc == 0)
      rc = -errno;
  }
  if (rc != 0 && disarm_error == 0) disarm_error = rc;
  return 0;
}

}  // namespace

int DisarmCopiedTree(const std::string& path) {
  disarm_error = 0;
  // FTW_PHYS: links are not followed; FTW_MOUNT: other mounts are not entered.
  if (nftw(path.c_str(), Disarm, 64, FTW_PHYS | FTW_MOUNT) != 0) return errno != 0 ? -errno : -EIO;
  return disarm_error;
}

}  // namespace platform
