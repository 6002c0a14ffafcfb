#include "lib/platform/owner-only.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "lib/platform/error.h"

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
  // Not through a link put at the name since the look above: root's
  // chmod would narrow whatever it names.
  if (fchmodat(AT_FDCWD, path.c_str(), wanted, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  return errno == EOPNOTSUPP ? 0 : -errno;  // a link by now: left alone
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
  // Root could narrow another user's folder; it stays hers all the same.
  if (st.st_uid != geteuid()) return -EPERM;
  return NarrowToOwner(path);
}

}  // namespace platform

namespace platform {
namespace {

// Links followed on the way to one path at most, as the kernel's own limit.
constexpr int kMaxLinksOnTheWay = 40;
// A link's target is read whole or refused.
constexpr size_t kMaxLinkTargetBytes = 4096;

// Closes a descriptor at the end of its scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  void Reset() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_;
};

int Refuse(int code, const std::string& path, const std::string& reason, OwnershipProblem* problem) {
  if (problem != nullptr) *problem = OwnershipProblem{path, reason};
  return code;
}

std::string OwnedBy(uid_t uid) { return "owned by uid " + std::to_string(uid); }

bool IsTrustedOwner(uid_t uid) { return uid == geteuid() || uid == 0; }

// Whether the group of `st` holds no one but the owner of `st`: a user's
// private group, named as the owner, with no member but the owner (none,
// or the owner alone) and the owner's own primary group, whose write bit
// lets no one else in. A shared primary group ("users") is no such group,
// whoever its listed members are.
bool GroupIsTheOwnerAlone(const struct stat& st) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> pw_buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* owner = nullptr;
  if (getpwuid_r(st.st_uid, &pw, pw_buffer.data(), pw_buffer.size(), &owner) != 0 || owner == nullptr) return false;
  size = sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> gr_buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct group gr;
  struct group* group = nullptr;
  int rc;
  while ((rc = getgrgid_r(st.st_gid, &gr, gr_buffer.data(), gr_buffer.size(), &group)) == ERANGE &&
         gr_buffer.size() < (1u << 22)) {
    gr_buffer.resize(gr_buffer.size() * 2);
  }
  if (rc != 0 || group == nullptr) return false;
  if (owner->pw_gid != st.st_gid || std::strcmp(group->gr_name, owner->pw_name) != 0) return false;
  if (group->gr_mem == nullptr || group->gr_mem[0] == nullptr) return true;
  return std::strcmp(group->gr_mem[0], owner->pw_name) == 0 && group->gr_mem[1] == nullptr;
}

// Why others than the owner may change the entries of the folder or file
// `st`, or "" when no one else can. `strict`: any group or other write bit
// counts; otherwise a private group's does not.
std::string WhoElseMayWrite(const struct stat& st, bool strict) {
  if ((st.st_mode & S_IWOTH) != 0) return "writable by others";
  if ((st.st_mode & S_IWGRP) != 0 && (strict || !GroupIsTheOwnerAlone(st))) return "writable by its group";
  return std::string();
}

// A folder on the way: owned by us or root, and no one else may change
// its entries, unless it is sticky (each user keeps her own entries; the
// entry below is checked for its owner in turn).
int CheckFolderOnTheWay(const struct stat& st, const std::string& shown, OwnershipProblem* problem) {
  if (!S_ISDIR(st.st_mode)) return Refuse(-ENOTDIR, shown, "not a folder", problem);
  if (!IsTrustedOwner(st.st_uid)) return Refuse(-EPERM, shown, OwnedBy(st.st_uid), problem);
  const std::string others = WhoElseMayWrite(st, /*strict=*/false);
  if (!others.empty() && (st.st_mode & S_ISVTX) == 0) return Refuse(-EACCES, shown, others, problem);
  return 0;
}

std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at <= path.size()) {
    const size_t slash = path.find('/', at);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) names.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return names;
}

// Where a walk ended: the folder that holds the last name and the last
// name itself, both opened O_PATH and never followed.
struct WalkEnd {
  Fd folder;
  struct stat folder_stat {};
  std::string folder_shown;
  Fd last;
  struct stat last_stat {};
  std::string last_shown;
};

