/*
 * Opens a folder, then a file inside it through the folder's descriptor, and accepts each by its
 * owner and mode bits. OpenTrustedFileIn does not check the folder again, so its result is only as
 * good as a folder that came from OpenTrustedFolder.
 */
#include "lib/platform/trusted-owner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/platform/shared-memory.h"

namespace platform {

int CheckWrittenOnlyByUserOrRoot(const NodeInfo& info) {
  if (info.uid != 0 && info.uid != CurrentUserId()) return -EPERM;
  // Mode 0644 passes, as 0644 & 022 is 0; 0664 leaves 020 and is refused.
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
  // A slash would let the lookup leave `folder`, and an absolute name would ignore it altogether.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return -EINVAL;
  // The type first, from the name: only a regular file is opened at all.
  struct stat before;
  if (fstatat(folder.fd(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
  if (S_ISLNK(before.st_mode)) return -ELOOP;
  if (!S_ISREG(before.st_mode)) return -ENXIO;
  // The name may change after fstatat: O_NOFOLLOW then refuses a link, and O_NONBLOCK keeps a FIFO
  // from blocking the open.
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
  // `*info` is written only after every check has passed.
  if (rc != 0) return rc;
  *info = status;
  *out = std::move(opened);
  return 0;
}

}  // namespace platform
