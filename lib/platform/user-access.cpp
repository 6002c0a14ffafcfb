#include "lib/platform/user-access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

// The group of a uid that no account has: the kernel's overflow group.
constexpr gid_t kOverflowGid = 65534;
// A user in more groups than this is given the first ones only.
constexpr int kMaxGroups = 1024;

struct UserIds {
  uid_t uid = 0;
  gid_t gid = kOverflowGid;
  std::vector<gid_t> groups;
};

UserIds IdsOf(uint32_t uid) {
  UserIds ids;
  ids.uid = uid;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return ids;
  ids.gid = found->pw_gid;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) {
    if (count > kMaxGroups) count = kMaxGroups;
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(static_cast<size_t>(count < 0 ? 0 : count));
  ids.groups = std::move(groups);
  return ids;
}

}  // namespace

int UserCanReadFolder(const std::string& path, uint32_t uid) {
  if (path.empty() || path.find('\0') != std::string::npos) return -EINVAL;
  // Everything the child needs is made before the fork: after it, only
  // system calls (the raw ones, which change the ids of the one thread
  // the child has).
  const UserIds ids = IdsOf(uid);
  const char* const folder = path.c_str();
  const pid_t child = fork();
  if (child < 0) return -ECHILD;
  if (child == 0) {
    if (syscall(SYS_setgroups, ids.groups.size(), ids.groups.data()) != 0 ||
        syscall(SYS_setresgid, ids.gid, ids.gid, ids.gid) != 0 ||
        syscall(SYS_setresuid, ids.uid, ids.uid, ids.uid) != 0) {
      _exit(EPERM);
    }
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd < 0) _exit(errno > 0 && errno < 256 ? errno : EACCES);
    // Opening needs the folder's read bit; entering it needs its search bit.
    if (syscall(SYS_faccessat, AT_FDCWD, folder, R_OK | X_OK) != 0) _exit(errno > 0 && errno < 256 ? errno : EACCES);
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -ECHILD;
  }
  if (!WIFEXITED(status)) return -ECHILD;
  return -WEXITSTATUS(status);
}

int MakeFolderForUser(const std::string& path, uint32_t uid) {
  if (mkdir(path.c_str(), 0700) != 0) return -errno;
  auto fail = [&](int rc) {
    (void)rmdir(path.c_str());
    return rc;
  };
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(-errno);
  struct stat st {};
  int rc = fstat(fd, &st) != 0 ? -errno : 0;
  if (rc == 0 && st.st_uid != geteuid()) rc = -EPERM;
  // Exactly 0700, whatever the umask left.
  if (rc == 0 && fchmod(fd, 0700) != 0) rc = -errno;
  if (rc == 0 && uid != geteuid()) {
    const std::string text = "u::rwx,u:" + std::to_string(uid) + ":r-x,g::---,m::r-x,o::---";
    acl_t acl = acl_from_text(text.c_str());
    if (acl == nullptr) {
      rc = -EINVAL;
    } else {
      if (acl_set_fd(fd, acl) != 0) rc = errno == ENOTSUP ? -EOPNOTSUPP : -errno;
      acl_free(acl);
    }
  }
  close(fd);
  return rc == 0 ? 0 : fail(rc);
}

}  // namespace platform
