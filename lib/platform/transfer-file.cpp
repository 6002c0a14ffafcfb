/*
 * Wraps POSIX file calls so that errno reaches the caller as a value: opening, reading and writing
 * report it through `*error`, while cutting and removing return it directly. Reads and writes
 * carry their own offset, so the descriptor's file position plays no part.
 */
#include "lib/platform/transfer-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// The hint only tunes readahead, so its failure is ignored. Length 0 means up to the end of the
// file.
void HintSequential(int fd) { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace

int OpenFileForSending(const char* path, int* error) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  HintSequential(fd);
  return fd;
}

int OpenFileForReceiving(const char* path, bool exclusive, int* error) {
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
  const int fd = ::open(path, flags, exclusive ? 0600 : 0666);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  HintSequential(fd);
  return fd;
}

int OpenNullDevice(int* error) {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) *error = errno;
  return fd;
}

int TruncateFile(int handle, uint64_t size) {
  return ::ftruncate(handle, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int RemoveFile(const char* path) { return ::unlink(path) == 0 ? 0 : errno; }

void CloseFile(int handle) {
  if (handle >= 0) ::close(handle);
}

int64_t ReadFileAt(int handle, void* buffer, size_t length, uint64_t offset, int* error) {
  for (;;) {
    const ssize_t n = ::pread(handle, buffer, length, static_cast<off_t>(offset));
    // A short count goes back as it is, so a caller that needs more must ask again.
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    *error = errno;
    return -1;
  }
}

int64_t WriteFileAt(int handle, const void* buffer, size_t length, uint64_t offset, int* error) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < length) {
    // Resumes after the bytes already stored: if 6 of 10 were written, the next pass writes 4 at
    // `offset + 6`.
    const ssize_t n = ::pwrite(handle, p + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return -1;
    }
    // Without this exit, a write that makes no progress would loop forever.
    if (n == 0) {
      *error = ENOSPC;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t FileSizeOf(int handle) {
  struct stat st;
  if (::fstat(handle, &st) != 0) return -1;
  return st.st_size;
}

}  // namespace platform
