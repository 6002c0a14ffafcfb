#include "lib/platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

NodeKind KindOf(mode_t m) {
  if (S_ISREG(m)) return NodeKind::kRegular;
  if (S_ISDIR(m)) return NodeKind::kDirectory;
  if (S_ISLNK(m)) return NodeKind::kSymlink;
  if (S_ISCHR(m)) return NodeKind::kCharDevice;
  if (S_ISBLK(m)) return NodeKind::kBlockDevice;
  if (S_ISFIFO(m)) return NodeKind::kFifo;
  if (S_ISSOCK(m)) return NodeKind::kSocket;
  return NodeKind::kOther;
}

void FillInfo(const struct stat& st, NodeInfo* out) {
  out->kind = KindOf(st.st_mode);
  out->size_bytes = static_cast<uint64_t>(st.st_size);
  out->mtime_s = static_cast<int64_t>(st.st_mtime);
  out->mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out->ctime_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  out->uid = st.st_uid;
  out->gid = st.st_gid;
  out->mode = st.st_mode;
  out->dev = static_cast<uint64_t>(st.st_dev);
  out->ino = static_cast<uint64_t>(st.st_ino);
  out->nlink = static_cast<uint32_t>(st.st_nlink);
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Removes the contents of the folder open as `dir_fd` (which it consumes),
// then nothing else: the caller removes the folder itself by name.
int RemoveContentsAt(int dir_fd, const std::string& shown_path,
                     const std::function<void(const std::string&, bool, int)>& on_error) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    int e = -errno;
    close(dir_fd);
    return e;
  }
  int result = 0;
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(dir);
    if (ent == nullptr) {
      if (errno != 0 && result == 0) result = -errno;
      break;
    }
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string child = shown_path + "/" + name;
    struct stat st;
    if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      int e = -errno;
      if (on_error) on_error(child, false, e);
      if (result == 0) result = e;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW|O_DIRECTORY: if the folder was swapped for a link since
      // the fstatat above, this open fails instead of entering the target.
      int child_fd = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child_fd < 0) {
        int e = -errno;
        if (e == -ELOOP || e == -ENOTDIR) {
          // Now a link or a file: remove that entry itself.
          if (unlinkat(dirfd(dir), name, 0) == 0) continue;
          e = -errno;
        }
        if (on_error) on_error(child, true, e);
        if (result == 0) result = e;
        continue;
      }
      int sub = RemoveContentsAt(child_fd, child, on_error);
      if (sub != 0 && result == 0) result = sub;
      if (unlinkat(dirfd(dir), name, AT_REMOVEDIR) != 0) {
        int e = -errno;
        if (on_error) on_error(child, true, e);
        if (result == 0) result = e;
      }
    } else if (unlinkat(dirfd(dir), name, 0) != 0) {
      int e = -errno;
      if (on_error) on_error(child, false, e);
      if (result == 0) result = e;
    }
  }
  closedir(dir);
  return result;
}

// Ends the non-blocking mode of a descriptor opened read-only with
// O_NONBLOCK as its only status flag (O_CLOEXEC, O_NOCTTY and O_NOFOLLOW
// are none): setting no flag clears it and loses nothing, one call instead
// of a read and a write of the flags.
void EndNonBlockingOpen(int fd) { (void)fcntl(fd, F_SETFL, 0); }

void HintSequential(int fd) {
  // Only a hint: a failure changes nothing but the read-ahead.
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int OpenWith(const std::string& path, int flags, mode_t mode, bool sequential) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (sequential) HintSequential(fd);
      return fd;
    }
    if (errno != EINTR) return -errno;
  }
}

}  // namespace

int OpenForRead(const std::string& path) {
  const int fd = OpenWith(path, O_RDONLY | O_NONBLOCK, 0, true);
  if (fd < 0) return fd;
  // Only the open was to be non-blocking; reads wait as usual.
  EndNonBlockingOpen(fd);
  return fd;
}

