// Linux form of the file-handle calls.
#include "lib/platform/file-handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::files {

int LastFileError() { return errno; }

// EDQUOT counts as full too: a user's quota can run out while the disk has room.
bool IsDiskFullError(int code) { return code == ENOSPC || code == EDQUOT; }

bool IsFileTooBigError(int code) { return code == EFBIG; }

long Read(Handle h, void* buffer, size_t length) {
  ssize_t rc;
  do {
    rc = ::read(h, buffer, length);
  } while (rc < 0 && errno == EINTR);
  return static_cast<long>(rc);
}

// Only an interruption before the first byte is retried; a short count goes back to the caller,
// who must write the rest.
long Write(Handle h, const void* buffer, size_t length) {
  ssize_t rc;
  do {
    rc = ::write(h, buffer, length);
  } while (rc < 0 && errno == EINTR);
  return static_cast<long>(rc);
}

int Seek(Handle h, uint64_t offset) {
  return ::lseek(h, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset) ? 0 : -1;
}

int Sync(Handle h) { return ::fsync(h) == 0 ? 0 : -1; }

void Close(Handle h) {
  if (h >= 0) ::close(h);
}

int64_t Size(Handle h) {
  struct stat st;
  if (::fstat(h, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int Truncate(Handle h, uint64_t length) {
  return ::ftruncate(h, static_cast<off_t>(length)) == 0 ? 0 : -1;
}

int Reserve(Handle h, uint64_t offset, uint64_t length) {
  // posix_fallocate rejects a zero length with EINVAL; here an empty range succeeds.
  if (length == 0) return 0;
  // posix_fallocate returns the error instead of setting errno.
  const int rc = ::posix_fallocate(h, static_cast<off_t>(offset), static_cast<off_t>(length));
  if (rc == 0) return 0;
  // Stored so that LastFileError reports this failure like the others.
  errno = rc;
  return -1;
}

Handle OpenRead(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

Handle OpenReadWrite(const char* path) {
  // No O_TRUNC, so an existing file keeps its contents; 0644, less the umask, applies only on
  // creation.
  return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

uint32_t MappingGranularity() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint32_t>(page) : 4096u;
}

// A writable mapping needs a handle open for reading and writing, or mmap fails with EACCES. The
// mapping outlives Close(h).
void* Map(Handle h, uint64_t offset, size_t length, bool writable) {
  void* view = ::mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, h,
                      static_cast<off_t>(offset));
  return view == MAP_FAILED ? nullptr : view;
}

int FlushView(void* view, size_t length) { return ::msync(view, length, MS_SYNC) == 0 ? 0 : -1; }

// Unflushed stores to a shared mapping are not dropped here; the kernel writes them back later.
int Unmap(void* view, size_t length) { return ::munmap(view, length) == 0 ? 0 : -1; }

}  // namespace platform::files