// Walks `path` from "/" (a relative path from the working folder), one
// name at a time, checking every folder on the way and following links
// on the way (not the last name) as the header says.
int WalkTo(const std::string& path, WalkEnd* end, OwnershipProblem* problem) {
  if (path.empty()) return Refuse(-ENOENT, path, "no path", problem);
  std::string absolute = path;
  if (absolute[0] != '/') {
    std::vector<char> cwd(4096);
    if (getcwd(cwd.data(), cwd.size()) == nullptr) return Refuse(-errno, path, "no working folder", problem);
    absolute = std::string(cwd.data()) + "/" + path;
  }
  std::deque<std::string> pending;
  for (std::string& name : SplitNames(absolute)) pending.push_back(std::move(name));
  if (pending.empty() || pending.back() == "." || pending.back() == "..") {
    return Refuse(-EINVAL, path, "names no entry of a folder", problem);
  }

  // The folders from "/" down to where the walk stands, and their paths.
  std::vector<Fd> folders;
  std::vector<std::string> shown{"/"};
  std::vector<struct stat> stats(1);
  folders.emplace_back(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folders.back().get() < 0) return Refuse(-errno, "/", "cannot be opened", problem);
  if (fstat(folders.back().get(), &stats.back()) != 0) return Refuse(-errno, "/", "cannot be read", problem);
  int rc = CheckFolderOnTheWay(stats.back(), "/", problem);
  if (rc < 0) return rc;

  int links = 0;
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // Up to a folder already checked on the way.
      if (folders.size() > 1) {
        folders.pop_back();
        shown.pop_back();
        stats.pop_back();
      }
      continue;
    }
    const std::string here = (shown.back() == "/" ? "/" : shown.back() + "/") + name;
    Fd entry(openat(folders.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0) {
      const int err = errno;
      return Refuse(-err, here, ErrorText(err), problem);
    }
    struct stat st;
    if (fstat(entry.get(), &st) != 0) {
      const int err = errno;
      return Refuse(-err, here, ErrorText(err), problem);
    }
    if (pending.empty()) {
      end->folder = std::move(folders.back());
      end->folder_stat = stats.back();
      end->folder_shown = shown.back();
      end->last = std::move(entry);
      end->last_stat = st;
      end->last_shown = here;
      return 0;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!IsTrustedOwner(st.st_uid)) return Refuse(-EPERM, here, "a link " + OwnedBy(st.st_uid), problem);
      if (++links > kMaxLinksOnTheWay) return Refuse(-ELOOP, here, "too many links on the way", problem);
      std::vector<char> target(kMaxLinkTargetBytes + 1);
      const ssize_t got = readlinkat(entry.get(), "", target.data(), target.size());
      if (got < 0) {
        const int err = errno;
        return Refuse(-err, here, ErrorText(err), problem);
      }
      if (static_cast<size_t>(got) > kMaxLinkTargetBytes || got == 0) {
        return Refuse(-ENAMETOOLONG, here, "a link that cannot be read whole", problem);
      }
      const std::string to(target.data(), static_cast<size_t>(got));
      if (to[0] == '/') {
        folders.resize(1);
        shown.resize(1);
        stats.resize(1);
      }
      const std::vector<std::string> names = SplitNames(to);
      pending.insert(pending.begin(), names.begin(), names.end());
      continue;
    }
    rc = CheckFolderOnTheWay(st, here, problem);
    if (rc < 0) return rc;
    folders.push_back(std::move(entry));
    shown.push_back(here);
    stats.push_back(st);
  }
  return Refuse(-EINVAL, path, "names no entry of a folder", problem);  // not reached: the last name ends the walk
}

}  // namespace

std::string OwnershipProblemText(const OwnershipProblem& problem) {
  if (problem.path.empty() && problem.reason.empty()) return std::string();
  return "'" + problem.path + "': " + problem.reason;
}

int CheckOwnerOnlyFolder(const std::string& path, OwnershipProblem* problem) {
  WalkEnd end;
  const int rc = WalkTo(path, &end, problem);
  if (rc < 0) return rc;
  const struct stat& st = end.last_stat;
  if (S_ISLNK(st.st_mode)) return Refuse(-ELOOP, end.last_shown, "a symbolic link", problem);
  if (!S_ISDIR(st.st_mode)) return Refuse(-ENOTDIR, end.last_shown, "not a folder", problem);
  if (st.st_uid != geteuid()) return Refuse(-EPERM, end.last_shown, OwnedBy(st.st_uid), problem);
  const std::string others = WhoElseMayWrite(st, /*strict=*/true);
  if (!others.empty()) return Refuse(-EACCES, end.last_shown, others, problem);
  return 0;
}

int MakeOwnerOnlyFolder(const std::string& path, OwnershipProblem* problem) {
  const int made = MakeOwnerOnlyFolders(path);
  const int checked = CheckOwnerOnlyFolder(path, problem);
  if (checked < 0) return checked;
  if (made < 0) return Refuse(made, path, ErrorText(made), problem);
  return 0;
}