int OpenForReceiving(const std::string& path, bool exclusive) {
  return OpenWith(path, O_RDWR | O_CREAT | (exclusive ? O_EXCL : 0), exclusive ? 0600 : 0666, true);
}

int CreateForAppend(const std::string& path) {
  // Emptied only when it holds bytes: ext4 writes back a file that was
  // truncated to nothing when it is closed (its guard for a truncate and
  // rewrite), and the engine opens every new signature file here after
  // creating it empty, so a truncation of nothing cost a flush per file.
  // Written only: a read-ahead hint would change nothing.
  const int fd = OpenWith(path, O_WRONLY | O_CREAT | O_APPEND, 0666, false);
  if (fd < 0) return fd;
  struct stat st;
  if (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
    const int e = -errno;
    (void)::close(fd);
    return e;
  }
  return fd;
}

int OpenNullDevice() { return OpenWith("/dev/null", O_RDWR, 0, false); }

int CloseFd(int fd) {
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : -errno;
}

long ReadFd(int fd, void* buffer, size_t length) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

long WriteFd(int fd, const void* buffer, size_t length) {
  for (;;) {
    const ssize_t n = ::write(fd, buffer, length);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -errno;
  }
}

long WriteAllFd(int fd, const void* buffer, size_t length) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, p + done, length - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -ENOSPC;
    done += static_cast<size_t>(n);
  }
  return static_cast<long>(done);
}

int64_t ReadAt(int fd, void* buffer, size_t length, uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, length, static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) return -errno;
  }
}

int64_t WriteAllAt(int fd, const void* buffer, size_t length, uint64_t offset) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(fd, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -errno;
    }
    if (n == 0) return -ENOSPC;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int SeekFd(int fd, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return -EINVAL;
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? -errno : 0;
}

int SyncFd(int fd) { return ::fsync(fd) == 0 ? 0 : -errno; }

int SyncDataFd(int fd) { return ::fdatasync(fd) == 0 ? 0 : -errno; }
void StartWritebackFd(int fd, uint64_t offset, uint64_t length) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

void DropWrittenFd(int fd, uint64_t offset, uint64_t length) {
  const off64_t at = static_cast<off64_t>(offset);
  const off64_t n = static_cast<off64_t>(length);
  if (::sync_file_range(fd, at, n, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) ==
      0) {
    (void)::posix_fadvise(fd, at, n, POSIX_FADV_DONTNEED);
  }
}

int64_t SizeOfFd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -errno;
  return static_cast<int64_t>(st.st_size);
}

int TruncateFd(int fd, uint64_t length) {
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : -errno;
}

int ReserveFd(int fd, uint64_t offset, uint64_t length) {
  if (length == 0) return 0;
  // posix_fallocate returns the error instead of setting errno.
  return -::posix_fallocate(fd, static_cast<off_t>(offset), static_cast<off_t>(length));
}

bool IsDiskFull(int code) { return code == -ENOSPC || code == -EDQUOT; }

bool IsFileTooBig(int code) { return code == -EFBIG; }

uint32_t MappingGranularity() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint32_t>(page) : 4096u;
}

int MapFd(int fd, uint64_t offset, size_t length, bool writable, void** view) {
  void* mapped = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                        static_cast<off_t>(offset));
  if (mapped == MAP_FAILED) return -errno;
  *view = mapped;
  return 0;
}

int FlushView(void* view, size_t length) { return ::msync(view, length, MS_SYNC) == 0 ? 0 : -errno; }

int Unmap(void* view, size_t length) { return ::munmap(view, length) == 0 ? 0 : -errno; }

int StatNoFollow(const std::string& path, NodeInfo* out) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -errno;
  FillInfo(st, out);
  return 0;
}

int StatFollow(const std::string& path, NodeInfo* out) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -errno;
  FillInfo(st, out);
  return 0;
}

int MakeDir(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 ? 0 : -errno;
}

int RemoveDir(const std::string& path) {
  return rmdir(path.c_str()) == 0 ? 0 : -errno;
}

int Unlink(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : -errno;
}

