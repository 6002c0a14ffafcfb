#include "libquilcat/lib/io/file.h"

#include <cerrno>

#include "lib/platform/fs.h"

namespace cat {

namespace {

// The base library's contract: -1 on failure with the reason in the
// thread's last error number.
long Reported(long rc) {
  if (rc >= 0) return rc;
  errno = static_cast<int>(-rc);
  return -1;
}

}  // namespace

IOBase::ssize_type File::read(void* buffer, size_t length) {
  return Reported(platform::ReadFd(m_fd, buffer, length));
}

IOBase::ssize_type File::write(const void* buffer, size_t length) {
  return Reported(platform::WriteFd(m_fd, buffer, length));
}

int File::sync() { return static_cast<int>(Reported(platform::SyncFd(m_fd))); }

void File::close() {
  (void)platform::CloseFd(m_fd);
  m_fd = kInvalid;
}

std::unique_ptr<IOBase> File::clone() const { return std::make_unique<File>(m_fd); }

int File::seek(offset_type offset) { return static_cast<int>(Reported(platform::SeekFd(m_fd, offset))); }

int File::error() const { return errno; }

}  // namespace cat