int CheckOwnedFile(const std::string& path, OwnershipProblem* problem) {
  WalkEnd end;
  const int rc = WalkTo(path, &end, problem);
  if (rc < 0) return rc;
  // The folder holding the file: no one else may put another in its place.
  if (!IsTrustedOwner(end.folder_stat.st_uid)) {
    return Refuse(-EPERM, end.folder_shown, OwnedBy(end.folder_stat.st_uid), problem);
  }
  std::string others = WhoElseMayWrite(end.folder_stat, /*strict=*/true);
  if (!others.empty()) return Refuse(-EACCES, end.folder_shown, others, problem);
  const struct stat& st = end.last_stat;
  if (S_ISLNK(st.st_mode)) return Refuse(-ELOOP, end.last_shown, "a symbolic link", problem);
  if (!S_ISREG(st.st_mode)) return Refuse(-EINVAL, end.last_shown, "not a regular file", problem);
  if (!IsTrustedOwner(st.st_uid)) return Refuse(-EPERM, end.last_shown, OwnedBy(st.st_uid), problem);
  others = WhoElseMayWrite(st, /*strict=*/true);
  if (!others.empty()) return Refuse(-EACCES, end.last_shown, others, problem);
  return 0;
}

namespace {

// CheckNothingForeignBelow for the open folder `folder` (shown as `shown`),
// whose entries are `levels_left` levels above the last one walked (1: its
// sub-folders are not walked). Takes `folder` over.
int CheckEntriesOf(Fd folder, const std::string& shown, int levels_left, OwnershipProblem* problem) {
  const int listing = dup(folder.get());
  if (listing < 0) {
    const int err = errno;
    return Refuse(-err, shown, ErrorText(err), problem);
  }
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    const int err = errno;
    close(listing);
    return Refuse(-err, shown, ErrorText(err), problem);
  }
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
  std::vector<std::string> subfolders;
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        const int err = errno;
        return Refuse(-err, shown, ErrorText(err), problem);
      }
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone since the listing
      const int err = errno;
      return Refuse(-err, shown + "/" + name, ErrorText(err), problem);
    }
    if (!IsTrustedOwner(st.st_uid)) {
      return Refuse(-EPERM, shown + "/" + name, (S_ISLNK(st.st_mode) ? "a link " : "") + OwnedBy(st.st_uid),
                    problem);
    }
    if (S_ISDIR(st.st_mode) && levels_left > 1) subfolders.push_back(name);
  }
  closer.reset();
  for (const std::string& name : subfolders) {
    Fd sub(openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.get() < 0) {
      if (errno == EACCES || errno == ENOENT) continue;  // ours but unreadable, or gone
      const int err = errno;
      return Refuse(-err, shown + "/" + name, ErrorText(err), problem);
    }
    const int rc = CheckEntriesOf(std::move(sub), shown + "/" + name, levels_left - 1, problem);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

int CheckNothingForeignBelow(const std::string& path, int levels, OwnershipProblem* problem) {
  if (levels < 1 || levels > kMaxFoldersDeep) return Refuse(-EINVAL, path, "levels out of range", problem);
  Fd folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.get() < 0) {
    const int err = errno;
    return Refuse(-err, path, ErrorText(err), problem);
  }
  return CheckEntriesOf(std::move(folder), path, levels, problem);
}

int CheckWrittenOnlyByUserOrRoot(const NodeInfo& info) {
  if (!IsTrustedOwner(static_cast<uid_t>(info.uid))) return -EPERM;
  if ((info.mode & 022) != 0) return -EACCES;
  return 0;
}

int OpenTrustedFolder(const std::string& path, FolderHandle* out) {
  int rc = out->OpenNoFollow(path);
  NodeInfo info;
  if (rc == 0) rc = out->Stat(&info);
  if (rc == 0 && info.kind != NodeKind::kDirectory) rc = -ENOTDIR;
  if (rc == 0) rc = CheckWrittenOnlyByUserOrRoot(info);
  if (rc != 0) out->Close();
  return rc;
}

int OpenTrustedFileIn(const FolderHandle& folder, const std::string& name, FileHandle* out, NodeInfo* info) {
  (void)out->Close();
  if (!folder.IsOpen()) return -EBADF;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return -EINVAL;
  // The type first, from the name: only a regular file is opened at all.
  struct stat before;
  if (fstatat(folder.fd(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  if (S_ISLNK(before.st_mode)) return -ELOOP;
  if (!S_ISREG(before.st_mode)) return -ENXIO;
  const int fd = openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  FileHandle opened(fd);
  NodeInfo status;
  int rc = opened.Stat(&status);
  if (rc == 0 && status.kind != NodeKind::kRegular) rc = -ENXIO;
  // Another file took the name between the two looks.
  if (rc == 0 && (status.ino != static_cast<uint64_t>(before.st_ino) ||
                  status.dev != static_cast<uint64_t>(before.st_dev)))
    rc = -EAGAIN;
  if (rc == 0) rc = CheckWrittenOnlyByUserOrRoot(status);
  if (rc != 0) return rc;
  *info = status;
  *out = std::move(opened);
  return 0;
}

}  // namespace platform