int RenameReplaceUnsynced(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int RenameReplaceWithoutWriteback(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    // `from` now names the old file, which nothing else reads.
    if (unlink(from.c_str()) == 0) return 0;
    // A folder held `to` (a rename would have refused it): both go back.
    const int unlink_error = errno;
    (void)renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
    return -unlink_error;
  }
  const int exchange_error = errno;
  // No `to` yet (or no `from`, which the rename reports alike), or a file
  // system without the exchange.
  if (exchange_error != ENOENT && exchange_error != EINVAL && exchange_error != ENOSYS) return -exchange_error;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int RenameNoReplaceUnsynced(const std::string& from, const std::string& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : -errno;
}

int SyncParentFolder(const std::string& path) {
  const int dfd = open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return -errno;
  const int rc = fsync(dfd) == 0 ? 0 : -errno;
  close(dfd);
  return rc;
}

int RenameReplace(const std::string& from, const std::string& to) {
  const int rc = RenameReplaceUnsynced(from, to);
  if (rc != 0) return rc;
  // Write-through: the new name is durable once the folder is synced. A
  // failure to sync does not undo the move, so it is not reported.
  (void)SyncParentFolder(to);
  return 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  const int rc = RenameNoReplaceUnsynced(from, to);
  if (rc != 0) return rc;
  (void)SyncParentFolder(to);
  return 0;
}

int SetModifiedTime(const std::string& path, int64_t mtime_s) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime_s);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int ProcessUmask(uint32_t* mask) {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return -errno;
  char line[256];
  int rc = -ENOENT;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      *mask = value & 0777u;
      rc = 0;
      break;
    }
  }
  std::fclose(status);
  return rc;
}

int SetPermissionsNoFollow(const std::string& path, uint32_t mode) {
  // O_PATH with O_NOFOLLOW opens a link as itself; fchmod then refuses it
  // and a file or folder is changed through the descriptor that was looked at.
  const int fd = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  struct stat st;
  int rc = fstat(fd, &st) == 0 ? 0 : -errno;
  if (rc == 0 && S_ISLNK(st.st_mode)) rc = -ELOOP;
  if (rc == 0) {
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", fd);
    rc = chmod(proc_path, static_cast<mode_t>(mode & 07777u)) == 0 ? 0 : -errno;
  }
  close(fd);
  return rc;
}

namespace {

// realpath(3) of the folder `folder`, in three calls: the kernel names the
// folder an O_PATH descriptor stands for, where realpath itself makes a
// call for every component of a deep path (the engine asks for every file
// it looks at). Falls back to realpath where /proc cannot say, or says
// something realpath would not (a folder removed meanwhile).
int CanonicalFolder(const std::string& folder, std::string* out) {
  const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  char target[PATH_MAX + 1];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, PATH_MAX);
  (void)close(fd);
  if (n > 0 && n < PATH_MAX && target[0] == '/') {
    std::string named(target, static_cast<size_t>(n));
    static constexpr char kDeleted[] = " (deleted)";
    const size_t deleted_len = sizeof(kDeleted) - 1;
    if (named.size() < deleted_len || named.compare(named.size() - deleted_len, deleted_len, kDeleted) != 0) {
      *out = std::move(named);
      return 0;
    }
  }
  char* resolved = realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return -errno;
  *out = resolved;
  std::free(resolved);
  return 0;
}

}  // namespace

int CanonicalPathNoFollow(const std::string& path, std::string* out) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return -ENOENT;
  if (p == "/") {
    *out = "/";
    return 0;
  }
  size_t slash = p.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string r;
  const int rc = CanonicalFolder(parent, &r);
  if (rc != 0) return rc;
  if (base == "." || base == "..") {
    // The last component names a folder relation, not an entry: resolve it.
    char* whole = realpath(p.c_str(), nullptr);
    if (whole == nullptr) return -errno;
    *out = whole;
    std::free(whole);
    return 0;
  }
  *out = (r == "/" ? "" : r) + "/" + base;
  return 0;
}

