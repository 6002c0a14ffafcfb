#include "lib/platform/owner-only.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// The owner's bits of a mode: group and other bits (and set-id bits) go.
constexpr mode_t kOwnerBits = 0700;

// Removes the group and other bits of the open `fd`.
int NarrowDescriptor(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -errno;
  const mode_t wanted = st.st_mode & kOwnerBits;
  if ((st.st_mode & 07777) == wanted) return 0;
  return fchmod(fd, wanted) == 0 ? 0 : -errno;
}

}  // namespace

int OpenOwnerOnlyForAppend(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kOwnerOnlyFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  const int rc = NarrowDescriptor(fd);
  if (rc < 0) {
    close(fd);
    return rc;
  }
  return fd;
}

int PrepareOwnerOnlyFile(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, kOwnerOnlyFileMode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  const int rc = NarrowDescriptor(fd);
  close(fd);
  return rc;
}

int PrepareOwnerOnlyDatabase(const std::string& path) {
  if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) return 0;
  const int rc = PrepareOwnerOnlyFile(path);
  if (rc < 0) return rc;
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    const int narrowed = NarrowToOwner(path + companion);
    if (narrowed < 0 && narrowed != -ENOENT) return narrowed;
  }
  return 0;
}

int NarrowToOwner(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -errno;
  if (S_ISLNK(st.st_mode)) return 0;
  const mode_t wanted = st.st_mode & kOwnerBits;
  if ((st.st_mode & 07777) == wanted) return 0;
  return chmod(path.c_str(), wanted) == 0 ? 0 : -errno;
}

int MakeOwnerOnlyFolders(const std::string& path) {
  if (path.empty()) return -ENOENT;
  if (mkdir(path.c_str(), kOwnerOnlyFolderMode) == 0) return 0;
  int rc = -errno;
  if (rc == -ENOENT) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return rc;
    rc = MakeOwnerOnlyFolders(path.substr(0, slash));
    if (rc != 0) return rc;
    if (mkdir(path.c_str(), kOwnerOnlyFolderMode) == 0) return 0;
    rc = -errno;
  }
  if (rc != -EEXIST) return rc;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -errno;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  return NarrowToOwner(path);
}

}  // namespace platform

namespace platform {

int CheckOwnerOnlyFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -errno;
  if (S_ISLNK(st.st_mode)) return -ELOOP;
  if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
  if (st.st_uid != geteuid()) return -EPERM;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return -EACCES;
  return 0;
}

}  // namespace platform
