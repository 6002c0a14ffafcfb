#include "libquilcat/lib/io/file.h"

#include "lib/platform/file-handle.h"

namespace cat {

namespace fs = platform::files;

IOBase::ssize_type File::read(void* buffer, size_t length) {
  const long rc = fs::Read(m_fd, buffer, length);
  return rc < 0 ? -1 : rc;
}

IOBase::ssize_type File::write(const void* buffer, size_t length) {
  const long rc = fs::Write(m_fd, buffer, length);
  return rc < 0 ? -1 : rc;
}

int File::sync() { return fs::Sync(m_fd); }

void File::close() {
  fs::Close(m_fd);
  m_fd = kInvalid;
}

std::unique_ptr<IOBase> File::clone() const { return std::make_unique<File>(m_fd); }

int File::seek(offset_type offset) { return fs::Seek(m_fd, offset); }

int File::error() const { return fs::LastFileError(); }

}  // namespace cat