int CheckAccess(const std::string& path, int want) {
  int mode = 0;
  if (want & 1) mode |= R_OK;
  if (want & 2) mode |= W_OK;
  return access(path.c_str(), mode == 0 ? F_OK : mode) == 0 ? 0 : -errno;
}

// --- DirReader -------------------------------------------------------------

DirReader::DirReader() = default;

DirReader::~DirReader() { Close(); }

int DirReader::Open(const std::string& path) {
  Close();
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return -errno;
  dir_ = d;
  path_ = path;
  return 0;
}

int DirReader::OpenNoFollow(const std::string& path) {
  Close();
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    int e = -errno;
    close(fd);
    return e;
  }
  dir_ = d;
  path_ = path;
  return 0;
}

int DirReader::Next(std::string* name, NodeInfo* info) {
  if (dir_ == nullptr) return -EBADF;
  DIR* d = static_cast<DIR*>(dir_);
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) return errno == 0 ? 0 : -errno;
    struct stat st;
    if (fstatat(dirfd(d), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return -errno;
    }
    *name = ent->d_name;
    FillInfo(st, info);
    return 1;
  }
}

void DirReader::Close() {
  if (dir_ != nullptr) {
    closedir(static_cast<DIR*>(dir_));
    dir_ = nullptr;
  }
  path_.clear();
}

int RemoveTree(const std::string& path,
               const std::function<void(const std::string&, bool, int)>& on_error) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int e = -errno;
    if (on_error) on_error(path, true, e);
    return e;
  }
  int result = RemoveContentsAt(fd, path, on_error);
  if (rmdir(path.c_str()) != 0) {
    int e = -errno;
    if (on_error) on_error(path, true, e);
    if (result == 0) result = e;
  }
  return result;
}

int EmptyFolder(const FolderHandle& folder, const std::string& shown_path,
                const std::function<void(const std::string&, bool, int)>& on_error) {
  if (!folder.IsOpen()) return -EBADF;
  // A descriptor of its own for the listing, which takes it over.
  const int fd = openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  return RemoveContentsAt(fd, shown_path, on_error);
}

int RemoveTreeAt(const FolderHandle& parent, const std::string& name, const std::string& shown_path,
                 const std::function<void(const std::string&, bool, int)>& on_error) {
  if (!parent.IsOpen()) return -EBADF;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return -EINVAL;
  const int fd = openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int e = -errno;
    if (e != -ELOOP && e != -ENOTDIR) {
      if (on_error && e != -ENOENT) on_error(shown_path, true, e);
      return e;
    }
    // A link or a file: removed itself.
    if (unlinkat(parent.fd(), name.c_str(), 0) == 0) return 0;
    const int u = -errno;
    if (on_error) on_error(shown_path, false, u);
    return u;
  }
  int result = RemoveContentsAt(fd, shown_path, on_error);
  if (unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) != 0) {
    const int e = -errno;
    if (on_error) on_error(shown_path, true, e);
    if (result == 0) result = e;
  }
  return result;
}

// --- FolderHandle ----------------------------------------------------------

FolderHandle::~FolderHandle() { Close(); }

FolderHandle::FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FolderHandle::Open(const std::string& path) {
  Close();
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

int FolderHandle::OpenNoFollow(const std::string& path) {
  Close();
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

int FolderHandle::OpenChildNoFollow(const FolderHandle& parent, const std::string& name) {
  Close();
  if (parent.fd_ < 0) return -EBADF;
  if (name.empty() || name.find('/') != std::string::npos) return -EINVAL;
  const int fd = openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

int FolderHandle::MakeChild(const std::string& name, uint32_t mode) const {
  if (fd_ < 0) return -EBADF;
  if (name.empty() || name.find('/') != std::string::npos) return -EINVAL;
  return mkdirat(fd_, name.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : -errno;
}

namespace {

// One component that names an entry of a folder.
bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

int FolderHandle::MakeFreshChild(const std::string& prefix, uint32_t mode, std::string* name) const {
  if (fd_ < 0) return -EBADF;
  if (!IsEntryName(prefix + "x")) return -EINVAL;
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static constexpr int kTries = 100;
  static constexpr size_t kRandomChars = 6;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    unsigned char bytes[kRandomChars];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) return -errno;
    std::string candidate = prefix;
    for (unsigned char b : bytes) candidate += kLetters[b % (sizeof(kLetters) - 1)];
    // Made without any bit for others, then given `mode` through its own
    // descriptor, so the umask decides nothing and no name is followed.
    if (mkdirat(fd_, candidate.c_str(), 0700 & static_cast<mode_t>(mode)) != 0) {
      if (errno == EEXIST) continue;
      return -errno;
    }
    const int fd = openat(fd_, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int rc = fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : -errno;
    close(fd);
    if (rc < 0) return rc;
    *name = candidate;
    return 0;
  }
  return -EEXIST;
}

int FolderHandle::OpenFileForReadNoFollow(const std::string& name, FileHandle* file) const {
  (void)file->Close();
  if (fd_ < 0) return -EBADF;
  if (!IsEntryName(name)) return -EINVAL;
  // O_NONBLOCK: a FIFO in the file's place opens without waiting for a
  // writer and is refused below.
  const int fd = openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -EINVAL;
  }
  EndNonBlockingOpen(fd);
  *file = FileHandle(fd);
  return 0;
}

int FolderHandle::CreateFileExclusive(const std::string& name, uint32_t mode, FileHandle* file) const {
  (void)file->Close();
  if (fd_ < 0) return -EBADF;
  if (!IsEntryName(name)) return -EINVAL;
  const int fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600 & static_cast<mode_t>(mode));
  if (fd < 0) return -errno;
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    const int e = -errno;
    close(fd);
    (void)unlinkat(fd_, name.c_str(), 0);
    return e;
  }
  *file = FileHandle(fd);
  return 0;
}

int FolderHandle::RemoveFile(const std::string& name) const {
  if (fd_ < 0) return -EBADF;
  if (!IsEntryName(name)) return -EINVAL;
  return unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : -errno;
}

int FolderHandle::ListNames(std::vector<std::string>* names) const {
  if (fd_ < 0) return -EBADF;
  // A listing of its own: fdopendir takes the descriptor it is given, and
  // this one stays open for the moves.
  const int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    const int e = -errno;
    close(fd);
    return e;
  }
  int rc = 0;
  for (;;) {
    errno = 0;
    struct dirent* ent = readdir(d);
    if (ent == nullptr) {
      rc = errno == 0 ? 0 : -errno;
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names->push_back(ent->d_name);
  }
  closedir(d);
  return rc;
}

int FolderHandle::Stat(NodeInfo* out) const {
  struct stat st;
  if (fd_ < 0) return -EBADF;
  if (fstat(fd_, &st) != 0) return -errno;
  FillInfo(st, out);
  return 0;
}

int FolderHandle::StatChild(const std::string& name, NodeInfo* out) const {
  if (fd_ < 0) return -EBADF;
  if (name.empty() || name.find('/') != std::string::npos) return -EINVAL;
  struct stat st;
  if (fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  FillInfo(st, out);
  return 0;
}

int FolderHandle::RemoveEmptyChild(const std::string& name) const {
  if (fd_ < 0) return -EBADF;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return -EINVAL;
  return unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -errno;
}

void FolderHandle::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int MoveEntryBetween(const FolderHandle& from, const std::string& name, const FolderHandle& to,
                     const std::string& to_name) {
  if (!from.IsOpen() || !to.IsOpen()) return -EBADF;
  for (const std::string* n : {&name, &to_name}) {
    if (n->empty() || *n == "." || *n == ".." || n->find('/') != std::string::npos) return -EINVAL;
  }
  return renameat(from.fd(), name.c_str(), to.fd(), to_name.c_str()) == 0 ? 0 : -errno;
}

// --- FileHandle ------------------------------------------------------------

FileHandle::~FileHandle() {
  if (fd_ >= 0) close(fd_);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int FileHandle::OpenRegularForRead(const std::string& path) {
  if (fd_ >= 0) return -EBUSY;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode)) return -EINVAL;
  // O_NONBLOCK guards the window between stat and open: a FIFO put in the
  // file's place opens without waiting for a writer and is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -errno;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -EINVAL;
  }
  EndNonBlockingOpen(fd);
  fd_ = fd;
  return 0;
}

int FileHandle::CreateExclusive(const std::string& path, uint32_t mode) {
  if (fd_ >= 0) return -EBUSY;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                static_cast<mode_t>(mode));
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

int FileHandle::OpenForAppend(const std::string& path, uint32_t mode) {
  if (fd_ >= 0) return -EBUSY;
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  if (fd < 0) return -errno;
  fd_ = fd;
  return 0;
}

int FileHandle::OpenLockFile(const std::string& path) {
  if (fd_ >= 0) return -EBUSY;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return -errno;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -EINVAL;
  }
  fd_ = fd;
  return 0;
}

int FileHandle::OpenForProbe(const std::string& path, int want) {
  if (fd_ >= 0) return -EBUSY;
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  if ((want & 3) == 3) {
    flags |= O_RDWR;
  } else if (want & 2) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // Only regular files and folders are opened: a FIFO is never opened for
  // reading, and opening a device may have side effects. The name may be
  // replaced between the look and the open, so what was opened is checked
  // again on the descriptor itself.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return -errno;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return -EINVAL;
  int fd = open(path.c_str(), flags);
  if (fd < 0) return -errno;
  if (fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    close(fd);
    return -EINVAL;
  }
  fd_ = fd;
  return 0;
}

int64_t FileHandle::Read(void* buf, size_t n) { return ReadFd(fd_, buf, n); }

int FileHandle::WriteAll(const void* buf, size_t n) {
  const long rc = WriteAllFd(fd_, buf, n);
  return rc < 0 ? static_cast<int>(rc) : 0;
}

int64_t FileHandle::CopyRangeFrom(FileHandle& source, size_t n) {
  for (;;) {
    const ssize_t rc = ::copy_file_range(source.fd_, nullptr, fd_, nullptr, n, 0);
    if (rc >= 0) return rc;
    if (errno != EINTR) return -errno;
  }
}

int FileHandle::Sync() { return SyncFd(fd_); }

int FileHandle::SyncData() { return SyncDataFd(fd_); }

int FileHandle::SetMode(uint32_t mode) {
  return fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : -errno;
}

int FileHandle::Stat(NodeInfo* out) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return -errno;
  FillInfo(st, out);
  return 0;
}

int FileHandle::Close() {
  if (fd_ < 0) return 0;
  int rc = close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : -errno;
}

int FileHandle::TryLockExclusive() {
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return -errno;
  }
}

int FileHandle::Unlock() { return flock(fd_, LOCK_UN) == 0 ? 0 : -errno; }

bool FileHandle::HasConflictingLock(bool for_write) const {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = for_write ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  // F_OFD_GETLK sees both classic record locks and open-file-description
  // locks of other processes, and ignores none of our own descriptors.
  if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

int ReplaceFileWhole(const std::string& path, const void* data, size_t n, uint32_t mode) {
  // The serial keeps two writers of one process apart; the pid, two processes.
  static std::atomic<uint64_t> serial{0};
  const std::string tmp = path + ".tmp-" + std::to_string(getpid()) + "-" +
                          std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
  return ReplaceFileWholeVia(tmp, path, data, n, mode);
}

int ReplaceFileWholeVia(const std::string& tmp, const std::string& path, const void* data, size_t n, uint32_t mode) {
  FileHandle file;
  int rc = file.CreateExclusive(tmp, mode);
  if (rc != 0) return rc;
  rc = file.WriteAll(data, n);
  if (rc == 0) rc = file.Sync();
  const int close_rc = file.Close();
  if (rc == 0) rc = close_rc;
  if (rc == 0) rc = RenameReplace(tmp, path);
  if (rc != 0) (void)Unlink(tmp);
  return rc;
}

}  // namespace platform
